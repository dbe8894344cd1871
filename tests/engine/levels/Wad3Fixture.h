// Wad3Fixture: a WAD3 texture pack writer for small fixtures (the level tests and the level fuzzers).
#pragma once

#include "runtime/BinaryRecord.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace leveltest {

// A WAD3 pack of 16 x 16 textures, each one palette colour.
inline std::vector<uint8_t> wadPack(const std::vector<std::pair<std::string, std::array<uint8_t, 3>>>& textures)
{
    rt::BinaryWriter w;
    w.writeFixedString("WAD3", 4);
    w.writeI32(int32_t(textures.size()));
    const size_t lumpSize = 40 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 2 + 768 + 2;
    w.writeI32(int32_t(12 + lumpSize * textures.size()));
    for (const auto& [name, rgb] : textures) {
        w.writeFixedString(name, 16, '\0');
        w.writeI32(16);
        w.writeI32(16);
        for (int32_t o : {40, 40 + 256, 40 + 256 + 64, 40 + 256 + 64 + 16})
            w.writeI32(o);
        for (int k = 0; k < 256 + 64 + 16 + 4; ++k)
            w.writeU8(1);
        w.writeU16(256);
        for (int n = 0; n < 256; ++n)
            for (int c = 0; c < 3; ++c)
                w.writeU8(n == 1 ? rgb[size_t(c)] : 0);
        w.writeU16(0);
    }
    for (size_t i = 0; i < textures.size(); ++i) {
        w.writeI32(int32_t(12 + lumpSize * i));
        w.writeI32(int32_t(lumpSize));
        w.writeI32(int32_t(lumpSize));
        w.writeU8(0x43);
        w.writeU8(0);
        w.writeU16(0);
        w.writeFixedString(textures[i].first, 16, '\0');
    }
    return w.bytes();
}

} // namespace leveltest
