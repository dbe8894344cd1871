// The main loop: one iteration per pass of Qt's event loop while LoopRunning is set.
#include "editor/shell/ModMainLoop.h"

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/RunTimeError.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>

namespace ModMainLoop {

namespace {

bool pending = false;
bool halted = false;
// The loop was started from a stop: nothing was drawn since its last frame.
bool resumed = false;
bool inIteration = false;
uint64_t generation = 0;
int64_t iterations = 0;
int framesOwed = 0;

// How long a paused loop waits before it looks again; nothing runs meanwhile.
constexpr int kPausedRetryMs = 15;

// A message box, file dialog, open menu or a menu bar walked with the keyboard: keys meant for it
// must not fly the camera.
bool pausedByModal()
{
    return QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr ||
           qobject_cast<QMenuBar*>(QApplication::focusWidget()) != nullptr;
}

void call(const std::function<void()>& f)
{
    if (f) f();
}

void tick(uint64_t queuedIn);

void queue(int delayMs)
{
    pending = true;
    const uint64_t current = generation;
    QTimer::singleShot(delayMs, Qt::PreciseTimer, [current] { tick(current); });
}

QElapsedTimer& frameClock()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock;
}

int64_t frameDue = 0;

void queueNextFrame() { queue(FrameDelayMs(frameClock().nsecsElapsed(), frameDue)); }

void runGuarded()
{
    inIteration = true;
    const bool ok = RunTimeError::Guard([] {
        if (Iteration) {
            Iteration();
        } else {
            RunIteration();
        }
    });
    inIteration = false;
    // An iteration that failed would fail again on the next pass: stop, keep the document.
    if (!ok) LoopRunning = false;
}

// Nothing to draw: the loop runs, no change is owed a frame and the picture would be the same. The
// last iteration after a stop always runs.
bool idle()
{
    return LoopRunning && framesOwed == 0 && Unchanged && Unchanged();
}

void tick(uint64_t queuedIn)
{
    if (queuedIn != generation || halted) return;
    if (resumed) {
        resumed = false;
        call(Engine.SkipUndrawnTime);
    }
    if (pausedByModal() || inIteration) {
        call(Engine.SkipUndrawnTime);
        queue(kPausedRetryMs);
        return;
    }
    pending = false;
    if (idle()) {
        call(Engine.SkipUndrawnTime);
        queueNextFrame();
        return;
    }
    if (framesOwed > 0) --framesOwed;
    ++iterations;
    runGuarded();
    if (LoopRunning && !pending && !halted) queueNextFrame();
}

void toolSteps()
{
    const std::pair<const char*, const std::function<void()>*> steps[] = {
        {"cmdRaiseLower", &ToolSteps.RaiseLowerStep}, {"cmdMountain", &ToolSteps.MountainStep},
        {"cmdSmooth", &ToolSteps.SmoothStep},         {"cmdFlatten", &ToolSteps.FlattenStep},
        {"cmdNoise", &ToolSteps.NoiseStep},           {"cmdTouchUp", &ToolSteps.TouchUpStep}};
    for (const auto& [item, step] : steps) {
        if (menuChecked(item)) call(*step);
    }
}

void setMode(RenderMode mode)
{
    if (Engine.SetRenderMode) Engine.SetRenderMode(mode);
}

void drawMeshes()
{
    if (menuChecked("cmdSolidWire")) {
        setMode(QX_SOLID);
        call(Engine.RenderAllMeshes);
        setMode(QX_LINE);
        call(Engine.RenderAllMeshes);
        setMode(QX_SOLID);
    } else {
        call(Engine.RenderAllMeshes);
    }
}

void drawOverlays()
{
    call(Engine.Begin2D);
    if (menuChecked("cmdShowLocked")) ModRender::DrawLockedPoints();
    if (menuChecked("cmdHighlight")) ModRender::DrawHighlights();
    if (menuChecked("cmdInfo")) ModRender::DrawInfo();
    call(Engine.End2D);
}

} // namespace

void EnterLoop()
{
    auto background = [](float r, float g, float b) {
        if (Engine.SetSceneBackGround) Engine.SetSceneBackGround(r, g, b);
    };
    if (menuChecked("cmdSolid")) {
        setMode(QX_SOLID);
        background(0.5f, 0.5f, 0.2f);
    }
    if (menuChecked("cmdWireframe")) {
        setMode(QX_LINE);
        background(0.5f, 0.5f, 0.2f);
    }
    if (menuChecked("cmdPoints")) {
        setMode(QX_POINT);
        background(0, 0, 0);
    }
}

void RunIteration()
{
    ModMovement::MoveCamera();
    ModMovement::PickBlock();
    if (ModMovement::SelectedBlock != 0) toolSteps();
    ModRender::SyncInterface();
    call(Engine.Clear);
    if (menuChecked("cmdSky") && (menuChecked("cmdSolid") || menuChecked("cmdSolidWire"))) call(Engine.RenderSky);
    drawMeshes();
    drawOverlays();
    call(Engine.RenderToScreen);
    // The frame's end has just read the engine's buttons: the pointer of the same moment goes with them.
    ModMovement::SamplePointer();
}

void MainLoop()
{
    if (halted) return;
    RequestFrames();
    EnterLoop();
    if (pending) return;
    resumed = true;
    queue(0);
}

int FrameDelayMs(int64_t nowNs, int64_t& dueNs)
{
    dueNs = std::max(dueNs + FrameIntervalNs, nowNs);
    return static_cast<int>((dueNs - nowNs + 500'000) / 1'000'000);
}

void RequestFrames() { framesOwed = kFramesAfterChange; }

bool IterationPending() { return pending; }

int64_t IterationCount() { return iterations; }

void Halt()
{
    halted = true;
    LoopRunning = false;
    pending = false;
    ++generation;
}

void ResetDefaults()
{
    FrameIntervalNs = kFrameIntervalNs;
    frameDue = 0;
    framesOwed = 0;
    LoopRunning = false;
    halted = false;
    pending = false;
    resumed = false;
    ++generation;
}

} // namespace ModMainLoop
