// Helpers of the particle tests: a scripted random source, the frame time, and a debug log to read back.
#pragma once

#include "engine/core/EngineState.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include "runtime/RandomSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace particletest {

// Engine state is global, so each test gets its own temporary folder for the debug log, and
// TearDown restores the engine state that the tests change.
class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp replaces the XXXXXX in place, so the string's own buffer is passed; an empty
        // TMPDIR falls back to /tmp.
        folder_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qxparticles-XXXXXX";
        if (::mkdtemp(folder_.data()) == nullptr) FAIL() << "no temporary folder";
        qx::engineState().core.DebugFileName = folder_ + "/debug.txt";
    }

    void TearDown() override
    {
        // Clears the globals that the helpers and tests set, the random source included, so no
        // test sees the previous test's device, time or matrices.
        auto& es = qx::engineState();
        es.core.DebugFileName.clear();
        es.core.TimeElapsed = 0;
        es.core.WorldMatrix = qx::QX_MATRIX{};
        es.device.Device3D.reset();
        es.device.PointSize = 0;
        es.device.DeviceCaps = qx::gfx::Caps{};
        es.device.BillboardMatrix = qx::QX_MATRIX{};
        rt::setRandomSource(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    // Draws come from the list in order; running out fails the test.
    std::shared_ptr<rt::ScriptedRandomSource> script(std::vector<float> draws)
    {
        auto source = std::make_shared<rt::ScriptedRandomSource>(std::move(draws));
        rt::setRandomSource(source);
        return source;
    }

    // Sets the elapsed time the next update reads; the value stays until it is changed or TearDown
    // runs.
    static void frame(int32_t milliseconds) { qx::engineState().core.TimeElapsed = milliseconds; }

    std::shared_ptr<qx::gfx::RecordingDevice> useRecording()
    {
        auto dev = std::make_shared<qx::gfx::RecordingDevice>();
        qx::engineState().device.Device3D = dev;
        // The caps are copied so that code reading engine state sees the recording device's
        // limits, such as MaxPointSize.
        qx::engineState().device.DeviceCaps = dev->GetDeviceCaps();
        return dev;
    }

    // Log lines that contain the text.
    int logCount(const std::string& text) const
    {
        // Reads the whole log again on each call; a missing file counts as 0.
        std::ifstream in(folder_ + "/debug.txt");
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

inline void expectVector(const qx::QX_VECTOR3& v, float x, float y, float z, float tolerance = 1e-4f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

} // namespace particletest
