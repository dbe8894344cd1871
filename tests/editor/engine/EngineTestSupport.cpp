// The editor on the real engine, offscreen.
#include "EngineTestSupport.h"
#include "tests/editor/support/EditorModules.h"

#include "editor/export/ModExport.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/ModSky.h"
#include "editor/shell/RidgeloftApplication.h"
#include "editor/terrain/GenerationProgress.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/NewMapPipeline.h"
#include "editor/terrain/NewMapSettings.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ToolInput.h"
#include "engine/core/EngineState.h"
#include "engine/core/Quillmaren8.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTable.h"
#include "engine/platform/gfx/BmpImage.h"
#include "engine/platform/gfx/Device.h"
#include "engine/scene/Scene8.h"
#include "runtime/Paths.h"
#include "tests/editor/support/QtTestApp.h"
#include "tests/support/SurfacePixels.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

namespace enginetest {

namespace {

// Made during static initialisation, so the application object exists before any test in the
// program runs.
const auto* environment = qttest::installApp<RidgeloftApplication>("engine_test");

// Called from both SetUp and TearDown. Along with the editor modules, it clears the three hooks
// these engine tests touch, so one test's main-loop iteration, mesh-update hook or tool input
// never reaches the next.
void resetModules()
{
    edittest::resetEditorModules();
    ModMainLoop::Iteration = nullptr;
    ModRender::UpdateMeshesHook = nullptr;
    ModToolInput::Install(nullptr);
}

} // namespace

uint32_t pixel(const qx::gfx::SurfaceData& s, int x, int y) { return qxtest::rgbScaled(s, x, y); }

// Compares the three low bytes one at a time and ignores the top byte. With tol 10, 0x7F7F33 and
// 0x808030 differ by 1, 1 and 3, so they count as near.
bool near(uint32_t a, uint32_t b, int tol)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tol) return false;
    return true;
}

// Pitch 16 is 4 pixels of 4 bytes, 64 bytes in all. Each pixel is stored blue, green, red, then
// 255, so 0xC03020 becomes 20 30 C0 FF.
void writeImage(const std::string& path, uint32_t rgb)
{
    qx::gfx::SurfaceData s;
    s.width = 4;
    s.height = 4;
    s.format = qx::gfx::FMT_X8R8G8B8;
    s.pitch = 16;
    s.bytes.resize(64);
    for (size_t i = 0; i < 64; i += 4) {
        s.bytes[i] = uint8_t(rgb);
        s.bytes[i + 1] = uint8_t(rgb >> 8);
        s.bytes[i + 2] = uint8_t(rgb >> 16);
        s.bytes[i + 3] = 255;
    }
    // section('/', 0, -2) drops the last path part, so the image's own folder is made first when
    // it is missing.
    QDir().mkpath(QString::fromStdString(path).section('/', 0, -2));
    qx::gfx::BmpImage::write(path, s);
}

void EngineTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    rt::setProgramFolder(folder());
    resetModules();
    writeImage(ModSky::GroundTexture, kGroundColour);
    frmMain::EndProgram = [] {};
    // Every message goes into shown and is answered Ok without a dialog, so a test can check that
    // nothing was reported.
    ModMessage::Presenter = [this](const ModMessage::Request& request) {
        shown.push_back(request);
        return ModMessage::Ok;
    };
}

void EngineTest::TearDown()
{
    // The loop is stopped and queued events, deferred deletes among them, are delivered before
    // anything is torn down.
    ModMainLoop::Halt();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The map's meshes and objects go before the engine that holds their tables.
    ModVariables::BlockMeshes.redim(0);
    window_.reset();
    // Deletes queued while the window was being destroyed run here, before the hooks are cleared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frmMain::EndProgram = nullptr;
    ModMessage::Presenter = nullptr;
    resetModules();
    qx::resetMeshTable();
}

frmMain& EngineTest::window()
{
    // Made on first use and kept until TearDown, so later calls return the same window.
    if (!window_) window_ = std::make_unique<frmMain>();
    return *window_;
}

void EngineTest::newTerrain()
{
    NoProgress progress;
    const auto refusal =
        NewMapPipeline::Run(NewMapSettingsIo::Current(), QImage(), progress, NewMapPipeline::Steps());
    // A refusal ends the test. Its message is only built when the assertion fails, which is when
    // the optional holds a value.
    ASSERT_FALSE(refusal.has_value()) << refusal->message();
}

qx::gfx::SurfaceData EngineTest::frame()
{
    namespace M = ModMovement;
    ModVariables::EngineScene->SetCamera(M::CameraX, M::CameraY, M::CameraZ, M::LookAtX, M::LookAtY, M::LookAtZ);
    // The frame as it is presented: read just before the engine ends it.
    qx::gfx::SurfaceData shot;
    // The current hook is kept so it can be called after the read and put back afterwards. It may
    // be empty, hence the check before calling it.
    const std::function<void()> present = ModMainLoop::Engine.RenderToScreen;
    ModMainLoop::Engine.RenderToScreen = [&] {
        shot = qx::engineState().device.Device3D->ReadBackBuffer();
        if (present) present();
    };
    // The camera set above stays (the fly camera would turn it to its level heading, yaw and pitch 0)
    // and no block is picked and highlighted under wherever the pointer happens to be.
    const std::function<void()> move = ModMovement::MoveCameraHook;
    const std::function<void()> pick = ModMovement::PickBlockHook;
    ModMovement::MoveCameraHook = [] {};
    ModMovement::PickBlockHook = [] {};
    // One iteration draws one frame, which passes through the wrapped RenderToScreen and fills
    // shot.
    ModMainLoop::EnterLoop();
    ModMainLoop::RunIteration();
    ModMovement::MoveCameraHook = move;
    ModMovement::PickBlockHook = pick;
    ModMainLoop::Engine.RenderToScreen = present;
    // shot stays default, with width 0, if the iteration never reached RenderToScreen.
    return shot;
}

size_t EngineTest::meshesInUse()
{
    size_t used = 0;
    for (const qx::MeshRecord& record : qx::engineState().mesh.MeshTable) used += record.InUse != 0 ? 1 : 0;
    return used;
}

} // namespace enginetest
