// Scene8 sky box: six textured squares around the camera, laid out, tinted, loaded and drawn.
#include "engine/scene/Scene8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QuillmarenMath.h"

namespace qx {

namespace {

// One corner of a face: the signs of its position (times the distance) and its texture coordinates.
struct SkyCorner {
    int8_t x, y, z;
    float u, v;
};

// Faces 1..6 (Left z-, Right z+, Front x-, Back x+, Top y-, Bottom y+), four strip corners each.
constexpr SkyCorner kSkyFaces[6][4] = {
    {{-1, -1, -1, 0, 1}, {1, -1, -1, 1, 1}, {-1, 1, -1, 0, 0}, {1, 1, -1, 1, 0}},
    {{1, -1, 1, 0, 1}, {-1, -1, 1, 1, 1}, {1, 1, 1, 0, 0}, {-1, 1, 1, 1, 0}},
    {{-1, -1, -1, 1, 1}, {-1, 1, -1, 1, 0}, {-1, -1, 1, 0, 1}, {-1, 1, 1, 0, 0}},
    {{1, 1, -1, 0, 0}, {1, -1, -1, 0, 1}, {1, 1, 1, 1, 0}, {1, -1, 1, 1, 1}},
    {{1, -1, -1, 0, 1}, {-1, -1, -1, 1, 1}, {1, -1, 1, 0, 0}, {-1, -1, 1, 1, 0}},
    {{-1, 1, -1, 1, 0}, {1, 1, -1, 0, 0}, {-1, 1, 1, 1, 1}, {1, 1, 1, 0, 1}},
};

// Keeps the edge texels of neighbouring faces from bleeding into each other.
float insetCoordinate(float c)
{
    if (c == 0.0f) return 0.005f;
    if (c == 1.0f) return 0.995f;
    return c;
}

// Slot 0 is "no texture" whether or not the table has grown yet: its face is drawn untextured.
gfx::TexturePtr tableTexture(Texture8 t, const char* method)
{
    if (t.Slot == 0) return nullptr;
    const auto& table = engineState().scene.TextureTable;
    if (t.Slot < 0 || static_cast<size_t>(t.Slot) >= table.size()) {
        throw Error(QX_ERR_SUBSCRIPT, method, "texture slot outside the texture table");
    }
    return table[static_cast<size_t>(t.Slot)].Texture;
}

gfx::Device& skyDevice(const char* method)
{
    auto& dev = engineState().device.Device3D;
    if (!dev) throw Error(QX_ERR_OBJECT_MISSING, method, "no device");
    return *dev;
}

} // namespace

void Scene8::BuildSkyBox(float distance)
{
    const int32_t white = QuillmarenMath::MakeRGBA(1, 1, 1, 1);
    for (int face = 0; face < 6; ++face) {
        for (int corner = 0; corner < 4; ++corner) {
            const SkyCorner& c = kSkyFaces[face][corner];
            LitVertex& v = SkyVertices[static_cast<size_t>(face * 4 + corner + 1)];
            v.x = c.x * distance;
            v.y = c.y * distance;
            v.z = c.z * distance;
            v.Color = white;
            v.Specular = white;
            v.u = insetCoordinate(c.u);
            v.v = insetCoordinate(c.v);
        }
    }
}

void Scene8::SetSkyTexture(std::optional<Texture8> Front, std::optional<Texture8> Back, std::optional<Texture8> Left,
    std::optional<Texture8> Right, std::optional<Texture8> Top, std::optional<Texture8> Bottom, float SkyDistance)
{
    BuildSkyBox(SkyDistance);
    const std::optional<Texture8>* faces[6] = {&Left, &Right, &Front, &Back, &Top, &Bottom};
    for (size_t k = 0; k < 6; ++k) {
        if (*faces[k]) SkyTextures[k + 1] = tableTexture(**faces[k], "Scene8.SetSkyTexture");
    }
}

void Scene8::LoadSky(const std::string& TextureFileName, float SkyDistance)
{
    if (TextureFileName.size() < 5) {
        throw Error(QX_ERR_INVALID_CALL, "Scene8.LoadSky", "the sky file name is too short");
    }
    const std::string extension = TextureFileName.substr(TextureFileName.size() - 4);
    const std::string base = TextureFileName.substr(0, TextureFileName.size() - 5);
    for (int k = 1; k <= 6; ++k) {
        const Texture8 t = LoadTexture(base + std::to_string(k) + extension, -1, -1, "");
        SkyTextures[static_cast<size_t>(k)] = tableTexture(t, "Scene8.LoadSky");
    }
    BuildSkyBox(SkyDistance);
}

void Scene8::SetSkyColorFilter(int32_t newColor)
{
    SkyColorFilter = newColor;
    for (LitVertex& v : SkyVertices) {
        v.Color = newColor;
    }
}

void Scene8::RenderSky()
{
    gfx::Device& dev = skyDevice("Scene8.RenderSky");
    const QX_VECTOR3 camera = engineState().device.CameraPosition;
    SkyMatrix = QX_MATRIX{};
    SkyMatrix.m[3][0] = camera.x;
    SkyMatrix.m[3][1] = camera.y;
    SkyMatrix.m[3][2] = camera.z;
    dev.SetTransform(gfx::TS_WORLD, SkyMatrix);
    engineState().core.DeviceWorldTransform = SkyMatrix;
    dev.SetRenderState(gfx::RS_LIGHTING, 0);
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    dev.SetTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
    dev.SetVertexShader(gfx::FVF_LITVERTEX);
    dev.SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    for (size_t k = 1; k <= 6; ++k) {
        dev.SetTexture(0, SkyTextures[k]);
        dev.DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, &SkyVertices[4 * k - 3], sizeof(LitVertex));
    }
    // The mesh renderer binds its own textures: the sky's binding is not one it knows.
    engineState().scene.CurrentTextureIndex = -1;
}

} // namespace qx
