// BMP, TGA and GIF files made here, field by field, for the readers' tests: any size, bits and storage.
#pragma once

#include "tests/support/GifBytes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qxtest {

using Bytes = std::vector<uint8_t>;

inline void putLe(Bytes& b, uint64_t v, int n)
{
    for (int k = 0; k < n; ++k) b.push_back(uint8_t(v >> (8 * k)));
}

// A BMP of w x h: `pixel(x, y)` is a palette index (1, 4, 8 bits) or the pixel's stored value (16 bits: the
// 16-bit word; 24 bits: 0xRRGGBB; 32 bits: 0xAARRGGBB stored B, G, R, A).
struct BmpSpec {
    int w = 0, h = 0, bits = 24;
    bool topDown = false;
    uint32_t infoSize = 40, compression = 0;
    std::vector<uint32_t> masks;   // written after a 40-byte header, or inside a larger one
    std::vector<uint32_t> palette; // 0xRRGGBB
    std::function<uint32_t(int, int)> pixel;
};

inline Bytes bmpFile(const BmpSpec& s)
{
    const bool os2 = s.infoSize == 12;
    const size_t entry = os2 ? 3 : 4;
    const size_t masksAfter = s.infoSize == 40 ? s.masks.size() * 4 : 0;
    const uint64_t offBits = 14 + s.infoSize + masksAfter + s.palette.size() * entry;
    Bytes b = {'B', 'M'};
    putLe(b, 0, 4);
    putLe(b, 0, 4);
    putLe(b, offBits, 4);
    putLe(b, s.infoSize, 4);
    if (os2) {
        putLe(b, uint32_t(s.w), 2), putLe(b, uint32_t(s.h), 2), putLe(b, 1, 2), putLe(b, uint32_t(s.bits), 2);
    } else {
        putLe(b, uint32_t(s.w), 4);
        putLe(b, uint32_t(s.topDown ? -s.h : s.h), 4);
        putLe(b, 1, 2), putLe(b, uint32_t(s.bits), 2), putLe(b, s.compression, 4);
        b.resize(14 + 40, 0);
        if (s.infoSize > 40) {
            for (uint32_t m : s.masks) putLe(b, m, 4);
            b.resize(14 + s.infoSize, 0);
        } else {
            for (uint32_t m : s.masks) putLe(b, m, 4);
        }
    }
    for (uint32_t c : s.palette) {
        b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        if (!os2) b.push_back(0);
    }
    const size_t rowBytes = (size_t(s.w) * size_t(s.bits) + 31) / 32 * 4;
    for (int row = 0; row < s.h; ++row) {
        const int y = s.topDown ? row : s.h - 1 - row;
        Bytes r(rowBytes, 0);
        for (int x = 0; x < s.w; ++x) {
            const uint32_t v = s.pixel(x, y);
            if (s.bits < 8) {
                const int per = 8 / s.bits;
                r[size_t(x / per)] |= uint8_t(v << (8 - s.bits * (x % per + 1)));
            } else {
                for (int k = 0; k < s.bits / 8; ++k) r[size_t(x * s.bits / 8 + k)] = uint8_t(v >> (8 * k));
            }
        }
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

// A TGA of w x h: `pixel(x, y)` gives the pixel's bytes as stored (or its index's). Run-length types pack
// the pixels in file order, runs of equal pixels as repeat packets and the rest as raw ones, across rows.
struct TgaSpec {
    int w = 0, h = 0;
    uint8_t type = 2, bits = 24;
    bool topDown = false;
    uint8_t idLength = 0;
    uint16_t mapFirst = 0, mapEntries = 0; // the index of the map's first entry, its entries
    uint8_t mapBits = 0;
    Bytes map; // the entries as stored
    std::function<Bytes(int, int)> pixel;
};

inline Bytes tgaPacked(const std::vector<Bytes>& pixels)
{
    Bytes out;
    size_t i = 0;
    while (i < pixels.size()) {
        size_t run = 1;
        while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i]) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), pixels[i].begin(), pixels[i].end());
            i += run;
            continue;
        }
        size_t raw = 1;
        while (i + raw < pixels.size() && raw < 128 && pixels[i + raw] != pixels[i + raw - 1]) ++raw;
        if (i + raw < pixels.size() && raw > 1) --raw; // leave the run's first pixel to its run
        out.push_back(uint8_t(raw - 1));
        for (size_t k = 0; k < raw; ++k) out.insert(out.end(), pixels[i + k].begin(), pixels[i + k].end());
        i += raw;
    }
    return out;
}

