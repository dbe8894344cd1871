// A point or spot light's range on the GL device: beyond it the light adds nothing to a vertex, its ambient
// share included; within it the light lights as GL does. Drawn offscreen, read by pixels.
#include "GfxTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/platform/gfx/GlDevice.h"

#include <cmath>
#include <vector>

using namespace gfxtest;

namespace lightrange {

constexpr int kWidth = 80, kHeight = 56;
constexpr uint32_t kBlack = 0xFF000000u;

GlDevice& gl(const DevicePtr& d)
{
    return dynamic_cast<GlDevice&>(*d);
}

// 80 x 56, the camera at (0, 0, -10) looking along +z with a 90-degree view, lit, culling off, cleared black.
DevicePtr litDevice(uint32_t sceneAmbient = 0)
{
    DevicePtr d = offscreenDevice(kWidth, kHeight);
    d->SetTransform(TS_PROJECTION, perspectiveFovLH(1.5708f, float(kWidth) / float(kHeight), 1.0f, 100.0f));
    d->SetTransform(TS_VIEW, qx::Math3D::MatrixTranslation(0, 0, 10));
    d->SetRenderState(RS_LIGHTING, 1);
    d->SetRenderState(RS_CULLMODE, CULL_NONE);
    d->SetRenderState(RS_AMBIENT, sceneAmbient);
    d->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, kBlack, 1.0f, 0);
    d->BeginScene();
    return d;
}

Material whiteMaterial(float ambient)
{
    Material m;
    m.Diffuse = {1, 1, 1, 1};
    m.Ambient = {ambient, ambient, ambient, 1};
    return m;
}

// A white light as the light table makes one: ambient and diffuse alike, attenuation (1, 0, 0).
Light whiteLight(int32_t type, float z, float range)
{
    Light l;
    l.Type = type;
    l.Ambient = l.Diffuse = {1, 1, 1, 1};
    l.Position = {0, 0, z};
    l.Direction = {0, 0, 1};
    l.Attenuation0 = 1.0f;
    l.Range = range;
    l.Phi = 2.0f; // a cone of 57.3 degrees either side of its axis
    l.Falloff = 1.0f;
    return l;
}

// The quad from (x0, -4) to (x1, 4) at z 0, facing the camera, as a strip.
std::vector<NormalVertex> quad(float x0, float x1)
{
    return {{x0, 4, 0, 0, 0, -1, 0, 0, 0, 0},
            {x1, 4, 0, 0, 0, -1, 0, 0, 0, 0},
            {x0, -4, 0, 0, 0, -1, 0, 0, 0, 0},
            {x1, -4, 0, 0, 0, -1, 0, 0, 0, 0}};
}

int red(const SurfaceData& s, int x, int y)
{
    EXPECT_TRUE(x >= 0 && x < s.width && y >= 0 && y < s.height) << x << "," << y;
    return static_cast<int>((pixel(s, x, y) >> 16) & 0xFF);
}

SurfaceData finish(const DevicePtr& d)
{
    d->EndScene();
    return d->ReadBackBuffer();
}

struct RangeCase {
    int32_t type;
    float lightZ, range, materialAmbient;
    uint32_t sceneAmbient;
    int expected; // red at the quad's centre
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << (c.type == LIGHT_POINT  ? "point"
            : c.type == LIGHT_SPOT ? "spot"
                                   : "directional")
        << " light at z " << c.lightZ << ", range " << c.range << ", material ambient " << c.materialAmbient
        << ", scene ambient " << hex(c.sceneAmbient);
}

class RangeTable : public ::testing::TestWithParam<RangeCase> {};

