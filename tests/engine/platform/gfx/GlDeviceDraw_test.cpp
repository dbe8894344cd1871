// Drawing on the offscreen device: vertex types, culling, depth, blending, fill modes, textures, lights.
#include "GfxTestSupport.h"

#include "engine/core/Error.h"

#include <vector>

using namespace gfxtest;

namespace {

// Draws on a 64 x 64 offscreen device and checks pixels of the read-back frame. The tests cover
// vertex and index buffers, user-memory draws, culling, depth, blending, alpha test and fill
// modes. They also cover lines and points, texture formats and addressing, lighting, fog,
// specular, flat shading, clip planes and the getters' stored states. The Draw fixture opens a
// scene in SetUp and frame() ends it and reads it back; tests that draw again call BeginScene, and
// call Clear first when the old pixels would interfere. The projection maps x and y from -4 to 4
// at depth 4 onto the full 64 pixels, 8 pixels per unit.
constexpr uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu, red = 0xFFFF0000u, blue = 0xFF0000FFu;

// A device with the camera at the origin looking along +z, 64 x 64, cleared black, lighting off.
class Draw : public ::testing::Test {
protected:
    // 1.57075 is close to pi / 2, so together with aspect 1, near 1 and far 100, the view at depth
    // z spans x and y from -z to z.
    void SetUp() override
    {
        dev = offscreenDevice(64, 64);
        dev->SetTransform(TS_PROJECTION, perspectiveFovLH(1.57075f, 1.0f, 1.0f, 100.0f));
        dev->SetRenderState(RS_LIGHTING, 0);
        dev->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, black, 1.0f, 0);
        dev->BeginScene();
    }

    // Ends the scene that SetUp or the test began; any further draw needs a fresh BeginScene
    // first.
    SurfaceData frame()
    {
        dev->EndScene();
        return dev->ReadBackBuffer();
    }

    // Clockwise on screen: bottom-left, top, bottom-right (front-facing).
    static std::vector<NormalVertex> normalTriangle(float z, bool clockwise = true)
    {
        // The normals (0, 0, -1) point back at the camera, and the remaining fields are zero.
        // Swapping the second and third vertices reverses the winding for the culling cases.
        std::vector<NormalVertex> v = {
            {-2, -2, z, 0, 0, -1, 0, 0, 0, 0}, {0, 2, z, 0, 0, -1, 0, 0, 0, 0}, {2, -2, z, 0, 0, -1, 0, 0, 0, 0}};
        if (!clockwise) std::swap(v[1], v[2]);
        return v;
    }

    // Corners come in strip order: top-left, top-right, bottom-left, bottom-right. Specular and
    // texture coordinates are zero. The default half-size of 10 fills the target at any depth up
    // to 10.
    static std::vector<ColorVertex> colorQuad(float z, uint32_t colour, float half = 10.0f)
    {
        return {{-half, half, z, colour, 0, 0, 0, 0, 0},
                {half, half, z, colour, 0, 0, 0, 0, 0},
                {-half, -half, z, colour, 0, 0, 0, 0, 0},
                {half, -half, z, colour, 0, 0, 0, 0, 0}};
    }

    // Corners are pre-transformed pixel coordinates in the same strip order, with texture
    // coordinates spanning 0..1 over the rectangle and white as the second colour.
    static std::vector<ScreenVertex> screenQuad(float x0, float y0, float x1, float y1, uint32_t colour)
    {
        return {{x0, y0, 0, 0.5f, colour, white, 0, 0},
                {x1, y0, 0, 0.5f, colour, white, 1, 0},
                {x0, y1, 0, 0.5f, colour, white, 0, 1},
                {x1, y1, 0, 0.5f, colour, white, 1, 1}};
    }

    DevicePtr dev;
};

TEST_F(Draw, NormalVertexTriangleFromAVertexBufferCoversTheCentreOnly)
{
    const auto tri = normalTriangle(4.0f);
    VertexBufferPtr vb = dev->CreateVertexBuffer(3 * sizeof(NormalVertex), FVF_NORMALVERTEX);
    auto bytes = vb->Lock(0, 0);
    std::memcpy(bytes.data(), tri.data(), bytes.size());
    vb->Unlock();
    dev->SetVertexShader(FVF_NORMALVERTEX);
    dev->SetStreamSource(0, vb, sizeof(NormalVertex));
    dev->DrawPrimitive(PT_TRIANGLELIST, 0, 1);
    const SurfaceData s = frame();
    // At z 4 with a 90-degree view the triangle spans x -2..2 -> pixels 16..48, y 2..-2 likewise.
    EXPECT_TRUE(near(pixel(s, 32, 36), white)) << hex(pixel(s, 32, 36));
    EXPECT_TRUE(near(pixel(s, 20, 46), white)); // near the bottom-left corner
    EXPECT_TRUE(near(pixel(s, 20, 20), black)); // left of the apex
    EXPECT_TRUE(near(pixel(s, 5, 5), black));
    // Row 52 sits at about y -2.6 in world units, below the base at y -2.
    EXPECT_TRUE(near(pixel(s, 32, 52), black)); // below the base
}

