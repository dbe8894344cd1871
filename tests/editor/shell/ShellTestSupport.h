// Test support for the editor shell: the application, a fresh program folder per test, a recorded
// message box.
#pragma once

#include "editor/shell/ModMessage.h"
#include "tests/editor/support/QtTestApp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shelltest {

using qttest::pump;

// Every module of the editor back to its defaults, the program folder a new empty folder, and
// message boxes answered by `answers` (in order; Cancel when they run out) and recorded.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string folder() const { return dir_.path().toStdString(); }
    std::string configPath() const { return folder() + "/config/Ridgeloft.ini"; }

    std::vector<ModMessage::Answer> answers;
    std::vector<ModMessage::Request> shown;

private:
    QTemporaryDir dir_;
};

} // namespace shelltest
