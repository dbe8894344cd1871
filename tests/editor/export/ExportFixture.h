// A flat default-settings terrain with a map, a recording main window and a scratch folder.
#pragma once

#include "editor/export/ExportWindow.h"
#include "editor/export/ModExport.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/TerrainGrid.h"
#include "engine/core/EngineState.h"
#include "tests/editor/document/ScriptedUi.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

// Records the pointer, progress and status calls an export makes as readable strings in calls, in
// order; setProgress and repaint leave no trace, so a sequence check sees only pointer changes,
// shows, hides and status text.
class RecordingWindow : public ExportWindow {
public:
    std::vector<std::string> calls;
    bool progressShown = false;
    MousePointer pointer = MousePointer::Default;
    void setMousePointer(MousePointer p) override
    {
        pointer = p;
        // Hourglass and Arrow get their own names; every other pointer, Default included, is
        // recorded as "default".
        calls.push_back(p == MousePointer::Hourglass ? "hourglass" : p == MousePointer::Arrow ? "arrow" : "default");
    }
    void showProgress(float maximum) override
    {
        progressShown = true;
        // The maximum is truncated to an int, so 12.7 is recorded as "progress max 12".
        calls.push_back("progress max " + std::to_string(static_cast<int>(maximum)));
    }
    void setProgress(float) override {}
    void hideProgress() override
    {
        progressShown = false;
        calls.push_back("progress hidden");
    }
    void setStatusText(const std::string& text) override { calls.push_back("status " + text); }
    void repaint() override {}
};

class ExportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static because QApplication keeps referring to argc and argv for its whole lifetime,
        // which outlives this call.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        // One application per process, reused by later tests; setenv with 0 leaves a platform
        // already set in the environment alone.
        if (QCoreApplication::instance() == nullptr) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
            new QApplication(argc, argv);
        }
        namespace fs = std::filesystem;
        // The process id and test name keep concurrent runs and different tests out of each
        // other's folders; remove_all then clears what an earlier run of the same name left.
        dir = fs::temp_directory_path() / ("rl_export_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        logPath = (dir / "debug.txt").string();
        // Debug output goes into the scratch folder so log() can read it and TearDown removes it.
        qx::engineState().core.DebugFileName = logPath;
        ModVariables::ResetModel();
        ModExport::ResetDefaults();
        ModMainLoop::ResetDefaults();
        MenuModel::instance().reset();
        ModReset::MapExists = true;
        // Tests needing another grid rebuild it; TwoByTwoExample shows the arguments are points
        // per side and their spacing (2, 2, 256 spans -128 to 128).
        TerrainGrid::Build(17, 17, 256);
    }
    void TearDown() override
    {
        ModMainLoop::LoopRunning = false;
        ModReset::MapExists = false;
        std::filesystem::remove_all(dir);
    }

    std::string path(const std::string& n) const { return (dir / n).string(); }
    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        // A file that cannot be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string log() const { return read(logPath); }

    std::filesystem::path dir;
    std::string logPath;
    ScriptedUi ui;
    RecordingWindow window;
};
