// The idle view: it counts as unchanged only with a finished frame on it, the camera and the input
// at rest, read afresh, and a measured frame counter; nothing that pauses the loop counts as a long
// frame or as time of the frame counter; the running editor draws nothing until input comes.
#include "ViewportFixture.h"

#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/ProgramEngine.h"
#include "editor/shell/View3D.h"
#include "editor/terrain/ModVariables.h"
#include "engine/core/EngineClock.h"
#include "engine/core/EngineState.h"
#include "engine/core/InputEngine8.h"
#include "engine/core/Quillmaren8.h"
#include "engine/platform/input/FedInputBackend.h"
#include "tests/editor/support/QtTestApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

#include <functional>
#include <memory>

using namespace viewporttest;

namespace {

class RedrawTest : public ViewportTest {
protected:
    void SetUp() override
    {
        ViewportTest::SetUp();
        // The frame timing of an engine that has drawn nothing yet (it outlives a test's window).
        qx::CoreState& core = qx::engineState().core;
        core.FramesPerSecond = 0;
        core.FrameCounter = 0;
        core.LastFrameTick = 0;
        core.LastFPSTime = 0;
        newTerrain(3, 3, 64);
        pointerAt(5, 5, false);
        fed = qx::InputEngine8::FedBackend();
        ASSERT_TRUE(fed);
    }

    // Iterations until the view counts as unchanged (a turned wheel is read by the next one); false
    // when it never does.
    static bool settles()
    {
        for (int i = 0; i < 4; ++i) {
            if (ProgramEngine::ViewUnchanged()) return true;
            ModMainLoop::RunIteration();
        }
        return false;
    }

    std::shared_ptr<qx::FedInputBackend> fed;
};

// The engine's clock as the test sets it, for as long as it lives.
class TestClock {
public:
    TestClock() : previous_(qx::EngineClock::setTickSource([this] { return now; })) {}
    ~TestClock() { qx::EngineClock::setTickSource(previous_); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    uint32_t now = 1000;

private:
    std::function<uint32_t()> previous_;
};

// Frames 16 ms apart on the test's clock until the frame counter has measured a second.
void measureCounter(TestClock& clock)
{
    for (int i = 0; i < 200 && !ProgramEngine::CounterMeasured(); ++i) {
        clock.now += 16;
        ModMainLoop::RunIteration();
    }
}

TEST_F(RedrawTest, TheViewIsUnchangedOnlyWithAFrameOnItAndTheCameraAndInputAtRest)
{
    TestClock clock;
    EXPECT_FALSE(ProgramEngine::ViewUnchanged()) << "no frame has been drawn";
    ModMainLoop::RunIteration();
    // The counter shows the first frame's "1 FPS" until it has counted a whole second of frames.
    EXPECT_FALSE(ProgramEngine::ViewUnchanged()) << "the counter shows " << ModVariables::Engine->GetFPS();
    measureCounter(clock);
    EXPECT_NEAR(ModVariables::Engine->GetFPS(), 1000.0f / 16, 1.0f);
    EXPECT_TRUE(ProgramEngine::ViewUnchanged());

    // Each change goes into the engine's input unread: the question reads it as a frame end would.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"key held", [&] { fed->SetKey(qx::QX_KEY_W, true); }, [&] { fed->SetKey(qx::QX_KEY_W, false); }},
        {"left button held", [&] { fed->SetButton(0, true); }, [&] { fed->SetButton(0, false); }},
        {"right button held", [&] { fed->SetButton(1, true); }, [&] { fed->SetButton(1, false); }},
        {"middle button held", [&] { fed->SetButton(2, true); }, [&] { fed->SetButton(2, false); }},
        {"wheel turned", [&] { fed->TurnWheel(1); }, [] {}},
        {"camera gliding", [] { ModMovement::WalkVelocity = 0.4f; }, [] { ModMovement::WalkVelocity = 0; }},
        {"camera sliding", [] { ModMovement::StrafeVelocity = -0.4f; }, [] { ModMovement::StrafeVelocity = 0; }},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_FALSE(ProgramEngine::ViewUnchanged()) << c.name;
        c.undo();
        EXPECT_TRUE(settles()) << c.name;
    }

    // A device of a new size holds no finished frame until the next one.
    ProgramEngine::ForgetLastFrame();
    EXPECT_FALSE(ProgramEngine::ViewUnchanged());
    ModMainLoop::RunIteration();
    EXPECT_TRUE(ProgramEngine::ViewUnchanged());
}

// The real loop on Qt's event loop with the engine's clock in the test's hands: each frame drawn takes
// 16 ms of it and nothing else moves it, unless the test lets time pass while nothing is drawn.
class LoopClockTest : public RedrawTest {
protected:
    void SetUp() override
    {
        // The counter needs a second of frames, sixty-odd real ones: small frames keep them quick on a busy
        // machine.
        startWidth = 64;
        startHeight = 40;
        RedrawTest::SetUp();
        ASSERT_EQ(qx::engineState().device.BackBufferWidth(), startWidth);
        ModMainLoop::FrameIntervalNs = 0;
        ModMainLoop::Iteration = [this] {
            clock.now += 16;
            ModMainLoop::RunIteration();
            elapsed.push_back(ModVariables::Engine->TimeElapsed());
            --toDraw;
        };
        answer_ = ModMainLoop::Unchanged;
        ASSERT_TRUE(answer_);
        ModMainLoop::Unchanged = [this] {
            if (toDraw > 0 || !answer_()) return false;
            ++idleAnswers;
            return true;
        };
        skip_ = ModMainLoop::Engine.SkipUndrawnTime;
        ASSERT_TRUE(skip_);
        ModMainLoop::Engine.SkipUndrawnTime = [this] {
            ++skips;
            skip_();
        };
    }
    void TearDown() override
    {
        ModMainLoop::Halt();
        ModMainLoop::Iteration = nullptr;
        ModMainLoop::Unchanged = answer_;
        ModMainLoop::Engine.SkipUndrawnTime = skip_;
        RedrawTest::TearDown();
    }

