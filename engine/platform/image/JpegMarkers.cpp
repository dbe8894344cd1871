// JpegMarkers: the marker walk, one pass over the file, and the Huffman tables its scans decode with.
#include "engine/platform/image/JpegMarkers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace qx::image {

namespace {

constexpr uint8_t kDefineHuffmanTables = 0xC4;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfProgressiveFrame = 0xC2; // the one progressive frame the decoder takes
constexpr uint8_t kStartOfScan = 0xDA;

// Markers that stand alone, with no length: stuffing (0x00), TEM, restarts and a repeated start of image.
bool standsAlone(uint8_t marker)
{
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// The tables of a DHT segment whose contents begin at `at`, read as the decoder reads them: while the
// segment's length lasts, a class and slot byte, 16 counts and as many values as the counts add up to;
// past the end of the file it reads zeros. Returns where the decoder goes on reading, or 0 when a table
// lists more than 256 codes.
size_t huffmanTables(std::span<const uint8_t> b, size_t at, int64_t left, const std::function<void(uint8_t)>& table)
{
    while (left > 0 && at < b.size()) {
        int64_t codes = 0;
        for (size_t k = 1; k <= 16 && at + k < b.size(); ++k) codes += b[at + k];
        if (codes > 256) return 0;
        table(b[at]);
        at += size_t(17 + codes);
        left -= 17 + codes;
    }
    return at;
}

// What the file has defined so far: the DC (class 0) and AC (class 1) tables of slots 0 to 3.
struct Defined {
    bool table[2][4] = {};
};

// The byte at `at` as the decoder reads it: zero past the end of the contents.
uint8_t byteAt(std::span<const uint8_t> b, size_t at)
{
    return at < b.size() ? b[at] : 0;
}

// Whether every table the scan decodes with was defined before it: a sequential scan decodes with both of
// each component's tables, a progressive one with the DC table in a first DC scan, with the AC table in an
// AC scan, and with none when it refines DC. Slots past 3 are the decoder's own error.
bool scanTablesDefined(std::span<const uint8_t> scan, bool progressive, const Defined& defined)
{
    const size_t n = byteAt(scan, 0);
    const uint32_t spectralStart = byteAt(scan, 1 + 2 * n), approximationHigh = byteAt(scan, 3 + 2 * n) >> 4;
    const bool dc = !progressive || (spectralStart == 0 && approximationHigh == 0);
    const bool ac = !progressive || spectralStart > 0;
    for (size_t c = 0; c < n; ++c) {
        const uint32_t tables = byteAt(scan, 2 + 2 * c), dcSlot = tables >> 4, acSlot = tables & 15;
        if (dc && dcSlot <= 3 && !defined.table[0][dcSlot]) return false;
        if (ac && acSlot <= 3 && !defined.table[1][acSlot]) return false;
    }
    return true;
}

} // namespace

bool walkJpegMarkers(std::span<const uint8_t> b, const std::function<void(uint8_t)>& table,
                     const std::function<bool(uint8_t, std::span<const uint8_t>)>& segment,
                     const std::function<void(size_t, size_t)>& passedOver)
{
    if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8) return true;
    size_t at = 2, run = 2;
    const auto endRun = [&](size_t to) {
        if (passedOver && to > run) passedOver(run, to);
    };
    while (at + 1 < b.size()) {
        if (b[at] != 0xFF) {
            // Coded data is most of a file: its bytes are passed over a run at a time.
            const auto* ff = static_cast<const uint8_t*>(std::memchr(b.data() + at, 0xFF, b.size() - at));
            at = ff != nullptr ? size_t(ff - b.data()) : b.size();
            continue;
        }
        if (b[at + 1] == 0xFF || standsAlone(b[at + 1])) {
            ++at;
            continue;
        }
        endRun(at);
        const uint8_t marker = b[at + 1];
        if (marker == kEndOfImage) {
            segment(marker, b.subspan(at + 2, 0));
            return true;
        }
        if (at + 4 > b.size()) return true;
        const int64_t length = int64_t(b[at + 2]) << 8 | b[at + 3];
        if (marker == kDefineHuffmanTables) {
            at = huffmanTables(b, at + 4, length - 2, table);
            if (at == 0) return false;
            run = at;
            continue;
        }
        const size_t start = at + 4, end = std::min(b.size(), at + 2 + size_t(length));
        if (!segment(marker, b.subspan(start, end > start ? end - start : 0))) return true;
        at += size_t(2 + length);
        run = at;
    }
    endRun(b.size());
    return true;
}

bool jpegTablesDefined(std::span<const uint8_t> bytes)
{
    Defined defined;
    bool progressive = false, scansDefined = true;
    walkJpegMarkers(
        bytes,
        [&](uint8_t classAndSlot) {
            const uint32_t tableClass = classAndSlot >> 4, slot = classAndSlot & 15;
            if (tableClass <= 1 && slot <= 3) defined.table[tableClass][slot] = true;
        },
        [&](uint8_t marker, std::span<const uint8_t> contents) {
            if (marker == kStartOfProgressiveFrame) progressive = true;
            if (marker == kStartOfScan) scansDefined = scanTablesDefined(contents, progressive, defined);
            return scansDefined;
        });
    return scansDefined;
}

} // namespace qx::image
