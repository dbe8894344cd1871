// Shared fixture of the global helper tests: fresh tables, the math tables filled, a private log file.
#pragma once

#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/scene/SceneTestSupport.h"

#include "engine/core/DriverSettings.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/MessageBoxHandler.h"
#include "engine/core/Quillmaren8.h"
#include "engine/core/Quillmaren8DeviceSetup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace globalstest {

using namespace qx;

class GlobalsTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        CoreState& core = engineState().core;
        savedLog_ = core.DebugFileName;
        core.DebugFileName = folder() + "/debug.txt";
        core.DebugMode = 0;
        core.ClipPlaneEnabled = {};
        fillMathTables();
        std::filesystem::remove(core.DebugFileName); // the tables' own log line
        resetSprites();
    }
    void TearDown() override
    {
        CoreState& core = engineState().core;
        core.DebugFileName = savedLog_;
        core.DebugMode = 0;
        core.ClipPlaneEnabled = {};
        resetSprites();
        SceneTest::TearDown();
    }

    static void resetSprites()
    {
        OverlayState& o = engineState().overlay;
        o.SpriteTable.assign(1, SpriteSlot{});
        o.SpriteCount = 0;
    }

    // Texture slots 1..n with these names, in use, without device textures.
    static void nameTextures(const std::vector<std::string>& names)
    {
        SceneState& s = engineState().scene;
        s.TextureTable.assign(names.size() + 1, TextureRecord{});
        for (size_t i = 0; i < names.size(); ++i) {
            s.TextureTable[i + 1].Name = names[i];
            s.TextureTable[i + 1].InUse = 1;
        }
        s.TextureCount = static_cast<int16_t>(names.size());
    }

    // The log's entry texts (the stamp checked and removed); none when the file does not exist.
    std::vector<std::string> logLines() const
    {
        const std::string path = folder() + "/debug.txt";
        if (!std::filesystem::exists(path)) return {};
        return coretest::logTexts(path);
    }

private:
    std::string savedLog_;
};

inline void expectVector(const QX_VECTOR3& v, float x, float y, float z, float tolerance = 1e-4f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// An engine object with its settings in the test's folder and message boxes caught.
class EngineObjectTest : public GlobalsTest {
protected:
    void SetUp() override
    {
        GlobalsTest::SetUp();
        DriverSettings::setFolder(folder());
        previousBox_ = MessageBoxHandler::setHandler([](const std::string&, const std::string&, int32_t) { return 1; });
        engineState().core.EngineWindowCaption.reset();
        engine = std::make_unique<Quillmaren8>();
        engine->SetDebugFile(folder() + "/debug.txt");
    }
    void TearDown() override
    {
        // A test skipped before set-up has nothing to undo.
        if (!engine) return;
        engine.reset();
        engineState().core.EngineWindowCaption.reset();
        DeviceState& dev = engineState().device;
        dev.Device3D.reset();
        dev.SystemFont.reset();
        dev.PresentParams = {};
        dev.FullScreen = false;
        dev.DeviceWindow = 0;
        dev.OnEngineWindow = false;
        dev.EngineInitialized = false;
        MessageBoxHandler::setHandler(previousBox_);
        DriverSettings::setFolder("");
        GlobalsTest::TearDown();
    }
    std::unique_ptr<Quillmaren8> engine;

private:
    MessageBoxHandler::Handler previousBox_;
};

} // namespace globalstest