// Every vertex of the 8 x 8 quad lies 8.25 from a light at z -6 (6.40 from one at z -3); the light's diffuse
// share is 6 / 8.25 of white (3 / 6.40), its ambient share the material's ambient.
TEST_P(RangeTable, ALightAddsNothingBeyondItsRange)
{
    const RangeCase c = GetParam();
    DevicePtr d = litDevice(c.sceneAmbient);
    d->SetMaterial(whiteMaterial(c.materialAmbient));
    d->SetLight(2, whiteLight(c.type, c.lightZ, c.range));
    d->LightEnable(2, true);
    d->SetVertexShader(FVF_NORMALVERTEX);
    d->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad(-4, 4).data(), sizeof(NormalVertex));
    const SurfaceData s = finish(d);
    EXPECT_NEAR(red(s, kWidth / 2, kHeight / 2), c.expected, 2);
    EXPECT_EQ(red(s, 2, 2), 0); // outside the quad
}

INSTANTIATE_TEST_SUITE_P(
    Lights, RangeTable,
    ::testing::Values(RangeCase{LIGHT_POINT, -6, 100, 0, 0, 186}, RangeCase{LIGHT_POINT, -6, 8.5f, 0, 0, 186},
                      RangeCase{LIGHT_POINT, -6, 8, 0, 0, 0}, RangeCase{LIGHT_POINT, -6, 5, 0, 0, 0},
                      // The scene's ambient stays; the light's ambient share goes with the light.
                      RangeCase{LIGHT_POINT, -6, 5, 0.5f, 0xFFFFFFFFu, 128},
                      RangeCase{LIGHT_POINT, -6, 8.5f, 0.25f, 0, 250}, RangeCase{LIGHT_POINT, -6, 8, 0.25f, 0, 0},
                      RangeCase{LIGHT_POINT, -3, 0, 0, 0, 0}, RangeCase{LIGHT_POINT, -3, 6.5f, 0, 0, 119},
                      RangeCase{LIGHT_POINT, -3, -1, 0.25f, 0, 0},
                      // A spot light: its cone takes 6 / 8.25 again.
                      RangeCase{LIGHT_SPOT, -6, 8.5f, 0, 0, 135}, RangeCase{LIGHT_SPOT, -6, 8, 0, 0, 0},
                      RangeCase{LIGHT_SPOT, -6, 8, 0.25f, 0xFF808080u, 32},
                      // A directional light has no range.
                      RangeCase{LIGHT_DIRECTIONAL, -6, 0, 0, 0, 255}));

// How a quad is handed to the device.
enum class Path { Memory, Buffer, Indexed, Unmerged };

void drawQuad(const DevicePtr& d, const std::vector<NormalVertex>& v, Path path)
{
    d->SetVertexShader(FVF_NORMALVERTEX);
    if (path == Path::Memory) {
        d->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v.data(), sizeof(NormalVertex));
        return;
    }
    gl(d).setDrawMerging(path != Path::Unmerged);
    // Two vertices before the quad's own, so that the draw starts within the buffer.
    std::vector<NormalVertex> all = {{-90, -90, 50, 0, 0, -1, 0, 0, 0, 0}, {90, 90, 50, 0, 0, -1, 0, 0, 0, 0}};
    all.insert(all.end(), v.begin(), v.end());
    VertexBufferPtr vb = d->CreateVertexBuffer(int32_t(all.size() * sizeof(NormalVertex)), FVF_NORMALVERTEX);
    std::memcpy(vb->Lock(0, 0).data(), all.data(), all.size() * sizeof(NormalVertex));
    vb->Unlock();
    d->SetStreamSource(0, vb, sizeof(NormalVertex));
    if (path != Path::Indexed) {
        d->DrawPrimitive(PT_TRIANGLESTRIP, 2, 2);
        return;
    }
    IndexBufferPtr ib = d->CreateIndexBuffer(6 * 2, FMT_INDEX16);
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(ib->Lock(0, 0).data(), idx, sizeof idx);
    ib->Unlock();
    d->SetIndices(ib, 2);
    d->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2);
}

void PrintTo(Path p, std::ostream* os)
{
    *os << (p == Path::Memory    ? "from memory"
            : p == Path::Buffer  ? "from a buffer"
            : p == Path::Indexed ? "indexed"
                                 : "unmerged");
}

class Straddling : public ::testing::TestWithParam<Path> {};

