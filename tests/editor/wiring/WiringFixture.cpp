// The wiring tests' application, clean start and answered dialogs.
#include "WiringFixture.h"
#include "tests/editor/support/EditorModules.h"

#include "editor/export/ModExport.h"
#include "editor/shell/CommonDialog.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/ModSky.h"
#include "editor/shell/RidgeloftApplication.h"
#include "editor/terrain/ModDocument.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/NewMapPipeline.h"
#include "editor/terrain/TerrainGrid.h"
#include "editor/tools/ModFlatten.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSmooth.h"
#include "editor/tools/ModTouchUp.h"
#include "editor/tools/ToolInput.h"
#include "engine/core/EngineState.h"
#include "engine/mesh/MeshTable.h"
#include "runtime/Paths.h"

#include <QFileDialog>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace wiringtest {

namespace {

// The application object is made once for the whole test binary, during static start-up.
const auto* environment = qttest::installApp<RidgeloftApplication>("wiring_test");

// Every injected hook goes back to empty, so no lambda from a finished test, which may capture
// that test's fixture, is called later.
void clearHooks()
{
    ModMainLoop::Engine = {};
    ModMainLoop::ToolSteps = {};
    ModMainLoop::Iteration = nullptr;
    ModMovement::UnhighlightBlockHook = nullptr;
    ModRender::UpdateMeshesHook = nullptr;
    ModReset::Engine = {};
    ModDocument::Steps = {};
    NewMapPipeline::Engine = nullptr;
    frmMain::EndProgram = nullptr;
    CommonDialog::Exec = nullptr;
    ModToolInput::Install(nullptr);
}

void resetModules()
{
    edittest::resetEditorModules();
    qx::resetMeshTable();
}

} // namespace

// Reads the whole file as bytes; a missing file gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WiringTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    // The program folder and log path point into the test's temporary folder before the modules
    // are reset.
    rt::setProgramFolder(folder());
    qx::engineState().core.DebugFileName = logPath();
    clearHooks();
    resetModules();
    frmMain::EndProgram = [this] { ++ended; };
    // Each message box is recorded; queued answers are used in order, and once they run out a
    // Yes/No/Cancel box gets Cancel and any other box gets Ok.
    ModMessage::Presenter = [this](const ModMessage::Request& request) {
        shown.push_back(request);
        if (answers.empty()) return request.buttons == ModMessage::YesNoCancel ? ModMessage::Cancel : ModMessage::Ok;
        const ModMessage::Answer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    // By default every file dialog is cancelled.
    chooseFile("");
    pump(20);
}

void WiringTest::TearDown()
{
    // The loop is halted and events pumped before the window is destroyed, then pumped again so
    // deferred deletions run before the hooks and modules are cleared.
    ModMainLoop::Halt();
    pump(10);
    window_.reset();
    pump(10);
    clearHooks();
    ModMessage::Presenter = nullptr;
    resetModules();
}

frmMain& WiringTest::window()
{
    // The window is built lazily, so a test that never calls window() runs without one.
    if (!window_) {
        window_ = std::make_unique<frmMain>();
        // Starting the engine points its log at the editor's debug file; the tests read their own.
        qx::engineState().core.DebugFileName = logPath();
    }
    return *window_;
}

void WiringTest::chooseFile(const std::string& path)
{
    // Only the latest call counts: it replaces Exec, and every later file dialog gets the same
    // answer.
    CommonDialog::Exec = [this, path](QFileDialog& dialog) {
        dialogTitles.push_back(dialog.windowTitle().toStdString());
        if (path.empty()) return int(QDialog::Rejected);
        dialog.selectFile(QString::fromStdString(path));
        return int(QDialog::Accepted);
    };
}

void WiringTest::newTerrain(int nx, int nz, int size)
{
    // The steps run in the new-map order: reset first, then the grid, then mesh and undo storage
    // sized to the new block and point counts.
    NewMapPipeline::Steps().ResetMap();
    TerrainGrid::Build(nx, nz, size);
    NewMapPipeline::Steps().AllocateBlockMeshes(ModVariables::BlockTotal());
    NewMapPipeline::Steps().AllocateUndo(ModVariables::PointTotal());
    // The document is left as an untitled, unsaved new map named newmap.rlm.
    ModVariables::FileTitle = "newmap.rlm";
    ModVariables::FilePath.clear();
    ModVariables::FileSaved = false;
}

void WiringTest::click(const std::string& name)
{
    // Events are pumped after the click so slots queued by the item run before the caller checks.
    window().clickItem(name);
    pump(10);
}

} // namespace wiringtest
