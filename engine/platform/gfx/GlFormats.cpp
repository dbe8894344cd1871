// The OpenGL formats of the device formats; the byte layouts match the device's packed pixels.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gfx/GlFormats.h"

#include "engine/platform/gfx/GfxTypes.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace qx::gfx::GlFormats {

// Maps a device format to the GL internal format and the pixel format and type its texels are
// transferred in; any other format gives all zeros, which checkedLevels reports as an unsupported
// texture format.
ColorFormat color(int32_t format)
{
    switch (format) {
    case FMT_R8G8B8:
        return {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
    case FMT_A8R8G8B8:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case FMT_X8R8G8B8:
        // Four bytes go in per texel as B, G, R, X, but GL_RGB8 keeps no alpha, so the padding
        // byte is dropped and sampled alpha reads 1.
        return {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE};
    case FMT_R5G6B5:
        return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case FMT_X1R5G5B5:
        // The REV type puts the top bit first in GL's order; GL_RGB5 then leaves that bit out.
        return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case FMT_A1R5G5B5:
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case FMT_A4R4G4B4:
        return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case FMT_A8:
        return {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE};
    case FMT_L8:
        return {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE};
    case FMT_V8U8:
        // Signed bytes, normalised to the range -1 to 1 when sampled.
        return {GL_RG8_SNORM, GL_RG, GL_BYTE};
    default:
        return {};
    }
}

unsigned depth(int32_t format, bool* stencil)
{
    // Written before the switch, so a caller's flag is also false for a format that gives 0.
    if (stencil) *stencil = format == FMT_D24S8;
    switch (format) {
    case FMT_D16:
        return GL_DEPTH_COMPONENT16;
    case FMT_D24S8:
        return GL_DEPTH24_STENCIL8;
    case FMT_D32:
        return GL_DEPTH_COMPONENT32;
    default:
        return 0;
    }
}

bool eightBitsAChannel()
{
    const GLenum sizes[4] = {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE};
    for (const GLenum size : sizes) {
        GLint bits = 0;
        // Reads from whichever 2D texture is bound on the active unit; the first channel that is
        // not 8 bits wide ends the check.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, size, &bits);
        if (bits != 8) return false;
    }
    return true;
}

} // namespace qx::gfx::GlFormats
