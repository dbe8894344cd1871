// Shared fixture of the global helper tests: fresh tables, the math tables filled, a private log file.
#pragma once

#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/scene/SceneTestSupport.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8DeviceSetup.h"

#include <gtest/gtest.h>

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

} // namespace globalstest
