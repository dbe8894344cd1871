// The engine object's window caption, the internal objects, and the texture lookup and device clear
// utilities.
#include "GlobalsTestSupport.h"

#include "engine/core/EngineWindowCaption.h"
#include "engine/core/InternalObjects8.h"
#include "engine/core/Quillmaren8.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/DriverSettings.h"
#include "engine/core/MessageBoxHandler.h"

namespace globalstest {
namespace {

using EngineObjects = GlobalsTest;

// A duplicate name such as "Rock" and "rock" resolves to the lower slot. Unlike Globals8::GetTex,
// a miss here writes no log line.
TEST_F(EngineObjects, TextureByNameIgnoresCaseAndLogsNothing)
{
    EXPECT_TRUE(QuillmarenGlobal::GetTextureByName("Grass").isNothing()) << "a table never made";
    nameTextures({"Grass", "Rock", "rock"});
    // Named slots start at 1, so "Grass", the first name, is index 1 whatever the case of the
    // query.
    EXPECT_EQ(QuillmarenGlobal::GetTextureByName("GRASS").GetIndex(), 1);
    EXPECT_EQ(QuillmarenGlobal::GetTextureByName("rock").GetIndex(), 2) << "the first match wins";
    EXPECT_TRUE(QuillmarenGlobal::GetTextureByName("Sand").isNothing());
    EXPECT_TRUE(QuillmarenGlobal::GetTextureByName("").isNothing());
    EXPECT_TRUE(logLines().empty());
}

TEST_F(EngineObjects, ClearDeviceClearsTargetAndDepth)
{
    // With no device set, the call raises the missing-object error rather than doing nothing.
    EXPECT_EQ(errorCode([] { QuillmarenGlobal::ClearDevice(); }), QX_ERR_OBJECT_MISSING);
    auto dev = useRecordingDevice();
    QuillmarenGlobal::ClearDevice();
    // Exactly one Clear is recorded, carrying the flags, colour 0, depth 1 and stencil 0 in the
    // argument order used at the direct Clear call below.
    EXPECT_EQ(dev->calls(), (std::vector<std::string>{"Clear(3, 0, 1, 0)"}));
}

TEST_F(EngineObjects, ClearDeviceBlanksTheBackBuffer)
{
    gfx::DevicePtr dev = useGlDevice(16, 8);
    // Filling the buffer with a visible colour first proves the later clear changes it. pixel
    // leaves out the alpha byte, so 0xFF20C040 reads back as 0x20C040.
    dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF20C040u, 0.5f, 0);
    ASSERT_EQ(scenetest::pixel(dev->ReadBackBuffer(), 3, 3), 0x20C040u);
    QuillmarenGlobal::ClearDevice();
    const gfx::SurfaceData after = InternalObjects8().GetBackbuffer();
    EXPECT_EQ(scenetest::pixel(after, 3, 3), 0u);
    // Both an inner pixel and the last pixel of the 16 x 8 buffer read 0 after the clear.
    EXPECT_EQ(scenetest::pixel(after, 15, 7), 0u);
}

TEST_F(EngineObjects, InternalObjectsAreEmptyBeforeTheDevice)
{
    const InternalObjects8 objects;
    EXPECT_EQ(objects.GetDevice3D(), nullptr);
    EXPECT_EQ(objects.GetDirect3D(), nullptr);
    EXPECT_EQ(objects.GetD3DXLibrary(), nullptr);
    // Before a device exists every getter returns null, but the back-buffer copy has nothing to
    // read and raises the missing-object error.
    EXPECT_EQ(errorCode([&] { (void)objects.GetBackbuffer(); }), QX_ERR_OBJECT_MISSING);
}

TEST_F(EngineObjects, InternalObjectsHandOutTheDeviceAndANewBackBufferCopyEachCall)
{
    gfx::DevicePtr dev = useGlDevice(16, 8);
    const InternalObjects8 objects;
    EXPECT_EQ(objects.GetDevice3D(), dev);
    EXPECT_EQ(objects.GetDirect3D(), scenetest::offscreenPlatform());
    dev->Clear(gfx::CLEAR_TARGET, 0xFF0000FFu, 1, 0);
    gfx::SurfaceData first = objects.GetBackbuffer();
    EXPECT_EQ(first.width, 16);
    EXPECT_EQ(first.height, 8);
    EXPECT_EQ(scenetest::pixel(first, 0, 0), 0x0000FFu);
    // Overwriting the copy's bytes must not reach the device; the next read shows only the
    // device's newly cleared colour.
    first.bytes.assign(first.bytes.size(), 0x55);
    dev->Clear(gfx::CLEAR_TARGET, 0xFFFF0000u, 1, 0);
    EXPECT_EQ(scenetest::pixel(objects.GetBackbuffer(), 0, 0), 0xFF0000u) << "each call reads the buffer anew";
}

class WindowTitle : public EngineObjectTest {};

TEST_F(WindowTitle, OffscreenTheCaptionIsKeptForTheEngineWindow)
{
    engine->SetWindowTitle("Ridgeloft - hills.rlm");
    EXPECT_EQ(engineState().core.EngineWindowCaption, "Ridgeloft - hills.rlm");
    // The caption set before Initialize survives it, and with this start the engine has no window
    // to carry the caption.
    ASSERT_TRUE(engine->Initialize(-1));
    EXPECT_EQ(engineState().device.DeviceWindow, 0) << "offscreen there is no window";
    engine->SetWindowTitle("");
    EXPECT_EQ(engineState().core.EngineWindowCaption, "") << "an empty caption is a caption too";
    // With no window, reading handle 0 gives the stored empty caption as well.
    EXPECT_EQ(EngineWindowCaption::read(0), "");
}

} // namespace
} // namespace globalstest
