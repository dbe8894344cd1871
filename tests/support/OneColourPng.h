// A PNG of one grey level at any size, made here: a few hundred kilobytes for 4096 x 4096.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qxtest {

namespace onecolour {

// Deflate bits, least significant first; Huffman codes go most significant first.
class BitWriter {
public:
    void bits(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) put((value >> i) & 1u);
    }
    void code(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) put((value >> i) & 1u);
    }
    std::vector<uint8_t> finish()
    {
        if (used_ != 0) out_.push_back(current_);
        return out_;
    }

private:
    void put(uint32_t bit)
    {
        current_ = uint8_t(current_ | (bit << used_));
        if (++used_ == 8) {
            out_.push_back(current_);
            current_ = 0;
            used_ = 0;
        }
    }
    std::vector<uint8_t> out_;
    uint8_t current_ = 0;
    int used_ = 0;
};

// The fixed Huffman code of a literal or length symbol.
inline void symbol(BitWriter& w, uint32_t s)
{
    if (s < 144) w.code(0x30 + s, 8);
    else if (s < 256) w.code(0x190 + s - 144, 9);
    else if (s < 280) w.code(s - 256, 7);
    else w.code(0xC0 + s - 280, 8);
}

// A copy of `length` (3 to 258) bytes from one byte back.
inline void repeatLast(BitWriter& w, uint32_t length)
{
    static constexpr std::array<uint32_t, 29> base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr std::array<int, 29> extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    size_t i = base.size() - 1;
    while (base[i] > length) --i;
    symbol(w, 257 + uint32_t(i));
    w.bits(length - base[i], extra[i]);
    w.code(0, 5); // distance 1
}

inline uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void be32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int k = 3; k >= 0; --k) b.push_back(uint8_t(v >> (8 * k)));
}

inline void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    be32(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    be32(png, crc32(png.data() + start, png.size() - start));
}

} // namespace onecolour

// The bytes of a w x h 8-bit grey PNG whose every pixel is `grey`: each row its filter byte, the level,
// and copies of the byte before, so the file stays small whatever its picture. `lastFilter` is the last
// row's filter byte (above 4, a damaged body that a decoder finds only at that row).
inline std::vector<uint8_t> oneColourPng(uint32_t w, uint32_t h, uint8_t grey, uint8_t lastFilter = 0)
{
    using namespace onecolour;
    BitWriter bits;
    bits.bits(1, 1); // the last block
    bits.bits(1, 2); // fixed codes
    for (uint32_t y = 0; y < h; ++y) {
        symbol(bits, y + 1 == h ? lastFilter : 0);
        symbol(bits, grey);
        uint32_t left = w - 1;
        while (left >= 3) {
            const uint32_t n = left > 258 ? (left - 258 >= 3 || left == 258 ? 258 : left - 3) : left;
            repeatLast(bits, n);
            left -= n;
        }
        for (; left > 0; --left) symbol(bits, grey);
    }
    symbol(bits, 256);
    std::vector<uint8_t> zlib = {0x78, 0x01};
    const std::vector<uint8_t> deflated = bits.finish();
    zlib.insert(zlib.end(), deflated.begin(), deflated.end());
    // Adler-32 of the rows: each row its filter byte, then w times the level.
    uint64_t a = 1, b = 0;
    for (uint32_t y = 0; y < h; ++y) {
        a = (a + (y + 1 == h ? lastFilter : 0)) % 65521;
        b = (b + a) % 65521;
        for (uint32_t x = 0; x < w; ++x) {
            a = (a + grey) % 65521;
            b = (b + a) % 65521;
        }
    }
    be32(zlib, uint32_t((b << 16) | a));
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    be32(header, w);
    be32(header, h);
    header.insert(header.end(), {8, 0, 0, 0, 0}); // 8 bits, grey, deflate, no filter choice, not interlaced
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", {});
    return png;
}

} // namespace qxtest
