// The idle view: it counts as unchanged only with a finished frame on it and the camera and the
// input at rest, read afresh; an idle spell counts neither as one long frame nor as time of the frame
// counter; the running editor draws nothing until input comes.
#include "ViewportFixture.h"

#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ProgramEngine.h"
#include "editor/shell/View3D.h"
#include "editor/terrain/ModVariables.h"
#include "engine/core/EngineClock.h"
#include "engine/core/InputEngine8.h"
#include "engine/core/Quillmaren8.h"
#include "engine/platform/input/FedInputBackend.h"
#include "tests/editor/support/QtTestApp.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <functional>
#include <memory>

using namespace viewporttest;

namespace {

class RedrawTest : public ViewportTest {
protected:
    void SetUp() override
    {
        ViewportTest::SetUp();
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

TEST_F(RedrawTest, TheViewIsUnchangedOnlyWithAFrameOnItAndTheCameraAndInputAtRest)
{
    EXPECT_FALSE(ProgramEngine::ViewUnchanged()) << "no frame has been drawn";
    ModMainLoop::RunIteration();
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

TEST_F(RedrawTest, AnIdleSpellIsNoLongFrame)
{
    TestClock clock;
    ModMainLoop::RunIteration();
    clock.now += 16;
    ModMainLoop::RunIteration();
    EXPECT_EQ(ModVariables::Engine->TimeElapsed(), 16);
    // Eight seconds with nothing to draw: the next frame's time is its own, not a long gap's.
    clock.now += 8000;
    ASSERT_TRUE(ProgramEngine::ViewUnchanged());
    clock.now += 16;
    ModMainLoop::RunIteration();
    EXPECT_EQ(ModVariables::Engine->TimeElapsed(), 16);
    // A view that changes is drawn, and its frame time runs from the last frame.
    ModMovement::WalkVelocity = 0.4f;
    clock.now += 10;
    ASSERT_FALSE(ProgramEngine::ViewUnchanged());
    clock.now += 6;
    ModMainLoop::RunIteration();
    EXPECT_EQ(ModVariables::Engine->TimeElapsed(), 16);
}

TEST_F(RedrawTest, TheFrameCounterShowsTheRateOfTheFramesDrawnNotOfTheIdleTime)
{
    TestClock clock;
    const auto drawFrames = [&](int count, uint32_t every) {
        for (int i = 0; i < count; ++i) {
            clock.now += every;
            ModMainLoop::RunIteration();
        }
    };
    drawFrames(130, 16);
    const float drawing = ModVariables::Engine->GetFPS();
    EXPECT_NEAR(drawing, 1000.0f / 16, 2.0f);
    // Five seconds idle, asked every 16 ms, then a few frames as after a click: the counter keeps the
    // rate of the frames drawn.
    for (int i = 0; i < 300; ++i) {
        clock.now += 16;
        ASSERT_TRUE(ProgramEngine::ViewUnchanged());
    }
    drawFrames(5, 16);
    EXPECT_EQ(ModVariables::Engine->GetFPS(), drawing);
    for (int i = 0; i < 300; ++i) {
        clock.now += 16;
        ASSERT_TRUE(ProgramEngine::ViewUnchanged());
    }
    // Flying at 25 frames a second: after a second of it the counter says so.
    drawFrames(60, 40);
    EXPECT_NEAR(ModVariables::Engine->GetFPS(), 25.0f, 1.0f);
}

TEST_F(RedrawTest, TheRunningEditorDrawsNothingUntilInputComes)
{
    const std::function<bool()> answer = ModMainLoop::Unchanged;
    ASSERT_TRUE(answer) << "the main window does not tell the loop when the view is unchanged";
    int asked = 0;
    ModMainLoop::Unchanged = [&] {
        ++asked;
        return answer();
    };
    const auto askedAgain = [&](int times) {
        const int from = asked;
        return qttest::waitFor([&] { return asked >= from + times; });
    };
    ModMainLoop::LoopRunning = true;
    ModMainLoop::MainLoop();
    ASSERT_TRUE(askedAgain(1));
    const int64_t drawn = ModMainLoop::IterationCount();
    EXPECT_TRUE(askedAgain(10));
    EXPECT_EQ(ModMainLoop::IterationCount(), drawn);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier);
    QCoreApplication::sendEvent(window().pic3D, &press);
    EXPECT_TRUE(qttest::waitFor(
        [&] { return ModMainLoop::IterationCount() >= drawn + ModMainLoop::kFramesAfterChange; }));
    ModMainLoop::Halt();
    ModMainLoop::Unchanged = answer;
}

} // namespace