inline Bytes tgaFile(const TgaSpec& s)
{
    Bytes b = {s.idLength, uint8_t(s.mapEntries != 0 ? 1 : 0), s.type};
    putLe(b, s.mapFirst, 2);
    putLe(b, s.mapEntries, 2);
    b.push_back(s.mapBits);
    putLe(b, 0, 4);
    putLe(b, uint32_t(s.w), 2);
    putLe(b, uint32_t(s.h), 2);
    b.push_back(s.bits);
    b.push_back(s.topDown ? 0x20 : 0);
    for (int i = 0; i < s.idLength; ++i) b.push_back(uint8_t(0xA0 + i));
    b.insert(b.end(), s.map.begin(), s.map.end());
    std::vector<Bytes> pixels;
    for (int row = 0; row < s.h; ++row)
        for (int x = 0; x < s.w; ++x) pixels.push_back(s.pixel(x, s.topDown ? row : s.h - 1 - row));
    if (s.type >= 9) {
        const Bytes packed = tgaPacked(pixels);
        b.insert(b.end(), packed.begin(), packed.end());
    } else {
        for (const Bytes& p : pixels) b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}

// A GIF89a of a screen of sw x sh with one image of four colours at (x, y), w x h: `index(x, y)` its
// colour index at (x, y) of the image. The table is global or the image's own; a graphic control
// extension gives the transparent index when it is 0 or more; interlaced images store their rows in four
// passes.
struct GifSpec {
    int sw = 0, sh = 0, x = 0, y = 0, w = 0, h = 0;
    std::array<uint32_t, 4> colours = {0, 0, 0, 0};
    int tableEntries = 4; // 2 or 4 of the colours
    bool localTable = false, interlaced = false;
    int transparent = -1;
    uint8_t background = 0;
    std::function<uint32_t(int, int)> index;
};

inline std::vector<int> gifRowOrder(int h, bool interlaced)
{
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < h; ++y) rows.push_back(y);
        return rows;
    }
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < h; y += step[pass]) rows.push_back(y);
    return rows;
}

inline Bytes gifFile(const GifSpec& s)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    putLe(b, uint32_t(s.sw), 2);
    putLe(b, uint32_t(s.sh), 2);
    const uint8_t tableBits = s.tableEntries == 2 ? 0 : 1;
    b.insert(b.end(), {uint8_t(s.localTable ? tableBits : 0x80 | tableBits), s.background, 0});
    auto table = [&] {
        for (int i = 0; i < s.tableEntries; ++i) {
            const uint32_t c = s.colours[size_t(i)];
            b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    };
    if (!s.localTable) table();
    if (s.transparent >= 0) b.insert(b.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(s.transparent), 0});
    b.push_back(0x2C);
    putLe(b, uint32_t(s.x), 2), putLe(b, uint32_t(s.y), 2), putLe(b, uint32_t(s.w), 2), putLe(b, uint32_t(s.h), 2);
    b.push_back(uint8_t((s.localTable ? 0x80 | tableBits : 0) | (s.interlaced ? 0x40 : 0)));
    if (s.localTable) table();
    b.push_back(2);
    gifbytes::CodeWriter codes;
    for (const int row : gifRowOrder(s.h, s.interlaced))
        for (int x = 0; x < s.w; ++x) codes.code(s.index(x, row) & 3u);
    const Bytes data = codes.finish();
    gifbytes::putSubBlocks(b, data);
    b.push_back(0x3B);
    return b;
}

} // namespace qxtest
