// Landscape8 water: the surface quad over the chunks, its settings, the surface pass, the bump-mapped draw.
#include "engine/landscape/Landscape8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/landscape/LandscapeBounds.h"
#include "engine/landscape/LandscapeDraw.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

namespace qx {

namespace {

using LandscapeDraw::dev;

constexpr int32_t kBumpSize = 256; // texels per side of the water's bump map
constexpr int32_t kTableBumpSlot = 2; // the bump-mapped water reflects this TextureTable slot

// Returns 1, -1 or 0, so a coordinate of zero stays zero when rescaled.
float signOf(float v)
{
    return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f;
}

// Stage states take uint32 values, so the bump matrix's floats go through FloatToDWord.
uint32_t bitsOf(float f)
{
    return static_cast<uint32_t>(QuillmarenMath::FloatToDWord(f));
}

// A stage's colour operation and its two arguments, in that order.
void stageColour(gfx::Device& d, int32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2)
{
    d.SetTextureStageState(stage, gfx::TSS_COLOROP, op);
    d.SetTextureStageState(stage, gfx::TSS_COLORARG1, arg1);
    d.SetTextureStageState(stage, gfx::TSS_COLORARG2, arg2);
}

// One texel of the bump map: rings about the centre crossed by two slanted waves, rounded after each term.
uint8_t bumpTexel(int32_t row, int32_t column)
{
    // Coordinates run from -0.5 to 0.5 across the 256 texels.
    const double x = column / 255.0 - 0.5, y = row / 255.0 - 0.5;
    const double r = std::sqrt(x * x + y * y);
    // The three terms add at most 64, 32 and 16, so b stays between 0 and 112 and fits a byte.
    double b = std::nearbyint(std::cos(300.0 * r) * 32.0 + 32.0);
    b = std::nearbyint(b + std::cos(150.0 * (x + y)) * 16.0 + 16.0);
    b = std::nearbyint(b + std::cos(140.0 * (0.85 * x - y)) * 8.0 + 8.0);
    return static_cast<uint8_t>(b);
}

// The reflected-pass texture stage 1 reads: camera-space positions projected onto the screen.
QX_MATRIX projectedCameraSpace()
{
    QX_MATRIX m{{}};
    m.m[0][0] = 0.8f;
    m.m[1][1] = 0.8f;
    m.m[2][0] = 0.5f;
    m.m[2][1] = -0.5f;
    m.m[2][2] = 1.0f;
    return m;
}

} // namespace

// Rebuilds the water quad's positions, colour and texture coordinates from the chunk bounds,
// scale, extension, colour, opacity and altitude.
void Landscape8::UpdateWaterQuad()
{
    LandscapeWater& w = State.Water;
    const LandscapeBounds::OriginBounds b = LandscapeBounds::originBounds(State);
    const QX_VECTOR3 scale = State.TerrainScale;
    // Without chunks the quad is only the margin around the origin: no chunk's 256 units are added.
    const float size = State.ChunkCount > 0 ? kChunkSize : 0.0f;
    // b holds the lowest and highest chunk origins, and the far side adds one chunk's size.
    // Origins from 0 to 512 with scale 1 and extension 10 give x from -10 to 778.
    const float x0 = b.x0 * scale.x - w.Extension, x1 = (b.x1 + size) * scale.x + w.Extension;
    const float z0 = b.z0 * scale.z - w.Extension, z1 = (b.z1 + size) * scale.z + w.Extension;
    const int32_t colour = QuillmarenMath::MakeRGBA(w.Color.r, w.Color.g, w.Color.b, w.Opacity);
    const float s = w.TextureScale;
    // The corners are in two-triangle strip order, with texture coordinates running from 0 at x0
    // and z1 to s at x1 and z0.
    const float corners[4][4] = {{x1, z0, s, s}, {x0, z0, 0, s}, {x1, z1, s, 0}, {x0, z1, 0, 0}};
    for (size_t i = 0; i < 4; ++i)
        w.Quad[i + 1] = ColorVertex{corners[i][0], w.Altitude, corners[i][1], colour, colour, corners[i][2],
                                    corners[i][3], 0, 0};
}

// Sets the altitude of the quad, the clip plane and every chunk's mirror matrix.
void Landscape8::SetWaterAltitude(float Altitude)
{
    LandscapeWater& w = State.Water;
    w.Altitude = Altitude;
    for (size_t i = 1; i < w.Quad.size(); ++i) w.Quad[i].y = Altitude;
    w.Plane = {0, 1, 0, -Altitude};
    // The mirror about y = Altitude; its x and z move to the chunk's origin.
    QX_MATRIX mirror;
    mirror.m[1][1] = -1.0f;
    // With m[1][1] = -1 and this row-3 term, y maps to 2 * Altitude - y: at altitude 10, a height
    // of 15 maps to 5.
    mirror.m[3][1] = 2.0f * Altitude;
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        LandscapeChunk& c = chunk(i);
        c.Reflected = mirror;
        c.Reflected.m[3][0] = c.Origin.x;
        c.Reflected.m[3][2] = c.Origin.z;
    }
}

