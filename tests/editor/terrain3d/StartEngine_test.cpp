// Tests of the editor starting the engine: the engine object, its debug log and its message boxes.
#include "editor/shell/ModMessage.h"
#include "editor/shell/ProgramEngine.h"
#include "editor/shell/RidgeloftApplication.h"
#include "editor/shell/frmMain.h"
#include "editor/terrain/ModVariables.h"
#include "engine/core/MessageBoxHandler.h"
#include "engine/core/Quillmaren8.h"
#include "tests/editor/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The result is kept in a namespace-scope variable so the environment is registered during static
// initialisation, before any test runs.
const auto* environment = qttest::installApp<RidgeloftApplication>("terrain3d_test");

class StartEngineTest : public ::testing::Test {
protected:
    // Each test leaves no engine behind, and no box handler or presenter whose lambda still refers
    // to a finished test's locals.
    void TearDown() override
    {
        ProgramEngine::ReleaseEngine();
        qx::MessageBoxHandler::setHandler({});
        ModMessage::Presenter = nullptr;
    }
};

TEST_F(StartEngineTest, CreatesTheEngineLogsToTheDebugFileAndShowsEngineBoxesAsEditorBoxes)
{
    const auto log = std::filesystem::temp_directory_path() / "terrain3d_start_debug.txt";
    // The log is deleted first so the search below can only find text written during this run.
    std::filesystem::remove(log);
    frmMain form;
    form.StartEngine(log.string(), 0, true);
    ASSERT_TRUE(ModVariables::Engine);
    EXPECT_EQ(form.engineDebugFile(), log.string());

    // The marker is read back while the engine is still alive, so this passes only if the engine's
    // debug lines reach the file immediately.
    ModVariables::Engine->AddToDebug("terrain3d marker");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("terrain3d marker"), std::string::npos);

    ModMessage::Request seen;
    // The test sets only the presenter, so the checks on seen pass only if the engine's box
    // handler was routed to ModMessage when the engine started. They also check that
    // MB_ICONCRITICAL arrives as Critical and that Ok comes back as ANSWER_OK.
    ModMessage::Presenter = [&](const ModMessage::Request& request) {
        seen = request;
        return ModMessage::Ok;
    };
    const int32_t answer = qx::MessageBoxHandler::show(
        "device lost", "Quillmaren3D", qx::MessageBoxHandler::MB_OK | qx::MessageBoxHandler::MB_ICONCRITICAL);
    EXPECT_EQ(answer, qx::MessageBoxHandler::ANSWER_OK);
    EXPECT_EQ(seen.text, "device lost");
    EXPECT_EQ(seen.title, "Quillmaren3D");
    EXPECT_EQ(seen.icon, ModMessage::Critical);

    // The count is compared with its earlier value, so any resizes made while starting the engine
    // do not matter.
    const int before = form.resizeDeviceCount();
    form.ResizeDevice();
    EXPECT_EQ(form.resizeDeviceCount(), before + 1);
    std::filesystem::remove(log);
}

// The engine and a map's objects left to a thread's end, as exit() leaves them when Qt ends the program:
// they are released before the thread's engine state goes, so the engine's log ends with its release.
TEST_F(StartEngineTest, ObjectsLeftToTheThreadsEndAreReleasedBeforeItsEngineState)
{
    const auto log = std::filesystem::temp_directory_path() / "terrain3d_thread_end_debug.txt";
    std::filesystem::remove(log);
    // Everything is created and handed over on a separate thread. Joining it ends that thread,
    // which runs the releases it left behind.
    std::thread([&] {
        ModVariables::Engine = std::make_shared<qx::Quillmaren8>();
        ModVariables::Engine->SetDebugFile(log.string());
        (void)ModVariables::Engine->Init3DWindowedMode(0, true);
        ProgramEngine::CreateEngineObjects();
        ProgramEngine::ReleaseEngineWithThread();
    }).join();
    // All four globals being empty right after the join shows the release happened at the thread's
    // end, not later.
    EXPECT_FALSE(ModVariables::Engine);
    EXPECT_FALSE(ModVariables::EngineInput);
    EXPECT_FALSE(ModVariables::EngineScene);
    EXPECT_FALSE(ModVariables::EngineScreen);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const size_t last = text.str().rfind("Unload finished");
    // The last "Unload finished" (15 characters) may be followed only by line breaks, so no later
    // log line may come after the engine's release.
    EXPECT_TRUE(last != std::string::npos && text.str().find_first_not_of("\r\n", last + 15) == std::string::npos)
        << text.str();
    std::filesystem::remove(log);
}

} // namespace
