// JpegMarkers: the marker walk, one pass over the file.
#include "engine/platform/image/JpegMarkers.h"

#include <cstddef>

namespace qx::image {

namespace {

constexpr uint8_t kDefineHuffmanTables = 0xC4;
constexpr uint8_t kEndOfImage = 0xD9;

// Markers that stand alone, with no length: stuffing (0x00), TEM, restarts and a repeated start of image.
bool standsAlone(uint8_t marker)
{
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// The tables of a DHT segment whose contents begin at `at`, read as the decoder reads them: while the
// segment's length lasts, a class and slot byte, 16 counts and as many values as the counts add up to;
// past the end of the file it reads zeros. Returns where the decoder goes on reading, or 0 when a table
// lists more than 256 codes.
size_t huffmanTables(std::span<const uint8_t> b, size_t at, int64_t left)
{
    while (left > 0 && at < b.size()) {
        int64_t codes = 0;
        for (size_t k = 1; k <= 16 && at + k < b.size(); ++k) codes += b[at + k];
        if (codes > 256) return 0;
        at += size_t(17 + codes);
        left -= 17 + codes;
    }
    return at;
}

} // namespace

bool jpegHuffmanTablesFit(std::span<const uint8_t> b)
{
    if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8) return true;
    size_t at = 2;
    // Between segments (and through a scan's coded data) the decoder passes over every byte until a 0xFF
    // that a marker follows.
    while (at + 1 < b.size()) {
        if (b[at] != 0xFF || b[at + 1] == 0xFF || standsAlone(b[at + 1])) {
            ++at;
            continue;
        }
        const uint8_t marker = b[at + 1];
        if (marker == kEndOfImage || at + 4 > b.size()) return true;
        const int64_t length = int64_t(b[at + 2]) << 8 | b[at + 3];
        if (marker == kDefineHuffmanTables) {
            at = huffmanTables(b, at + 4, length - 2);
            if (at == 0) return false;
        } else {
            at += size_t(2 + length);
        }
    }
    return true;
}

} // namespace qx::image