void Landscape8::SetWaterEffect(bool alpha, float AlphaFactor, bool Animated, int32_t SrcBlend, int32_t DestBlend,
                                bool Reflected, float WaterExt)
{
    LandscapeWater& w = State.Water;
    w.AlphaBlend = alpha;
    w.Animated = Animated;
    w.Opacity = AlphaFactor;
    w.SrcBlend = SrcBlend;
    w.DestBlend = DestBlend;
    w.ReflectionEnabled = Reflected;
    w.Extension = WaterExt;
    // An altitude still at 0 gets its plane and mirror matrices built for 0, which nothing else
    // here would do.
    if (w.Altitude == 0) SetWaterAltitude(0);
    // Brings the quad up to date with the new extension and opacity.
    UpdateWaterQuad();
}

void Landscape8::SetWaterTextureScale(float ScaleTexture)
{
    LandscapeWater& w = State.Water;
    // When animated, animateWaterQuad recomputes the coordinates from TextureScale every frame, so
    // only the stored scale changes.
    if (!w.Animated) {
        for (size_t i = 1; i < w.Quad.size(); ++i) {
            w.Quad[i].u = signOf(w.Quad[i].u) * ScaleTexture;
            w.Quad[i].v = signOf(w.Quad[i].v) * ScaleTexture;
        }
    }
    w.TextureScale = ScaleTexture;
}

void Landscape8::SetWaterColor(float Red, float Green, float Blue, float Opacity)
{
    State.Water.Color = {Red, Green, Blue, Opacity};
    // Opacity is kept in the colour and also as the value that UpdateWaterQuad packs into the
    // vertex colour.
    State.Water.Opacity = Opacity;
    UpdateWaterQuad();
}

void Landscape8::SetWaterAnimation(float DirectionX, float DirectionZ, float Speed)
{
    State.Water.Direction = Math3D::Vec3Normalize({DirectionX, 0, DirectionZ});
    State.Water.Speed = Speed;
}

void Landscape8::animateWaterQuad()
{
    LandscapeWater& w = State.Water;
    // For example, Speed 1 with TimeElapsed 16 adds 0.016 to the phase.
    w.Phase = static_cast<float>(w.Phase + engineState().core.TimeElapsed * 0.001 * w.Speed);
    const double c = std::cos(w.Phase);
    const float s = w.TextureScale;
    // The offset swings along the direction with an amplitude of s / 100 rather than scrolling: s
    // = 4 and direction (1, 0) give du = 0.04 at phase 0.
    const float du = static_cast<float>(c * w.Direction.x * s / 100.0);
    const float dv = static_cast<float>(c * w.Direction.z * s / 100.0);
    const float uv[4][2] = {{s + du, s + dv}, {du, s + dv}, {s + du, dv}, {du, dv}};
    for (size_t i = 0; i < 4; ++i) {
        w.Quad[i + 1].u = uv[i][0];
        w.Quad[i + 1].v = uv[i][1];
    }
}

// Draws the water quad with lighting off and with its own texture and blend settings, then sets
// fog from the engine state at the end. Every step goes through run, so the caller decides how
// each one executes.
void Landscape8::renderWaterSurface(bool WaterFog, const std::function<void(const std::function<void()>&)>& run)
{
    LandscapeWater& w = State.Water;
    if (!w.Enabled) return;
    if (!WaterFog) run([] { dev().SetRenderState(gfx::RS_FOGENABLE, 0); });
    run([] { dev().SetTransform(gfx::TS_WORLD, QX_MATRIX{}); });
    run([] { dev().SetRenderState(gfx::RS_LIGHTING, 0); });
    run([&] { dev().SetTexture(0, w.TextureIndex > 0 ? LandscapeDraw::tableTexture(w.TextureIndex) : nullptr); });
    if (w.Animated) run([this] { animateWaterQuad(); });
    run([&] { dev().SetRenderState(gfx::RS_ALPHABLENDENABLE, w.AlphaBlend ? 1 : 0); });
    run([&] { dev().SetRenderState(gfx::RS_SRCBLEND, static_cast<uint32_t>(w.SrcBlend)); });
    run([&] { dev().SetRenderState(gfx::RS_DESTBLEND, static_cast<uint32_t>(w.DestBlend)); });
    run([] { dev().SetVertexShader(gfx::FVF_COLORVERTEX); });
    // Vertices 1 to 4 of Quad make two triangles.
    run([&] { dev().DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, &w.Quad[1], sizeof(ColorVertex)); });
    run([] { dev().SetRenderState(gfx::RS_FOGENABLE, engineState().core.FogEnabled ? 1 : 0); });
}

void Landscape8::RenderWater(bool WaterFog)
{
    // No trap here: a failure goes to the caller.
    renderWaterSurface(WaterFog, [](const std::function<void()>& statement) { statement(); });
}

