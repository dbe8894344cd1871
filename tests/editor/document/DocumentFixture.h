// A default 17 by 17 terrain with default settings, a scratch folder and a debug log to read back.
#pragma once

#include "editor/export/ModExport.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModSky.h"
#include "editor/terrain/ModDocument.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/TerrainGrid.h"
#include "engine/core/EngineState.h"
#include "tests/editor/document/ScriptedUi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Each test gets a fresh scratch folder with the engine debug log inside it, a reset model with a
// 17 by 17 grid titled newmap.rlm and unsaved, and load steps that only record their names.
class DocumentFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        // The process id and test name keep concurrent runs and separate tests apart. Removing the
        // folder first clears anything an earlier run left behind.
        dir = fs::temp_directory_path() /
              ("rl_doc_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        logPath = (dir / "debug.txt").string();
        // Pointing the engine's debug file into dir lets log() read back what a save or load
        // wrote.
        qx::engineState().core.DebugFileName = logPath;
        ModVariables::ResetModel();
        ModExport::ResetDefaults();
        ModSky::ResetDefaults();
        ModMainLoop::ResetDefaults();
        MenuModel::instance().reset();
        TerrainGrid::Build(17, 17, 256);
        ModVariables::FileTitle = "newmap.rlm";
        ModVariables::FilePath.clear();
        ModVariables::FileSaved = false;
        steps.clear();
        // Steps is reset first so that no earlier hooks remain. Each hook then appends its name,
        // so tests can check which load steps ran and in what order. StartLoop also sets
        // LoopRunning.
        ModDocument::Steps = ModDocument::LoadSteps{};
        ModDocument::Steps.ResetMap = [this] { steps.push_back("reset"); };
        ModDocument::Steps.AllocateUndo = [this](int32_t n) { steps.push_back("undo " + std::to_string(n)); };
        ModDocument::Steps.CreateEngineObjects = [this] { steps.push_back("objects"); };
        ModDocument::Steps.LoadGroundTexture = [this](const std::string& f) { steps.push_back("ground " + f); };
        ModDocument::Steps.SetupScene = [this] { steps.push_back("scene"); };
        ModDocument::Steps.BuildBlockMeshes = [this] { steps.push_back("meshes"); };
        ModDocument::Steps.StartLoop = [this] {
            steps.push_back("loop");
            ModMainLoop::LoopRunning = true;
        };
    }

    void TearDown() override
    {
        // The hooks capture this, so they are cleared before the fixture goes away.
        ModDocument::Steps = ModDocument::LoadSteps{};
        std::filesystem::remove_all(dir);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    static std::vector<uint8_t> readBytes(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void writeBytes(const std::string& file, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Returns the whole debug log, or an empty string when nothing has written it yet.
    std::string log() const
    {
        std::ifstream in(logPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir;
    std::string logPath;
    std::vector<std::string> steps;
    ScriptedUi ui;
};
