// The main loop: iterations across start and stop, the order of an iteration's steps, pauses while a
// modal window or menu is open, and an error inside an iteration.
#include "ShellTestSupport.h"

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/RedrawWatch.h"
#include "engine/core/Error.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>

#include <memory>

namespace {

using shelltest::pump;

class MainLoopTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // These tests count iterations across starts, stops and pauses: unpaced, they come quickly.
        ModMainLoop::FrameIntervalNs = 0;
        ModMainLoop::Engine.RenderToScreen = [this] { ++frames; };
    }

    // The loop answered as unchanged at least ten times more and drew no frame meanwhile: it stays at
    // `drawn`.
    bool idleAt(int drawn)
    {
        const int from = asked;
        const bool askedOn = qttest::waitFor([&] { return asked >= from + 10; });
        return askedOn && frames == drawn;
    }

    void start()
    {
        ModMainLoop::LoopRunning = true;
        ModMainLoop::MainLoop();
    }

    int frames = 0;
    int asked = 0;
};

// Each iteration queues the next until the flag is seen clear. A stop taken between iterations
// still lets the queued one run and draw, so exactly one frame follows the stop, and after it
// nothing stays queued.
TEST_F(MainLoopTest, RunsWhileTheFlagIsSetAndOnceMoreAfterAStop)
{
    start();
    pump(50);
    // More than five frames in 50 ms of pumping holds only because SetUp set FrameIntervalNs to
    // zero.
    EXPECT_GT(frames, 5);
    ModRender::StopLoop();
    const int atStop = frames;
    pump(50);
    EXPECT_EQ(frames, atStop + 1);
    EXPECT_FALSE(ModMainLoop::IterationPending());
}

// Even with the flag already false, the call itself runs one full iteration and draws one frame
// before the loop sees the flag.
TEST_F(MainLoopTest, AFlagClearedBeforeTheCallStillGivesOneIteration)
{
    ModMainLoop::LoopRunning = false;
    ModMainLoop::MainLoop();
    pump(50);
    EXPECT_EQ(frames, 1);
}

// Here StopLoop runs inside frame 3's own RenderToScreen, and the count stays at exactly 3. A
// second chain started by the second start() would have drawn beyond that, so the count of 3 shows
// there is only one loop.
TEST_F(MainLoopTest, StartingTwiceNeverRunsTwoLoops)
{
    ModMainLoop::Engine.RenderToScreen = [this] {
        ++frames;
        if (frames == 3) ModRender::StopLoop();
    };
    start();
    start();
    pump(50);
    EXPECT_EQ(frames, 3);
}

// A stop and a restart in quick succession must leave one chain. The last stop then adds exactly
// one frame, as in the first test, and a leftover second chain would add more.
TEST_F(MainLoopTest, StopAndStartBeforeTheNextIterationKeepsOneLoop)
{
    start();
    pump(20);
    ModRender::StopLoop();
    start();
    pump(20);
    ModRender::StopLoop();
    const int atStop = frames;
    pump(30);
    EXPECT_EQ(frames, atStop + 1);
}