TEST_F(Draw, ColorVertexQuadFromIndexedBuffersUsesTheDiffuseColour)
{
    const auto quad = colorQuad(4.0f, red, 1.0f);
    VertexBufferPtr vb = dev->CreateVertexBuffer(4 * sizeof(ColorVertex), FVF_COLORVERTEX);
    std::memcpy(vb->Lock(0, 0).data(), quad.data(), 4 * sizeof(ColorVertex));
    vb->Unlock();
    IndexBufferPtr ib = dev->CreateIndexBuffer(6 * 2, FMT_INDEX16);
    // These indices turn the strip-ordered corners into two list triangles that share the edge
    // between vertices 1 and 2.
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(ib->Lock(0, 0).data(), idx, sizeof idx);
    ib->Unlock();
    dev->SetVertexShader(FVF_COLORVERTEX);
    dev->SetStreamSource(0, vb, sizeof(ColorVertex));
    dev->SetIndices(ib, 0);
    // The draw uses 4 vertices, starts at index 0 and draws 2 triangles.
    dev->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2);
    const SurfaceData s = frame();
    // x -1..1 at z 4 -> pixels 24..40.
    EXPECT_TRUE(near(pixel(s, 24, 24), red)) << hex(pixel(s, 24, 24));
    EXPECT_TRUE(near(pixel(s, 39, 39), red));
    // Columns 23 and 40 are the first pixels outside the quad on either side; column 40 is
    // excluded by the pixel rules.
    EXPECT_TRUE(near(pixel(s, 23, 32), black));
    EXPECT_TRUE(near(pixel(s, 40, 32), black));
}

TEST_F(Draw, IndicesBeyondTheVertexBufferAreRefused)
{
    VertexBufferPtr vb = dev->CreateVertexBuffer(3 * sizeof(ColorVertex), FVF_COLORVERTEX);
    IndexBufferPtr ib = dev->CreateIndexBuffer(6, FMT_INDEX16);
    // Index 7 points past the three vertices in the buffer.
    const uint16_t idx[3] = {0, 1, 7};
    std::memcpy(ib->Lock(0, 0).data(), idx, sizeof idx);
    ib->Unlock();
    dev->SetVertexShader(FVF_COLORVERTEX);
    dev->SetStreamSource(0, vb, sizeof(ColorVertex));
    dev->SetIndices(ib, 0);
    EXPECT_THROW(dev->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 3, 0, 1), qx::Error);
    EXPECT_THROW(dev->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 3, 1, 1), qx::Error); // past the index buffer
    // Starting at vertex 1 needs vertices 1..3, but only 0..2 exist; the next line shows that a
    // count of zero primitives is refused too.
    EXPECT_THROW(dev->DrawPrimitive(PT_TRIANGLELIST, 1, 1), qx::Error);
    EXPECT_THROW(dev->DrawPrimitive(PT_TRIANGLELIST, 0, 0), qx::Error);
    // A lock range that runs past the buffer's end throws as well.
    EXPECT_THROW(vb->Lock(8, 200), qx::Error);
}

// cull is the RS_CULLMODE value, clockwise is the winding passed to normalTriangle, and visible
// says whether the centre pixel should come out white.
struct CullCase {
    uint32_t cull;
    bool clockwise;
    bool visible;
};

class Culling : public Draw, public ::testing::WithParamInterface<CullCase> {};

TEST_P(Culling, ClockwiseFacesAreFront)
{
    const CullCase c = GetParam();
    dev->SetRenderState(RS_CULLMODE, c.cull);
    const auto tri = normalTriangle(4.0f, c.clockwise);
    dev->SetVertexShader(FVF_NORMALVERTEX);
    dev->DrawPrimitiveUP(PT_TRIANGLELIST, 1, tri.data(), sizeof(NormalVertex));
    EXPECT_EQ(near(pixel(frame(), 32, 36), white), c.visible);
}

