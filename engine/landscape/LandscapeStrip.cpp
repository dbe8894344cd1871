// LandscapeStrip: the triangle strip that draws every cell of an n x n chunk grid.
#include "engine/landscape/LandscapeStrip.h"

namespace qx::LandscapeStrip {

std::vector<uint16_t> indices(int32_t n)
{
    std::vector<uint16_t> out;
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

} // namespace qx::LandscapeStrip
