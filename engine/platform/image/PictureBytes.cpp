// PictureBytes: walks over PNG chunks, JPEG segments, GIF blocks and BMP and TGA headers to the picture's bytes.
#include "engine/platform/image/PictureBytes.h"

#include "engine/platform/image/ByteOrder.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/GifCodes.h"
#include "engine/platform/image/JpegMarkers.h"

#include <algorithm>
#include <cstring>

namespace qx::image {

namespace {

using Stretches = std::vector<std::pair<size_t, size_t>>;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool starts(std::span<const uint8_t> b, const void* magic, size_t n)
{
    return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
}

// The stretch [from, from + n), cut at the end of the file; none when it starts past it.
void add(Stretches& out, std::span<const uint8_t> b, uint64_t from, uint64_t n)
{
    // A length running past the file is cut at its end: in a 100-byte file, from 90 with n 50
    // gives [90, 100).
    if (from >= b.size() || n == 0) return;
    const auto to = static_cast<size_t>(std::min<uint64_t>(b.size(), from + n));
    // A stretch that starts where the last one ends is joined to it, so a PNG whose signature and
    // kept chunks lie side by side stays one stretch and PictureBytes can use the file's own
    // bytes.
    if (!out.empty() && out.back().second == from) {
        out.back().second = to;
    } else {
        out.emplace_back(size_t(from), to);
    }
}

Stretches png(std::span<const uint8_t> b)
{
    Stretches out;
    add(out, b, 0, sizeof kPngSignature);
    size_t at = sizeof kPngSignature;
    // A chunk's 4-byte length and 4-byte type must both be in the file before the chunk is read.
    while (at + 8 <= b.size()) {
        // The length excludes the type, the length field itself and the CRC, 12 bytes in all; it
        // is widened first so a length near 2^32 cannot wrap.
        const uint64_t whole = 12 + uint64_t(be32(b, at));
        const auto type = b.subspan(at + 4, 4);
        if (pngChunkCarriesPicture(type)) add(out, b, at, whole);
        // The chunk was already added, cut at the file's end; stopping when it runs past the end
        // keeps at inside the file.
        if (std::memcmp(type.data(), "IEND", 4) == 0 || whole > b.size() - at) break;
        at += size_t(whole);
    }
    return out;
}

constexpr uint8_t kScanMarker = 0xDA;
constexpr uint8_t kCommentMarker = 0xFE;
constexpr uint8_t kEndMarker = 0xD9;

bool isPadding(uint8_t marker)
{
    return (marker >= 0xE0 && marker <= 0xEF) || marker == kCommentMarker;
}

// Everything but application and comment segments, bytes passed over outside scans, and what follows the
// end of image.
Stretches jpeg(std::span<const uint8_t> b)
{
    Stretches padding;
    size_t end = b.size();
    uint8_t last = 0;
    walkJpegMarkers(
        b, [&](uint8_t) { last = 0; },
        [&](uint8_t marker, std::span<const uint8_t> contents) {
            const auto to = size_t(contents.data() - b.data()) + contents.size();
            if (marker == kEndMarker) {
                end = to;
            } else if (isPadding(marker)) {
                // The marker's two bytes and the two length bytes come before the contents, so the
                // whole segment is dropped.
                padding.emplace_back(to - contents.size() - 4, to);
            }
            last = marker;
            return true;
        },
        [&](size_t from, size_t to) {
            // Bytes passed over right after a start-of-scan segment are its entropy-coded data and
            // are kept; bytes passed over anywhere else are dropped.
            if (last != kScanMarker) padding.emplace_back(from, to);
        });
    Stretches out;
    size_t at = 0;
    // The gaps between dropped stretches are kept, in walk order; taking the max keeps at from
    // moving back when two dropped stretches overlap.
    for (const auto& [from, to] : padding) {
        if (from > at) add(out, b, at, from - at);
        at = std::max(at, to);
    }
    // With no end-of-image marker, end stays the file's size and the whole tail is kept.
    if (end > at) add(out, b, at, end - at);
    return out;
}

Stretches gif(std::span<const uint8_t> b)
{
    const GifWork work = gifWork(b);
    Stretches out;
    add(out, b, 0, work.headerEnd);
    // With no image data found, only the header and its colour table are kept.
    if (work.imageEnd > work.imageStart) add(out, b, work.imageStart, work.imageEnd - work.imageStart);
    return out;
}

// The pixel rows from where the header says they start; the decoder reads no compressed BMP.
Stretches bmp(std::span<const uint8_t> b)
{
    Stretches out;
    if (const auto layout = bmpLayout(b)) add(out, b, layout->offBits, layout->rowBytes * layout->height);
    return out;
}

// The pixel data after the header, identification and palette.
Stretches tga(std::span<const uint8_t> b)
{
    Stretches out;
    if (const auto layout = tgaLayout(b)) add(out, b, layout->dataStart, tgaPictureEnd(*layout) - layout->dataStart);
    return out;
}

} // namespace

bool pngChunkCarriesPicture(std::span<const uint8_t> type)
{
    // The type must have at least four bytes; bit 5 of the first letter clear means a critical
    // chunk.
    return (type[0] >= 'A' && type[0] <= 'Z') || std::memcmp(type.data(), "tRNS", 4) == 0;
}

std::vector<std::pair<size_t, size_t>> pictureStretches(std::span<const uint8_t> file)
{
    if (starts(file, kPngSignature, sizeof kPngSignature)) return png(file);
    if (starts(file, "\xFF\xD8", 2)) return jpeg(file);
    if (starts(file, "GIF8", 4)) return gif(file);
    if (starts(file, "BM", 2)) return bmp(file);
    // Anything not matched above is tried as a TGA, and gives no stretches when tgaLayout refuses
    // its header.
    return tga(file);
}

PictureBytes::PictureBytes(std::span<const uint8_t> file)
{
    const Stretches stretches = pictureStretches(file);
    // With one stretch, bytes_ views the caller's file, which must outlive this object; no
    // stretches gives an empty view.
    if (stretches.size() == 1) {
        bytes_ = file.subspan(stretches[0].first, stretches[0].second - stretches[0].first);
        return;
    }
    size_t total = 0;
    for (const auto& [from, to] : stretches) total += to - from;
    // The size is summed first so the copy needs one allocation.
    gathered_.reserve(total);
    for (const auto& [from, to] : stretches)
        gathered_.insert(gathered_.end(), file.begin() + long(from), file.begin() + long(to));
    // bytes_ points into gathered_, so a copy of this object would view the first object's vector:
    // copying is deleted.
    bytes_ = gathered_;
}

} // namespace qx::image