// CULL_CCW drops counter-clockwise triangles and CULL_CW drops clockwise ones, so each mode hides
// one winding and CULL_NONE hides neither.
INSTANTIATE_TEST_SUITE_P(Modes, Culling,
                         ::testing::Values(CullCase{CULL_NONE, true, true}, CullCase{CULL_NONE, false, true},
                                           CullCase{CULL_CCW, true, true}, CullCase{CULL_CCW, false, false},
                                           CullCase{CULL_CW, true, false}, CullCase{CULL_CW, false, true}));

TEST_F(Draw, NearerSurfaceWinsWithTheDepthTestAndTheLastDrawnWithout)
{
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev->SetVertexShader(FVF_COLORVERTEX);
    // The near quad is drawn first, so only the depth test can keep it in front of the far quad
    // drawn over it; the far quad is larger so it still fills the view at depth 8.
    const auto nearQuad = colorQuad(5.0f, red);
    const auto farQuad = colorQuad(8.0f, blue, 20.0f);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, nearQuad.data(), sizeof(ColorVertex));
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, farQuad.data(), sizeof(ColorVertex));
    EXPECT_TRUE(near(pixel(frame(), 32, 32), red));

    // frame() ended the first scene, so colour and depth are cleared and a new scene is begun
    // before the second pass.
    dev->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, black, 1.0f, 0);
    dev->BeginScene();
    // With depth testing off, draw order alone decides, and the later blue quad wins.
    dev->SetRenderState(RS_ZENABLE, 0);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, nearQuad.data(), sizeof(ColorVertex));
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, farQuad.data(), sizeof(ColorVertex));
    EXPECT_TRUE(near(pixel(frame(), 32, 32), blue));
}

TEST_F(Draw, ScreenVerticesFollowThePixelRules)
{
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev->SetVertexShader(FVF_SCREENVERTEX);
    const auto q = screenQuad(10, 20, 30, 40, red);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, q.data(), sizeof(ScreenVertex));
    const SurfaceData s = frame();
    // The top-left fill rule makes the quad from (10, 20) to (30, 40) cover columns 10..29 and
    // rows 20..39.
    EXPECT_TRUE(near(pixel(s, 10, 20), red));
    EXPECT_TRUE(near(pixel(s, 29, 39), red));
    EXPECT_TRUE(near(pixel(s, 30, 30), black)); // right edge excluded
    EXPECT_TRUE(near(pixel(s, 20, 40), black)); // bottom edge excluded
    EXPECT_TRUE(near(pixel(s, 9, 30), black));
    EXPECT_TRUE(near(pixel(s, 20, 19), black));
}

TEST_F(Draw, AlphaBlendingMixesWithTheTarget)
{
    dev->Clear(CLEAR_TARGET, blue, 1.0f, 0);
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    // Source alpha 0x80 is 128 / 255, about 0.502. Red gets 255 x 0.502 = 128 (0x80), and the blue
    // target keeps 255 x 0.498 = 127 (0x7F), giving 0xFF80007F within 3.
    dev->SetRenderState(RS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    dev->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    dev->SetVertexShader(FVF_SCREENVERTEX);
    const auto q = screenQuad(0, 0, 64, 64, 0x80FF0000u);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, q.data(), sizeof(ScreenVertex));
    EXPECT_TRUE(near(pixel(frame(), 32, 32), 0xFF80007Fu, 3)) << hex(pixel(dev->ReadBackBuffer(), 32, 32));
}

TEST_F(Draw, AlphaTestDropsTransparentPixels)
{
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev->SetRenderState(RS_ALPHATESTENABLE, 1);
    dev->SetRenderState(RS_ALPHAFUNC, CMP_GREATER);
    // Only fragments with alpha above 8 pass, so the left half with alpha 5 is dropped and stays
    // black while the right half with 0xFF is drawn.
    dev->SetRenderState(RS_ALPHAREF, 8);
    dev->SetVertexShader(FVF_SCREENVERTEX);
    const auto faint = screenQuad(0, 0, 32, 64, 0x05FF0000u);
    const auto solid = screenQuad(32, 0, 64, 64, 0xFFFF0000u);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, faint.data(), sizeof(ScreenVertex));
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, solid.data(), sizeof(ScreenVertex));
    const SurfaceData s = frame();
    EXPECT_TRUE(near(pixel(s, 16, 32), black));
    EXPECT_TRUE(near(pixel(s, 48, 32), red));
}

