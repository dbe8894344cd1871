// Test support for the editor's dialogs: one application, and every module these dialogs touch back
// to its defaults before each test.
#include "DialogTestSupport.h"

#include "editor/shell/CommonDialog.h"
#include "editor/shell/ModHelp.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/ModSky.h"
#include "editor/shell/frmEdTextures.h"
#include "editor/terrain/ModReset.h"
#include "runtime/Paths.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace dialogtest {

namespace {

// The one QApplication of this test program, made while static objects are initialised, so it
// exists before any test builds a widget.
const auto* environment = qttest::installApp<QApplication>("dialogs_test");

// Empties every injectable hook of the editor modules. The recording hooks capture the test
// object, so they are cleared both before and after each test and none outlives its test.
void clearHooks()
{
    ModMainLoop::Engine = {};
    ModMainLoop::ToolSteps = {};
    ModMainLoop::Iteration = nullptr;
    ModMovement::MoveCameraHook = nullptr;
    ModMovement::PickBlockHook = nullptr;
    ModMovement::UnhighlightBlockHook = nullptr;
    ModRender::SyncInterfaceHook = nullptr;
    frmEdTextures::Scene = {};
    CommonDialog::Exec = nullptr;
    ModMessage::Presenter = nullptr;
}

} // namespace

// The assertion stops the test when the temporary program folder could not be made. Hooks are
// cleared and each module's defaults are restored before this test's recording hooks are
// installed.
void DialogTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    rt::setProgramFolder(folder());
    clearHooks();
    ModMainLoop::ResetDefaults();
    ModRender::ResetDefaults();
    ModReset::ResetDefaults();
    ModMovement::ResetDefaults();
    ModSky::ResetDefaults();
    ModHelp::ResetDefaults();
    // A map counts as loaded by default, so closing a dialog starts the main loop again; the
    // no-map tests set this to false themselves.
    ModReset::MapExists = true;
    // Each message box is recorded with the owner in force at that moment and answered with OK,
    // without showing anything.
    ModMessage::Presenter = [this](const ModMessage::Request& request) {
        shown.push_back(request);
        shownOwners.push_back(ModMessage::Owner);
        return ModMessage::Ok;
    };
    frmEdTextures::Scene.LoadTexture = [this](const std::string& file, const std::string& name) {
        sceneCalls.push_back("load " + file + " as " + name);
    };
    frmEdTextures::Scene.SetupScene = [this] { sceneCalls.push_back("setup"); };
    pump(10);
}

void DialogTest::TearDown()
{
    ModMainLoop::Halt();
    // Launches of this test end before the next test counts messages.
    waitFor([] { return ModHelp::PendingLaunches() == 0; });
    pump(10);
    clearHooks();
    ModMainLoop::ResetDefaults();
    ModRender::ResetDefaults();
    // No map is left behind for code that runs between tests.
    ModReset::MapExists = false;
}

// Missing parent folders are created, and an existing file is overwritten. The text is written in
// binary mode, so it is stored byte for byte. For example, "skies/night_up.tga" under folder F
// returns "F/skies/night_up.tga".
std::string DialogTest::makeFile(const std::string& relative, const std::string& text) const
{
    const std::filesystem::path path = std::filesystem::path(folder()) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

} // namespace dialogtest
