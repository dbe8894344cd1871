// PictureRead: walks an open image file's chunks, segments and blocks with pread, keeping the picture's.
#include "engine/platform/image/PictureRead.h"

#include "engine/platform/image/DdsFile.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/PictureBytes.h"
#include "runtime/FileStart.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>
#include <unistd.h>

namespace qx::image {

namespace {

thread_local uint64_t picturesRead = 0;

// Small reads near each other (chunk headers, marker lengths, sub-block sizes) share one read of this size;
// a chunk or segment passed over costs no more.
constexpr size_t kHeaderWindow = 4 * 1024;
// A search through data that is read anyway (a JPEG's scans) reads this much at a time.
constexpr size_t kSearchWindow = 64 * 1024;

// An open file's range read through a window of its bytes; the range's size is the one given, never read
// past. A read that fails or finds the file shorter than its size marks the whole read failed.
class FileWindow {
public:
    explicit FileWindow(const FileRange& range) : fd_(range.fd), base_(range.start), size_(range.size) {}

    uint64_t size() const { return size_; }
    bool failed() const { return failed_; }

    // The byte at `at`; -1 at or past the end of the file, or when the read failed.
    int byte(uint64_t at)
    {
        if (!holds(at) && !load(at, kHeaderWindow)) return -1;
        return window_[size_t(at - start_)];
    }

    // A big-endian number of `n` bytes at `at` (0 when the file ends first).
    uint32_t number(uint64_t at, int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            const int b = byte(at + uint64_t(i));
            if (b < 0) return 0;
            v = (v << 8) | uint32_t(b);
        }
        return v;
    }

    // The first place in [from, limit) that holds `value`, or the limit cut at the file's size; nothing past
    // the limit is read.
    uint64_t find(uint64_t from, uint8_t value, uint64_t limit)
    {
        limit = std::min(limit, size_);
        while (from < limit) {
            if (!holds(from) && !load(from, size_t(std::min<uint64_t>(kSearchWindow, limit - from)))) return limit;
            const auto* begin = window_.data() + (from - start_);
            const auto left = size_t(std::min<uint64_t>(window_.size() - size_t(from - start_), limit - from));
            if (const void* hit = std::memchr(begin, value, left))
                return from + uint64_t(static_cast<const uint8_t*>(hit) - begin);
            from += left;
        }
        return limit;
    }

    // Appends the bytes [from, to) to out, cut at the end of the file: what the window holds, and the rest
    // read straight in.
    void append(std::vector<uint8_t>& out, uint64_t from, uint64_t to)
    {
        to = std::min(to, size_);
        if (from < to && holds(from)) {
            const auto n = size_t(std::min<uint64_t>(to, start_ + window_.size()) - from);
            const auto* at = window_.data() + (from - start_);
            out.insert(out.end(), at, at + n);
            from += n;
        }
        if (from >= to || failed_) return;
        const size_t old = out.size();
        out.resize(old + size_t(to - from));
        failed_ = !readFileBytes(fd_, base_ + from, {out.data() + old, size_t(to - from)});
    }

private:
    bool holds(uint64_t at) const { return at >= start_ && at - start_ < window_.size(); }

    bool load(uint64_t at, size_t bytes)
    {
        window_.clear();
        start_ = at;
        if (at >= size_ || failed_) return false;
        window_.resize(size_t(std::min<uint64_t>(bytes, size_ - at)));
        failed_ = !readFileBytes(fd_, base_ + at, window_);
        if (failed_) window_.clear();
        return !failed_;
    }

