// LandscapeStrip: the triangle strip that draws every cell of an n x n chunk grid.
#include "engine/landscape/LandscapeStrip.h"

#include "engine/core/Error.h"

#include <cstring>

namespace qx::LandscapeStrip {

// Walks the grid ring by ring, spiralling inward. Each pass of the outer loop runs along row z
// pairing each vertex with the one a row further, then along the far column, back along the far
// row and along the near column, then steps one ring in. For n = 2 the strip is 0 2 1 3 3 2 2 0.
std::vector<uint16_t> indices(int32_t n)
{
    std::vector<uint16_t> out;
    // Above 256 a grid has more than 65536 vertices, which 16-bit indices cannot address.
    if (n < 2 || n > 256) return out;
    int32_t x = 0, z = 0;
    const auto pair = [&](int32_t a, int32_t b) {
        out.push_back(static_cast<uint16_t>(a));
        out.push_back(static_cast<uint16_t>(b));
    };
    for (int32_t i = n; i >= 2; i -= 2) {
        for (int32_t k = 0; k < i; ++k, ++x) pair(z * n + x, z * n + x + n);
        --x;
        ++z;
        for (int32_t k = 0; k < i - 1; ++k, ++z) pair(z * n + x, z * n + x - 1);
        --z;
        --x;
        for (int32_t k = 0; k < i - 1; ++k, --x) pair(z * n + x, z * n + x - n);
        ++x;
        --z;
        for (int32_t k = 0; k < i - 2; ++k, --z) pair(z * n + x, z * n + x + 1);
        ++z;
        ++x;
    }
    return out;
}

StripBuffer buffer(gfx::Device& device, int32_t n, const char* method)
{
    const std::vector<uint16_t> strip = indices(n);
    const int32_t bytes = int32_t(strip.size() * sizeof(uint16_t));
    gfx::IndexBufferPtr ib = device.CreateIndexBuffer(bytes, gfx::FMT_INDEX16);
    std::span<uint8_t> dst = ib->Lock(0, bytes);
    // The buffer is unlocked before the throw, so a short lock never leaves it locked.
    if (dst.size() < static_cast<size_t>(bytes)) {
        ib->Unlock();
        throw Error(QX_ERR_SUBSCRIPT, method, "Subscript out of range");
    }
    std::memcpy(dst.data(), strip.data(), static_cast<size_t>(bytes));
    ib->Unlock();
    return StripBuffer{ib, int32_t(strip.size())};
}

} // namespace qx::LandscapeStrip
