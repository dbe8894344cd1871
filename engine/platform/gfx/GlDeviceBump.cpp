// GlDevice: the bump-environment stage pair, drawn by the bump program; every other draw stays fixed-function.
#include "engine/platform/gfx/GlBumpStage.h"
#include "engine/platform/gfx/GlDevice.h"

#include "engine/core/Error.h"

namespace qx::gfx {

void GlDevice::applyBumpStage()
{
    const int stages = caps_.MaxSimultaneousTextures;
    if (bumpRefused_ || GlBumpStage::findPair(tss_, stages) < 0) {
        useFixedFunction();
        return;
    }
    if (!bump_) {
        try {
            bump_ = std::make_shared<GlBumpStage>(ctx_, stages);
        } catch (const Error&) {
            // Said once; the draws after it are drawn without the bump.
            bumpRefused_ = true;
            throw;
        }
    }
    std::array<bool, MAX_TEXTURE_STAGES> textured{};
    for (size_t s = 0; s < textured.size(); ++s) textured[s] = textures_[s] != nullptr;
    bump_->use(tss_, textured, rs_[RS_TEXTUREFACTOR]);
    bumpBound_ = true;
}

void GlDevice::useFixedFunction()
{
    if (!bumpBound_) return;
    GlBumpStage::leave();
    bumpBound_ = false;
}

} // namespace qx::gfx