TEST_F(Draw, WireframeDrawsEdgesOnly)
{
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev->SetRenderState(RS_FILLMODE, FILL_WIREFRAME);
    dev->SetVertexShader(FVF_SCREENVERTEX);
    const auto q = screenQuad(10, 10, 50, 50, white);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, q.data(), sizeof(ScreenVertex));
    const SurfaceData s = frame();
    EXPECT_TRUE(near(pixel(s, 20, 20), black)); // inside the first triangle
    EXPECT_TRUE(near(pixel(s, 42, 42), black)); // inside the second
    // The top edge lies on row 10, but a white pixel in any of rows 9..11 counts, so the check
    // does not depend on the exact row the edge rasterises to.
    int edge = 0;
    for (int y = 9; y <= 11; ++y)
        edge += near(pixel(s, 30, y), white) ? 1 : 0;
    EXPECT_GE(edge, 1); // the top edge
}

TEST_F(Draw, LinesAndPointsLandOnTheirPixels)
{
    dev->SetVertexShader(FVF_SCREENVERTEX);
    const ScreenVertex line[2] = {{5, 10, 0, 0.5f, red, white, 0, 0}, {60, 10, 0, 0.5f, red, white, 0, 0}};
    dev->DrawPrimitiveUP(PT_LINELIST, 1, line, sizeof(ScreenVertex));
    const ScreenVertex point = {40, 50, 0, 0.5f, blue, white, 0, 0};
    dev->DrawPrimitiveUP(PT_POINTLIST, 1, &point, sizeof(ScreenVertex));
    const SurfaceData s = frame();
    EXPECT_TRUE(near(pixel(s, 30, 10), red)) << hex(pixel(s, 30, 10));
    // Two rows below, the pixel stays black, so the line is not drawn wide.
    EXPECT_TRUE(near(pixel(s, 30, 12), black));
    EXPECT_TRUE(near(pixel(s, 40, 50), blue)) << hex(pixel(s, 40, 50));
}

TEST_F(Draw, TexturedQuadShowsTexelsInPlace)
{
    TexturePtr tex = dev->CreateTexture(2, 2, 1, FMT_A8R8G8B8);
    int32_t pitch = 0;
    auto bytes = tex->LockRect(0, &pitch);
    // The pitch of 8 means two 4-byte texels per row with no padding, so all four texels can be
    // copied in one run.
    ASSERT_EQ(pitch, 8);
    const uint32_t texels[4] = {red, 0xFF00FF00u, blue, white}; // top-left, top-right, bottom-left, bottom-right
    std::memcpy(bytes.data(), texels, sizeof texels);
    tex->UnlockRect(0);
    dev->SetTexture(0, tex);
    // Point filtering keeps each quarter of the target a single texel colour instead of a blend.
    dev->SetTextureStageState(0, TSS_MINFILTER, TEXF_POINT);
    dev->SetTextureStageState(0, TSS_MAGFILTER, TEXF_POINT);
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev->SetVertexShader(FVF_SCREENVERTEX);
    // A white diffuse colour leaves the texels unchanged under modulation.
    const auto q = screenQuad(0, 0, 64, 64, white);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, q.data(), sizeof(ScreenVertex));
    const SurfaceData s = frame();
    EXPECT_TRUE(near(pixel(s, 16, 16), red)) << hex(pixel(s, 16, 16));
    EXPECT_TRUE(near(pixel(s, 48, 16), 0xFF00FF00u));
    EXPECT_TRUE(near(pixel(s, 16, 48), blue));
    EXPECT_TRUE(near(pixel(s, 48, 48), white));
    // Modulate with the diffuse colour, and a stage without texture passes the diffuse colour on.
    dev->Clear(CLEAR_TARGET, black, 1.0f, 0);
    dev->BeginScene();
    // Half-red diffuse scales the white texel at (48, 48) to 0x80 red and turns the green texel at
    // (48, 16) black; the corner draw after SetTexture(0, nullptr) shows plain blue.
    const auto halfRed = screenQuad(0, 0, 64, 64, 0xFF800000u);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, halfRed.data(), sizeof(ScreenVertex));
    dev->SetTexture(0, nullptr);
    const auto corner = screenQuad(0, 0, 8, 8, blue);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, corner.data(), sizeof(ScreenVertex));
    const SurfaceData m = frame();
    EXPECT_TRUE(near(pixel(m, 48, 48), 0xFF800000u)) << hex(pixel(m, 48, 48));
    EXPECT_TRUE(near(pixel(m, 48, 16), black));
    EXPECT_TRUE(near(pixel(m, 4, 4), blue));
}

