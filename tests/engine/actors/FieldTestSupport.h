// Helpers of the field tests: a recording device that keeps what is drawn from memory, a point comparison,
// and a fixture whose working folder is the test's own (files named in models are found from there).
#pragma once

#include "ActorTestSupport.h"

#include "engine/core/QxTypes.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

namespace actortest {

class DrawCapture : public qx::gfx::RecordingDevice {
public:
    // The lit vertices (28-byte stride) of each triangle-list draw, in draw order.
    std::vector<std::vector<qx::LitVertex>> draws;
    // The texture of stage 0 at each of those draws.
    std::vector<qx::gfx::TexturePtr> textures;

    void DrawPrimitiveUP(int32_t type, int32_t primCount, const void* vertices, int32_t stride) override
    {
        if (stride == int32_t(sizeof(qx::LitVertex)) && primCount > 0) {
            std::vector<qx::LitVertex> v(size_t(primCount) * 3);
            std::memcpy(v.data(), vertices, v.size() * sizeof(qx::LitVertex));
            draws.push_back(std::move(v));
            textures.push_back(GetTexture(0));
        }
        RecordingDevice::DrawPrimitiveUP(type, primCount, vertices, stride);
    }
};

// A point compared axis by axis, named in the failure.
inline void expectPoint(const qx::QX_VECTOR3& p, float x, float y, float z, const std::string& where)
{
    EXPECT_FLOAT_EQ(p.x, x) << where;
    EXPECT_FLOAT_EQ(p.y, y) << where;
    EXPECT_FLOAT_EQ(p.z, z) << where;
}

class FolderActorTest : public ActorTest {
protected:
    void SetUp() override
    {
        ActorTest::SetUp();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder());
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        ActorTest::TearDown();
    }

private:
    std::filesystem::path previous_;
};

} // namespace actortest
