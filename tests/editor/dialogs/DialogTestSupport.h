// Test support for the editor's dialogs: the application, a fresh program folder and settings per
// test, recorded message boxes and scene calls.
#pragma once

#include "editor/shell/ModMessage.h"
#include "tests/editor/support/QtTestApp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace dialogtest {

using qttest::pump;

using qttest::waitFor;

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The program folder of this test (empty at the start).
    std::string folder() const { return dir_.path().toStdString(); }
    // Writes a file (and its folders) under the program folder; its full path.
    std::string makeFile(const std::string& relative, const std::string& text = "") const;

    std::vector<ModMessage::Request> shown;
    // The message-box owner at the time of each box.
    std::vector<QWidget*> shownOwners;
    // Scene calls of the textures dialog, in order ("load <file> as <name>", "setup").
    std::vector<std::string> sceneCalls;

private:
    QTemporaryDir dir_;
};

} // namespace dialogtest