// A quad 16 wide with a light at (-4, 0, -6) and range 9: its left vertices lie 7.21 away (lit 6 / 7.21 of
// white), its right ones 17.55 (unlit). Lit per vertex, the quad shades evenly from one edge to the other;
// without the range the right edge would take 6 / 17.55 of white.
TEST_P(Straddling, ShadesFromTheLitVerticesToTheUnlitOnes)
{
    DevicePtr d = litDevice();
    d->SetMaterial(whiteMaterial(0));
    Light l = whiteLight(LIGHT_POINT, -6, 9);
    l.Position.x = -4;
    d->SetLight(0, l);
    d->LightEnable(0, true);
    const int64_t before = gl(d).processorLitCount();
    drawQuad(d, quad(-4, 12), GetParam());
    const SurfaceData s = finish(d);
    EXPECT_GT(gl(d).processorLitCount(), before);
    // Screen x of world x at z 0: 40 + 2.8 x (pixel centres half a pixel further).
    const auto expected = [](int column) {
        const double x = (column + 0.5 - 40.0) / 2.8;
        return 212.0 * (12.0 - x) / 16.0;
    };
    for (const int column : {31, 40, 51, 62, 71})
        EXPECT_NEAR(red(s, column, kHeight / 2), expected(column), 6) << "column " << column;
    EXPECT_NEAR(red(s, 51, 20), expected(51), 6); // alike in every row
    EXPECT_NEAR(red(s, 51, 36), expected(51), 6);
}

INSTANTIATE_TEST_SUITE_P(Paths, Straddling,
                         ::testing::Values(Path::Memory, Path::Buffer, Path::Indexed, Path::Unmerged));

// Draws one after another under one light (range 8.5 from (0, 0, -6)): the quads moved 14 to either side lie
// beyond it and stay dark, the one between them is lit as the light lights it alone.
TEST(LightRangeDraws, EachDrawIsHeldAgainstTheRangeOnItsOwn)
{
    DevicePtr d = litDevice();
    d->SetMaterial(whiteMaterial(0));
    d->SetLight(0, whiteLight(LIGHT_POINT, -6, 8.5f));
    d->LightEnable(0, true);
    d->SetVertexShader(FVF_NORMALVERTEX);
    const std::vector<NormalVertex> v = quad(-4, 4);
    for (const float x : {-14.0f, 0.0f, 14.0f}) {
        d->SetTransform(TS_WORLD, qx::Math3D::MatrixTranslation(x, 0, 0));
        d->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v.data(), sizeof(NormalVertex));
    }
    const SurfaceData s = finish(d);
    EXPECT_EQ(red(s, 6, kHeight / 2), 0);
    EXPECT_NEAR(red(s, kWidth / 2, kHeight / 2), 186, 2);
    EXPECT_EQ(red(s, 74, kHeight / 2), 0);
}

