// The viewport tests' application, clean start, terrain, fed input and frame read-back.
#include "ViewportFixture.h"

#include "editor/export/ModExport.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/ModSky.h"
#include "editor/shell/RidgeloftApplication.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/GenerationProgress.h"
#include "editor/terrain/NewMapPipeline.h"
#include "editor/terrain/TerrainGrid.h"
#include "editor/tools/EngineToolInput.h"
#include "editor/tools/ModFlatten.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSmooth.h"
#include "editor/tools/ModTools.h"
#include "editor/tools/ModTouchUp.h"
#include "engine/core/DriverSettings.h"
#include "engine/core/EngineState.h"
#include "engine/core/InputEngine8.h"
#include "engine/core/Math3D.h"
#include "engine/core/Quillmaren8.h"
#include "engine/mesh/MeshTable.h"
#include "engine/overlay/Screen8.h"
#include "engine/platform/input/FedInputBackend.h"
#include "engine/scene/Scene8.h"
#include "runtime/Paths.h"
#include "editor/support/EditorModules.h"
#include "editor/support/QtTestApp.h"
#include "tests/support/SurfacePixels.h"

#include <cstdio>
#include <cstdlib>

namespace viewporttest {

namespace {

// The engine renders offscreen in these tests.
const bool headless = [] { return setenv("QX_HEADLESS", "1", 0) == 0; }();
// Defined after headless in the same translation unit, so QX_HEADLESS is set before the
// application is installed. setenv with overwrite 0 keeps any value already in the environment.
const auto* environment = qttest::installApp<RidgeloftApplication>("viewport_test");

void resetModules()
{
    edittest::resetEditorModules();
}

uint32_t rgbAt(const qx::gfx::SurfaceData& s, int x, int y) { return qxtest::rgbScaled(s, x, y); }

} // namespace

void pump(int milliseconds) { qttest::pump(milliseconds); }

// Compares the three low bytes one channel at a time and never looks at the top byte. Example with
// tol 1: 0x808033 against 0x818032 passes, since every difference is 1; 0x828033 fails on the high
// channel, where the difference is 2.
bool near(uint32_t a, uint32_t b, int tol)
{
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tol) return false;
    }
    return true;
}

std::string hex(uint32_t v)
{
    char buf[16];
    // %06X pads to at least six hex digits. A value above 0xFFFFFF prints up to eight, which the
    // 16-byte buffer still holds.
    std::snprintf(buf, sizeof buf, "%06X", v);
    return buf;
}

void ViewportTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(config_.isValid());
    // The engine's driver settings come from a fresh per-user folder: the default 800 x 600 frame.
    setenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit().constData(), 1);
    // startWidth is positive only when a subclass sets it before calling this SetUp, as
    // LoopClockTest does.
    if (startWidth > 0) {
        qx::DriverSettings::write("test", "Width", std::to_string(startWidth));
        qx::DriverSettings::write("test", "Height", std::to_string(startHeight));
    }
    rt::setProgramFolder(folder());
    // This clears an Iteration hook an earlier test may have installed, before the modules are
    // reset and a new window is built.
    ModMainLoop::Iteration = nullptr;
    resetModules();
    frmMain::EndProgram = [] {};
    window_ = std::make_unique<frmMain>();
    // The loop is halted and its defaults restored after the window exists, so each test starts
    // with the loop in its default state.
    ModMainLoop::Halt();
    ModMainLoop::ResetDefaults();
    // The pointer the steps see is the test's, in back-buffer pixels.
    windowPointer_ = ModViewport::Window.PointerInView;
    ModViewport::Window.PointerInView = [this] { return pointer_; };
    pump(10);
}

void ViewportTest::TearDown()
{
    // The loop is stopped and pending events are pumped before tool input is uninstalled and the
    // window destroyed. Modules and the mesh table are reset only after that.
    ModMainLoop::Halt();
    pump(5);
    ModToolInput::Install(nullptr);
    window_.reset();
    pump(5);
    frmMain::EndProgram = nullptr;
    ModViewport::Window = {};
    resetModules();
    qx::resetMeshTable();
}

void ViewportTest::newTerrain(int nx, int nz, int size)
{
    // The pipeline steps run in order. Block meshes and undo are sized from the totals of the grid
    // that TerrainGrid::Build makes, so Build has to come before them.
    GenerationEngineSteps& steps = NewMapPipeline::Steps();
    steps.ResetMap();
    steps.CreateEngineObjects();
    steps.LoadGroundTexture(ModSky::GroundTexture);
    steps.SetupScene();
    TerrainGrid::Build(nx, nz, size);
    steps.AllocateBlockMeshes(ModVariables::BlockTotal());
    steps.AllocateUndo(ModVariables::PointTotal());
    NoProgress quiet;
    // NoProgress stands in for a progress display, so the meshes are built without one.
    steps.BuildBlockMeshes(quiet);
    // The per-map objects exist once the editor's engine steps make them; the viewport needs them.
    if (!ModVariables::EngineScene) ModVariables::EngineScene = qx::Scene8::create();
    if (!ModVariables::EngineScreen) ModVariables::EngineScreen = std::make_shared<qx::Screen8>();
    if (!ModVariables::EngineInput) ModVariables::EngineInput = qx::InputEngine8::Create();
    EngineToolInput::Install(ModVariables::EngineInput);
    // The map starts unmodified with no undo snapshot; the picking tests assert UndoLevel 0 before
    // a stroke.
    ModVariables::FileSaved = true;
    ModUndoRedo::UndoLevel = 0;
}

