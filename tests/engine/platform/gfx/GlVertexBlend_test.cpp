// Vertex blending: blended vertex types, the GL device's processor blending and the recorded world matrices.
#include "GfxTestSupport.h"
#include "engine/core/Error.h"

#include "engine/platform/gfx/RecordingDevice.h"
#include "engine/platform/gfx/VertexBlend.h"

#include <cstring>
#include <vector>

using namespace gfxtest;

namespace blendtest {

constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

// Position, one weight and four matrix numbers.
struct BlendVertex {
    float x, y, z;
    float weight;
    uint8_t index[4];
};
// The layout must stay 20 bytes, because sizeof(BlendVertex) is passed as the stride and used to
// size the buffers, and kBlendFvf must describe this same layout: one float weight, then the last
// blend value as four index bytes.
static_assert(sizeof(BlendVertex) == 20);
constexpr uint32_t kBlendFvf = FVF_XYZB2 | FVF_LASTBETA_UBYTE4;

// Sets only the x translation in the fourth row, and leaves every other element as a default
// QX_MATRIX has it.
qx::QX_MATRIX shift(float x)
{
    qx::QX_MATRIX m;
    m.m[3][0] = x;
    return m;
}

// The triangle of the drawing tests at z 4, spanning pixels 16 to 48, with two matrices per vertex.
std::vector<BlendVertex> blendTriangle(uint8_t first, uint8_t second, float weight)
{
    return {{-2, -2, 4, weight, {first, second, 0, 0}}, {0, 2, 4, weight, {first, second, 0, 0}},
        {2, -2, 4, weight, {first, second, 0, 0}}};
}

class Blend : public ::testing::Test {
protected:
    // World matrices 3 and 5 move by +2 and -2 on x; the other world matrices are not touched
    // here. Each test draws between BeginScene here and EndScene in frame().
    void SetUp() override
    {
        dev = unlitCameraDevice();
        dev->SetTransform(TS_WORLD + 3, shift(2));
        dev->SetTransform(TS_WORLD + 5, shift(-2));
        dev->SetVertexShader(kBlendFvf);
        dev->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, kBlack, 1.0f, 0);
        dev->BeginScene();
    }

    SurfaceData frame()
    {
        dev->EndScene();
        return dev->ReadBackBuffer();
    }

    DevicePtr dev;
};

// Strides add up per flag, for example XYZB5 with 0x100 gives 12 + 5·4 + 8 = 40. The
// LASTBETA_UBYTE4 flag with no blend values gives 0 for both stride and count.
TEST(BlendTypes, StridesAndBlendValuesOfBlendedVertexTypes)
{
    const struct {
        uint32_t fvf;
        int32_t stride, values;
    } cases[] = {{FVF_XYZB1, 16, 1}, {FVF_XYZB3 | FVF_NORMAL, 36, 3}, {FVF_XYZB5 | 0x100, 40, 5},
        {FVF_XYZB4 | FVF_LASTBETA_UBYTE4 | FVF_NORMAL | 0x100, 48, 4}, {FVF_XYZ | FVF_LASTBETA_UBYTE4, 0, 0},
        {FVF_XYZ, 12, 0}, {FVF_XYZRHW, 16, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fvf);
        EXPECT_EQ(fvfStride(c.fvf), c.stride);
        EXPECT_EQ(fvfBlendValues(c.fvf), c.values);
    }
    // Stripping the blend values and the UBYTE4 flag keeps the position, normal and coordinate-set
    // flags.
    EXPECT_EQ(plainVertexType(FVF_XYZB4 | FVF_LASTBETA_UBYTE4 | FVF_NORMAL | 0x100), uint32_t(FVF_XYZ | FVF_NORMAL | 0x100));
}

TEST_F(Blend, DeviceReportsTheHighestBlendMatrixAndKeepsWorldMatrices)
{
    EXPECT_EQ(dev->GetDeviceCaps().MaxVertexBlendMatrixIndex, 255);
    EXPECT_FLOAT_EQ(dev->GetTransform(TS_WORLD + 3).m[3][0], 2.0f);
    EXPECT_FLOAT_EQ(dev->GetTransform(TS_WORLD + 255).m[3][0], 0.0f);
    // Indices 0 to 255 are accepted, so TS_WORLD + 256 is one past the last.
    EXPECT_THROW(dev->SetTransform(TS_WORLD + 256, shift(1)), qx::Error);
}

