// DdsFile: reader of DDS textures (uncompressed RGB and luminance, DXT1/3/5, cube maps), top level only.
#include "engine/platform/image/DdsFile.h"

#include "engine/platform/image/DecodeLimits.h"
#include "runtime/LoadBudget.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qx::image {

namespace {

constexpr uint32_t kMagic = 0x20534444; // "DDS "
// The 4-byte magic plus the 124-byte header whose size ddsLayout checks at offset 4.
constexpr size_t kHeaderEnd = 128;
constexpr uint32_t PF_ALPHAPIXELS = 0x1, PF_FOURCC = 0x4, PF_RGB = 0x40, PF_LUMINANCE = 0x20000;
constexpr uint32_t CAPS2_CUBEMAP = 0x200;
constexpr uint32_t kCubeFaceBits[6] = {0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};

constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

// Reads a little-endian 32-bit field. Callers must have checked that four bytes are present at
// `at`.
uint32_t u32(std::span<const uint8_t> b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// The pixel format as read from offsets 80 to 104: flags, FourCC code, bit count, then the red,
// green, blue and alpha masks.
struct PixelFormat {
    uint32_t flags = 0, fourcc = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
};

enum class Kind { Dxt1, Dxt3, Dxt5, Masked };

// Bytes of one level of the given size.
uint64_t levelBytes(Kind kind, uint64_t w, uint64_t h, uint32_t bits)
{
    // Block formats store 4 x 4 texels per block, so partial blocks are rounded up. Example: a 5 x
    // 3 DXT1 level is 2 x 1 blocks, which is 16 bytes.
    if (kind == Kind::Masked) return w * h * (bits / 8);
    const uint64_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
    return blocks * (kind == Kind::Dxt1 ? 8 : 16);
}

// A channel of a pixel by its mask, widened to 8 bits.
uint32_t channel(uint32_t pixel, uint32_t mask, uint32_t absent)
{
    if (mask == 0) return absent;
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    const uint32_t v = (pixel & mask) >> shift;
    // Scales the field to 0..255 with rounding. Example: a 5-bit mask 0x1F holding 16 gives (4080
    // + 15) / 31, which is 132. A missing mask yields `absent`.
    return static_cast<uint32_t>((uint64_t(v) * 255 + max / 2) / max);
}

uint32_t rgb565(uint16_t c)
{
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // Widens 5 and 6-bit fields by repeating their top bits, so 31 and 63 both become 255.
    return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

uint32_t mixRgb(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div)
{
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        // Takes a weighted average of each of the three low bytes. The top byte is left 0, and
        // callers OR in alpha.
        const uint32_t v = (((a >> s) & 255) * wa + ((b >> s) & 255) * wb) / div;
        out |= v << s;
    }
    return out;
}

// The sixteen colours (alpha 255, or 0 for DXT1's transparent entry) of one colour block.
void colourBlock(const uint8_t* p, bool dxt1, std::array<uint32_t, 16>& out)
{
    const uint16_t c0 = uint16_t(p[0] | (p[1] << 8)), c1 = uint16_t(p[2] | (p[3] << 8));
    std::array<uint32_t, 4> palette{};
    palette[0] = 0xFF000000u | rgb565(c0);
    palette[1] = 0xFF000000u | rgb565(c1);
    // DXT3 and DXT5 always use four colours. DXT1 uses four only when c0 > c1; otherwise entry 2
    // is the midpoint and entry 3 is transparent black.
    if (!dxt1 || c0 > c1) {
        palette[2] = 0xFF000000u | mixRgb(palette[0], palette[1], 2, 1, 3);
        palette[3] = 0xFF000000u | mixRgb(palette[0], palette[1], 1, 2, 3);
    } else {
        palette[2] = 0xFF000000u | mixRgb(palette[0], palette[1], 1, 1, 2);
        palette[3] = 0;
    }
    // There are 2 index bits per texel, texel 0 in the lowest bits, with texels in row-major order
    // inside the block.
    const uint32_t bits = u32(std::span<const uint8_t>(p + 4, 4), 0);
    for (int i = 0; i < 16; ++i)
        out[static_cast<size_t>(i)] = palette[(bits >> (2 * i)) & 3];
}

void explicitAlpha(const uint8_t* p, std::array<uint32_t, 16>& px)
{
    for (int i = 0; i < 16; ++i) {
        // Each texel has 4 alpha bits, the low nibble first. Multiplying by 17 maps 15 to 255.
        const uint32_t a4 = (p[i / 2] >> ((i & 1) * 4)) & 15;
        px[static_cast<size_t>(i)] = (px[static_cast<size_t>(i)] & 0xFFFFFF) | ((a4 * 17) << 24);
    }
}

void interpolatedAlpha(const uint8_t* p, std::array<uint32_t, 16>& px)
{
    const uint32_t a0 = p[0], a1 = p[1];
    std::array<uint32_t, 8> a{a0, a1};
    // With a0 > a1, six alphas are interpolated between the endpoints. Otherwise four are, plus
    // fixed 0 and 255. Example: a0 = 255, a1 = 0 gives a[2] = 6 * 255 / 7 = 218.
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i)
            a[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i)
            a[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    uint64_t bits = 0;
    // The six bytes after the endpoints hold sixteen 3-bit indices.
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(p[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) {
        const uint32_t v = a[(bits >> (3 * i)) & 7];
        px[static_cast<size_t>(i)] = (px[static_cast<size_t>(i)] & 0xFFFFFF) | (v << 24);
    }
}

Image decodeBlocks(const uint8_t* data, Kind kind, int32_t w, int32_t h)
{
    Image img{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
    const size_t blockSize = kind == Kind::Dxt1 ? 8 : 16;
    const int32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    std::array<uint32_t, 16> px{};
    for (int32_t by = 0; by < bh; ++by) {
        for (int32_t bx = 0; bx < bw; ++bx) {
            const uint8_t* block = data + (size_t(by) * size_t(bw) + size_t(bx)) * blockSize;
            // In DXT3 and DXT5 the first 8 bytes are alpha, so the colour block follows at offset
            // 8.
            colourBlock(kind == Kind::Dxt1 ? block : block + 8, kind == Kind::Dxt1, px);
            if (kind == Kind::Dxt3) explicitAlpha(block, px);
            if (kind == Kind::Dxt5) interpolatedAlpha(block, px);
            for (int i = 0; i < 16; ++i) {
                const int32_t x = bx * 4 + (i & 3), y = by * 4 + i / 4;
                // Edge blocks overhang images whose sides are not multiples of 4, and their extra
                // texels are dropped.
                if (x < w && y < h) img.argb[size_t(y) * size_t(w) + size_t(x)] = px[size_t(i)];
            }
        }
    }
    return img;
}

Image decodeMasked(const uint8_t* data, const PixelFormat& pf, int32_t w, int32_t h)
{
    Image img{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
    const size_t bytes = pf.bits / 8;
    const bool luminance = (pf.flags & PF_LUMINANCE) != 0;
    const uint32_t alphaMask = (pf.flags & PF_ALPHAPIXELS) ? pf.a : 0;
    for (size_t i = 0; i < img.argb.size(); ++i) {
        uint32_t v = 0;
        for (size_t k = 0; k < bytes; ++k)
            v |= uint32_t(data[i * bytes + k]) << (8 * k);
        const uint32_t a = channel(v, alphaMask, 255);
        const uint32_t r = channel(v, pf.r, 0);
        // Luminance spreads the red mask's value to green and blue, giving grey.
        const uint32_t g = luminance ? r : channel(v, pf.g, 0);
        const uint32_t b = luminance ? r : channel(v, pf.b, 0);
        img.argb[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    return img;
}

bool fail(std::string* error, const char* why)
{
    // Returns false so callers can write `return fail(...)`. The reason is stored only when a
    // string was supplied.
    if (error != nullptr) *error = why;
    return false;
}

bool kindOf(const PixelFormat& pf, Kind& kind, std::string* error)
{
    // A FourCC takes precedence over any RGB or luminance flags.
    if (pf.flags & PF_FOURCC) {
        if (pf.fourcc == fourCC('D', 'X', 'T', '1'))
            kind = Kind::Dxt1;
        else if (pf.fourcc == fourCC('D', 'X', 'T', '3'))
            kind = Kind::Dxt3;
        else if (pf.fourcc == fourCC('D', 'X', 'T', '5'))
            kind = Kind::Dxt5;
        else
            return fail(error, "unsupported compressed format");
        return true;
    }
    if (!(pf.flags & (PF_RGB | PF_LUMINANCE))) return fail(error, "unsupported pixel format");
    if (pf.bits != 8 && pf.bits != 16 && pf.bits != 24 && pf.bits != 32) return fail(error, "unsupported bit count");
    kind = Kind::Masked;
    return true;
}

} // namespace

bool isDds(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 4 && u32(bytes, 0) == kMagic;
}

namespace {

// What a DDS header says of the pixel data after it: the kind of its levels, the faces and their sizes.
struct DdsLayout {
    Kind kind{};
    PixelFormat pf;
    uint32_t width = 0, height = 0;
    bool cube = false;
    int32_t mipCount = 1;
    int faceCount = 1;
    uint64_t faceBytes = 0; // every level of a face, to find where the next face starts
    uint64_t topBytes = 0;
};

std::optional<DdsLayout> ddsLayout(std::span<const uint8_t> bytes, std::string* error)
{
    if (bytes.size() < kHeaderEnd || !isDds(bytes)) {
        fail(error, "not a DDS file or header truncated");
        return std::nullopt;
    }
    // Both the header size at offset 4 and the pixel-format size at offset 76 must match, or the
    // field offsets below would not hold.
    if (u32(bytes, 4) != 124 || u32(bytes, 76) != 32) {
        fail(error, "bad header size");
        return std::nullopt;
    }
    DdsLayout l;
    l.height = u32(bytes, 12);
    l.width = u32(bytes, 16);
    const uint32_t mips = u32(bytes, 28);
    l.pf = {u32(bytes, 80), u32(bytes, 84), u32(bytes, 88), u32(bytes, 92), u32(bytes, 96), u32(bytes, 100), u32(bytes, 104)};
    const uint32_t caps2 = u32(bytes, 112);
    // The image side limit is checked here, before any size arithmetic, so byte counts stay within
    // uint64_t.
    if (l.width == 0 || l.height == 0 || l.width > uint32_t(kMaxImageSide) || l.height > uint32_t(kMaxImageSide)) {
        fail(error, "bad image size");
        return std::nullopt;
    }
    if (!kindOf(l.pf, l.kind, error)) return std::nullopt;
    l.cube = (caps2 & CAPS2_CUBEMAP) != 0;
    // A mip count of 0 means a single level. The count is capped at 32 levels.
    l.mipCount = static_cast<int32_t>(mips == 0 ? 1 : std::min<uint32_t>(mips, 32));
    if (l.cube) {
        l.faceCount = 0;
        for (uint32_t bit : kCubeFaceBits)
            l.faceCount += (caps2 & bit) ? 1 : 0;
        if (l.faceCount != 6) {
            fail(error, "cube map without all six faces");
            return std::nullopt;
        }
        if (l.width != l.height) {
            fail(error, "cube map faces not square");
            return std::nullopt;
        }
    }
    uint64_t w = l.width, h = l.height;
    // Each level halves both sides, never going below 1. Example: 8 x 8 DXT1 with 3 levels gives
    // 32 + 8 + 8 = 48 bytes per face.
    for (int32_t level = 0; level < l.mipCount; ++level) {
        l.faceBytes += levelBytes(l.kind, w, h, l.pf.bits);
        w = std::max<uint64_t>(1, w / 2);
        h = std::max<uint64_t>(1, h / 2);
    }
    l.topBytes = levelBytes(l.kind, l.width, l.height, l.pf.bits);
    return l;
}

} // namespace

uint64_t ddsFileBytes(std::span<const uint8_t> header)
{
    const auto layout = ddsLayout(header, nullptr);
    // An unreadable header yields only the header's own size.
    if (!layout) return kHeaderEnd;
    return kHeaderEnd + layout->faceBytes * uint64_t(layout->faceCount);
}

std::optional<DdsFile> readDds(std::span<const uint8_t> bytes, std::string* error, const BeforeDecode& beforeDecode,
                               const PictureFile& file)
{
    const auto layout = ddsLayout(bytes, error);
    if (!layout) return std::nullopt;
    // The binding follows DdsLayout's field order, so reordering that struct's fields changes what
    // these names hold.
    const auto [kind, pf, width, height, cube, mipCount, faceCount, faceBytes, topBytes] = *layout;
    DdsFile out;
    out.cube = cube;
    out.mipCount = mipCount;
    // This cannot underflow, because ddsLayout refused anything shorter than kHeaderEnd.
    const uint64_t available = bytes.size() - kHeaderEnd;
    // The last face needs its top level only.
    if (faceBytes * uint64_t(faceCount - 1) + topBytes > available) {
        fail(error, "pixel data truncated");
        return std::nullopt;
    }
    // The faces' pixels and what the caller makes of them, held to the size of the pixel data the faces'
    // levels take (a DXT1 file makes 8 bytes of pixels per byte).
    const uint64_t pixelData = std::min(available, faceBytes * uint64_t(faceCount));
    rt::LoadBudget load("DDS image", bytes.subspan(kHeaderEnd, size_t(pixelData)), file, kImageBound);
    try {
        // Charges 4 bytes per decoded pixel across all faces. A throw here is reported as the
        // image being too large for its file.
        load.charge(uint64_t(faceCount) * width * height, 4);
    } catch (const std::exception&) {
        fail(error, kTooLargeForItsFile);
        return std::nullopt;
    }
    // Called only after every size check has passed, before any pixel is decoded.
    if (beforeDecode) beforeDecode(int32_t(width), int32_t(height));
    for (int f = 0; f < faceCount; ++f) {
        // Each face starts with its top level, at faceBytes times its index after the header.
        const uint8_t* data = bytes.data() + kHeaderEnd + faceBytes * uint64_t(f);
        out.faces.push_back(kind == Kind::Masked ? decodeMasked(data, pf, int32_t(width), int32_t(height))
                                                 : decodeBlocks(data, kind, int32_t(width), int32_t(height)));
    }
    return out;
}

} // namespace qx::image
