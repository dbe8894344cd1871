// Test support: a fresh input state per test, a fed backend, the debug log in a temporary file.
#pragma once

#include "engine/core/EngineState.h"
#include "engine/core/InputEngine8.h"
#include "engine/platform/input/FedInputBackend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace qxtest {

// Reads the file in binary, so bytes come back unchanged; a missing file gives an empty string.
inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each search restarts one character past the last match, so overlapping matches count: "aa" in
// "aaa" gives 2. An empty part matches at every position, so it gives the text's length plus one.
inline int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class InputTest : public ::testing::Test {
protected:
    // The input state is reset before anything is configured, so objects from earlier tests are
    // gone. The log name joins the process id and the test name, so concurrent runs and different
    // tests never share a file.
    void SetUp() override
    {
        resetInput();
        logPath_ = std::filesystem::temp_directory_path() /
                   ("qx_input_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
        // Removes a file left by an earlier run with the same name, so log() shows only this
        // test's output.
        std::filesystem::remove(logPath_);
        savedLog_ = qx::engineState().core.DebugFileName;
        qx::engineState().core.DebugFileName = logPath_.string();
        qx::InputState& in = qx::engineState().input;
        in.SetDeviceInfo(true, false);
        in.SetBackBufferSize(800, 600);
        // The factory captures this fixture. Each call makes a new fed backend and keeps the
        // latest one in fed_, so the test can feed the backend the engine is using. TearDown's
        // reset drops the factory before the fixture goes away.
        in.BackendFactory = [this] {
            fed_ = std::make_shared<qx::FedInputBackend>();
            return fed_;
        };
    }

    void TearDown() override
    {
        // The reset comes before the log name is restored. Any output from tearing down the input
        // objects therefore goes to the temporary file, which is then removed.
        resetInput();
        qx::engineState().core.DebugFileName = savedLog_;
        std::filesystem::remove(logPath_);
    }

    // Drops every input object of earlier tests; their teardown sees a fresh state.
    static void resetInput()
    {
        // The old state is moved into a local. Its objects are destroyed when the function
        // returns, after the slot holds a fresh state and the current input engine is reset.
        qx::InputState old = std::move(qx::engineState().input);
        qx::engineState().input = qx::InputState{};
        qx::engineState().core.CurrentInputEngine.reset();
    }

    // Rereads the whole log on each call, so it shows everything written so far.
    std::string log() const { return readText(logPath_); }

    std::filesystem::path logPath_;
    std::string savedLog_;
    // Stays empty until the engine calls the factory.
    std::shared_ptr<qx::FedInputBackend> fed_;
};

} // namespace qxtest