TEST_F(Draw, TextureReadBackAndFormats)
{
    for (int32_t fmt : {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_A4R4G4B4, FMT_A1R5G5B5, FMT_X1R5G5B5}) {
        // A level count of 0 must give the full chain of 4 x 2, 2 x 1 and 1 x 1, which is three
        // levels.
        TexturePtr tex = dev->CreateTexture(4, 2, 0, fmt);
        EXPECT_EQ(tex->LevelCount(), 3);
        // Level 1 is 2 x 1, so its locked span is two texels of the format's size.
        auto bytes = tex->LockRect(1, nullptr);
        ASSERT_EQ(bytes.size(), static_cast<size_t>(2 * 1 * formatBytes(fmt)));
        std::fill(bytes.begin(), bytes.end(), 0xFF);
        tex->UnlockRect(1);
        const SurfaceData back = tex->ReadLevel(1);
        // All-ones bytes must read back as white in every format; the tolerance of 16 allows for
        // formats with fewer bits per channel.
        EXPECT_TRUE(near(pixel(back, 1, 0), white, 16)) << fmt;
    }
    // An unknown format value and a zero width both throw.
    EXPECT_THROW(dev->CreateTexture(4, 4, 1, 99), qx::Error);
    EXPECT_THROW(dev->CreateTexture(0, 4, 1, FMT_A8R8G8B8), qx::Error);
}

TEST_F(Draw, LitQuadTakesTheMaterialColourFromADirectionalLight)
{
    // With ambient at 0, the directional light is the only contribution in the first pass.
    dev->SetRenderState(RS_LIGHTING, 1);
    dev->SetRenderState(RS_AMBIENT, 0);
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    Material m;
    m.Diffuse = {1, 0, 0, 1};
    dev->SetMaterial(m);
    Light l;
    l.Type = LIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    // The light travels along +z and the normals face -z, so the surface faces the light fully and
    // shows the material's full red.
    l.Direction = {0, 0, 1};
    dev->SetLight(3, l);
    dev->LightEnable(3, true);
    const NormalVertex quad[4] = {{-10, 10, 5, 0, 0, -1, 0, 0, 0, 0},
                                  {10, 10, 5, 0, 0, -1, 0, 0, 0, 0},
                                  {-10, -10, 5, 0, 0, -1, 0, 0, 0, 0},
                                  {10, -10, 5, 0, 0, -1, 0, 0, 0, 0}};
    dev->SetVertexShader(FVF_NORMALVERTEX);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(NormalVertex));
    EXPECT_TRUE(near(pixel(frame(), 32, 32), red)) << hex(pixel(dev->ReadBackBuffer(), 32, 32));

    dev->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, black, 1.0f, 0);
    dev->BeginScene();
    // In the second pass no light is enabled, so only the ambient 0x40 times the material ambient
    // 1.0 reaches the surface, giving 0x404040 within 3; the red diffuse adds nothing.
    dev->LightEnable(3, false);
    dev->SetRenderState(RS_AMBIENT, 0xFF404040u);
    m.Ambient = {1, 1, 1, 1};
    dev->SetMaterial(m);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(NormalVertex));
    EXPECT_TRUE(near(pixel(frame(), 32, 32), 0xFF404040u, 3)) << hex(pixel(dev->ReadBackBuffer(), 32, 32));
}

TEST_F(Draw, FogBlendsTowardsTheFogColourWithDistance)
{
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev->SetRenderState(RS_FOGENABLE, 1);
    dev->SetRenderState(RS_FOGTABLEMODE, FOG_LINEAR);
    dev->SetRenderState(RS_FOGCOLOR, blue);
    // With start 2, end 6 and the quad at depth 4, the fog factor is (6 - 4) / (6 - 2) = 0.5.
    float start = 2.0f, end = 6.0f;
    uint32_t bits;
    std::memcpy(&bits, &start, 4);
    dev->SetRenderState(RS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    dev->SetRenderState(RS_FOGEND, bits);
    const auto quad = colorQuad(4.0f, red);
    dev->SetVertexShader(FVF_COLORVERTEX);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad.data(), sizeof(ColorVertex));
    // Halfway between start and end: half red, half blue.
    EXPECT_TRUE(near(pixel(frame(), 32, 32), 0xFF800080u, 6)) << hex(pixel(dev->ReadBackBuffer(), 32, 32));
}

