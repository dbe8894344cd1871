// The main window with every module at its defaults, message boxes and file dialogs answered by the
// test, a fresh program folder and debug log, and a small terrain built as a new map leaves it.
#pragma once

#include "editor/shell/ModMessage.h"
#include "editor/shell/frmMain.h"
#include "tests/editor/support/QtTestApp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wiringtest {

using qttest::pump;

// The whole file as bytes ("" when missing).
std::string slurp(const std::string& path);

class WiringTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string folder() const { return dir_.path().toStdString(); }
    std::string logPath() const { return folder() + "/debug.log"; }

    // The main window, created as the program creates it.
    frmMain& window();
    // Every file dialog chooses this path (an empty path cancels), and records its title.
    void chooseFile(const std::string& path);
    // A flat nx by nz terrain of new-map state (reset, undo buffers, document "newmap.rlm").
    void newTerrain(int nx, int nz, int size);
    // Clicks a menu item or toolbar button by name, then lets queued events run.
    void click(const std::string& name);

    std::vector<ModMessage::Answer> answers;
    std::vector<ModMessage::Request> shown;
    std::vector<std::string> dialogTitles;
    int ended = 0;

private:
    QTemporaryDir dir_;
    std::unique_ptr<frmMain> window_;
};

} // namespace wiringtest
