// GlLightmapProgram: the GL device's fragment program drawing a texture pass and its lightmap pass at once.
#pragma once

#include "engine/platform/gfx/GfxTypes.h"
#include "engine/platform/gfx/GlContext.h"

#include <array>
#include <cstdint>

namespace qx::gfx {

// A draw of stage 0 alone (blending off) followed by the same draw with another texture, blended DESTCOLOR x
// ZERO, multiplies the first picture by the second in the framebuffer's 8-bit arithmetic. This program does
// both on one fragment: stage 0's colour and alpha operation on each texture (unit 0: the first, unit 1: the
// second), each result rounded to 8 bits as the framebuffer stores it, and their product rounded as the
// blend rounds it. The vertex side stays fixed-function.
class GlLightmapProgram {
public:
    using StageStates = std::array<uint32_t, TSS_COUNT>;

    // Whether stage 0's operations are ones the program does: colour MODULATE (TEXTURE, CURRENT or DIFFUSE)
    // or SELECTARG1 (TEXTURE); alpha SELECTARG1 (TEXTURE), MODULATE (TEXTURE, CURRENT or DIFFUSE) or
    // SELECTARG2 (CURRENT or DIFFUSE).
    static bool handles(const StageStates& stage0);

    // Compiles and links the program on the current context. Throws qx::Error when GL refuses it.
    explicit GlLightmapProgram(GlContextPtr context);
    ~GlLightmapProgram();
    GlLightmapProgram(const GlLightmapProgram&) = delete;
    GlLightmapProgram& operator=(const GlLightmapProgram&) = delete;

    // Makes the program current for stage 0's operations; a pass without a texture passes the colour on.
    void use(const StageStates& stage0, bool firstTextured, bool secondTextured);
    static void leave();

private:
    GlContextPtr context_;
    unsigned program_ = 0;
    int opsLoc_ = -1;
};

} // namespace qx::gfx
