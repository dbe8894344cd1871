// GlBumpStage: the GL device's fragment program for draws whose stages hold a bump-environment pair.
#pragma once

#include "engine/platform/gfx/GfxTypes.h"
#include "engine/platform/gfx/GlContext.h"

#include <array>
#include <cstdint>

namespace qx::gfx {

// Fixed-function GL has no bump-environment stage: a draw whose stage n has the BUMPENVMAP colour
// operation runs this program instead of the texture combiners. It does what the combiners do for every
// stage, and offsets stage n + 1's coordinates by stage n's (du, dv) texel under stage n's bump matrix.
// The vertex side (transforms, lighting, texture-coordinate generation, clip planes) stays fixed-function.
class GlBumpStage {
public:
    using StageStates = std::array<std::array<uint32_t, TSS_COUNT>, MAX_TEXTURE_STAGES>;

    // The first stage among the enabled ones (up to the first disabled colour operation) with the
    // BUMPENVMAP operation and a stage after it; -1 when there is none.
    static int findPair(const StageStates& tss, int stages);

    // Compiles and links the program for the first `stages` stages on the current context.
    // Throws qx::Error when GL refuses it.
    GlBumpStage(GlContextPtr context, int stages);
    ~GlBumpStage();
    GlBumpStage(const GlBumpStage&) = delete;
    GlBumpStage& operator=(const GlBumpStage&) = delete;

    // Makes the program current with the stages' operations, bump matrices and projection flags, the
    // texture factor, and the fog and specular sum GL has enabled. textured: stages holding a texture.
    void use(const StageStates& tss, const std::array<bool, MAX_TEXTURE_STAGES>& textured, uint32_t textureFactor);
    // Back to the fixed-function fragment path.
    static void leave();

private:
    GlContextPtr context_;
    int stages_ = 0;
    unsigned program_ = 0;
    int colorLoc_ = -1, alphaLoc_ = -1, bumpLoc_ = -1, factorLoc_ = -1, countLoc_ = -1, fogLoc_ = -1, sumLoc_ = -1;
};

} // namespace qx::gfx
