// 24-bit BMP encoding of device pixels.
#include "engine/platform/gfx/BmpImage.h"

#include "engine/core/Error.h"
#include "engine/names/WriteName.h"
#include "runtime/Paths.h"

#include <cstring>

namespace qx::gfx::BmpImage {

namespace {

constexpr int32_t ERR_PATH = 75; // path/file access error

void checkPixels(const SurfaceData& p, const char* method)
{
    const int32_t bpp = formatBytes(p.format);
    // A format of size 0 is unknown; A8 and L8 are refused as well.
    if (bpp == 0 || p.format == FMT_A8 || p.format == FMT_L8)
        throw Error(QX_ERR_INVALID_CALL, method, "pixel format " + std::to_string(p.format) + " cannot be saved");
    // For example width 10 in a 4-byte format needs a pitch of at least 40 and, with height 2, at
    // least 80 bytes. The 65535 limit keeps width * bpp far from int overflow.
    if (p.width < 1 || p.height < 1 || p.width > 65535 || p.height > 65535 || p.pitch < p.width * bpp ||
        p.bytes.size() < static_cast<size_t>(p.pitch) * static_cast<size_t>(p.height))
        throw Error(QX_ERR_INVALID_CALL, method, "pixels do not match their stated size");
}

// Blue, green, red of one stored pixel.
void convert(int32_t format, const uint8_t* px, uint8_t* out)
{
    // The first two bytes as a little-endian 16-bit value, used by the 16-bit formats.
    const uint32_t v16 = static_cast<uint32_t>(px[0]) | (static_cast<uint32_t>(px[1]) << 8);
    switch (format) {
    case FMT_R5G6B5: {
        const uint8_t lo = px[0], hi = px[1];
        // Blue is the low 5 bits of the first byte. Green's 6 bits are the top 3 of the first
        // byte, moved to bits 2 to 4, and the low 3 of the second byte, moved to bits 5 to 7. For
        // white 0xFFFF: blue 31*8 = 248, green 0x1C|0xE0 = 252, red 0xF8 = 248.
        out[0] = static_cast<uint8_t>((lo & 0x1F) * 8);
        out[1] = static_cast<uint8_t>(((lo >> 3) & 0x1C) | ((hi & 7) * 32));
        out[2] = static_cast<uint8_t>(hi & 0xF8);
        return;
    }
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
        // Each 5-bit channel is shifted up 3 (31 becomes 248); bit 15 is dropped.
        out[0] = static_cast<uint8_t>((v16 & 0x1F) << 3);
        out[1] = static_cast<uint8_t>(((v16 >> 5) & 0x1F) << 3);
        out[2] = static_cast<uint8_t>(((v16 >> 10) & 0x1F) << 3);
        return;
    case FMT_A4R4G4B4:
        // Each 4-bit channel is shifted up 4 (15 becomes 240); the top nibble is dropped.
        out[0] = static_cast<uint8_t>((v16 & 0xF) << 4);
        out[1] = static_cast<uint8_t>(((v16 >> 4) & 0xF) << 4);
        out[2] = static_cast<uint8_t>(((v16 >> 8) & 0xF) << 4);
        return;
    default: // R8G8B8 and the four-byte formats store blue, green, red first
        out[0] = px[0];
        out[1] = px[1];
        out[2] = px[2];
        return;
    }
}

// BMP header fields are little-endian; put32 writes the low half first.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

} // namespace

std::vector<uint8_t> pixelRows(const SurfaceData& p)
{
    checkPixels(p, "SaveBMP");
    const size_t bpp = static_cast<size_t>(formatBytes(p.format));
    // Each row is 3 * width rounded up to a multiple of 4: width 5 gives 15, stored as 16. The
    // padding stays zero from the vector's initial fill.
    const size_t rowBytes = (static_cast<size_t>(p.width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> out(rowBytes * static_cast<size_t>(p.height), 0);
    for (int32_t row = 0; row < p.height; ++row) {
        // Output row 0 takes the last source row, because the positive height written in the
        // header means bottom-up rows.
        const uint8_t* src = p.bytes.data() + static_cast<size_t>(p.height - 1 - row) * static_cast<size_t>(p.pitch);
        uint8_t* dst = out.data() + static_cast<size_t>(row) * rowBytes;
        for (int32_t x = 0; x < p.width; ++x)
            convert(p.format, src + static_cast<size_t>(x) * bpp, dst + static_cast<size_t>(x) * 3);
    }
    return out;
}

std::vector<uint8_t> encode(const SurfaceData& p)
{
    const std::vector<uint8_t> rows = pixelRows(p);
    // 54 bytes of headers: 14 for the file header plus 40 for the information header.
    std::vector<uint8_t> file(54 + rows.size(), 0);
    file[0] = 'B';
    file[1] = 'M';
    // Total file size at offset 2, pixel data offset at 10, then information header size, width,
    // height, 1 plane and 24 bits per pixel. Compression at offset 30 stays 0, meaning
    // uncompressed.
    put32(file, 2, static_cast<uint32_t>(file.size()));
    put32(file, 10, 54);
    put32(file, 14, 40);
    put32(file, 18, static_cast<uint32_t>(p.width));
    put32(file, 22, static_cast<uint32_t>(p.height));
    put16(file, 26, 1);
    put16(file, 28, 24);
    put32(file, 34, static_cast<uint32_t>(rows.size()));
    put32(file, 38, 50);
    // Horizontal and vertical resolution fields, both 50.
    put32(file, 42, 50);
    std::memcpy(file.data() + 54, rows.data(), rows.size());
    return file;
}

void write(const std::string& path, const SurfaceData& p)
{
    // The file is built completely first, so a conversion error throws before anything is written.
    const std::vector<uint8_t> file = encode(p);
    std::string error;
    if (!rt::writeFileAtomically(nameForWrite(path), file, &error))
        throw Error(ERR_PATH, "SaveBMP", "cannot write " + path + ": " + error);
}

std::array<uint8_t, 4> bottomLeftBytes(const SurfaceData& p)
{
    // Zero-filled first, so a 2- or 3-byte pixel leaves the remaining bytes 0.
    std::array<uint8_t, 4> out{};
    checkPixels(p, "SaveBMP");
    const size_t bpp = static_cast<size_t>(formatBytes(p.format));
    // The bottom row starts at (height - 1) * pitch, because rows are stored top to bottom.
    const uint8_t* px = p.bytes.data() + static_cast<size_t>(p.height - 1) * static_cast<size_t>(p.pitch);
    std::memcpy(out.data(), px, std::min<size_t>(bpp, 4));
    return out;
}

} // namespace qx::gfx::BmpImage
