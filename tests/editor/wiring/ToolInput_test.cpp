// The tools read the engine's input object once it is installed, and the main loop's tool step runs
// the active tool on the selected block.
#include "WiringFixture.h"

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/EngineToolInput.h"
#include "editor/tools/ModTools.h"
#include "editor/tools/ToolInput.h"
#include "engine/core/EngineState.h"
#include "engine/core/InputEngine8.h"
#include "engine/platform/input/FedInputBackend.h"

namespace {

class ToolInputTest : public wiringtest::WiringTest {
protected:
    // Each test starts from a fresh engine input state set to an 800 by 600 back buffer, whose
    // factory builds a fed backend and keeps it in fed so the test can push mouse moves and keys.
    void SetUp() override
    {
        WiringTest::SetUp();
        dropInput();
        qx::InputState& in = qx::engineState().input;
        in.SetDeviceInfo(true, false);
        in.SetBackBufferSize(800, 600);
        // The factory runs when the input engine is created, so fed is set only after
        // InputEngine8::Create.
        in.BackendFactory = [this] {
            fed = std::make_shared<qx::FedInputBackend>();
            return fed;
        };
    }
    void TearDown() override
    {
        // The tool input is uninstalled before the engine input is dropped.
        ModToolInput::Install(nullptr);
        dropInput();
        WiringTest::TearDown();
    }
    static void dropInput()
    {
        // The old state is moved into a local and destroyed when the function returns, after the
        // fresh state is in place; the current input engine is cleared too.
        qx::InputState old = std::move(qx::engineState().input);
        qx::engineState().input = qx::InputState{};
        qx::engineState().core.CurrentInputEngine.reset();
    }

    std::shared_ptr<qx::FedInputBackend> fed;
};

TEST_F(ToolInputTest, TheInstalledEngineInputAnswersTheTools)
{
    auto engine = qx::InputEngine8::Create();
    ASSERT_NE(fed, nullptr);
    EngineToolInput::Install(engine);
    ToolInput& input = ModToolInput::Current();
    ASSERT_NE(dynamic_cast<EngineToolInput*>(&input), nullptr);

    // Mouse moves add up: 120 first, then -20 below, giving 100.
    fed->MoveMouse(30, 120);
    fed->SetKey(ToolInput::KeyPageUp, true);
    // ForceUpdate makes the engine read the fed backend, so the tool input sees the new mouse and
    // key state.
    engine->ForceUpdate();
    EXPECT_EQ(input.MouseY(), 120);
    EXPECT_TRUE(input.KeyDown(ToolInput::KeyPageUp));
    EXPECT_FALSE(input.KeyDown(ToolInput::KeyPageDown));

    fed->MoveMouse(0, -20);
    fed->SetKey(ToolInput::KeyPageUp, false);
    fed->SetKey(ToolInput::KeyPageDown, true);
    engine->ForceUpdate();
    EXPECT_EQ(input.MouseY(), 100);
    EXPECT_FALSE(input.KeyDown(ToolInput::KeyPageUp));
    EXPECT_TRUE(input.KeyDown(ToolInput::KeyPageDown));

    // The shell's per-iteration state comes from the camera and picking steps.
    ModMovement::EditButtonDown = true;
    ModMovement::TouchUpKeyDirection = -1;
    ModMovement::TouchUpKeyTime = 275;
    EXPECT_TRUE(input.EditButtonDown());
    EXPECT_EQ(input.TouchUpKeyDirection(), -1);
    EXPECT_EQ(input.TouchUpKeyTime(), 275);

    // Without an input object the tools rest again.
    EngineToolInput::Install(nullptr);
    EXPECT_EQ(dynamic_cast<EngineToolInput*>(&ModToolInput::Current()), nullptr);
    EXPECT_FALSE(ModToolInput::Current().EditButtonDown());
}

TEST_F(ToolInputTest, TheLoopsToolStepRunsTheActiveToolOnTheSelectedBlock)
{
    window();
    newTerrain(4, 4, 64);
    // A fed tool input with the edit button held stands in for the user pressing it.
    auto input = std::make_shared<FedToolInput>();
    input->editButton = true;
    ModToolInput::Install(input);
    ModTools::SelectTool(ModTools::Tool::Flatten);
    ModTools::RadSmall();
    // On the flat terrain two corners of block 5 are raised to 64; flattening should bring all
    // four to 32, the mean of 64, 64, 0 and 0.
    const TerrainBlock& block = ModVariables::Blocks[5];
    ModVariables::Points[static_cast<int64_t>(block.Corner1)].Y = 64;
    ModVariables::Points[static_cast<int64_t>(block.Corner2)].Y = 64;

    // No block selected: the tool does not run.
    ModMainLoop::RunIteration();
    EXPECT_EQ(ModVariables::Points[static_cast<int64_t>(block.Corner1)].Y, 64);

    ModMovement::SelectedBlock = 5;
    ModMainLoop::RunIteration();
    // Corner indices are stored as floats and cast to point numbers.
    for (float corner : {block.Corner1, block.Corner2, block.Corner3, block.Corner4}) {
        EXPECT_EQ(ModVariables::Points[static_cast<int64_t>(corner)].Y, 32) << corner;
    }
}

} // namespace