TEST_F(Draw, CopyToBackBufferIgnoresRenderStates)
{
    dev->SetRenderState(RS_ALPHABLENDENABLE, 1);
    // These blend factors would leave the target unchanged for any draw, so a visible copy shows
    // that CopyToBackBuffer bypasses blending.
    dev->SetRenderState(RS_SRCBLEND, BLEND_ZERO);
    dev->SetRenderState(RS_DESTBLEND, BLEND_ONE);
    SurfaceData img;
    img.width = 2;
    img.height = 2;
    img.format = FMT_R5G6B5;
    // The pitch of 4 means two 2-byte R5G6B5 pixels per row, so the two rows take 8 bytes.
    img.pitch = 4;
    img.bytes = {0x00, 0xF8, 0x00, 0xF8, 0x1F, 0x00, 0x1F, 0x00}; // red row over a blue row
    dev->CopyToBackBuffer(img, 10, 20);
    const SurfaceData s = frame();
    EXPECT_TRUE(near(pixel(s, 10, 20), red)) << hex(pixel(s, 10, 20));
    EXPECT_TRUE(near(pixel(s, 11, 21), blue)) << hex(pixel(s, 11, 21));
    EXPECT_TRUE(near(pixel(s, 12, 20), black));
    // Six bytes fall short of pitch x height = 8, so the copy throws.
    img.bytes.resize(6);
    EXPECT_THROW(dev->CopyToBackBuffer(img, 0, 0), qx::Error);
}

TEST_F(Draw, ClipPlaneCutsGeometryInWorldSpace)
{
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev->SetClipPlane(0, {1, 0, 0, 0}); // keeps x >= 0
    dev->SetRenderState(RS_CLIPPLANEENABLE, 1);
    const auto quad = colorQuad(4.0f, red);
    dev->SetVertexShader(FVF_COLORVERTEX);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad.data(), sizeof(ColorVertex));
    const SurfaceData s = frame();
    // At depth 4, column 16 lies at about world x -1.9, on the cut side, and column 48 lies at
    // about +2.1, on the kept side.
    EXPECT_TRUE(near(pixel(s, 16, 32), black));
    EXPECT_TRUE(near(pixel(s, 48, 32), red));
}

TEST_F(Draw, GettersAnswerFromTheShadowCopies)
{
    qx::QX_MATRIX world;
    // A value set in world m[3][0] must come back through GetTransform, while the untouched view
    // transform still reads 0 there.
    world.m[3][0] = 7.0f;
    dev->SetTransform(TS_WORLD, world);
    EXPECT_EQ(dev->GetTransform(TS_WORLD).m[3][0], 7.0f);
    EXPECT_EQ(dev->GetTransform(TS_VIEW).m[3][0], 0.0f);
    dev->SetTextureStageState(1, TSS_COLOROP, TOP_ADD);
    EXPECT_EQ(dev->GetTextureStageState(1, TSS_COLOROP), static_cast<uint32_t>(TOP_ADD));
    // CULL_CCW is the default cull mode; an out-of-range render state and transform 99 are both
    // refused.
    EXPECT_EQ(dev->GetRenderState(RS_CULLMODE), static_cast<uint32_t>(CULL_CCW));
    EXPECT_THROW(dev->SetRenderState(RS_COUNT, 0), qx::Error);
    EXPECT_THROW(dev->SetTransform(99, world), qx::Error);
    const Caps caps = dev->GetDeviceCaps();
    EXPECT_GE(caps.MaxTextureWidth, 2048);
    EXPECT_GE(caps.MaxActiveLights, 8);
    EXPECT_GE(caps.MaxSimultaneousTextures, 2);
    EXPECT_EQ(caps.RasterCaps & RASTERCAPS_WBUFFER, 0u);
    const int64_t before = dev->GetAvailableTextureMem();
    TexturePtr t = dev->CreateTexture(256, 256, 1, FMT_A8R8G8B8);
    // One 256 x 256 level of 4-byte texels takes 262144 bytes off the available texture memory.
    EXPECT_EQ(before - dev->GetAvailableTextureMem(), 256 * 256 * 4);
}

} // namespace