TEST_F(Blend, IndexedBlendingMovesVerticesByTheMatricesTheyName)
{
    dev->SetRenderState(RS_VERTEXBLEND, 1);
    dev->SetRenderState(RS_INDEXEDVERTEXBLENDENABLE, 1);
    // With 8 pixels per unit, the shift of 2 moves the triangle 16 pixels, from 16–48 to 32–64.
    // Pixel 20 is then left uncovered and pixel 52 is covered.
    const auto tri = blendTriangle(3, 0, 1.0f); // all on matrix 3: two to the right
    dev->DrawPrimitiveUP(PT_TRIANGLELIST, 1, tri.data(), sizeof(BlendVertex));
    const SurfaceData s = frame();
    EXPECT_TRUE(near(pixel(s, 20, 46), kBlack)) << hex(pixel(s, 20, 46));
    EXPECT_TRUE(near(pixel(s, 52, 46), kWhite)) << hex(pixel(s, 52, 46));
    EXPECT_EQ(dev->GetTransform(TS_WORLD).m[3][0], 0.0f); // the world matrix is left as set
}

TEST_F(Blend, WeightsShareAVertexBetweenTwoMatricesFromBuffers)
{
    dev->SetRenderState(RS_VERTEXBLEND, 1);
    dev->SetRenderState(RS_INDEXEDVERTEXBLENDENABLE, 1);
    // The blend is 0.5·(+2) + 0.5·(−2) = 0, so the triangle stays on 16–48. This is the reverse of
    // the indexed test's pixels.
    const auto tri = blendTriangle(3, 5, 0.5f); // half right, half left: in place
    VertexBufferPtr vb = dev->CreateVertexBuffer(int32_t(tri.size() * sizeof(BlendVertex)), kBlendFvf);
    std::memcpy(vb->Lock(0, 0).data(), tri.data(), tri.size() * sizeof(BlendVertex));
    vb->Unlock();
    // 6 bytes hold the three 16-bit indices.
    IndexBufferPtr ib = dev->CreateIndexBuffer(6, FMT_INDEX16);
    const uint16_t indices[3] = {0, 1, 2};
    std::memcpy(ib->Lock(0, 0).data(), indices, 6);
    ib->Unlock();
    dev->SetStreamSource(0, vb, sizeof(BlendVertex));
    dev->SetIndices(ib, 0);
    dev->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 3, 0, 1);
    const SurfaceData s = frame();
    EXPECT_TRUE(near(pixel(s, 20, 46), kWhite)) << hex(pixel(s, 20, 46));
    EXPECT_TRUE(near(pixel(s, 52, 46), kBlack)) << hex(pixel(s, 52, 46));
}

TEST_F(Blend, WithoutIndexedBlendingTheMatricesAreTakenInOrder)
{
    dev->SetRenderState(RS_VERTEXBLEND, 1);
    dev->SetTransform(TS_WORLD + 1, shift(-2));
    // The index bytes are ignored here, and world 1 replaces the shift of world 5. The triangle
    // moves by −2 to 0–32, so pixel 10 lights and pixel 52 stays black.
    const auto tri = blendTriangle(3, 3, 0.0f); // weight 0 on world 0, the rest on world 1
    dev->DrawPrimitiveUP(PT_TRIANGLELIST, 1, tri.data(), sizeof(BlendVertex));
    const SurfaceData s = frame();
    EXPECT_TRUE(near(pixel(s, 10, 46), kWhite)) << hex(pixel(s, 10, 46));
    EXPECT_TRUE(near(pixel(s, 52, 46), kBlack)) << hex(pixel(s, 52, 46));
}

TEST(BlendRecording, RecordsBlendStatesAndWorldMatrices)
{
    RecordingDevice rec;
    rec.SetRenderState(RS_VERTEXBLEND, 2);
    rec.SetTransform(TS_WORLD + 7, shift(4));
    // Each call is logged with its states as numbers, and the matrix is not logged. GetTransform
    // still returns the stored matrix.
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{"SetRenderState(151, 2)", "SetTransform(263)"}));
    EXPECT_FLOAT_EQ(rec.GetTransform(TS_WORLD + 7).m[3][0], 4.0f);
    EXPECT_EQ(rec.GetRenderState(RS_VERTEXBLEND), 2u);
    EXPECT_EQ(rec.GetDeviceCaps().MaxVertexBlendMatrixIndex, 255);
    // Lowering the reported index changes only what GetDeviceCaps returns.
    rec.setMaxVertexBlendMatrixIndex(0);
    EXPECT_EQ(rec.GetDeviceCaps().MaxVertexBlendMatrixIndex, 0);
}

} // namespace blendtest
