// Cube textures: faces filled and read apart, a face as the render target, lookups along the reflection.
#include "GfxTestSupport.h"

#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include <array>
#include <cstring>
#include <vector>

using namespace gfxtest;

namespace {

// One distinct colour per face index 0 to 5, so a colour read back or sampled tells which face it
// came from.
constexpr std::array<uint32_t, 6> kFaceColours = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                                  0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};

// Fills level 0 of a 32-bit face with colour(x, y).
template <typename F>
void fillFace(Texture& face, F colour)
{
    // Rows are placed by the pitch the lock returns rather than by width x 4; four bytes per texel
    // assume a 32-bit face.
    int32_t pitch = 0;
    std::span<uint8_t> bytes = face.LockRect(0, &pitch);
    for (int32_t y = 0; y < face.Height(0); ++y)
        for (int32_t x = 0; x < face.Width(0); ++x) {
            const uint32_t v = colour(x, y);
            std::memcpy(bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch) + size_t(x) * 4, &v, 4);
        }
    face.UnlockRect(0);
}

TEST(CubeTexture, FacesAreFilledAndReadBackApart)
{
    DevicePtr dev = offscreenDevice(16, 16);
    // A level count of 0 asks for the full chain: 8, 4, 2 and 1 make four levels.
    CubeTexturePtr cube = dev->CreateCubeTexture(8, 0, FMT_X8R8G8B8);
    EXPECT_EQ(cube->Width(0), 8);
    EXPECT_EQ(cube->LevelCount(), 4);
    for (int32_t f = 0; f < 6; ++f)
        fillFace(*cube->Face(f), [f](int32_t, int32_t) { return kFaceColours[size_t(f)]; });
    for (int32_t f = 0; f < 6; ++f) {
        const SurfaceData s = cube->Face(f)->ReadLevel(0);
        EXPECT_EQ(s.width, 8);
        EXPECT_TRUE(near(pixel(s, 5, 3), kFaceColours[size_t(f)])) << f << " " << hex(pixel(s, 5, 3));
    }
    // A lock of a written face starts from what the face holds.
    int32_t pitch = 0;
    auto bytes = cube->Face(2)->LockRect(0, &pitch);
    uint32_t first = 0;
    std::memcpy(&first, bytes.data(), 4);
    EXPECT_EQ(first & 0xFFFFFFu, 0x0000FFu);
    // A face that is already locked cannot be locked again until UnlockRect.
    EXPECT_THROW(cube->Face(2)->LockRect(0, &pitch), qx::Error);
    cube->Face(2)->UnlockRect(0);
    // The cube itself has no pixels to lock or read; only its six faces do, and face indices
    // outside 0 to 5 throw.
    EXPECT_THROW(cube->LockRect(0, &pitch), qx::Error);
    EXPECT_THROW(cube->ReadLevel(0), qx::Error);
    EXPECT_THROW(cube->Face(6), qx::Error);
    EXPECT_THROW(cube->Face(-1), qx::Error);
    // Sizes of 0 and of 1 << 20 are both refused.
    EXPECT_THROW(dev->CreateCubeTexture(0, 1, FMT_X8R8G8B8), qx::Error);
    EXPECT_THROW(dev->CreateCubeTexture(1 << 20, 1, FMT_X8R8G8B8), qx::Error);
}

// The camera at the origin looks along +z at a square facing it; stage 0 shows the cube along the
// camera-space reflection vector through the texture matrix.
class CubeLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        dev = unlitCameraDevice();
        // One 16 x 16 level per face.
        cube = dev->CreateCubeTexture(16, 1, FMT_X8R8G8B8);
    }

    SurfaceData drawReflection(const qx::QX_MATRIX& textureMatrix)
    {
        // The back buffer is made the target again, since a test may have left a face bound.
        dev->SetRenderTarget(nullptr);
        dev->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        dev->BeginScene();
        dev->SetTexture(0, cube);
        // Texture coordinates come from the camera-space reflection of the view direction about
        // each vertex normal, then pass through TS_TEXTURE0, which lets a test turn the lookup
        // round.
        dev->SetTextureStageState(0, TSS_TEXCOORDINDEX, TCI_CAMERASPACEREFLECTIONVECTOR);
        dev->SetTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, 3);
        dev->SetTransform(TS_TEXTURE0, textureMatrix);
        dev->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        dev->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        const float z = 4;
        // Every normal is (0, 0, -1), facing the camera. The six vertices make two triangles that
        // cover x and y from -4 to 4 at z = 4.
        const std::vector<NormalVertex> quad = {{-4, -4, z, 0, 0, -1, 0, 0, 0, 0}, {-4, 4, z, 0, 0, -1, 0, 0, 0, 0},
                                                {4, 4, z, 0, 0, -1, 0, 0, 0, 0},   {-4, -4, z, 0, 0, -1, 0, 0, 0, 0},
                                                {4, 4, z, 0, 0, -1, 0, 0, 0, 0},   {4, -4, z, 0, 0, -1, 0, 0, 0, 0}};
        dev->SetVertexShader(FVF_NORMALVERTEX);
        dev->DrawPrimitiveUP(PT_TRIANGLELIST, 2, quad.data(), sizeof(NormalVertex));
        dev->EndScene();
        return dev->ReadBackBuffer();
    }

    DevicePtr dev;
    CubeTexturePtr cube;
};