TEST_F(MainLoopTest, StepsRunInOrderAndReadTheMenuEachIteration)
{
    std::vector<std::string> calls;
    // rec builds a hook that appends its step name to calls. The vector is captured by reference,
    // so every hook writes into the one list compared below.
    auto rec = [&calls](const char* name) { return [&calls, name] { calls.push_back(name); }; };
    ModMovement::MoveCameraHook = rec("MoveCamera");
    ModMovement::PickBlockHook = [&calls] {
        calls.push_back("PickBlock");
        // A nonzero selection after picking is what lets the checked tool's step run. The third
        // run sets it to 0 and no tool step appears.
        ModMovement::SelectedBlock = 7;
    };
    ModMainLoop::ToolSteps.RaiseLowerStep = rec("RaiseLowerStep");
    ModMainLoop::ToolSteps.MountainStep = rec("MountainStep");
    ModMainLoop::ToolSteps.SmoothStep = rec("SmoothStep");
    ModMainLoop::ToolSteps.FlattenStep = rec("FlattenStep");
    ModMainLoop::ToolSteps.NoiseStep = rec("NoiseStep");
    ModMainLoop::ToolSteps.TouchUpStep = rec("TouchUpStep");
    ModRender::SyncInterfaceHook = rec("SyncInterface");
    ModMainLoop::Engine.Clear = rec("Clear");
    ModMainLoop::Engine.RenderSky = rec("RenderSky");
    ModMainLoop::Engine.RenderAllMeshes = rec("RenderAllMeshes");
    ModMainLoop::Engine.SetRenderMode = [&calls](ModMainLoop::RenderMode m) {
        calls.push_back("SetRenderMode " + std::to_string(m));
    };
    ModMainLoop::Engine.SetSceneBackGround = [&calls](float r, float g, float b) {
        calls.push_back("Background " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
    };
    ModMainLoop::Engine.Begin2D = rec("Begin2D");
    ModMainLoop::Engine.End2D = rec("End2D");
    ModRender::DrawLockedPointsHook = rec("DrawLockedPoints");
    ModRender::DrawHighlightsHook = rec("DrawHighlights");
    ModRender::DrawInfoHook = rec("DrawInfo");
    // Stopping inside the frame's own present makes each start() below give exactly one iteration,
    // so each expected list covers one pass.
    ModMainLoop::Engine.RenderToScreen = [&calls] {
        calls.push_back("RenderToScreen");
        ModRender::StopLoop();
    };

    start();
    pump(30);
    // The default menu state: Solid (mode 3), the sky drawn, the Raise/Lower tool, and all three
    // overlays between Begin2D and End2D. The background colour appears in std::to_string's
    // six-decimal form.
    const std::vector<std::string> solid = {
        "SetRenderMode 3", "Background 0.500000 0.500000 0.200000", "MoveCamera", "PickBlock", "RaiseLowerStep",
        "SyncInterface", "Clear", "RenderSky", "RenderAllMeshes", "Begin2D", "DrawLockedPoints", "DrawHighlights",
        "DrawInfo", "End2D", "RenderToScreen"};
    EXPECT_EQ(calls, solid);

    // Solid and wireframe: drawn twice, solid at the end; overlays off; another tool; no selection
    // before picking gives no tool step.
    MenuModel& menu = MenuModel::instance();
    // Solid is unchecked before Solid & WireFrame is checked, so only one render mode is marked
    // when the next pass reads the menu.
    menu.setChecked("cmdSolid", false);
    menu.setChecked("cmdSolidWire", true);
    menu.setChecked("cmdRaiseLower", false);
    menu.setChecked("cmdTouchUp", true);
    for (const char* item : {"cmdShowLocked", "cmdHighlight", "cmdInfo"}) menu.setChecked(item, false);
    calls.clear();
    start();
    pump(30);
    // Under Solid & WireFrame the meshes are drawn in mode 3 and then in mode 2, and the mode goes
    // back to 3 afterwards. With the overlays unchecked, Begin2D and End2D enclose nothing.
    const std::vector<std::string> solidWire = {
        "MoveCamera", "PickBlock", "TouchUpStep", "SyncInterface", "Clear", "RenderSky", "SetRenderMode 3",
        "RenderAllMeshes", "SetRenderMode 2", "RenderAllMeshes", "SetRenderMode 3", "Begin2D", "End2D",
        "RenderToScreen"};
    EXPECT_EQ(calls, solidWire);

    // Points: black background, no sky even with Sky Box checked; no block selected, no tool step.
    menu.setChecked("cmdSolidWire", false);
    menu.setChecked("cmdPoints", true);
    ModMovement::PickBlockHook = [&calls] {
        calls.push_back("PickBlock");
        ModMovement::SelectedBlock = 0;
    };
    calls.clear();
    start();
    pump(30);
    // In Points mode (1) there is no RenderSky and a black background. There is no TouchUpStep
    // either, because PickBlock left SelectedBlock at 0.
    const std::vector<std::string> points = {"SetRenderMode 1", "Background 0.000000 0.000000 0.000000",
                                             "MoveCamera", "PickBlock", "SyncInterface", "Clear",
                                             "RenderAllMeshes", "Begin2D", "End2D", "RenderToScreen"};
    EXPECT_EQ(calls, points);
}

TEST_F(MainLoopTest, AModalWindowPausesIterations)
{
    start();
    pump(20);
    QDialog modal;
    modal.setModal(true);
    modal.show();
    // The pump before atOpen is taken lets an iteration already in flight finish. From then on the
    // count must stand still.
    pump(10);
    const int atOpen = frames;
    pump(60);
    EXPECT_EQ(frames, atOpen);
    // A modal window only pauses the loop. The flag stays set, so iterations resume by themselves
    // once the dialog is hidden.
    EXPECT_TRUE(ModMainLoop::LoopRunning);
    modal.hide();
    pump(60);
    EXPECT_GT(frames, atOpen);
}

TEST_F(MainLoopTest, AnOpenMenuPausesIterations)
{
    start();
    pump(20);
    QMenu menu;
    menu.addAction("&Close");
    menu.popup(QPoint(10, 10));
    pump(10);
    const int atOpen = frames;
    pump(60);
    EXPECT_EQ(frames, atOpen);
    menu.close();
    pump(60);
    EXPECT_GT(frames, atOpen);
}

TEST_F(MainLoopTest, AMenuBarWalkedWithTheKeyboardPausesIterations)
{
    QMainWindow window;
    window.menuBar()->addMenu("&File")->addAction("&Close");
    window.show();
    pump(20);
    start();
    pump(20);
    window.menuBar()->setFocus(Qt::MenuBarFocusReason);
    pump(10);
    // Some platforms do not hand keyboard focus to the menu bar. Without that focus the menu-bar
    // walk the test needs cannot start, so the test is skipped there.
    if (QApplication::focusWidget() != window.menuBar()) GTEST_SKIP() << "no keyboard focus on this platform";
    const int atFocus = frames;
    pump(60);
    EXPECT_EQ(frames, atFocus);
    window.menuBar()->clearFocus();
    pump(60);
    EXPECT_GT(frames, atFocus);
}

TEST_F(MainLoopTest, AnErrorInAnIterationIsShownAndStopsTheLoop)
{
    // The error is thrown from Clear, which comes before RenderToScreen in an iteration, so no
    // frame is counted. The loop clears its flag and reports through the recorded message
    // presenter.
    ModMainLoop::Engine.Clear = [] { throw qx::Error(91, "Scene8.RenderAllMeshes", "Object variable not set"); };
    start();
    pump(50);
    EXPECT_EQ(frames, 0);
    EXPECT_FALSE(ModMainLoop::LoopRunning);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Ridgeloft");
    // The shown text must carry both the error number and its description.
    EXPECT_NE(shown[0].text.find("91"), std::string::npos);
    EXPECT_NE(shown[0].text.find("Object variable not set"), std::string::npos);
}

TEST(MainLoopPacing, FramesStartSixtyTimesASecondAndALateFrameStartsTheNextAtOnce)
{
    ModMainLoop::FrameIntervalNs = ModMainLoop::kFrameIntervalNs;
    // The times passed to FrameDelayMs are in nanoseconds; `ms` is one millisecond in those units.
    constexpr int64_t ms = 1'000'000;
    int64_t due = 0;
    // The first frame after a pause starts at once.
    EXPECT_EQ(ModMainLoop::FrameDelayMs(5000 * ms, due), 0);
    EXPECT_EQ(due, 5000 * ms);
    // A frame that took 2 ms waits out the rest of its sixtieth of a second.
    EXPECT_EQ(ModMainLoop::FrameDelayMs(5002 * ms, due), 15);
    // Starts follow the schedule, not the wake-ups: sixty frames take one second.
    for (int i = 2; i < 60; ++i) ModMainLoop::FrameDelayMs(due, due);
    EXPECT_EQ(due, 5000 * ms + 59 * ModMainLoop::kFrameIntervalNs);
    // A frame that took 30 ms: the next starts at once, with no extra frames to catch up.
    const int64_t late = due + 30 * ms;
    // When now is past the next due time, the wait is 0 and due is reset to now instead of
    // advancing. Missed frames are therefore dropped, not replayed.
    EXPECT_EQ(ModMainLoop::FrameDelayMs(late, due), 0);
    EXPECT_EQ(due, late);
    // With the interval at zero there is never a wait. This plain TEST has no fixture teardown, so
    // the interval is restored by hand.
    ModMainLoop::FrameIntervalNs = 0;
    EXPECT_EQ(ModMainLoop::FrameDelayMs(late + ms, due), 0);
    ModMainLoop::FrameIntervalNs = ModMainLoop::kFrameIntervalNs;
}

TEST_F(MainLoopTest, HaltDropsTheQueuedIteration)
{
    start();
    pump(20);
    // Unlike StopLoop, Halt discards the queued iteration, so not even one more frame is drawn. A
    // start right afterwards also draws nothing within this test's pump.
    ModMainLoop::Halt();
    const int atHalt = frames;
    pump(40);
    EXPECT_EQ(frames, atHalt);
    start();
    pump(20);
    EXPECT_EQ(frames, atHalt);
}

TEST_F(MainLoopTest, AnUnchangedViewIsDrawnAgainOnlyAfterAChange)
{
    constexpr int owed = ModMainLoop::kFramesAfterChange;
    bool unchanged = true;
    // asked counts every query. While this returns true, the loop draws only the frames it still
    // owes.
    ModMainLoop::Unchanged = [&] {
        ++asked;
        return unchanged;
    };
    // A start owes the view its frames; after them the loop only asks.
    start();
    // The first query comes only after the owed frames are drawn, so frames equals owed at that
    // point.
    ASSERT_TRUE(qttest::waitFor([&] { return asked > 0; }));
    EXPECT_EQ(frames, owed);
    EXPECT_TRUE(idleAt(owed)) << frames << " frames";
    // RequestFrames owes the view another kFramesAfterChange frames, taking the count to twice
    // owed before the loop goes idle again.
    ModMainLoop::RequestFrames();
    EXPECT_TRUE(qttest::waitFor([&] { return frames == 2 * owed; }));
    EXPECT_TRUE(idleAt(2 * owed)) << frames << " frames";
    // A view that would change is drawn on every iteration.
    unchanged = false;
    EXPECT_TRUE(qttest::waitFor([&] { return frames > 2 * owed + 10; }));
    // A stop while nothing changes still draws its one last frame.
    unchanged = true;
    EXPECT_TRUE(idleAt(frames));
    const int atStop = frames;
    ModRender::StopLoop();
    // Waiting for nothing to be queued, rather than for a frame count, makes sure the final frame
    // is counted before the check.
    EXPECT_TRUE(qttest::waitFor([] { return !ModMainLoop::IterationPending(); }));
    EXPECT_EQ(frames, atStop + 1);
}

TEST_F(MainLoopTest, InputAndWindowEventsOweTheViewFramesPaintsAndTimersDoNot)
{
    constexpr int owed = ModMainLoop::kFramesAfterChange;
    QWidget owner;
    QWidget target;
    // The watch's answer always counts as unchanged, so only the frames its events owe get drawn.
    // It is built with owner as parent; deleting it below is what clears ModMainLoop::Unchanged.
    auto* watch = new RedrawWatch(&owner, [this] {
        ++asked;
        return true;
    });
    start();
    ASSERT_TRUE(qttest::waitFor([&] { return asked > 0; }));
    ASSERT_TRUE(idleAt(owed)) << frames << " frames";
    const QPointF at(5, 5);
    struct Case {
        const char* name;
        std::unique_ptr<QEvent> event;
        bool owesFrames;
    };
    // Input and resize events owe the view frames; paint and timer events owe none. target is not
    // a child of owner, yet its events are seen, so the watch is not limited to its owner's
    // widgets.
    Case cases[] = {
        {"key press", std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier), true},
        {"key release", std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier), true},
        {"pointer move", std::make_unique<QMouseEvent>(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier), true},
        {"button press", std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier), true},
        {"wheel", std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false), true},
        {"resize", std::make_unique<QResizeEvent>(QSize(40, 30), QSize(20, 10)), true},
        {"paint", std::make_unique<QPaintEvent>(QRect(0, 0, 4, 4)), false},
        {"timer", std::make_unique<QTimerEvent>(12345), false},
    };
    for (Case& c : cases) {
        const int before = frames;
        QCoreApplication::sendEvent(&target, c.event.get());
        // The expected count is the count before the event plus the owed frames for input and
        // resize, or plus none for paint and timer.
        const int expected = before + (c.owesFrames ? owed : 0);
        EXPECT_TRUE(qttest::waitFor([&] { return frames >= expected; })) << c.name;
        // Each case must also settle, with no further frames beyond what it owed, before the next
        // case runs.
        EXPECT_TRUE(idleAt(expected)) << c.name << ": " << frames - before << " frames";
    }
    // Gone with its window, the watch no longer answers: every iteration draws again.
    delete watch;
    // Deleting the watch clears the Unchanged query, and with no query every iteration draws
    // again.
    EXPECT_FALSE(ModMainLoop::Unchanged);
    const int atDelete = frames;
    EXPECT_TRUE(qttest::waitFor([&] { return frames > atDelete + 10; }));
}

} // namespace