// Turns the bump matrix over time and lets stage 0 perturb stage 1's projected lookup of table
// slot 2. It then draws the quad and returns stages 0 and 1 to plain texturing.
void Landscape8::RenderBumpMapped()
{
    LandscapeWater& w = State.Water;
    gfx::Device& d = dev();
    BumpTime = static_cast<float>(BumpTime + engineState().core.TimeElapsed * 0.05);
    // The matrix is a rotation by 9 * BumpTime, scaled to 0.04.
    const double turn = 9.0 * BumpTime;
    w.BumpMatrix.m[0][0] = static_cast<float>(0.04 * std::cos(turn));
    w.BumpMatrix.m[0][1] = static_cast<float>(-0.04 * std::sin(turn));
    w.BumpMatrix.m[1][0] = static_cast<float>(0.04 * std::sin(turn));
    w.BumpMatrix.m[1][1] = static_cast<float>(0.04 * std::cos(turn));
    d.SetTransform(gfx::TS_TEXTURE1, projectedCameraSpace());
    d.SetTextureStageState(1, gfx::TSS_TEXTURETRANSFORMFLAGS, 0x103);
    d.SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, gfx::TCI_CAMERASPACEPOSITION | 1);
    // The bump texture is made once, on first use.
    if (!w.BumpTexture) CreateWaterBumpTexture();
    d.SetTexture(0, w.BumpTexture);
    d.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
    // Clamp addressing is only for this draw; wrap is set again after it.
    d.SetTextureStageState(0, gfx::TSS_ADDRESSU, gfx::TADDRESS_CLAMP);
    d.SetTextureStageState(0, gfx::TSS_ADDRESSV, gfx::TADDRESS_CLAMP);
    d.SetTextureStageState(0, gfx::TSS_BUMPENVMAT00, bitsOf(w.BumpMatrix.m[0][0]));
    d.SetTextureStageState(0, gfx::TSS_BUMPENVMAT01, bitsOf(w.BumpMatrix.m[0][1]));
    d.SetTextureStageState(0, gfx::TSS_BUMPENVMAT10, bitsOf(w.BumpMatrix.m[1][0]));
    d.SetTextureStageState(0, gfx::TSS_BUMPENVMAT11, bitsOf(w.BumpMatrix.m[1][1]));
    stageColour(d, 0, gfx::TOP_BUMPENVMAP, gfx::TA_TEXTURE, gfx::TA_CURRENT);
    stageColour(d, 1, gfx::TOP_MODULATE, gfx::TA_TEXTURE, gfx::TA_CURRENT);
    d.SetTexture(1, LandscapeDraw::tableTexture(kTableBumpSlot));
    // Alpha blending is off for this draw, although the blend factors are still set.
    d.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    d.SetRenderState(gfx::RS_SRCBLEND, static_cast<uint32_t>(w.SrcBlend));
    d.SetRenderState(gfx::RS_DESTBLEND, static_cast<uint32_t>(w.DestBlend));
    d.SetVertexShader(gfx::FVF_COLORVERTEX);
    d.DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, &w.Quad[1], sizeof(ColorVertex));
    d.SetTextureStageState(0, gfx::TSS_ADDRESSU, gfx::TADDRESS_WRAP);
    d.SetTextureStageState(0, gfx::TSS_ADDRESSV, gfx::TADDRESS_WRAP);
    stageColour(d, 0, gfx::TOP_MODULATE, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
    d.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
}

void Landscape8::CreateWaterBumpTexture()
{
    // V8U8 has two bytes per texel, so each row holds 512 bytes.
    gfx::TexturePtr t = dev().CreateTexture(kBumpSize, kBumpSize, 1, gfx::FMT_V8U8);
    std::vector<uint8_t> texels(static_cast<size_t>(kBumpSize * kBumpSize * 2));
    for (int32_t i = 0; i < kBumpSize; ++i)
        for (int32_t j = 0; j < kBumpSize; ++j) {
            const size_t at = static_cast<size_t>((i * kBumpSize + j) * 2);
            texels[at] = texels[at + 1] = bumpTexel(i, j); // du, then dv
        }
    int32_t pitch = 0;
    const std::span<uint8_t> level = t->LockRect(0, &pitch);
    const size_t row = static_cast<size_t>(kBumpSize * 2);
    // The locked level's pitch may be longer than a row, so the level must hold 255 full pitches
    // plus one more row.
    if (pitch < static_cast<int32_t>(row) || level.size() < static_cast<size_t>(pitch) * (kBumpSize - 1) + row) {
        // The texture is unlocked before throwing, so it is not left locked.
        t->UnlockRect(0);
        throw Error(QX_ERR_DEVICE, "Landscape8.CreateWaterBumpTexture", "the bump map's level is smaller than 256 x 256");
    }
    // The copy goes row by row so that each row starts at its pitch offset.
    for (size_t i = 0; i < static_cast<size_t>(kBumpSize); ++i)
        std::memcpy(level.data() + i * static_cast<size_t>(pitch), texels.data() + i * row, row);
    t->UnlockRect(0);
    State.Water.BumpTexture = std::move(t);
}

} // namespace qx
