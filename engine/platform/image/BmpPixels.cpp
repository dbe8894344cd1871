// BmpPixels: the BMP headers, palette, bit masks and rows, read with every offset checked first.
#include "engine/platform/image/BmpPixels.h"

#include "engine/platform/image/ByteOrder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace qx::image {

namespace bmpreader {

// A masked field of a pixel widened to 8 bits: fields of up to 8 bits by repeating their bits (a 5-bit 0x1F
// is 0xFF), wider ones (10-10-10-2) scaled and rounded.
struct Channel {
    uint32_t mask = 0;
    int low = 0; // the mask's lowest bit
    int bits = 0;

    explicit Channel(uint32_t m) : mask(m), low(m != 0 ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}

    uint32_t operator()(uint32_t pixel) const
    {
        static constexpr std::array<uint32_t, 9> kRepeat = {0, 0xFF, 0x55, 0x49, 0x11, 0x21, 0x41, 0x81, 0x01};
        static constexpr std::array<int, 9> kDown = {0, 0, 0, 1, 0, 2, 4, 6, 0};
        const uint32_t v = (pixel & mask) >> low;
        if (bits <= 8) return (v * kRepeat[size_t(bits)]) >> kDown[size_t(bits)];
        const uint64_t most = (uint64_t(1) << bits) - 1;
        return uint32_t((uint64_t(v) * 510 + most) / (2 * most));
    }
};

// A mask the reader takes: one run of bits inside the pixel.
bool maskFits(uint32_t mask, uint32_t bits)
{
    if (mask == 0) return true;
    const uint32_t run = mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0 && (bits == 32 || (mask >> bits) == 0);
}

// The depths a BMP has: palette indices of 1, 4 or 8 bits, direct pixels of 16, 24 or 32.
bool isBmpDepth(uint32_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

struct Layout {
    PictureSize size;
    bool topDown = false;
    uint32_t bits = 0;
    uint64_t offBits = 0, rowBytes = 0;
    uint64_t paletteAt = 0, paletteEntries = 0, entryBytes = 4;
    uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    bool alphaByte = false;           // 32 bits without masks: alpha unless all of it is 0
};

// The masks of 16 and 32 bits: the defaults without compression, the file's with compression 3.
bool readMasks(std::span<const uint8_t> b, uint64_t infoSize, uint32_t compression, Layout& l, uint64_t& headersEnd)
{
    if (l.bits != 16 && l.bits != 32) return l.bits == 24 || compression == 0;
    if (compression == 0 || infoSize == 12) {
        if (infoSize == 12) return false; // no masks and no defaults in an OS/2 header
        if (l.bits == 16) {
            l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
        } else {
            l.alphaByte = true;
        }
        return true;
    }
    const bool after = infoSize == 40;
    const size_t at = 54;
    if (after) headersEnd += 12;
    if (b.size() < at + (after ? 12 : 16)) return false;
    for (size_t i = 0; i < (after ? 3u : 4u); ++i) l.masks[i] = le32(b, at + 4 * i);
    if (l.masks[0] == l.masks[1] && l.masks[1] == l.masks[2]) return false;
    if (l.masks[0] == 0 || l.masks[1] == 0 || l.masks[2] == 0) return false;
    return std::all_of(l.masks, l.masks + 4, [&](uint32_t m) { return maskFits(m, l.bits); });
}

// The palette's entries the header declares: its count (biClrUsed, after the compression and three more
// fields), or 2 to the bits when it is 0 or the header has none (OS/2).
uint64_t paletteCount(std::span<const uint8_t> b, uint64_t infoSize, uint32_t bits)
{
    constexpr size_t kCountAt = 46;
    const uint64_t count = infoSize >= 40 ? le32(b, kCountAt) : 0;
    return count != 0 ? count : uint64_t(1) << bits;
}

std::optional<Layout> layoutOf(std::span<const uint8_t> b)
{
    if (!isBmp(b) || b.size() < 26) return std::nullopt;
    Layout l;
    l.offBits = le32(b, 10);
    const uint64_t infoSize = le32(b, 14);
    if (infoSize != 12 && infoSize != 40 && infoSize != 56 && infoSize != 108 && infoSize != 124) return std::nullopt;
    if (b.size() < 14 + infoSize) return std::nullopt;
    int64_t width = 0, height = 0;
    uint32_t compression = 0;
    if (infoSize == 12) {
        width = le16(b, 18), height = le16(b, 20);
        if (le16(b, 22) != 1) return std::nullopt;
        l.bits = le16(b, 24);
        l.entryBytes = 3;
    } else {
        width = int32_t(le32(b, 18)), height = int32_t(le32(b, 22));
        if (le16(b, 26) != 1) return std::nullopt;
        l.bits = le16(b, 28);
        compression = le32(b, 30);
        if (compression != 0 && compression != 3) return std::nullopt; // run-length, JPEG, PNG
        if (compression == 3 && l.bits != 16 && l.bits != 32) return std::nullopt;
    }
    // Any other bit count is no BMP: refused before a row or palette is looked at.
    if (!isBmpDepth(l.bits)) return std::nullopt;
    l.topDown = height < 0;
    height = height < 0 ? -height : height;
    if (width <= 0 || height <= 0 || height > INT32_MAX) return std::nullopt;
    uint64_t headersEnd = 14 + infoSize;
    if (!readMasks(b, infoSize, compression, l, headersEnd)) return std::nullopt;
    if (l.bits < 16) {
        if (l.offBits < headersEnd) return std::nullopt;
        const uint64_t declared = paletteCount(b, infoSize, l.bits);
        if (declared > 256) return std::nullopt;
        l.paletteAt = headersEnd;
        // Bytes between the palette and the pixels are a gap: no colour is read from them.
        l.paletteEntries = std::min(declared, (l.offBits - headersEnd) / l.entryBytes);
        if (l.paletteEntries == 0) return std::nullopt;
    } else if (l.offBits < headersEnd) {
        return std::nullopt;
    }
    l.rowBytes = (uint64_t(width) * l.bits + 31) / 32 * 4;
    const uint64_t data = b.size() > l.offBits ? b.size() - l.offBits : 0;
    l.size = {int32_t(width), int32_t(height), data * 8 / l.bits};
    return l;
}

// The palette's entries as opaque ARGB words.
std::vector<uint32_t> paletteOf(std::span<const uint8_t> b, const Layout& l)
{
    std::vector<uint32_t> palette(l.paletteEntries);
    for (size_t i = 0; i < palette.size(); ++i) {
        const size_t at = size_t(l.paletteAt + i * l.entryBytes);
        palette[i] = 0xFF000000u | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 1]) << 8) | uint32_t(b[at]);
    }
    return palette;
}

