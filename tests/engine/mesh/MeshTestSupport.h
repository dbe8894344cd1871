// Shared fixture of the mesh tests: a fresh mesh table per test and a terrain block quad.
#pragma once

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTable.h"

#include <gtest/gtest.h>

#include <functional>

namespace qxtest {

class MeshTest : public ::testing::Test {
protected:
    void SetUp() override { qx::resetMeshTable(); }
    void TearDown() override { qx::resetMeshTable(); }

    static qx::MeshState& table() { return qx::engineState().mesh; }
    static qx::MeshRecord& slot(int s) { return table().MeshTable.at(static_cast<size_t>(s)); }

    // A block mesh as the terrain program builds it: one quad with corners at y 0 from (0,0,0) to (64,0,64).
    static qx::Mesh8 blockMesh(const std::string& name = "", int16_t texture = 3)
    {
        qx::Mesh8 m = qx::createMeshInTable(name);
        m.SetVertexType(qx::QX_NORMAL_VERTEX);
        m.AddFaceFromPoint(qx::Texture8{texture}, 0, 0, 0, 0, 0, 64, 64, 0, 0, 64, 0, 64, 1, 1, true, false);
        return m;
    }

    // Runs the call and returns the code of the qx::Error it throws, or 0 when it throws none.
    static int32_t errorCode(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const qx::Error& e) {
            return e.code();
        }
        return 0;
    }
};

inline void expectVector(qx::QX_VECTOR3 v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

} // namespace qxtest
