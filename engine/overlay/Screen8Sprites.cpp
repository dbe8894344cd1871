// Screen8: the engine-wide sprite table, loading sprites and drawing them scaled, turned and tinted.
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/overlay/OverlayAccess.h"
#include "engine/overlay/Screen8.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace qx {

using namespace gfx;

namespace {
constexpr int32_t kColorKeyBlack = -16777216; // black pixels of a sprite image are transparent
}

SpriteSlot& Screen8::spriteSlot(int16_t index, const char* method)
{
    auto& overlay = engineState().overlay;
    if (index < 0 || index > overlay.SpriteCount) throw Error(QX_ERR_SUBSCRIPT, method, "Subscript out of range");
    return overlay.SpriteTable[static_cast<size_t>(index)];
}

int16_t Screen8::LoadSprite(const std::string& sprite, const std::string& Name)
{
    auto& overlay = engineState().overlay;
    const auto slot = static_cast<int16_t>(overlay.SpriteSlots.lowestFreeOrAppend(
        coveredSlots(overlay.SpriteCount, overlay.SpriteTable), INT16_MAX, inUseOf(overlay.SpriteTable),
        [&overlay] {
            overlay.SpriteCount = static_cast<int16_t>(overlay.SpriteCount + 1);
            overlay.SpriteTable.resize(static_cast<size_t>(overlay.SpriteCount) + 1);
        },
        [] { throw Error(QX_ERR_OVERFLOW, "Screen8.LoadSprite", "Overflow"); }));
    SpriteSlot& s = overlay.SpriteTable[static_cast<size_t>(slot)];
    s.InUse = true;
    overlay.SpriteSlots.sync(slot, true);
    s.Scale = {1, 1};
    s.Angle = 0;
    s.Color = -1;
    s.Name = Name.empty() ? "Sprite " + std::to_string(slot) : Name;
    const auto& load = overlay.hooks.LoadTexture;
    const Texture8 t = load ? load(sprite, Name, kColorKeyBlack) : Texture8{};
    // The table may have grown while loading; find the slot again.
    overlay.SpriteTable[static_cast<size_t>(slot)].TextureIndex = t.GetIndex();
    return slot;
}

void Screen8::RotateSprite(int16_t SpriteIndex, float RotationCenterX, float RotationCenterY, float RotationAngles)
{
    SpriteSlot& s = spriteSlot(SpriteIndex, "Screen8.RotateSprite");
    s.RotationCenter = {RotationCenterX, RotationCenterY};
    s.Angle = static_cast<float>(static_cast<double>(RotationAngles) * 3.14 / 180.0);
}

void Screen8::ScaleSprite(int16_t SpriteIndex, float scalex, float scaley)
{
    spriteSlot(SpriteIndex, "Screen8.ScaleSprite").Scale = {scalex, scaley};
}

void Screen8::SetSpriteColor(int16_t SpriteIndex, int32_t Color)
{
    spriteSlot(SpriteIndex, "Screen8.SetSpriteColor").Color = Color;
}

// The image, scaled about its top-left corner, turned by Angle about RotationCenter (in pixels of the
// unscaled image) and placed with its top-left corner at (X, Y) when not turned.
void Screen8::DrawSprite(int16_t SpriteIndex, int32_t X, int32_t Y)
{
    const SpriteSlot s = spriteSlot(SpriteIndex, "Screen8.DrawSprite");
    Device& d = OverlayAccess::device("Screen8.DrawSprite");
    d.SetRenderState(RS_ALPHABLENDENABLE, 1);
    d.SetRenderState(RS_SRCBLEND, static_cast<uint32_t>(sourceBlend_));
    d.SetRenderState(RS_DESTBLEND, static_cast<uint32_t>(destinationBlend_));
    const TexturePtr texture = OverlayAccess::slotTexture(s.TextureIndex);
    if (!texture) return; // no image: nothing to draw
    const float w = static_cast<float>(texture->Width(0)), h = static_cast<float>(texture->Height(0));
    const double c = std::cos(s.Angle), sn = std::sin(s.Angle);
    const float cx = s.RotationCenter.x * s.Scale.x, cy = s.RotationCenter.y * s.Scale.y;
    const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    std::array<ScreenVertex, 4> v{};
    for (size_t i = 0; i < 4; ++i) {
        const double px = corners[i][0] * s.Scale.x - cx, py = corners[i][1] * s.Scale.y - cy;
        v[i] = ScreenVertex{static_cast<float>(px * c - py * sn + cx + X), static_cast<float>(px * sn + py * c + cy + Y),
                            0, 0.5f, static_cast<uint32_t>(s.Color), static_cast<uint32_t>(s.Color), uv[i][0], uv[i][1]};
    }
    // Drawn as a sprite object does: its own states for the draw, the caller's put back afterwards.
    const TexturePtr savedTexture = d.GetTexture(0);
    const uint32_t savedFvf = d.GetVertexShader();
    const uint32_t savedCull = d.GetRenderState(RS_CULLMODE);
    const uint32_t savedLighting = d.GetRenderState(RS_LIGHTING);
    d.SetTexture(0, texture);
    d.SetVertexShader(FVF_SCREENVERTEX);
    d.SetRenderState(RS_CULLMODE, CULL_NONE);
    d.SetRenderState(RS_LIGHTING, 0);
    d.DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v.data(), sizeof(ScreenVertex));
    d.SetRenderState(RS_LIGHTING, savedLighting);
    d.SetRenderState(RS_CULLMODE, savedCull);
    if (savedFvf != 0) d.SetVertexShader(savedFvf);
    d.SetTexture(0, savedTexture);
}

} // namespace qx
