// Helpers of the device tests: a private folder for settings and log, message boxes caught, an engine
// object, a recording device in the device slot, and an injected clock.
#pragma once

#include "tests/engine/core/CoreTestSupport.h"

#include "engine/core/DriverSettings.h"
#include "engine/core/EngineClock.h"
#include "engine/core/EngineState.h"
#include "engine/core/MessageBoxHandler.h"
#include "engine/core/Quillmaren8.h"
#include "engine/platform/gfx/FaultHook.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace devicetest {

// The code frame calls fail with once the window they drew on, or its display server, is gone.
inline constexpr int32_t kDeviceLost = static_cast<int32_t>(0x88760868u);

struct ShownBox {
    std::string text, title;
    int32_t style = 0;
};

// Resets the device and timing state this area owns, so each test starts as a fresh thread would.
inline void resetDeviceState()
{
    qx::EngineState& es = qx::engineState();
    es.device.Device3D.reset();
    es.device.SystemFont.reset();
    es.device.PresentParams = {};
    es.device.FullScreen = false;
    es.device.DeviceWindow = 0;
    es.device.EngineInitialized = false;
    es.device.VSyncEnabled = 0;
    es.device.FarPlane = es.device.FieldOfView = 0;
    es.core.Frame = {};
    es.core.MessagePump = nullptr;
    es.core.TimeElapsed = es.core.FrameCounter = es.core.LastFrameTick = es.core.LastFPSTime = 0;
    es.core.FramesPerSecond = 0;
    es.core.InScene = false;
    es.core.FogEnabled = false;
    es.core.DisplayFPS = false;
    es.core.ScreenEffectState = {};
    es.device.CameraPosition = es.device.CameraLookAt = {};
    es.core.BackgroundColor = 0;
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDeviceState();
        qx::DriverSettings::setFolder(work.path());
        previousBox = qx::MessageBoxHandler::setHandler([this](const std::string& text, const std::string& title,
                                                               int32_t style) {
            boxes.push_back({text, title, style});
            return 1;
        });
        engine = std::make_unique<qx::Quillmaren8>();
        engine->SetDebugFile(log());
    }
    void TearDown() override
    {
        engine.reset();
        qx::EngineClock::setTickSource(nullptr);
        qx::MessageBoxHandler::setHandler(previousBox);
        qx::DriverSettings::setFolder("");
        resetDeviceState();
    }

    std::string log() const { return work.file("debug.txt"); }

    // The entry texts of the log after its banner.
    std::vector<std::string> logEntries() const
    {
        std::vector<std::string> lines = coretest::readLines(log());
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.size() >= 22 && coretest::isDateTime(line.substr(0, 19)) && line.compare(19, 3, " | ") == 0)
                out.push_back(line.substr(22));
        return out;
    }

    // Puts a recording device (no driver below it) in the device slot.
    std::shared_ptr<qx::gfx::RecordingDevice> useRecordingDevice(int32_t width = 800, int32_t height = 600,
                                                                 int32_t format = qx::gfx::FMT_X8R8G8B8)
    {
        qx::gfx::PresentParameters pp = qx::gfx::RecordingDevice::defaultParameters();
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
        pp.BackBufferFormat = format;
        auto rec = std::make_shared<qx::gfx::RecordingDevice>(nullptr, pp);
        qx::engineState().device.Device3D = rec;
        qx::engineState().device.PresentParams = pp;
        return rec;
    }

    coretest::WorkFolder work;
    std::unique_ptr<qx::Quillmaren8> engine;
    std::vector<ShownBox> boxes;
    qx::MessageBoxHandler::Handler previousBox;
};

// A clock the test moves by hand.
class FakeClock {
public:
    FakeClock(uint32_t start = 100000) : now_(std::make_shared<uint32_t>(start))
    {
        auto now = now_;
        qx::EngineClock::setTickSource([now] { return *now; });
    }
    void advance(uint32_t ms) { *now_ += ms; }
    uint32_t now() const { return *now_; }

private:
    std::shared_ptr<uint32_t> now_;
};

inline bool contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& l : lines)
        if (l == text) return true;
    return false;
}

} // namespace devicetest
