// The engine's own driver dialog on the display: found by its caption and driven with xdotool.
#include "DriverDialogTestSupport.h"
#include "DriverDialogWindow.h"

#include "engine/core/DriverDialog.h"
#include "engine/core/DriverFormWindow.h"
#include "engine/core/DriverSettings.h"
#include "engine/core/EngineState.h"
#include "engine/core/Quillmaren8.h"
#include "engine/platform/gfx/NativeWindow.h"
#include "tests/e2e/X11Session.h"

#include <X11/Xlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

using namespace qx;

namespace {

constexpr const char* kCaptionPattern = "^Quillmaren8 3D - 5\\.7 : Driver Dialog$";

class DriverDialogX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gfx::displayReachable()) GTEST_SKIP() << "no display";
        engine = std::make_shared<Quillmaren8>();
        engine->SetDebugFile(work.file("log.txt"));
    }
    void TearDown() override
    {
        engineState().core.MessagePump = nullptr;
        engine.reset();
    }

    // Once the dialog runs its loop, xdotool finds it by its caption and clicks the given points of its
    // client area one after the other. A dialog still open after the time limit fails the test.
    bool showClicking(const std::vector<DriverFormWindow::Place>& controls)
    {
        std::vector<std::string> argv{"xdotool", "search", "--sync", "--onlyvisible", "--name", kCaptionPattern};
        for (const auto& p : controls) {
            argv.insert(argv.end(), {"mousemove", "--window", "%1", std::to_string(p.left + p.width / 2),
                                     std::to_string(p.top + p.height / 2), "click", "1"});
        }
        std::optional<e2e::Process> driver;
        const auto limit = e2e::Clock::now() + e2e::kStepLimit * 3;
        engineState().core.MessagePump = [&] {
            if (!driver) driver.emplace(argv);
            if (e2e::Clock::now() > limit) throw std::runtime_error("the dialog is still open");
        };
        const bool answer = engine->ShowDriverDialog();
        EXPECT_TRUE(driver && driver->finish(e2e::kStepLimit)) << "xdotool did not finish";
        return answer;
    }

    coretest::WorkFolder work;
    coretest::ConfigHome config{work.file("config")};
    std::shared_ptr<Quillmaren8> engine;
};

TEST_F(DriverDialogX11, OkWritesTheChoiceMadeWithTheMouse)
{
    DriverSettings::write("test", "VideoMode", "3");
    DriverSettings::write("test", "T&L", "0");
    // The device-type list moves on to "REF (Software)", the check box is ticked, then OK.
    const bool ok = showClicking({DriverFormWindow::kCombo1[DriverForm::DEVICE_TYPES], DriverFormWindow::kCheck1,
                                  DriverFormWindow::kCommand1[DriverForm::OK]});
    EXPECT_TRUE(ok);
    EXPECT_EQ(DriverSettings::read("Direct3D", ""), "1");
    EXPECT_EQ(DriverSettings::read("T&L", ""), "-1");
    EXPECT_EQ(DriverSettings::read("VideoMode", ""), "3");
    EXPECT_EQ(DriverSettings::read("Adapter", ""), "0");
    EXPECT_NE(DriverSettings::read("Width", "0"), "0");
    EXPECT_TRUE(e2e::waitNoWindow(kCaptionPattern)) << "the dialog is unloaded";
}

TEST_F(DriverDialogX11, CancelWritesNothing)
{
    const bool ok = showClicking({DriverFormWindow::kCombo1[DriverForm::DEVICE_TYPES],
                                  DriverFormWindow::kCommand1[DriverForm::CANCEL]});
    EXPECT_FALSE(ok);
    EXPECT_FALSE(std::filesystem::exists(config.settings()));
    EXPECT_TRUE(e2e::waitNoWindow(kCaptionPattern));
}

// A connection of the test's own; a busy server refuses one now and then.
Display* openDisplayPatiently()
{
    Display* d = nullptr;
    e2e::waitFor([&] { return (d = XOpenDisplay(nullptr)) != nullptr; });
    return d;
}

// As a window manager's force-quit does: the server disconnects the client that made the dialog window.
TEST_F(DriverDialogX11, AKilledDialogEndsAsCancelDoes)
{
    Display* killer = openDisplayPatiently();
    ASSERT_NE(killer, nullptr);
    bool killed = false;
    const auto limit = e2e::Clock::now() + e2e::kStepLimit;
    engineState().core.MessagePump = [&] {
        if (e2e::Clock::now() > limit) throw std::runtime_error("the dialog is still open");
        if (killed) return;
        if (const Window w = coretest::driverDialogWindow(killer)) {
            XKillClient(killer, w);
            XSync(killer, False);
            killed = true;
        }
    };
    bool answer = true;
    EXPECT_NO_THROW(answer = engine->ShowDriverDialog());
    EXPECT_TRUE(killed) << "the dialog window was never found";
    EXPECT_FALSE(answer);
    EXPECT_FALSE(std::filesystem::exists(config.settings())) << "a killed dialog writes nothing";
    XCloseDisplay(killer);
}

} // namespace
