// The recording device: call order, state kept for getters, forwarding to a real device.
#include "GfxTestSupport.h"

#include "engine/platform/gfx/RecordingDevice.h"

using namespace gfxtest;

namespace {

// Each call is logged as its name and numeric arguments. The colour 0xFF000000 appears in decimal
// as 4278190080. SetTransform keeps only the transform kind, not the matrix. DrawPrimitiveUP keeps
// the type, the count and the stride, but not the vertex pointer.
TEST(RecordingDevice, LogsEveryCallInOrder)
{
    RecordingDevice rec;
    rec.Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    rec.SetTransform(TS_VIEW, qx::QX_MATRIX{});
    rec.BeginScene();
    rec.SetRenderState(RS_FOGENABLE, 0);
    rec.SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
    rec.SetVertexShader(FVF_SCREENVERTEX);
    const ScreenVertex v[4] = {};
    rec.DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    rec.EndScene();
    rec.Present();
    const std::vector<std::string> expected = {"Clear(3, 4278190080, 1, 0)",
                                               "SetTransform(2)",
                                               "BeginScene()",
                                               "SetRenderState(28, 0)",
                                               "SetTextureStageState(0, 4, 4)",
                                               "SetVertexShader(452)",
                                               "DrawPrimitiveUP(5, 2, 32)",
                                               "EndScene()",
                                               "Present(0)"};
    EXPECT_EQ(rec.calls(), expected);
    // Four logged calls begin with Set: SetTransform, SetRenderState, SetTextureStageState and
    // SetVertexShader.
    EXPECT_EQ(rec.callsStartingWith("Set").size(), 4u);
}

TEST(RecordingDevice, KeepsStatesForItsGetters)
{
    RecordingDevice rec;
    rec.SetRenderState(RS_AMBIENT, 0xFFFFFFFFu);
    rec.SetTextureStageState(1, TSS_MINFILTER, TEXF_LINEAR);
    qx::QX_MATRIX m;
    m.m[3][2] = 5.0f;
    rec.SetTransform(TS_PROJECTION, m);
    EXPECT_EQ(rec.GetRenderState(RS_AMBIENT), 0xFFFFFFFFu);
    EXPECT_EQ(rec.GetTextureStageState(1, TSS_MINFILTER), static_cast<uint32_t>(TEXF_LINEAR));
    EXPECT_EQ(rec.GetTransform(TS_PROJECTION).m[3][2], 5.0f);
    // With no real device behind it, a level count of 0 gives the full chain at 8, 4, 2 and 1
    // wide, so four levels. Level 0 locks as 8 x 8 texels at 2 bytes each, 128 bytes.
    TexturePtr t = rec.CreateTexture(8, 8, 0, FMT_A4R4G4B4);
    EXPECT_EQ(t->LevelCount(), 4);
    EXPECT_EQ(t->LockRect(0, nullptr).size(), 128u);
    // The back buffer read back without a real device is 800 x 600 at 4 bytes per pixel.
    EXPECT_EQ(rec.ReadBackBuffer().bytes.size(), 800u * 600u * 4u);
}

TEST(RecordingDevice, ForwardsToARealDevice)
{
    auto rec = std::make_shared<RecordingDevice>(offscreenDevice(16, 16));
    rec->Clear(CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    EXPECT_TRUE(near(pixel(rec->ReadBackBuffer(), 3, 3), 0xFF00FF00u));
    EXPECT_EQ(rec->GetPresentParameters().BackBufferWidth, 16);
    // Three calls are made but only two entries are expected, so not every call on the wrapper
    // reaches the log.
    EXPECT_EQ(rec->calls().size(), 2u);
}

} // namespace

namespace {

TEST(RecordingDevice, StartsWithTheStatesOfARealDevice)
{
    RecordingDevice rec;
    DevicePtr real = offscreenDevice(8, 8);
    for (uint32_t s : {RS_ZENABLE, RS_CULLMODE, RS_LIGHTING, RS_SRCBLEND, RS_DESTBLEND, RS_FOGEND, RS_ZFUNC})
        EXPECT_EQ(rec.GetRenderState(s), real->GetRenderState(s)) << s;
    for (uint32_t t : {TSS_COLOROP, TSS_ALPHAOP, TSS_COLORARG2, TSS_TEXCOORDINDEX, TSS_MINFILTER})
        for (int stage : {0, 1})
            EXPECT_EQ(rec.GetTextureStageState(stage, t), real->GetTextureStageState(stage, t)) << t;
    // Reset brings the render states back to their starting values, so lighting set to 0 reads 1
    // again afterwards.
    rec.SetRenderState(RS_LIGHTING, 0);
    rec.Reset(rec.GetPresentParameters());
    EXPECT_EQ(rec.GetRenderState(RS_LIGHTING), 1u);
}

} // namespace
