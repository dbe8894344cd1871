// How each device format is stored and transferred in OpenGL (internal format, pixel format and type).
#pragma once

#include <cstdint>

namespace qx::gfx::GlFormats {

struct ColorFormat {
    unsigned internalFormat = 0; // 0: not a format the device stores
    unsigned pixelFormat = 0;
    unsigned pixelType = 0;
};

ColorFormat color(int32_t format);
// The renderbuffer format of a depth format, 0 when unknown; stencil tells whether it holds a stencil.
unsigned depth(int32_t format, bool* stencil = nullptr);

} // namespace qx::gfx::GlFormats