    int fd_;
    uint64_t base_;
    uint64_t size_;
    std::vector<uint8_t> window_;
    uint64_t start_ = 0;
    bool failed_ = false;
};

// The signature, then each chunk's length and type: a chunk that carries picture is kept whole, any other
// is passed over by its length. The end chunk, a chunk longer than what is left or one whose type is no
// chunk type ends the walk.
std::vector<uint8_t> pngPicture(FileWindow& file)
{
    std::vector<uint8_t> out;
    file.append(out, 0, 8);
    uint64_t at = 8;
    while (at + 8 <= file.size() && !file.failed()) {
        const uint64_t whole = 12 + uint64_t(file.number(at, 4));
        const uint8_t type[4] = {uint8_t(file.byte(at + 4)), uint8_t(file.byte(at + 5)), uint8_t(file.byte(at + 6)),
                                 uint8_t(file.byte(at + 7))};
        // libpng refuses a chunk whose type is not four letters: the picture cannot go on past it.
        if (!std::all_of(type, type + 4, [](uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; })) break;
        if (pngChunkCarriesPicture(type)) file.append(out, at, at + whole);
        if (std::memcmp(type, "IEND", 4) == 0 || whole > file.size() - at) break;
        at += whole;
    }
    return out;
}

uint64_t saturatingProduct(uint64_t a, uint64_t b)
{
    return b != 0 && a > std::numeric_limits<uint64_t>::max() / b ? std::numeric_limits<uint64_t>::max() : a * b;
}

uint64_t saturatingSum(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

bool isRestart(int marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

// Application segments other than JFIF's (APP0) and Adobe's (APP14), and comments: the decoder skips them.
bool jpegSegmentUnread(int marker)
{
    return (marker >= 0xE1 && marker <= 0xEF && marker != 0xEE) || marker == 0xFE;
}

// Where the entropy-coded data from `from` ends: the 0xFF of the first marker that is no stuffed byte or
// restart, or `most` bytes on (or the end of the file), past which no scan's data goes.
uint64_t jpegScanEnd(FileWindow& file, uint64_t from, uint64_t most)
{
    const uint64_t limit = std::min(file.size(), saturatingSum(from, most));
    for (;;) {
        const uint64_t ff = file.find(from, 0xFF, limit);
        if (ff >= limit) return limit;
        uint64_t next = ff + 1;
        while (next < limit && file.byte(next) == 0xFF) ++next;
        const int marker = next < limit ? file.byte(next) : -1;
        if (marker < 0) return limit;
        if (marker != 0 && !isRestart(marker)) return ff;
        from = next + 1;
    }
}

bool isFrame(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The most a scan's entropy-coded data can take for the frame whose marker is at `at`:
// a block's 64 coefficients take at most 27 bits each, doubled by stuffed bytes, with a restart marker a
// block; 512 bytes a block covers them.
uint64_t jpegScanMost(FileWindow& file, uint64_t at)
{
    const uint64_t height = file.number(at + 4, 2), width = file.number(at + 6, 2);
    const int components = std::max(0, file.byte(at + 8));
    uint64_t hMost = 1, vMost = 1, unitBlocks = 0;
    for (int c = 0; c < components; ++c) {
        const int sampling = std::max(0, file.byte(at + 10 + 3 * uint64_t(c)));
        const uint64_t h = uint64_t(sampling >> 4), v = uint64_t(sampling & 15);
        hMost = std::max(hMost, h);
        vMost = std::max(vMost, v);
        unitBlocks += h * v;
    }
    const uint64_t units = (width + 8 * hMost - 1) / (8 * hMost) * ((height + 8 * vMost - 1) / (8 * vMost));
    return units * unitBlocks * 512 + 4096;
}

// Bytes between segments that are no marker, or fill bytes before one: the decoder passes over them one by
// one looking for the next marker; real files have few, and past this many the picture cannot go on.
constexpr uint64_t kJpegStrayMost = 64 * 1024;

// Every byte to the end of image but the unread segments, found by their markers and passed over by their
// lengths (an EXIF segment's thumbnail with its own end of image is never looked into). A file with no end
// of image is walked only as far as its scans' data and stray bytes can reach.
std::vector<uint8_t> jpegPicture(FileWindow& file)
{
    std::vector<uint8_t> out;
    uint64_t kept = 0, at = 2, scanMost = 0;
    while (at < file.size() && !file.failed()) {
        if (file.byte(at) != 0xFF) {
            const uint64_t ff = file.find(at, 0xFF, saturatingSum(at, kJpegStrayMost + 1));
            if (ff - at > kJpegStrayMost) break;
            at = ff;
            continue;
        }
        uint64_t m = at + 1;
        while (file.byte(m) == 0xFF && m - at <= kJpegStrayMost) ++m;
        const int marker = file.byte(m);
        if (marker < 0 || marker == 0xFF) break;
        if (marker == 0xD9) {
            at = m + 1;
            break;
        }
        if (marker == 0 || marker == 0x01 || marker == 0xD8 || isRestart(marker)) {
            at = m + 1; // no segment follows these
            continue;
        }
        const uint64_t end = m + 1 + file.number(m + 1, 2);
        if (jpegSegmentUnread(marker)) {
            file.append(out, kept, at);
            kept = at = end;
        } else {
            if (isFrame(marker)) scanMost = jpegScanMost(file, m);
            at = marker == 0xDA ? jpegScanEnd(file, end, scanMost) : end;
        }
    }
    file.append(out, kept, at);
    return out;
}

// Where a chain of data sub-blocks from `at` ends, after its empty block (or at the end of the file).
uint64_t gifSubBlocksEnd(FileWindow& file, uint64_t at)
{
    while (at < file.size()) {
        const int n = file.byte(at);
        if (n < 0) return file.size();
        at += 1 + uint64_t(n);
        if (n == 0) return at;
    }
    return file.size();
}

uint64_t gifColourTable(int flags)
{
    return (flags & 0x80) != 0 ? uint64_t(3) << ((flags & 7) + 1) : 0;
}

// The header with its colour table, the graphic control extension's fields (the first image's transparent
// colour) and the first image with its colour table and data; other extensions are left out, and the walk
// ends with the first image, the trailer or a block the decoder does not know.
std::vector<uint8_t> gifPicture(FileWindow& file)
{
    std::vector<uint8_t> out;
    uint64_t at = 13 + gifColourTable(std::max(0, file.byte(10)));
    file.append(out, 0, at);
    while (at < file.size() && !file.failed()) {
        const int block = file.byte(at);
        if (block == 0x21) {
            // The decoder reads a graphic control extension's first sub-block when it holds its 4 bytes, and
            // nothing else of any extension: that block is kept with an end, the rest walked over.
            if (file.byte(at + 1) == 0xF9 && file.byte(at + 2) == 4) {
                file.append(out, at, at + 7);
                out.push_back(0);
            }
            at = gifSubBlocksEnd(file, at + 2);
            continue;
        }
        if (block == 0x2C) {
            const uint64_t data = at + 10 + gifColourTable(std::max(0, file.byte(at + 9)));
            file.append(out, at, gifSubBlocksEnd(file, data + 1));
        } else {
            file.append(out, at, at + 1);
        }
        break;
    }
    return out;
}

// The most a BMP's headers and bit masks take before its palette and pixels.
constexpr uint64_t kBmpHeadersMost = 14 + 124 + 12;

// How far a file the decoder reads from its start holds its picture: BMP and TGA by their headers, DDS by
// its levels.
uint64_t prefixOf(std::span<const uint8_t> head)
{
    if (isDds(head)) return ddsFileBytes(head);
    if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') {
        const auto layout = bmpLayout(head);
        if (!layout) return head.size();
        return saturatingSum(std::max(layout->offBits, kBmpHeadersMost),
                             saturatingProduct(layout->rowBytes, layout->height));
    }
    const auto layout = tgaLayout(head);
    if (!layout) return head.size();
    return tgaPictureEnd(*layout);
}

// The most of its start a BMP, TGA or DDS needs to tell its size (a DDS header is 128 bytes).
constexpr size_t kPrefixHeaderBytes = 128;

} // namespace

std::optional<std::vector<uint8_t>> readImageRange(const FileRange& file, std::string* error)
{
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(file.size, kImageHeaderBytes)));
    if (!readFileBytes(file.fd, file.start, head)) return refuse(error, kFileNotFound);
    if (!isImageHeader(head)) return refuse(error, kNotAnImage);
    if (file.size > kMaxImageFileBytes) return refuse(error, "file too large");
    if (auto bytes = readPicture(file)) return bytes;
    return refuse(error, kFileNotFound);
}

std::optional<std::vector<uint8_t>> readPicture(const FileRange& range)
{
    FileWindow file(range);
    std::vector<uint8_t> head;
    file.append(head, 0, kImageHeaderBytes);
    std::vector<uint8_t> out;
    if (head.size() >= 8 && std::memcmp(head.data(), "\x89PNG\r\n\x1A\n", 8) == 0) {
        out = pngPicture(file);
    } else if (head.size() >= 2 && head[0] == 0xFF && head[1] == 0xD8) {
        out = jpegPicture(file);
    } else if (head.size() >= 4 && std::memcmp(head.data(), "GIF8", 4) == 0) {
        out = gifPicture(file);
    } else {
        file.append(head, head.size(), kPrefixHeaderBytes);
        file.append(out, 0, prefixOf(head));
    }
    if (file.failed()) return std::nullopt;
    return out;
}

bool readFileBytes(int fd, uint64_t at, std::span<uint8_t> into)
{
    bool failed = false;
    const size_t got = rt::readUpToAt(fd, at, into.data(), into.size(), failed);
    picturesRead += uint64_t(got);
    return !failed && got == into.size();
}

uint64_t pictureBytesRead()
{
    return picturesRead;
}

} // namespace qx::image