    // At least `frames` more frames, then the loop idle again.
    bool drawThenIdle(int frames)
    {
        toDraw = frames;
        const int from = idleAnswers;
        return qttest::waitFor([&] { return toDraw <= 0 && idleAnswers > from; });
    }

    // The loop has passed over the time since the last frame at least once more.
    bool skippedAgain()
    {
        const int from = skips;
        return qttest::waitFor([&] { return skips > from; });
    }

    TestClock clock;
    int toDraw = 0;
    int idleAnswers = 0;
    int skips = 0;
    std::vector<int32_t> elapsed;

private:
    std::function<bool()> answer_;
    std::function<void()> skip_;
};

TEST_F(LoopClockTest, AfterTheFirstMapTheIdleViewShowsAMeasuredRate)
{
    ModMainLoop::LoopRunning = true;
    ModMainLoop::MainLoop();
    ASSERT_TRUE(drawThenIdle(0));
    // Not the first frame's 1: a second of frames 16 ms apart.
    EXPECT_NEAR(ModVariables::Engine->GetFPS(), 1000.0f / 16, 1.0f);
    EXPECT_GT(elapsed.size(), 60u);
}

TEST_F(LoopClockTest, NothingThatPausesTheLoopCountsAsAFrameOrAsCounterTime)
{
    ModMainLoop::LoopRunning = true;
    ModMainLoop::MainLoop();
    ASSERT_TRUE(drawThenIdle(0));
    const float rate = ModVariables::Engine->GetFPS();
    ASSERT_NEAR(rate, 1000.0f / 16, 1.0f);

    // Five seconds pass on the clock while each holds the loop.
    QMenu menu;
    menu.addAction("&Close");
    struct Pause {
        const char* name;
        std::function<void()> hold;
        std::function<void()> release;
    };
    const Pause pauses[] = {
        {"idle", [] {}, [] {}},
        {"an open menu",
         [&] {
             menu.popup(QPoint(10, 10));
             ASSERT_TRUE(qttest::waitFor([] { return QApplication::activePopupWidget() != nullptr; }));
         },
         [&] { menu.close(); }},
        {"a dialog", [] { ModRender::StopLoop(); }, [] { ModRender::CloseDialog(nullptr); }},
        {"a new terrain being built",
         [&] {
             ModRender::StopLoop();
             newTerrain(4, 3, 64);
         },
         [] { ModRender::CloseDialog(nullptr); }},
    };
    for (const Pause& pause : pauses) {
        // Part of a counter's second drawn, then the pause.
        ASSERT_TRUE(drawThenIdle(20)) << pause.name;
        pause.hold();
        // A stopped loop first runs the iteration it had queued.
        ASSERT_TRUE(qttest::waitFor([] { return ModMainLoop::LoopRunning || !ModMainLoop::IterationPending(); }));
        clock.now += 5000;
        // A running loop passes over the time at its next look.
        if (ModMainLoop::LoopRunning) {
            ASSERT_TRUE(skippedAgain()) << pause.name;
        }
        pause.release();
        elapsed.clear();
        ASSERT_TRUE(drawThenIdle(5)) << pause.name;
        ASSERT_FALSE(elapsed.empty()) << pause.name;
        // The first frame after it takes its own 16 ms, and the counter still shows the rate drawn.
        EXPECT_EQ(elapsed.front(), 16) << pause.name;
        EXPECT_NEAR(ModVariables::Engine->GetFPS(), rate, 1.0f) << pause.name;
    }
}

TEST_F(RedrawTest, TheRunningEditorDrawsNothingUntilInputComes)
{
    // A new device's first two frames compile its pipeline states, the second those met after the
    // first frame's last states: seconds each on a busy machine. Drawn before the loop starts, they
    // leave the waits below to the loop.
    ModMainLoop::RunIteration();
    ModMainLoop::RunIteration();
    const std::function<bool()> answer = ModMainLoop::Unchanged;
    ASSERT_TRUE(answer) << "the main window does not tell the loop when the view is unchanged";
    int idle = 0;
    ModMainLoop::Unchanged = [&] {
        const bool unchanged = answer();
        if (unchanged) ++idle;
        return unchanged;
    };
    const auto idleAgain = [&](int times) {
        const int from = idle;
        return qttest::waitFor([&] { return idle >= from + times; });
    };
    ModMainLoop::LoopRunning = true;
    ModMainLoop::MainLoop();
    ASSERT_TRUE(idleAgain(1));
    const int64_t drawn = ModMainLoop::IterationCount();
    EXPECT_TRUE(idleAgain(10));
    EXPECT_EQ(ModMainLoop::IterationCount(), drawn);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier);
    QCoreApplication::sendEvent(window().pic3D, &press);
    EXPECT_TRUE(qttest::waitFor(
        [&] { return ModMainLoop::IterationCount() >= drawn + ModMainLoop::kFramesAfterChange; }));
    ModMainLoop::Halt();
    ModMainLoop::Unchanged = answer;
}

} // namespace
