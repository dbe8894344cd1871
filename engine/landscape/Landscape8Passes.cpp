// Landscape8 sky passes of Render: the sun, the sky objects, rain, the water surface and the cloud layers, in order.
#include "engine/landscape/Landscape8.h"

#include "engine/core/CameraHeading.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/landscape/LandscapeDraw.h"
#include "engine/overlay/ParticleSystem8.h"
#include "runtime/RandomSource.h"

#include <cmath>

namespace qx {

namespace {

using LandscapeDraw::dev;
using LandscapeDraw::step;

uint32_t fogState()
{
    // The engine's own fog setting, restored after passes that turn fog off.
    return engineState().core.FogEnabled ? 1u : 0u;
}

// Turned with the camera's heading, standing at the object's offset from the camera.
QX_MATRIX facingWorld(QX_VECTOR3 position)
{
    // The yaw is the camera heading less 90 degrees. The translation is the object's position
    // added to the camera's, so the object keeps the same offset however the camera moves.
    const float heading = QuillmarenGlobalTypes::CameraHeading();
    QX_MATRIX m = QuillmarenMath::RotateMatrixDegrees(QX_MATRIX{}, 0, heading - 90.0f, 0);
    const QX_VECTOR3 cam = engineState().device.CameraPosition;
    m.m[3][0] = position.x + cam.x;
    m.m[3][1] = position.y + cam.y;
    m.m[3][2] = position.z + cam.z;
    return m;
}

// The six states the sun and the sky objects are drawn with: no fog, no depth writes, lit, added.
void facingStates()
{
    step([] { dev().SetRenderState(gfx::RS_FOGENABLE, 0); });
    step([] { dev().SetRenderState(gfx::RS_ZWRITEENABLE, 0); });
    step([] { dev().SetRenderState(gfx::RS_LIGHTING, 1); });
    step([] { dev().SetRenderState(gfx::RS_ALPHABLENDENABLE, 1); });
    step([] { dev().SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ONE); });
    step([] { dev().SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE); });
}

void drawFacing(const SkyQuad& quad, int16_t texture, int16_t material, QX_VECTOR3 position)
{
    // Draws the quad's corners from index 1 as a two-triangle strip with a stride of 40 bytes.
    // Element 0 of the quad is not drawn.
    step([&] { dev().SetTexture(0, LandscapeDraw::tableTexture(texture)); });
    step([&] { dev().SetMaterial(LandscapeDraw::tableMaterial(material)); });
    step([&] { dev().SetTransform(gfx::TS_WORLD, facingWorld(position)); });
    step([] { dev().SetVertexShader(gfx::FVF_NORMALVERTEX); });
    step([&] { dev().DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, &quad[1], 40); });
}

} // namespace

// The passes run in order: sun, sky objects, rain, water, clouds. The sky objects get facingStates
// again even when the sun is off. Fog is restored after the facing passes, and depth writes are
// turned back on before the clouds, which turn them off and on again themselves.
void Landscape8::renderSkyPasses(bool WaterFog, bool RenderWater)
{
    LandscapeSky& sky = State.Sky;
    if (sky.SunEnabled) {
        facingStates();
        drawFacing(sky.SunQuad, sky.SunTexture, sky.SunMaterial, sky.SunPosition);
        step([] { dev().SetRenderState(gfx::RS_FOGENABLE, fogState()); });
    }
    facingStates();
    // The loop is bounded by both the count and the vector's size, so a count larger than the
    // vector draws only the objects that exist.
    for (int32_t i = 0; i < sky.SkyObjectCount && static_cast<size_t>(i) < sky.SkyObjects.size(); ++i) {
        const SkyObject& o = sky.SkyObjects[static_cast<size_t>(i)];
        drawFacing(o.Corners, o.Texture, o.Material, o.Position);
    }
    step([] { dev().SetRenderState(gfx::RS_FOGENABLE, fogState()); });
    if (sky.RainEnabled) step([this] { renderRain(); });
    // step is handed to the water pass so its device calls go through the same helper as the other
    // passes.
    if (RenderWater) renderWaterSurface(WaterFog, step);
    step([] { dev().SetRenderState(gfx::RS_ZWRITEENABLE, 1); });
    if (sky.CloudsEnabled) renderClouds();
}

