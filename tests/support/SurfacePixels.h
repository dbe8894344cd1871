// Checked pixel reads: every pixel a test reads from a surface comes through pixelBytes, which fails the
// test naming the pixel and the surface when the surface does not hold it (a frame of another size than
// the test expected must fail the test, never read past the pixels).
#pragma once

#include "engine/platform/gfx/GfxTypes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace qxtest {

// Whether pixel (x, y) lies on a width x height picture; when it does not, a failure naming both.
inline bool onSurface(int x, int y, int width, int height)
{
    if (x >= 0 && y >= 0 && x < width && y < height) return true;
    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is outside the " << width << " x " << height << " surface";
    return false;
}

// Whether a rectangle lies wholly on a width x height picture; when it does not, a failure naming both.
inline bool areaOnSurface(int x, int y, int w, int h, int width, int height)
{
    if (w > 0 && h > 0 && x >= 0 && y >= 0 && x + w <= width && y + h <= height) return true;
    ADD_FAILURE() << "the area " << w << " x " << h << " at (" << x << ", " << y << ") is not on the " << width
                  << " x " << height << " surface";
    return false;
}

// The bytes of pixel (x, y), counted from the top, or nullptr after a failure naming both.
inline const uint8_t* pixelBytes(const qx::gfx::SurfaceData& s, int x, int y)
{
    if (!onSurface(x, y, s.width, s.height)) return nullptr;
    const int32_t size = qx::gfx::formatBytes(s.format);
    const bool inside = size > 0 && s.pitch >= 0 &&
                        static_cast<size_t>(y) * static_cast<size_t>(s.pitch) +
                                static_cast<size_t>(x + 1) * static_cast<size_t>(size) <=
                            s.bytes.size();
    if (!inside) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is outside the " << s.width << " x " << s.height
                      << " surface (format " << s.format << ", pitch " << s.pitch << ", " << s.bytes.size()
                      << " bytes)";
        return nullptr;
    }
    return s.bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(s.pitch) +
           static_cast<size_t>(x) * static_cast<size_t>(size);
}

// The pixel (x, y) of a 32-bit surface as 0xRRGGBB; 0 after a failed read.
inline uint32_t rgb32(const qx::gfx::SurfaceData& s, int x, int y)
{
    const uint8_t* p = pixelBytes(s, x, y);
    if (p == nullptr) return 0;
    return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

// The pixel (x, y) of an R5G6B5 or 32-bit surface as 0xRRGGBB, 16-bit channels scaled to 0..255.
inline uint32_t rgbScaled(const qx::gfx::SurfaceData& s, int x, int y)
{
    if (s.format != qx::gfx::FMT_R5G6B5) return rgb32(s, x, y);
    const uint8_t* p = pixelBytes(s, x, y);
    if (p == nullptr) return 0;
    const uint32_t v = p[0] | (static_cast<uint32_t>(p[1]) << 8);
    const uint32_t r = ((v >> 11) & 31) * 255 / 31, g = ((v >> 5) & 63) * 255 / 63, b = (v & 31) * 255 / 31;
    return (r << 16) | (g << 8) | b;
}

} // namespace qxtest
