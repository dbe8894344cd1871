// Tests of the editor starting the engine: the engine object, its debug log and its message boxes.
#include "editor/shell/ModMessage.h"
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

namespace {

const auto* environment = qttest::installApp<RidgeloftApplication>("terrain3d_test");

class StartEngineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        ModVariables::Engine.reset();
        qx::MessageBoxHandler::setHandler({});
        ModMessage::Presenter = nullptr;
    }
};

TEST_F(StartEngineTest, CreatesTheEngineLogsToTheDebugFileAndShowsEngineBoxesAsEditorBoxes)
{
    const auto log = std::filesystem::temp_directory_path() / "terrain3d_start_debug.txt";
    std::filesystem::remove(log);
    frmMain form;
    form.StartEngine(log.string(), 0, true);
    ASSERT_TRUE(ModVariables::Engine);
    EXPECT_EQ(form.engineDebugFile(), log.string());

    ModVariables::Engine->AddToDebug("terrain3d marker");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("terrain3d marker"), std::string::npos);

    ModMessage::Request seen;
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

    const int before = form.resizeDeviceCount();
    form.ResizeDevice();
    EXPECT_EQ(form.resizeDeviceCount(), before + 1);
    std::filesystem::remove(log);
}

} // namespace
