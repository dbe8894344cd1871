// Drawing a face group once per stage of its shader.
#include "engine/mesh/ShaderStages.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshRender.h"

#include <cmath>

namespace qx::QuillmarenGlobalTypes {

namespace {

const ShaderRecord& shaderRecord(int16_t slot)
{
    const auto& table = engineState().shader.ShaderTable;
    if (slot < 1 || static_cast<size_t>(slot) >= table.size())
        throw Error(QX_ERR_SUBSCRIPT, "Render", "shader slot outside the table");
    return table[static_cast<size_t>(slot)];
}

int16_t frame(const ShaderStage& stage, int32_t index)
{
    return meshaccess::element(stage.Frames, index, "Render", "stage frame");
}

// Binds the group's light map (nothing without one) on stage 0, outside the texture cache.
void bindLightMap(const FaceGroup& fg, gfx::Device& dev)
{
    if (fg.LightMapSlot < 1) {
        dev.SetTexture(0, nullptr);
        return;
    }
    const LightmapState& ms = engineState().lightmap;
    dev.SetTexture(0, meshaccess::element(ms.LightmapTextures, fg.LightMapSlot, "Render", "light map"));
}

} // namespace

int32_t AdvanceStageTime(float& t, float frequency, int32_t frameCount, bool noLoop, bool drawnThisFrame,
    double elapsedMs)
{
    const bool stopped = noLoop && std::floor(t) >= frameCount;
    if (!drawnThisFrame && !stopped) {
        double next = static_cast<double>(t) + static_cast<double>(frequency) * elapsedMs / 1000.0;
        if (!std::isfinite(next)) next = 1.0;
        if (!noLoop && frameCount > 0 && std::floor(next) > frameCount) {
            // Subtracts whole runs of frames at once: a long pause must not loop for ever.
            const double over = std::floor(next) - frameCount;
            next -= std::ceil(over / frameCount) * frameCount;
        }
        t = static_cast<float>(next);
    }
    const int32_t shown = static_cast<int32_t>(std::floor(t));
    // A no-loop stage carried past its end in one step holds its last frame.
    return noLoop && shown > frameCount ? frameCount : shown;
}

void DrawShaderStages(int16_t slot, int16_t group)
{
    const int16_t shader = meshaccess::group(meshaccess::slotRecord(slot, "Render").Geometry, group, "Render").ShaderSlot;
    const ShaderRecord& rec = shaderRecord(shader);
    gfx::Device& dev = requireDevice("Render");
    SceneState& s = engineState().scene;
    for (int32_t i = 1; i <= rec.StageCount; ++i) {
        const ShaderStage* stage = &meshaccess::element(rec.Stages, i, "Render", "shader stage");
        MeshRecord& mesh = meshaccess::slotRecord(slot, "Render");
        FaceGroup& fg = meshaccess::group(mesh.Geometry, group, "Render");
        int16_t texture = 0;
        if (stage->Kind == QX_STAGE_LIGHTMAP_KIND) {
            bindLightMap(fg, dev);
            texture = kLightMapBound;
        } else if (stage->Kind == QX_STAGE_ANIMATION) {
            // An animation without frames shows no texture and keeps its time.
            texture = stage->FrameCount < 1
                ? int16_t{0}
                : frame(*stage, AdvanceStageTime(fg.StageTime, stage->Frequency, stage->FrameCount,
                                    (stage->Flags & QX_STAGE_NOLOOP) != 0, mesh.DrawnThisFrame == -1,
                                    static_cast<double>(engineState().core.TimeElapsed)));
        } else {
            texture = frame(*stage, 1);
        }
        if (stage->SourceBlend == -1) {
            dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
            dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
        } else {
            dev.SetRenderState(gfx::RS_SRCBLEND, static_cast<uint32_t>(stage->SourceBlend));
            dev.SetRenderState(gfx::RS_DESTBLEND, static_cast<uint32_t>(stage->DestBlend));
        }
        // The light map is bound already: the cache is made to match so the texture step is skipped, and
        // its value then describes no slot, so the next texture is bound again.
        if (texture == kLightMapBound) s.CurrentTextureIndex = kLightMapBound;
        DrawGroup(slot, group, texture, stage->Material);
    }
}

} // namespace qx::QuillmarenGlobalTypes
