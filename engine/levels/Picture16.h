// 16-bit texel blocks (R5G6B5, or A1R5G5B5 when keyed) as ARGB pictures for the texture writer.
#pragma once

#include "engine/platform/image/Image.h"

#include <cstdint>
#include <vector>

namespace qx::levels {

// The 16-bit block as an ARGB picture; keyed blocks carry their 1-bit alpha.
inline image::Image pictureOf16(const std::vector<uint16_t>& block, int32_t w, int32_t h, bool keyed)
{
    image::Image img;
    img.width = w;
    img.height = h;
    img.argb.resize(block.size());
    for (size_t k = 0; k < block.size(); ++k) {
        const uint32_t v = block[k];
        uint32_t r, g, b, a = 255;
        if (keyed) {
            a = (v & 0x8000) ? 255 : 0;
            r = (v >> 10) & 31;
            g = (v >> 5) & 31;
            b = v & 31;
            r = (r << 3) | (r >> 2);
            g = (g << 3) | (g >> 2);
        } else {
            r = (v >> 11) & 31;
            g = (v >> 5) & 63;
            b = v & 31;
            r = (r << 3) | (r >> 2);
            g = (g << 2) | (g >> 4);
        }
        b = (b << 3) | (b >> 2);
        img.argb[k] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    return img;
}

} // namespace qx::levels