namespace {

TEST_F(Draw, IndexedFanFromMemoryWith32BitIndices)
{
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev->SetVertexShader(FVF_SCREENVERTEX);
    const std::vector<ScreenVertex> v = {{32, 32, 0, 1, red, white, 0, 0},
                                         {8, 8, 0, 1, red, white, 0, 0},
                                         {56, 8, 0, 1, red, white, 0, 0},
                                         {56, 56, 0, 1, red, white, 0, 0},
                                         {8, 56, 0, 1, red, white, 0, 0}};
    // The fan goes around centre vertex 0 through rim vertices 1, 2, 3, 4 and back to 1, making
    // four triangles that close the square from 8 to 56.
    const uint32_t idx[6] = {0, 1, 2, 3, 4, 1};
    // The draw uses 5 vertices and 4 triangles, with 32-bit indices read from idx in memory.
    dev->DrawIndexedPrimitiveUP(PT_TRIANGLEFAN, 0, 5, 4, idx, 102, v.data(), sizeof(ScreenVertex));
    const SurfaceData s = frame();
    // Each point lies inside a different one of the four fan triangles.
    for (auto [x, y] : {std::pair{12, 32}, {32, 12}, {52, 32}, {32, 52}})
        EXPECT_TRUE(near(pixel(s, x, y), red)) << x << "," << y;
    EXPECT_TRUE(near(pixel(s, 4, 4), black));
    const uint32_t bad[3] = {0, 1, 9};
    // Index 9 lies past the 5 vertices, so the draw throws.
    EXPECT_THROW(dev->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 5, 1, bad, 102, v.data(), sizeof(ScreenVertex)),
                 qx::Error);
}

TEST_F(Draw, LineStripJoinsItsPoints)
{
    dev->SetVertexShader(FVF_SCREENVERTEX);
    const ScreenVertex v[3] = {
        {10, 10, 0, 1, white, white, 0, 0}, {50, 10, 0, 1, white, white, 0, 0}, {50, 50, 0, 1, white, white, 0, 0}};
    // The two segments share the vertex (50, 10), running along row 10 and then down column 50;
    // (30, 30) lies on neither.
    dev->DrawPrimitiveUP(PT_LINESTRIP, 2, v, sizeof(ScreenVertex));
    const SurfaceData s = frame();
    EXPECT_TRUE(near(pixel(s, 30, 10), white));
    EXPECT_TRUE(near(pixel(s, 50, 30), white));
    EXPECT_TRUE(near(pixel(s, 30, 30), black));
}

TEST_F(Draw, CoordinateIndexAndAddressModes)
{
    TexturePtr tex = dev->CreateTexture(2, 1, 1, FMT_X8R8G8B8);
    const uint32_t texels[2] = {red, blue};
    std::memcpy(tex->LockRect(0, nullptr).data(), texels, sizeof texels);
    tex->UnlockRect(0);
    dev->SetTexture(0, tex);
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev->SetVertexShader(FVF_COLORVERTEX);
    // The first pair points at the red texel, the second at the blue one.
    const ColorVertex quad[4] = {{-10, 10, 4, white, 0, 0.1f, 0.5f, 0.75f, 0.5f},
                                 {10, 10, 4, white, 0, 0.1f, 0.5f, 0.75f, 0.5f},
                                 {-10, -10, 4, white, 0, 0.1f, 0.5f, 0.75f, 0.5f},
                                 {10, -10, 4, white, 0, 0.1f, 0.5f, 0.75f, 0.5f}};
    // Without a TEXCOORDINDEX set, stage 0 reads the first pair, and u 0.1 falls in the red left
    // half of the 2-texel texture; index 1 switches to the second pair, whose u 0.75 is blue.
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    EXPECT_TRUE(near(pixel(frame(), 32, 32), red));
    // Each frame() call ended the scene, so BeginScene comes before each redraw; the quad covers
    // the whole target, so no Clear is needed.
    dev->BeginScene();
    dev->SetTextureStageState(0, TSS_TEXCOORDINDEX, 1);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    EXPECT_TRUE(near(pixel(frame(), 32, 32), blue));
    // u 1.25 wraps to the red texel, and clamps to the blue one.
    dev->BeginScene();
    dev->SetTextureStageState(0, TSS_TEXCOORDINDEX, 0);
    ColorVertex far[4];
    std::copy(std::begin(quad), std::end(quad), far);
    for (ColorVertex& v : far)
        v.tu1 = 1.25f;
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, far, sizeof(ColorVertex));
    EXPECT_TRUE(near(pixel(frame(), 32, 32), red));
    dev->BeginScene();
    // Clamping holds u 1.25 at the right edge instead of wrapping it, so the same draw turns blue.
    dev->SetTextureStageState(0, TSS_ADDRESSU, TADDRESS_CLAMP);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, far, sizeof(ColorVertex));
    EXPECT_TRUE(near(pixel(frame(), 32, 32), blue));
}

