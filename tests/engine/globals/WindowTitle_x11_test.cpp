// The caption of the engine's own window under a display server.
#include "GlobalsTestSupport.h"

#include "engine/core/DriverSettings.h"
#include "engine/core/EngineWindowCaption.h"
#include "engine/core/MessageBoxHandler.h"
#include "engine/core/Quillmaren8.h"
#include "engine/platform/gfx/NativeWindow.h"

namespace globalstest {
namespace {

class WindowTitleX11 : public GlobalsTest {
protected:
    void SetUp() override
    {
        if (!gfx::displayReachable()) GTEST_SKIP() << "no display";
        GlobalsTest::SetUp();
        DriverSettings::setFolder(folder());
        previousBox_ = MessageBoxHandler::setHandler([](const std::string&, const std::string&, int32_t) { return 1; });
        engineState().core.EngineWindowCaption.reset();
        engine = std::make_unique<Quillmaren8>();
        engine->SetDebugFile(folder() + "/debug.txt");
    }
    void TearDown() override
    {
        if (!engine) return;
        engine.reset();
        engineState().core.EngineWindowCaption.reset();
        DeviceState& dev = engineState().device;
        dev.DeviceWindow = 0;
        dev.OnEngineWindow = false;
        dev.EngineInitialized = false;
        MessageBoxHandler::setHandler(previousBox_);
        DriverSettings::setFolder("");
        GlobalsTest::TearDown();
    }
    std::unique_ptr<Quillmaren8> engine;

private:
    MessageBoxHandler::Handler previousBox_;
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
    gfx::NativeWindow client(120, 90, false, "client caption");
    ASSERT_TRUE(engine->Init3DWindowedMode(client.id(), false));
    engine->SetWindowTitle("engine caption");
    EXPECT_EQ(EngineWindowCaption::read(client.id()), "client caption");
}

} // namespace
} // namespace globalstest