TEST_F(CubeLookup, FaceDrawnIntoIsSeenAlongTheReflection)
{
    for (int32_t f = 0; f < 6; ++f) {
        // Binding a face sets the viewport to that face's 16 x 16 size; each face is cleared to
        // its own colour.
        dev->SetRenderTarget(cube->Face(f));
        EXPECT_EQ(dev->GetViewport().Width, 16);
        dev->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, kFaceColours[size_t(f)], 1.0f, 0);
    }
    EXPECT_TRUE(near(pixel(cube->Face(4)->ReadLevel(0), 8, 8), kFaceColours[4]));
    // Straight ahead the reflection points back at the camera: -Z, or +Z with z turned round.
    SurfaceData s = drawReflection(qx::Math3D::MatrixIdentity());
    // With view direction d = (0, 0, 1) and normal n = (0, 0, -1), r = d - 2(d·n)n = (0, 0, 1) - 2
    // x (-1) x (0, 0, -1) = (0, 0, -1), which selects the -Z face; scaling z by -1 selects +Z
    // instead.
    EXPECT_TRUE(near(pixel(s, 32, 32), kFaceColours[CUBEMAP_FACE_NEGATIVE_Z])) << hex(pixel(s, 32, 32));
    s = drawReflection(qx::Math3D::MatrixScaling(1, 1, -1));
    EXPECT_TRUE(near(pixel(s, 32, 32), kFaceColours[CUBEMAP_FACE_POSITIVE_Z])) << hex(pixel(s, 32, 32));
}

TEST_F(CubeLookup, FaceImageKeepsItsTopRowFirstAndIsSeenMirrored)
{
    // -Z face: top-left red, top-right green, bottom-left blue, bottom-right white.
    fillFace(*cube->Face(CUBEMAP_FACE_NEGATIVE_Z), [](int32_t x, int32_t y) {
        // Four 8 x 8 quarters of the 16 x 16 face, split at x = 8 and y = 8.
        return y < 8 ? (x < 8 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 8 ? 0xFF0000FFu : 0xFFFFFFFFu);
    });
    const SurfaceData s = drawReflection(qx::Math3D::MatrixIdentity());
    // A mirror: the face's left half shows on the right of the picture; its top stays on top.
    EXPECT_TRUE(near(pixel(s, 40, 24), 0xFFFF0000u)) << hex(pixel(s, 40, 24));
    EXPECT_TRUE(near(pixel(s, 24, 24), 0xFF00FF00u)) << hex(pixel(s, 24, 24));
    EXPECT_TRUE(near(pixel(s, 40, 40), 0xFF0000FFu)) << hex(pixel(s, 40, 40));
    EXPECT_TRUE(near(pixel(s, 24, 40), 0xFFFFFFFFu)) << hex(pixel(s, 24, 40));
}

TEST_F(CubeLookup, SixteenBitFacesTakeDrawing)
{
    // A 16-bit cube, so drawing into one of its faces goes through a format other than 32-bit.
    CubeTexturePtr small = dev->CreateCubeTexture(8, 1, FMT_R5G6B5);
    dev->SetRenderTarget(small->Face(CUBEMAP_FACE_NEGATIVE_Y));
    // The green survives conversion to R5G6B5 within the tolerance of near.
    dev->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF00FF00u, 1.0f, 0);
    dev->SetRenderTarget(nullptr);
    const SurfaceData s = small->Face(CUBEMAP_FACE_NEGATIVE_Y)->ReadLevel(0);
    EXPECT_EQ(s.format, FMT_R5G6B5);
    EXPECT_TRUE(near(pixel(s, 7, 7), 0xFF00FF00u)) << hex(pixel(s, 7, 7));
    // The +Y face was never drawn into and reads opaque black.
    EXPECT_TRUE(near(pixel(small->Face(CUBEMAP_FACE_POSITIVE_Y)->ReadLevel(0), 7, 7), 0xFF000000u));
}

TEST(CubeTextureRecording, CreationBindingAndFaceTargetsAreRecorded)
{
    auto rec = std::make_shared<RecordingDevice>();
    // The recording device logs each call as text. A cube binds as cube and a face as texture, and
    // a face set as render target is logged by its 32 x 32 size; the format shows as its number.
    CubeTexturePtr cube = rec->CreateCubeTexture(32, 1, FMT_R5G6B5);
    rec->SetTexture(1, cube);
    rec->SetTexture(0, cube->Face(3));
    rec->SetRenderTarget(cube->Face(3));
    rec->SetTexture(1, nullptr);
    EXPECT_EQ(rec->calls(), std::vector<std::string>({"CreateCubeTexture(32, 1, 23)", "SetTexture(1, cube)",
                                                      "SetTexture(0, texture)", "SetRenderTarget(32, 32)",
                                                      "SetTexture(1, none)"}));
    EXPECT_THROW(cube->Face(6), qx::Error);
    int32_t pitch = 0;
    EXPECT_THROW(cube->LockRect(0, &pitch), qx::Error);
    // A face of the recording device can still be locked: 32 x 32 texels of 2 bytes each make 2048
    // bytes.
    EXPECT_EQ(cube->Face(5)->LockRect(0, &pitch).size(), 32u * 32u * 2u);
}

} // namespace
