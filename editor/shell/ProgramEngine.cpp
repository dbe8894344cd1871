// The editor's engine steps connected to the real engine.
#include "editor/shell/ProgramEngine.h"

#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModSky.h"
#include "editor/shell/frmEdTextures.h"
#include "editor/terrain/BlockMeshes.h"
#include "editor/terrain/ModDocument.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/EngineToolInput.h"
#include "engine/core/EngineClock.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/InputEngine8.h"
#include "engine/core/Quillmaren8.h"
#include "engine/core/Quillmaren8Global.h"
#include "engine/mesh/Mesh8.h"
#include "engine/overlay/Screen8.h"
#include "engine/platform/gfx/Device.h"
#include "engine/scene/Scene8.h"

#include <memory>

namespace ProgramEngine {

namespace {

bool frameFinished = false;
// Updates of the frame counter seen at the frame ends (counted up to 2).
int counterUpdates = 0;

// Made after the engine's per-thread state, so destroyed before it: a thread's objects go in reverse order.
struct ThreadEndRelease {
    ThreadEndRelease() = default;
    ThreadEndRelease(const ThreadEndRelease&) = delete;
    ThreadEndRelease& operator=(const ThreadEndRelease&) = delete;
    ~ThreadEndRelease()
    {
        try {
            ReleaseEngine();
        } catch (...) {
            // The program is ending: nothing is left to tell.
        }
    }
};

// At a frame end that has just updated the counter, the count of frames starts again from 0.
void noteCounterUpdate()
{
    if (counterUpdates < 2 && qx::engineState().core.FrameCounter == 0) ++counterUpdates;
}

qx::Scene8& scene(const char* method)
{
    if (!ModVariables::EngineScene) throw qx::Error(qx::QX_ERR_OBJECT_MISSING, method, "Object variable not set");
    return *ModVariables::EngineScene;
}

// A frame call runs only while a map's objects exist: before the first map there is nothing to draw.
template <typename Call>
std::function<void()> frameCall(Call call)
{
    return [call] {
        if (FrameReady()) call();
    };
}

void installLoopCalls()
{
    namespace V = ModVariables;
    ModMainLoop::EngineCalls& e = ModMainLoop::Engine;
    e.SetRenderMode = [](ModMainLoop::RenderMode mode) {
        if (V::EngineScene) V::EngineScene->SetRenderMode(static_cast<int32_t>(mode));
    };
    e.SetSceneBackGround = [](float r, float g, float b) {
        if (V::EngineScene) V::EngineScene->SetSceneBackGround(r, g, b);
    };
    e.Clear = frameCall([] { V::Engine->Clear(); });
    e.RenderSky = frameCall([] { V::EngineScene->RenderSky(); });
    e.RenderAllMeshes = frameCall([] { V::EngineScene->RenderAllMeshes(); });
    e.Begin2D = frameCall([] { V::EngineScreen->Begin2D(); });
    e.End2D = frameCall([] { V::EngineScreen->End2D(); });
    e.RenderToScreen = frameCall([] {
        V::Engine->RenderToScreen();
        frameFinished = true;
        noteCounterUpdate();
    });
    e.SkipUndrawnTime = [] { SkipUndrawnTime(); };
}

void installDocumentSteps()
{
    ModDocument::Steps.CreateEngineObjects = [] { CreateEngineObjects(); };
    ModDocument::Steps.LoadGroundTexture = [](const std::string& file) { LoadGroundTexture(file); };
    ModDocument::Steps.SetupScene = [] { ModSky::SetupScene(); };
    ModDocument::Steps.BuildBlockMeshes = [] { BuildDocumentMeshes(); };
}

} // namespace

void Install()
{
    counterUpdates = 0;
    installLoopCalls();
    installDocumentSteps();
    ModReset::Engine.ReleaseMesh = [](qx::Mesh8& mesh) { ReleaseBlockMesh(mesh); };
    ModReset::Engine.DropEngineObjects = [] { DropEngineObjects(); };
    frmEdTextures::Scene.LoadTexture = [](const std::string& file, const std::string& name) {
        LoadSceneTexture(file, name);
    };
    frmEdTextures::Scene.SetupScene = [] { ModSky::SetupScene(); };
}

void CreateEngineObjects()
{
    ModVariables::EngineInput = qx::InputEngine8::Create();
    ModVariables::EngineScene = qx::Scene8::create();
    ModVariables::EngineScreen = std::make_shared<qx::Screen8>();
    EngineToolInput::Install(ModVariables::EngineInput);
}

void DropEngineObjects()
{
    EngineToolInput::Install(nullptr);
    ModVariables::EngineInput.reset();
    ModVariables::EngineScene.reset();
    ModVariables::EngineScreen.reset();
}

void ReleaseEngine()
{
    DropEngineObjects();
    ModVariables::Engine.reset();
}

void ReleaseEngineWithThread()
{
    (void)qx::engineState();
    thread_local ThreadEndRelease release;
}

void LoadGroundTexture(const std::string& path)
{
    // The texture is found by its name later; the handle is not kept.
    (void)scene("LoadTexture").LoadTexture(path, -1, -1, "Ground");
}

void LoadSceneTexture(const std::string& path, const std::string& name)
{
    if (ModVariables::EngineScene) (void)ModVariables::EngineScene->LoadTexture(path, -1, -1, name);
}

void ReleaseBlockMesh(qx::Mesh8& mesh)
{
    mesh.DeleteMaterial(-1.0f);
    mesh.Enable(false);
}

void BuildNewMapMeshes(GenerationProgress& progress)
{
    BlockMeshes::Build(&progress, true);
}

void BuildDocumentMeshes()
{
    BlockMeshes::Allocate();
    BlockMeshes::Build(nullptr, false);
}

bool FrameReady()
{
    return ModVariables::Engine && ModVariables::EngineScene && ModVariables::EngineScreen;
}

void PresentLastFrame()
{
    if (!ModVariables::Engine) return;
    qx::gfx::Device* device = qx::engineState().device.Device3D.get();
    if (device == nullptr) return;
    try {
        // No finished frame yet (or none since the device changed size): the view shows the bare
        // background instead of whatever was over it last.
        if (!frameFinished) {
            device->Clear(qx::gfx::CLEAR_TARGET, static_cast<uint32_t>(qx::engineState().core.BackgroundColor), 1.0f,
                          0);
        }
        qx::QuillmarenGlobal::PresentFrame();
    } catch (const qx::Error&) {
        // A device that cannot present now reports it with the next frame.
        frameFinished = false;
    }
}

void ForgetLastFrame() { frameFinished = false; }

bool ViewUnchanged()
{
    if (!frameFinished || !FrameReady()) return false;
    // Read as a frame end would, so a key or button that comes while nothing is drawn is seen at once.
    qx::InputEngine8::UpdateFromFrameEnd();
    if (!ModMovement::AtRest()) return false;
    // The counter's first update counts the first frame alone ("1 FPS"): a view left idle then would
    // show that for good, so frames go on until it has measured a whole second of drawing.
    return CounterMeasured();
}

bool CounterMeasured() { return counterUpdates >= 2; }

void SkipUndrawnTime()
{
    qx::CoreState& core = qx::engineState().core;
    // Before the first frame end (which sets the counter to 1; it never falls back to 0) the clock has
    // not started: the first frame keeps its own rule.
    if (core.FramesPerSecond <= 0) return;
    // The first frame after the gap moves the camera by its own time, and the counter's second holds
    // only time spent drawing, so it shows the rate at which frames are drawn.
    const uint32_t now = static_cast<uint32_t>(qx::EngineClock::tickCount());
    const uint32_t gap = now - static_cast<uint32_t>(core.LastFrameTick);
    core.LastFPSTime = static_cast<int32_t>(static_cast<uint32_t>(core.LastFPSTime) + gap);
    core.LastFrameTick = static_cast<int32_t>(now);
}

} // namespace ProgramEngine
