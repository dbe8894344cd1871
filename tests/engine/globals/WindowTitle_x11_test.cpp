// The caption of the engine's own window under a display server.
#include "GlobalsTestSupport.h"

#include "engine/core/DriverSettings.h"
#include "engine/core/EngineWindowCaption.h"
#include "engine/core/MessageBoxHandler.h"
#include "engine/core/Quillmaren8.h"
#include "engine/platform/gfx/NativeWindow.h"

namespace globalstest {
namespace {

// Checks the caption SetWindowTitle gives on a live display: the engine's own window shows the
// standard caption until one is set, a caption set before Initialize shows once the window opens,
// and a client window passed to Init3DWindowedMode keeps its own caption. Each test reads the
// caption back through EngineWindowCaption::read, using the window's id.
class WindowTitleX11 : public EngineObjectTest {
protected:
    void SetUp() override
    {
        // The display check comes before the base SetUp, so a machine with no display server skips
        // each test instead of failing it.
        if (!gfx::displayReachable()) GTEST_SKIP() << "no display";
        EngineObjectTest::SetUp();
    }
};

TEST_F(WindowTitleX11, TheEngineWindowShowsTheCaption)
{
    ASSERT_TRUE(engine->Initialize(-1));
    const int32_t window = engineState().device.DeviceWindow;
    ASSERT_NE(window, 0);
    EXPECT_EQ(EngineWindowCaption::read(window), "Quillmaren3D") << "the standard caption until one is set";
    engine->SetWindowTitle("Ridgeloft - hills.rlm");
    EXPECT_EQ(EngineWindowCaption::read(window), "Ridgeloft - hills.rlm");
}

TEST_F(WindowTitleX11, ACaptionSetBeforeTheStartUpShowsOnTheWindowItOpens)
{
    engine->SetWindowTitle("Early caption");
    ASSERT_TRUE(engine->Initialize(-1));
    EXPECT_EQ(EngineWindowCaption::read(engineState().device.DeviceWindow), "Early caption");
}

TEST_F(WindowTitleX11, AClientsWindowKeepsItsOwnCaption)
{
    // The window belongs to the client, so the engine's SetWindowTitle below must leave its
    // caption as it is.
    gfx::NativeWindow client(120, 90, false, "client caption");
    ASSERT_TRUE(engine->Init3DWindowedMode(client.id(), false));
    engine->SetWindowTitle("engine caption");
    EXPECT_EQ(EngineWindowCaption::read(client.id()), "client caption");
}

} // namespace
} // namespace globalstest