// One row of palette indices; false when an index is past the palette's entries.
bool indexedRow(const uint8_t* row, const Layout& l, const std::vector<uint32_t>& palette, uint32_t* out)
{
    const uint32_t perByte = 8 / l.bits, mask = (1u << l.bits) - 1;
    for (int32_t x = 0; x < l.size.width; ++x) {
        const uint32_t shift = 8 - l.bits * (uint32_t(x) % perByte + 1);
        const uint32_t index = (row[uint32_t(x) / perByte] >> shift) & mask;
        if (index >= palette.size()) return false;
        out[x] = palette[index];
    }
    return true;
}

// One row of direct pixels; returns the alpha bytes OR-ed together (32 bits without masks).
uint32_t directRow(const uint8_t* row, const Layout& l, uint32_t* out)
{
    uint32_t alphas = 0;
    const Channel r(l.masks[0]), g(l.masks[1]), bl(l.masks[2]), a(l.masks[3]);
    for (int32_t x = 0; x < l.size.width; ++x) {
        const uint8_t* p = row + size_t(x) * (l.bits / 8);
        if (l.bits == 24 || l.alphaByte) {
            const uint32_t alpha = l.alphaByte ? p[3] : 0xFF;
            alphas |= alpha;
            out[x] = (alpha << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
            continue;
        }
        const uint32_t v = l.bits == 16 ? uint32_t(p[0]) | (uint32_t(p[1]) << 8)
                                        : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        const uint32_t alpha = l.masks[3] != 0 ? a(v) : 0xFF;
        out[x] = (alpha << 24) | (r(v) << 16) | (g(v) << 8) | bl(v);
    }
    return alphas;
}

} // namespace bmpreader

bool isBmp(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

std::optional<PictureSize> bmpSize(std::span<const uint8_t> bytes)
{
    const auto l = bmpreader::layoutOf(bytes);
    if (!l) return std::nullopt;
    return l->size;
}

std::optional<Image> decodeBmp(std::span<const uint8_t> bytes)
{
    const auto l = bmpreader::layoutOf(bytes);
    if (!l || !l->size.decodable()) return std::nullopt;
    // The last row needs its pixels, not its padding.
    const uint64_t lastRow = (uint64_t(l->size.width) * l->bits + 7) / 8;
    if (l->offBits + l->rowBytes * uint64_t(l->size.height - 1) + lastRow > bytes.size()) return std::nullopt;
    const auto palette = bmpreader::paletteOf(bytes, *l);
    Image img{l->size.width, l->size.height, picturePixels(l->size)};
    uint32_t alphas = 0;
    for (int32_t stored = 0; stored < l->size.height; ++stored) {
        const int32_t y = l->topDown ? stored : l->size.height - 1 - stored;
        const uint8_t* row = bytes.data() + l->offBits + l->rowBytes * uint64_t(stored);
        uint32_t* out = img.argb.data() + size_t(y) * size_t(l->size.width);
        if (l->bits < 16) {
            if (!bmpreader::indexedRow(row, *l, palette, out)) return std::nullopt;
        } else {
            alphas |= bmpreader::directRow(row, *l, out);
        }
    }
    // A 32-bit file whose fourth bytes are all 0 kept no alpha in them.
    if (l->alphaByte && alphas == 0)
        for (uint32_t& p : img.argb) p |= 0xFF000000u;
    return img;
}

} // namespace qx::image
