// Test support for the editor shell: the application and a clean start for every test.
#include "ShellTestSupport.h"
#include "tests/editor/support/EditorModules.h"

#include "editor/export/ModExport.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/ModSky.h"
#include "editor/shell/RidgeloftApplication.h"
#include "editor/shell/frmMain.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModFlatten.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSmooth.h"
#include "editor/tools/ModTouchUp.h"
#include "runtime/Paths.h"

#include <cstdlib>

namespace shelltest {

namespace {

const auto* environment = qttest::installApp<RidgeloftApplication>("shell_test");

// The injectable hooks are emptied so that no lambda from one test, which may capture that test's
// locals, runs in the next.
void clearHooks()
{
    ModMainLoop::Engine = {};
    ModMainLoop::ToolSteps = {};
    ModMainLoop::Iteration = nullptr;
    ModMainLoop::Unchanged = nullptr;
    ModMovement::MoveCameraHook = nullptr;
    ModMovement::PickBlockHook = nullptr;
    ModMovement::UnhighlightBlockHook = nullptr;
    ModRender::SyncInterfaceHook = nullptr;
    ModRender::DrawLockedPointsHook = nullptr;
    ModRender::DrawHighlightsHook = nullptr;
    ModRender::DrawInfoHook = nullptr;
    frmMain::EndProgram = nullptr;
}

} // namespace

void ShellTest::SetUp()
{
    // Each fixture owns a fresh temporary folder, which is set as the program folder before any
    // module reads paths.
    ASSERT_TRUE(dir_.isValid());
    rt::setProgramFolder(folder());
    clearHooks();
    edittest::resetEditorModules();
    // Each message request is recorded, and queued answers are consumed from the front. When none
    // are left, a Yes/No/Cancel box gets Cancel and any other box gets Ok.
    ModMessage::Presenter = [this](const ModMessage::Request& request) {
        shown.push_back(request);
        if (answers.empty()) return request.buttons == ModMessage::YesNoCancel ? ModMessage::Cancel : ModMessage::Ok;
        const ModMessage::Answer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    // Whatever a previous test left queued runs now, before this test counts anything.
    pump(20);
}

void ShellTest::TearDown()
{
    // Halt drops any queued iteration before the hooks are cleared, so no iteration runs with this
    // test's hooks after the test ends. The pump then drains what is left.
    ModMainLoop::Halt();
    pump(10);
    clearHooks();
    ModMessage::Presenter = nullptr;
    // ResetDefaults restores the loop and render settings that tests change, such as
    // FrameIntervalNs.
    ModMainLoop::ResetDefaults();
    ModRender::ResetDefaults();
}

} // namespace shelltest