// Throws if rain is enabled but no particle system is attached.
void Landscape8::renderRain()
{
    if (!Rain) throw Error(QX_ERR_OBJECT_MISSING, "Landscape8.Render", "Object variable or With block variable not set");
    const DeviceState& ds = engineState().device;
    QX_VECTOR3 d{ds.CameraLookAt.x - ds.CameraPosition.x, ds.CameraLookAt.y - ds.CameraPosition.y,
                 ds.CameraLookAt.z - ds.CameraPosition.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // k scales the look direction to length 20, and a zero-length direction gives k = 0, putting
    // the emitter straight over the camera.
    const float k = length > 0 ? 20.0f / length : 0.0f;
    const float r1 = rt::rnd(), r2 = rt::rnd();
    // The emitter sits 20 units ahead of the camera in x and z, 20 above it, and is jittered by up
    // to ±20 in x and z on every call.
    Rain->MoveEmettor({ds.CameraPosition.x + d.x * k + 40 * r1 - 20, ds.CameraPosition.y + 20,
                       ds.CameraPosition.z + d.z * k + 40 * r2 - 20});
    // Particles are drawn before they are updated, so each frame shows the previous update.
    Rain->RenderParticles();
    Rain->UpdateParticles(QX_UPDATE_BOTH + QX_UPDATE_GENERATOR);
}

void Landscape8::renderClouds()
{
    step([] { dev().SetRenderState(gfx::RS_ZWRITEENABLE, 0); });
    step([] { dev().SetTransform(gfx::TS_WORLD, QX_MATRIX{}); });
    step([] { dev().SetRenderState(gfx::RS_LIGHTING, 1); });
    step([] { dev().SetRenderState(gfx::RS_ALPHABLENDENABLE, 1); });
    step([] { dev().SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA); });
    step([] { dev().SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA); });
    // TimeElapsed times 0.001 scales each layer's velocity for this frame.
    const float elapsed = float(engineState().core.TimeElapsed) * 0.001f;
    // Cloud layers are 1-based, so element 0 is never drawn.
    for (size_t i = 1; i < State.Sky.CloudLayers.size(); ++i) {
        CloudLayer& l = State.Sky.CloudLayers[i];
        step([&] { dev().SetTexture(0, LandscapeDraw::tableTexture(l.Texture)); });
        step([&] { dev().SetMaterial(LandscapeDraw::tableMaterial(l.Material)); });
        step([] { dev().SetVertexShader(gfx::FVF_NORMALVERTEX); });
        l.OffsetU += l.VelocityX * elapsed;
        l.OffsetV += l.VelocityZ * elapsed;
        // Once an offset comes within 0.01 of its tiling, it moves back by one tiling. For
        // example, with TilingX 4, an offset of 3.995 becomes -0.005. Only growth past the tiling
        // wraps.
        if (l.OffsetU > l.TilingX - 0.01f) l.OffsetU -= l.TilingX;
        if (l.OffsetV > l.TilingY - 0.01f) l.OffsetV -= l.TilingY;
        // The corners, in strip order, span exactly one tiling from the current offset.
        const float u[4] = {l.OffsetU, l.OffsetU + l.TilingX, l.OffsetU, l.OffsetU + l.TilingX};
        const float v[4] = {l.OffsetV, l.OffsetV, l.OffsetV + l.TilingY, l.OffsetV + l.TilingY};
        for (size_t c = 0; c < 4; ++c) {
            l.Corners[c + 1].u = u[c];
            l.Corners[c + 1].v = v[c];
        }
        step([&] { dev().DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, &l.Corners[1], 40); });
    }
    step([] { dev().SetRenderState(gfx::RS_ZWRITEENABLE, 1); });
}

} // namespace qx