TEST_F(Draw, PointLightFallsOffWithDistance)
{
    dev->SetRenderState(RS_LIGHTING, 1);
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    Material m;
    m.Diffuse = {1, 1, 1, 1};
    dev->SetMaterial(m);
    Light l;
    l.Type = LIGHT_POINT;
    l.Diffuse = {1, 1, 1, 1};
    l.Position = {0, 0, 0};
    // With these settings, attenuation is 1 / (Attenuation0 + Attenuation2 x d^2), and Range 100
    // keeps both quads within the light's reach.
    l.Attenuation0 = 1.0f;
    l.Attenuation2 = 0.1f;
    l.Range = 100.0f;
    dev->SetLight(0, l);
    dev->LightEnable(0, true);
    // Two quads of the same size on screen, at distances 3 and 6.
    const auto quadAt = [](float z) {
        // A half-size of z / 3 makes each quad a third of the view at its own depth, so both cover
        // the same pixels.
        const float h = z / 3.0f;
        return std::vector<NormalVertex>{{-h, h, z, 0, 0, -1, 0, 0, 0, 0},
                                         {h, h, z, 0, 0, -1, 0, 0, 0, 0},
                                         {-h, -h, z, 0, 0, -1, 0, 0, 0, 0},
                                         {h, -h, z, 0, 0, -1, 0, 0, 0, 0}};
    };
    dev->SetVertexShader(FVF_NORMALVERTEX);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quadAt(3.0f).data(), sizeof(NormalVertex));
    // Only the blue channel is kept, since a white light on a white material gives equal channels.
    const int nearLit = static_cast<int>(pixel(frame(), 32, 32) & 0xFF);
    dev->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, black, 1.0f, 0);
    dev->BeginScene();
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quadAt(6.0f).data(), sizeof(NormalVertex));
    const int farLit = static_cast<int>(pixel(frame(), 32, 32) & 0xFF);
    // Corners at distance 3.3: 0.9 / (1 + 0.1 * 11) of white; at 6.6: 0.9 / (1 + 0.1 * 44).
    EXPECT_NEAR(nearLit, 109, 12);
    EXPECT_NEAR(farLit, 42, 8);
}

} // namespace

namespace {

TEST_F(Draw, SpecularColourIsAddedOnlyWhenEnabled)
{
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    // Diffuse is dark red 0x40 and specular is pure green; only the diffuse shows until
    // RS_SPECULARENABLE adds the green, giving 0x40FF00.
    ColorVertex quad[4] = {{-10, 10, 4, 0xFF400000u, 0xFF00FF00u, 0, 0, 0, 0},
                           {10, 10, 4, 0xFF400000u, 0xFF00FF00u, 0, 0, 0, 0},
                           {-10, -10, 4, 0xFF400000u, 0xFF00FF00u, 0, 0, 0, 0},
                           {10, -10, 4, 0xFF400000u, 0xFF00FF00u, 0, 0, 0, 0}};
    dev->SetVertexShader(FVF_COLORVERTEX);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    EXPECT_TRUE(near(pixel(frame(), 32, 32), 0xFF400000u, 3));
    dev->BeginScene();
    dev->SetRenderState(RS_SPECULARENABLE, 1);
    dev->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    EXPECT_TRUE(near(pixel(frame(), 32, 32), 0xFF40FF00u, 3)) << hex(pixel(dev->ReadBackBuffer(), 32, 32));
}

TEST_F(Draw, FlatShadingTakesTheFirstVertexColour)
{
    dev->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev->SetRenderState(RS_SHADEMODE, SHADE_FLAT);
    dev->SetVertexShader(FVF_SCREENVERTEX);
    const ScreenVertex tri[3] = {
        {0, 0, 0, 1, red, white, 0, 0}, {64, 0, 0, 1, blue, white, 0, 0}, {0, 64, 0, 1, blue, white, 0, 0}};
    dev->DrawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(ScreenVertex));
    // Under flat shading the whole triangle takes the first vertex's red, where interpolated
    // shading would mix in blue at (20, 20).
    EXPECT_TRUE(near(pixel(frame(), 20, 20), red));
}

} // namespace