// A batch of 72 small quads, each in a buffer of its own, drawn again in a second frame after the middle
// quad's buffer moved it 4 back (10 from the light, beyond its range of 9): that quad goes dark, the rest
// stay lit.
TEST(LightRangeDraws, ABufferWrittenBetweenFramesIsHeldAgainstTheRangeAnew)
{
    DevicePtr d = offscreenDevice(kWidth, kHeight);
    d->SetTransform(TS_PROJECTION, perspectiveFovLH(1.5708f, float(kWidth) / float(kHeight), 1.0f, 100.0f));
    d->SetTransform(TS_VIEW, qx::Math3D::MatrixTranslation(0, 0, 10));
    d->SetRenderState(RS_LIGHTING, 1);
    d->SetRenderState(RS_CULLMODE, CULL_NONE);
    d->SetRenderState(RS_AMBIENT, 0);
    d->SetMaterial(whiteMaterial(0));
    d->SetLight(0, whiteLight(LIGHT_POINT, -6, 9));
    d->LightEnable(0, true);
    const auto cell = [](float x, float y, float z) {
        return std::vector<NormalVertex>{{x, y + 1, z, 0, 0, -1, 0, 0, 0, 0},
                                         {x + 1, y + 1, z, 0, 0, -1, 0, 0, 0, 0},
                                         {x, y, z, 0, 0, -1, 0, 0, 0, 0},
                                         {x + 1, y, z, 0, 0, -1, 0, 0, 0, 0}};
    };
    std::vector<VertexBufferPtr> buffers;
    const auto write = [](const VertexBufferPtr& vb, const std::vector<NormalVertex>& v) {
        std::memcpy(vb->Lock(0, 0).data(), v.data(), v.size() * sizeof(NormalVertex));
        vb->Unlock();
    };
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 9; ++i) {
            buffers.push_back(d->CreateVertexBuffer(4 * sizeof(NormalVertex), FVF_NORMALVERTEX));
            write(buffers.back(), cell(float(i) - 4.5f, float(j) - 4.0f, 0));
        }
    const auto frame = [&] {
        d->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, kBlack, 1.0f, 0);
        d->BeginScene();
        d->SetVertexShader(FVF_NORMALVERTEX);
        for (const VertexBufferPtr& vb : buffers) {
            d->SetStreamSource(0, vb, sizeof(NormalVertex));
            d->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
        }
        return finish(d);
    };
    const SurfaceData first = frame();
    // The middle quad covers columns 39 to 41 and rows 25 to 27; moved back, columns 39 to 40 and rows 26 to 27.
    EXPECT_GT(red(first, 40, 27), 150);
    EXPECT_GT(red(first, 44, 34), 150);
    write(buffers[4 * 9 + 4], cell(-0.5f, 0, 4));
    const SurfaceData second = frame();
    EXPECT_EQ(red(second, 40, 27), 0) << "the moved quad, beyond the range";
    EXPECT_GT(red(second, 44, 34), 150) << "a quad below it, within the range";
}

} // namespace lightrange

namespace lightrange {

// A bulging grid of 9 x 7 vertices 1.6 apart with position, normal and diffuse colour, as a triangle list.
constexpr uint32_t kShadedFvf = FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE;
struct ShadedVertex {
    float x, y, z, nx, ny, nz;
    uint32_t diffuse;
};

std::vector<ShadedVertex> bulge()
{
    const auto at = [](int i, int j) {
        const float x = 1.6f * (float(i) - 4.0f), y = 1.6f * (float(j) - 3.0f);
        const float z = 0.15f * (x * x + y * y);
        const uint32_t colour = 0xFF000000u | (uint32_t(60 + 20 * i) << 16) | (uint32_t(250 - 30 * j) << 8) | 0x90u;
        return ShadedVertex{x, y, z, 0.3f * x, 0.3f * y, -1.0f, colour};
    };
    std::vector<ShadedVertex> v;
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 8; ++i)
            for (const auto& [di, dj] : {std::pair{0, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}, {1, 0}})
                v.push_back(at(i + di, j + dj));
    return v;
}

struct Lighting {
    bool localViewer, colourVertex;
};