// inside = false places the pointer outside the 3D view.
void ViewportTest::pointerAt(int32_t x, int32_t y, bool inside) { pointer_ = {x, y, inside}; }

void ViewportTest::key(int32_t scanCode, bool down)
{
    // ASSERT_TRUE returns from this void helper when no fed backend exists. Each input helper
    // calls updateInput() so the engine reads the change at once.
    auto fed = qx::InputEngine8::FedBackend();
    ASSERT_TRUE(fed);
    fed->SetKey(scanCode, down);
    updateInput();
}

void ViewportTest::button(int32_t index, bool down)
{
    auto fed = qx::InputEngine8::FedBackend();
    ASSERT_TRUE(fed);
    fed->SetButton(index, down);
    updateInput();
}

void ViewportTest::wheel(int32_t notches)
{
    auto fed = qx::InputEngine8::FedBackend();
    ASSERT_TRUE(fed);
    fed->TurnWheel(notches);
    updateInput();
}

void ViewportTest::updateInput() { ModVariables::EngineInput->ForceUpdate(); }

// One frame's update without drawing: the elapsed time is set, the camera moves and a block is
// picked. The active tool runs only when a block is selected, since block 0 means none. The
// interface is synced last.
void ViewportTest::step(int32_t elapsedMs)
{
    qx::engineState().core.TimeElapsed = elapsedMs;
    ModMovement::MoveCamera();
    ModMovement::PickBlock();
    if (ModMovement::SelectedBlock != 0) ModTools::RunActiveToolStep();
    ModRender::SyncInterface();
}

void ViewportTest::draw()
{
    MenuModel& menu = MenuModel::instance();
    ModVariables::Engine->Clear();
    ModVariables::EngineScene->RenderAllMeshes();
    qx::Screen8& screen = *ModVariables::EngineScreen;
    screen.Begin2D();
    // Each 2D overlay is drawn only when its View menu item is checked.
    if (menu.checked("cmdShowLocked")) ModRender::DrawLockedPoints();
    if (menu.checked("cmdHighlight")) ModRender::DrawHighlights();
    if (menu.checked("cmdInfo")) ModRender::DrawInfo();
    screen.End2D();
    readFrame();
}

void ViewportTest::readFrame()
{
    auto& device = qx::engineState().device.Device3D;
    ASSERT_TRUE(device);
    // EndScene comes before the back buffer is read into frame_.
    device->EndScene();
    frame_ = device->ReadBackBuffer();
}

uint32_t ViewportTest::pixel(int x, int y) { return rgbAt(frame_, x, y); }

int32_t ViewportTest::bufferWidth() const { return qx::engineState().device.PresentParams.BackBufferWidth; }
int32_t ViewportTest::bufferHeight() const { return qx::engineState().device.PresentParams.BackBufferHeight; }

void ViewportTest::project(const qx::QX_VECTOR3& p, float& x, float& y)
{
    ModVariables::EngineScreen->Project3DPoint(p, x, y);
}

// Averages the four corner points. The corner fields hold point indices as floats and are cast to
// int64 to index Points. Example: corner heights 0, 0, 0 and 64 give y = 16.
qx::QX_VECTOR3 ViewportTest::blockCentre(int32_t block)
{
    const TerrainBlock& b = ModVariables::Blocks[block];
    qx::QX_VECTOR3 c{0, 0, 0};
    for (float corner : {b.Corner1, b.Corner2, b.Corner3, b.Corner4}) {
        const TerrainPoint& p = ModVariables::Points[static_cast<int64_t>(corner)];
        c.x += p.X / 4, c.y += p.Y / 4, c.z += p.Z / 4;
    }
    return c;
}

void ViewportTest::camera(float x, float y, float z, float pitch, float yaw)
{
    ModMovement::CameraX = x;
    ModMovement::CameraY = y;
    ModMovement::CameraZ = z;
    ModMovement::CameraPitch = pitch;
    ModMovement::CameraYaw = yaw;
    // Velocities are zeroed so the zero-time MoveCamera call places the camera without carrying
    // earlier motion.
    ModMovement::WalkVelocity = 0;
    ModMovement::StrafeVelocity = 0;
    // A frame with no time and no keys places the camera without moving it.
    qx::engineState().core.TimeElapsed = 0;
    ModMovement::MoveCamera();
}

} // namespace viewporttest
