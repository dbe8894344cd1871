// Landscape8 sky: the sun, sky objects, cloud layers and rain, set up and changed.
#include "engine/landscape/Landscape8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/landscape/LandscapeBounds.h"
#include "engine/overlay/ParticleSystem8.h"
#include "engine/scene/MaterialFactory8.h"
#include "runtime/Rounding.h"

#include <algorithm>

namespace qx {

namespace {

// Throws the subscript error under the calling method's name.
[[noreturn]] void outOfRange(const char* method)
{
    throw Error(QX_ERR_SUBSCRIPT, method, "Subscript out of range");
}

// A camera-facing quad of size s in the plane x = 0 of its own frame, facing -z.
SkyQuad facingQuad(float s)
{
    SkyQuad q{};
    // The quad's half-size is 200 times s: s = 0.5 gives e = 100, a quad 200 units on a side.
    const float e = 200.0f * s;
    const float corners[4][4] = {{-e, -e, 0, 0}, {-e, e, 1, 0}, {e, -e, 0, 1}, {e, e, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        // The quad is filled from element 1 up, as the other vertex arrays here are.
        NormalVertex& v = q[static_cast<size_t>(i + 1)];
        v.y = corners[i][0];
        v.z = corners[i][1];
        v.nz = -1;
        v.u = v.u2 = corners[i][2];
        v.v = v.v2 = corners[i][3];
    }
    return q;
}

// Returns the material table entry at slot, and throws a subscript error for a slot outside the
// table.
gfx::Material& tableMaterialOf(int16_t slot)
{
    auto& table = engineState().scene.MaterialTable;
    if (slot < 0 || static_cast<size_t>(slot) >= table.size()) outOfRange("Landscape8.ChangeSkyObjectColor");
    return table[static_cast<size_t>(slot)].Material;
}

} // namespace

// Zero-based, bounds-checked access to SkyObjects. Both lookups throw under the caller's method
// name.
SkyObject& Landscape8::skyObject(int32_t index, const char* method)
{
    auto& objects = State.Sky.SkyObjects;
    if (index < 0 || static_cast<size_t>(index) >= objects.size()) outOfRange(method);
    return objects[static_cast<size_t>(index)];
}

CloudLayer& Landscape8::cloudLayer(int32_t layer, const char* method)
{
    auto& layers = State.Sky.CloudLayers;
    if (layer < 0 || static_cast<size_t>(layer) >= layers.size()) outOfRange(method);
    return layers[static_cast<size_t>(layer)];
}

// Enables the sun and rebuilds its quad, material, position and texture; each call makes a new
// material.
void Landscape8::InitSun(Texture8 SunTexture, QX_VECTOR3 Position, float SunSize)
{
    LandscapeSky& sky = State.Sky;
    sky.SunEnabled = true;
    sky.SunQuad = facingQuad(SunSize);
    sky.SunMaterial = MaterialFactory8().CreateMaterialQuick(2.0f, 1.5f, 0.0f, 1.0f, "Init Sun");
    sky.SunPosition = Position;
    sky.SunTexture = SunTexture.GetIndex();
}

int32_t Landscape8::InitNewSkyObject(Texture8 ObjectTexture, QX_VECTOR3 Position, float Size, float r, float g, float b)
{
    // The new material is the sky objects' own bright white; ChangeSkyObjectColor tints it.
    (void)r;
    (void)g;
    (void)b;
    LandscapeSky& sky = State.Sky;
    // The new object's index is the current count, and that index is returned.
    const int32_t k = sky.SkyObjectCount;
    SkyObject o;
    o.Corners = facingQuad(Size);
    o.Material = MaterialFactory8().CreateMaterialQuick(2.0f, 2.0f, 2.0f, 1.0f, "Init SkyObject" + std::to_string(k));
    o.Position = Position;
    o.Texture = ObjectTexture.GetIndex();
    // The vector is cut or grown to k first, so push_back puts the object at index k even if the
    // vector's size and the count disagreed.
    sky.SkyObjects.resize(static_cast<size_t>(k));
    sky.SkyObjects.push_back(o);
    sky.SkyObjectCount = k + 1;
    return k;
}

void Landscape8::ChangeSkyObjectColor(int32_t SkyObject, float Red, float Green, float Blue)
{
    // The colour goes into the shared material table entry, so every sky object using that slot
    // changes with it. Alpha is left as it was.
    gfx::Material& m = tableMaterialOf(skyObject(SkyObject, "Landscape8.ChangeSkyObjectColor").Material);
    for (gfx::ColorValue* c : {&m.Diffuse, &m.Ambient, &m.Emissive}) {
        c->r = Red;
        c->g = Green;
        c->b = Blue;
    }
}

void Landscape8::SetSkyObjectMaterial(int32_t SkyObject, int16_t Material)
{
    skyObject(SkyObject, "Landscape8.SetSkyObjectMaterial").Material = Material;
}

void Landscape8::SetSkyObjectPosition(int32_t SkyObject, QX_VECTOR3 Position)
{
    skyObject(SkyObject, "Landscape8.SetSkyObjectPosition").Position = Position;
}

void Landscape8::InitClouds(Texture8 CloudTexture, int16_t CloudFlags, float CloudHeight, int16_t Layer,
                            int16_t LayerCount, float TilingX, float TilingY, float CloudExpand)
{
    // A negative count is rejected before the resize; a count of 0 leaves only slot 0.
    if (LayerCount < 0) outOfRange("Landscape8.InitClouds");
    LandscapeSky& sky = State.Sky;
    sky.CloudsEnabled = true;
    // Layers run from 1 to LayerCount for the all-layer setters, while cloudLayer also accepts
    // slot 0. The resize keeps existing layers up to the new size and drops the rest.
    sky.CloudLayers.resize(static_cast<size_t>(LayerCount) + 1);
    const LandscapeBounds::OriginBounds b = LandscapeBounds::originBounds(State);
    // A CloudExpand of 0 picks a margin of 1024 units on each axis, scaled by TerrainScale.
    const float ex = CloudExpand != 0 ? CloudExpand : 1024.0f * State.TerrainScale.x;
    const float ez = CloudExpand != 0 ? CloudExpand : 1024.0f * State.TerrainScale.z;
    CloudLayer& l = cloudLayer(Layer, "Landscape8.InitClouds");
    l.Texture = CloudTexture.GetIndex();
    // The quad spans the bounds of the chunk origins plus the margin, with texture coordinates
    // running from 0 to TilingX and TilingY across it.
    const float corners[4][4] = {{b.x0 - ex, b.z0 - ez, 0, 0},
                                 {b.x1 + ex, b.z0 - ez, TilingX, 0},
                                 {b.x0 - ex, b.z1 + ez, 0, TilingY},
                                 {b.x1 + ex, b.z1 + ez, TilingX, TilingY}};
    for (int i = 0; i < 4; ++i) {
        NormalVertex& v = l.Corners[static_cast<size_t>(i + 1)];
        v = NormalVertex{corners[i][0], CloudHeight, corners[i][1], 0, -1, 0, corners[i][2], corners[i][3],
                         corners[i][2], corners[i][3]};
    }
    l.TilingX = TilingX;
    l.TilingY = TilingY;
    // Velocity and material are reset for this layer only, while CloudFlags applies to the whole
    // sky.
    l.VelocityX = 1.0f;
    l.VelocityZ = 1.0f;
    l.Material = 0;
    sky.CloudFlags = CloudFlags;
}

void Landscape8::SetCloudTexture(Texture8 Texture, int16_t Layer)
{
    auto& layers = State.Sky.CloudLayers;
    if (Layer != -1) {
        cloudLayer(Layer, "Landscape8.SetCloudTexture").Texture = Texture.GetIndex();
        return;
    }
    // With -1 every layer from 1 up changes, and slot 0 is skipped.
    for (size_t i = 1; i < layers.size(); ++i) layers[i].Texture = Texture.GetIndex();
}

void Landscape8::SetCloudMaterial(int16_t MaterialIndex, int16_t Layer)
{
    auto& layers = State.Sky.CloudLayers;
    if (Layer != -1) {
        cloudLayer(Layer, "Landscape8.SetCloudMaterial").Material = MaterialIndex;
        return;
    }
    for (size_t i = 1; i < layers.size(); ++i) layers[i].Material = MaterialIndex;
}

void Landscape8::SetCloudVelocity(int16_t Layer, float VelocX, float VelocZ)
{
    CloudLayer& l = cloudLayer(Layer, "Landscape8.SetCloudVelocity");
    l.VelocityX = VelocX;
    l.VelocityZ = VelocZ;
}

void Landscape8::InitRain(float density, Texture8 RainTexture, float FallSpeed, float WindX, float WindZ,
                          float RandomValue)
{
    // Ten particles per unit of density, rounded half to even: 0.25 gives 2 and 0.75 gives 8.
    const double count = rt::roundHalfEven(double(density) * 10.0);
    // A negative or NaN count fails this test, as does one above INT16_MAX.
    if (!(count >= 0 && count <= INT16_MAX))
        throw Error(QX_ERR_OVERFLOW, "Landscape8.InitRain", "a rain of " + std::to_string(density) + " is out of range");
    // The particle system is created once and set up again on later calls.
    if (!Rain) Rain = std::make_shared<ParticleSystem8>();
    ParticleSystem8& p = *Rain;
    p.CreateBillboardSystem(static_cast<int16_t>(count), 0, 0.3f, engineState().device.CameraPosition, 0, RainTexture);
    p.SetGravity(0.0f, 0);
    p.SetParticleSpeed(0.008f);
    p.SetGeneratorSpeed(20);
    p.SetParticleAutoGenerateMode(true, 1, 1, 1, 1, 4.0f, WindX, FallSpeed, WindZ, RandomValue, RandomValue,
                                  RandomValue);
    // Blending ONE with ONE adds the rain's colour onto what is already drawn.
    p.SetAlphaBlendingMode(QX_CHANGE_NO, gfx::BLEND_ONE, gfx::BLEND_ONE);
    State.Sky.RainEnabled = true;
}

} // namespace qx