// Three lights (directional, point, spot) with specular colours over a turned and stretched bulge; with
// `darkLight`, also a light of no colour whose range ends across the bulge, which makes the device light
// every vertex on the processor.
SurfaceData drawLitBulge(const Lighting& c, bool darkLight, int64_t& processorLit)
{
    DevicePtr d = litDevice(0xFF201810u);
    d->SetRenderState(RS_SPECULARENABLE, 1);
    d->SetRenderState(RS_NORMALIZENORMALS, 1);
    d->SetRenderState(RS_LOCALVIEWER, c.localViewer ? 1 : 0);
    d->SetRenderState(RS_COLORVERTEX, c.colourVertex ? 1 : 0);
    Material m;
    m.Diffuse = {0.8f, 0.7f, 0.9f, 0.6f};
    m.Ambient = {0.5f, 0.4f, 0.3f, 1};
    m.Specular = {0.9f, 0.8f, 0.6f, 1};
    m.Emissive = {0.05f, 0.0f, 0.1f, 1};
    m.Power = 9.0f;
    d->SetMaterial(m);
    Light sun;
    sun.Type = LIGHT_DIRECTIONAL;
    sun.Diffuse = {0.5f, 0.4f, 0.3f, 1};
    sun.Specular = {0.4f, 0.4f, 0.5f, 1};
    sun.Ambient = {0.1f, 0.1f, 0.2f, 1};
    sun.Direction = {0.4f, -0.3f, 1};
    Light lamp = whiteLight(LIGHT_POINT, -5, 1000);
    lamp.Position = {3, 2, -5};
    lamp.Diffuse = {0.9f, 0.6f, 0.3f, 1};
    lamp.Specular = {1, 1, 1, 1};
    lamp.Ambient = {0.05f, 0.1f, 0.05f, 1};
    lamp.Attenuation0 = 0.6f;
    lamp.Attenuation1 = 0.04f;
    lamp.Attenuation2 = 0.005f;
    Light spot = whiteLight(LIGHT_SPOT, -7, 1000);
    spot.Position = {-2, -1, -7};
    spot.Direction = {0.2f, 0.1f, 1};
    spot.Diffuse = {0.2f, 0.5f, 0.8f, 1};
    spot.Specular = {0.3f, 0.6f, 0.3f, 1};
    spot.Phi = 1.2f;
    spot.Falloff = 2.0f;
    d->SetLight(1, sun);
    d->SetLight(4, lamp);
    d->SetLight(6, spot);
    for (const int i : {1, 4, 6})
        d->LightEnable(i, true);
    if (darkLight) {
        Light dark = whiteLight(LIGHT_POINT, -8, 10);
        dark.Ambient = dark.Diffuse = {0, 0, 0, 0};
        d->SetLight(7, dark);
        d->LightEnable(7, true);
    }
    // Turned about y and stretched along x: normals are not moved as positions are.
    qx::QX_MATRIX world;
    const float a = 0.4f;
    world.m[0][0] = 1.3f * std::cos(a);
    world.m[0][2] = 1.3f * -std::sin(a);
    world.m[2][0] = std::sin(a);
    world.m[2][2] = std::cos(a);
    world.m[3][2] = 1.0f;
    d->SetTransform(TS_WORLD, world);
    const int64_t before = gl(d).processorLitCount();
    const std::vector<ShadedVertex> v = bulge();
    d->SetVertexShader(kShadedFvf);
    d->DrawPrimitiveUP(PT_TRIANGLELIST, int32_t(v.size() / 3), v.data(), sizeof(ShadedVertex));
    const SurfaceData s = finish(d);
    processorLit = gl(d).processorLitCount() - before;
    return s;
}

void PrintTo(const Lighting& c, std::ostream* os)
{
    *os << (c.localViewer ? "local viewer" : "distant viewer") << (c.colourVertex ? ", vertex colours" : "");
}

class ProcessorLighting : public ::testing::TestWithParam<Lighting> {};

// Where a range ends among a draw's vertices, the device lights them as GL does elsewhere.
TEST_P(ProcessorLighting, GivesGLsPicture)
{
    int64_t glLit = 0, processorLit = 0;
    const SurfaceData byGl = drawLitBulge(GetParam(), false, glLit);
    const SurfaceData byProcessor = drawLitBulge(GetParam(), true, processorLit);
    EXPECT_EQ(glLit, 0);
    EXPECT_EQ(processorLit, 1);
    int differing = 0, lit = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            lit += (pixel(byGl, x, y) & 0xFFFFFFu) != 0;
            if (!near(pixel(byGl, x, y), pixel(byProcessor, x, y), 3)) {
                if (++differing <= 5)
                    ADD_FAILURE() << x << "," << y << ": " << hex(pixel(byGl, x, y)) << " by GL, "
                                  << hex(pixel(byProcessor, x, y)) << " on the processor";
            }
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 400); // the bulge covers about 470 pixels
}

INSTANTIATE_TEST_SUITE_P(Models, ProcessorLighting,
                         ::testing::Values(Lighting{false, false}, Lighting{true, false}, Lighting{true, true},
                                           Lighting{false, true}));

} // namespace lightrange
