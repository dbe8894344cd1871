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
// Whether level 0 of the bound 2D texture is stored with eight bits in each of red, green, blue and alpha: a
// level defined in an unsized format may be stored narrower.
bool eightBitsAChannel();

} // namespace qx::gfx::GlFormats
