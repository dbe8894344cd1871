// Keyboard and mouse through the X server: xdotool presses keys and moves the pointer, the engine reads them.
#include "engine/core/EngineState.h"
#include "engine/core/InputEngine8.h"
#include "engine/platform/input/X11InputBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Each test drives the live X server named by DISPLAY through xdotool. The test is skipped without
// a display and fails when XInput 2.2 is absent.
class InputX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
        // This Open only checks that the backend can start; the engine opens its own backend
        // through the factory below.
        ASSERT_NE(qx::X11InputBackend::Open(), nullptr) << "the display has no XInput 2.2";
        // The debug log goes to a temporary file, which TearDown deletes.
        log_ = std::filesystem::temp_directory_path() / "qx_input_x11_test.txt";
        qx::engineState().core.DebugFileName = log_.string();
        qx::engineState().input.SetDeviceInfo(true, false);
        // The factory makes Create use the X11 backend rather than whichever backend it would pick
        // by itself.
        qx::engineState().input.BackendFactory = [] { return qx::X11InputBackend::Open(); };
        // Create comes last so the engine is built from the settings made above.
        engine_ = qx::InputEngine8::Create();
    }

    void TearDown() override
    {
        // Only the test that pressed keys releases them: the other tests may run beside it.
        if (keysPressed_) (void)run("xdotool keyup space keyup Prior");
        // The engine is dropped before its state is replaced. The old input state is moved into a
        // local so that it is destroyed at the end of TearDown, after the engine.
        engine_.reset();
        qx::InputState old = std::move(qx::engineState().input);
        qx::engineState().input = qx::InputState{};
        // The current engine is cleared so that nothing from this test is seen by the next Create.
        qx::engineState().core.CurrentInputEngine.reset();
        std::filesystem::remove(log_);
    }

    // Runs an xdotool command; a busy server may refuse a new connection, so it is tried again.
    static int run(const std::string& command)
    {
        int rc = -1;
        // The command is tried at most five times and stops at the first zero exit status; stderr
        // is discarded.
        for (int attempt = 0; attempt < 5 && rc != 0; ++attempt) rc = std::system((command + " 2>/dev/null").c_str());
        return rc;
    }

    std::filesystem::path log_;
    std::shared_ptr<qx::InputEngine8> engine_;
    // This flag is set before the keydown, so a failing assertion partway through still gets the
    // keys released in TearDown.
    bool keysPressed_ = false;
};

TEST_F(InputX11Test, KeysHeldDownReadAsTheirScanCodes)
{
    // The first update takes a baseline before any key is sent.
    engine_->ForceUpdate();
    EXPECT_FALSE(engine_->IsKeyPressed(qx::QX_KEY_SPACE));
    keysPressed_ = true;
    ASSERT_EQ(run("xdotool keydown space keydown Prior"), 0);
    engine_->ForceUpdate();
    EXPECT_TRUE(engine_->IsKeyPressed(qx::QX_KEY_SPACE));
    EXPECT_TRUE(engine_->IsKeyPressed(qx::QX_KEY_PAGEUP));
    // The constants are checked as plain numbers so they can be compared with the raw ints that
    // GetKeyPressed fills.
    EXPECT_EQ(qx::QX_KEY_SPACE, 57);
    EXPECT_EQ(qx::QX_KEY_PAGEUP, 201);
    int32_t key1 = 0, key2 = 0;
    engine_->GetKeyPressed(key1, key2);
    EXPECT_EQ(key1, 57);
    EXPECT_EQ(key2, 201);
    ASSERT_EQ(run("xdotool keyup space keyup Prior"), 0);
    engine_->ForceUpdate();
    EXPECT_FALSE(engine_->IsKeyPressed(qx::QX_KEY_SPACE));
    EXPECT_FALSE(engine_->IsKeyPressed(qx::QX_KEY_PAGEUP));
}

TEST_F(InputX11Test, PointerMotionGivesTheMouseDeltas)
{
    engine_->ForceUpdate();
    // The "--" stops xdotool from reading a negative offset, such as the -4 below, as an option.
    ASSERT_EQ(run("xdotool mousemove_relative -- 7 3"), 0);
    engine_->ForceUpdate();
    int32_t dx = 0, dy = 0;
    engine_->GetMouseState(dx, dy);
    EXPECT_EQ(dx, 7);
    EXPECT_EQ(dy, 3);
    int32_t x = 0, y = 0;
    engine_->GetAbsMouseState(x, y);
    // The absolute position counts from where the engine started, not the screen position: one
    // move of 7,3 gives 7,3.
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 3);
    ASSERT_EQ(run("xdotool mousemove_relative -- -4 10"), 0);
    engine_->ForceUpdate();
    engine_->GetMouseState(dx, dy);
    // Deltas are reset at every update, so the second reading is -4,10 rather than the running
    // total 3,13.
    EXPECT_EQ(dx, -4);
    EXPECT_EQ(dy, 10);
}

TEST_F(InputX11Test, ButtonsAndTheWheel)
{
    engine_->ForceUpdate();
    int32_t dx = 0, dy = 0, roll = 0;
    int16_t b1 = 0, b2 = 0, b3 = 0;
    engine_->GetMouseState(dx, dy, &b1, &b2, &b3, &roll);
    // The wheel value is cumulative, so the test measures the change across the update.
    const int32_t before = roll;
    ASSERT_EQ(run("xdotool click 4 click 4 click 5 mousedown 3"), 0);
    engine_->ForceUpdate();
    engine_->GetMouseState(dx, dy, &b1, &b2, &b3, &roll);
    // Two notches up (button 4) and one down (button 5) leave one net notch, which reads as 120.
    EXPECT_EQ(roll - before, 120);
    // X button 3, held down, reads as the second button with the value 128.
    EXPECT_EQ(b2, 128);
    ASSERT_EQ(run("xdotool mouseup 3"), 0);
    engine_->ForceUpdate();
    engine_->GetMouseState(dx, dy, &b1, &b2, &b3, &roll);
    EXPECT_EQ(b2, 0);
    EXPECT_TRUE(engine_->IsMouseConnected());
}

// With QX_HEADLESS set to "0" the engine gets no fed backend, and with "1" it gets one. The
// variable is put back afterwards.
TEST_F(InputX11Test, WithADisplayAndNotHeadlessTheEngineReadsX11)
{
    engine_.reset();
    qx::InputState old = std::move(qx::engineState().input);
    qx::engineState().input = qx::InputState{};
    qx::engineState().core.CurrentInputEngine.reset();
    qx::engineState().input.SetDeviceInfo(true, false);
    const char* saved = std::getenv("QX_HEADLESS");
    // The value is copied first, because setenv may invalidate the pointer that getenv returned.
    const std::string before = saved != nullptr ? saved : "";
    ::setenv("QX_HEADLESS", "0", 1);
    engine_ = qx::InputEngine8::Create();
    EXPECT_EQ(qx::InputEngine8::FedBackend(), nullptr);
    ::setenv("QX_HEADLESS", "1", 1);
    auto offscreen = qx::InputEngine8::Create();
    EXPECT_NE(qx::InputEngine8::FedBackend(), nullptr);
    if (saved != nullptr) {
        ::setenv("QX_HEADLESS", before.c_str(), 1);
    } else {
        ::unsetenv("QX_HEADLESS");
    }
}

} // namespace
