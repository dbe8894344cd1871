// Shared fixture of the picking tests: fresh scene state, an offscreen device, a terrain of block meshes.
#pragma once

#include "tests/engine/scene/SceneTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/scene/Scene8.h"

#include <vector>

namespace picktest {

using namespace qx;
using scenetest::SceneTest;

constexpr float kCell = 64.0f;
constexpr int kPointsPerRow = 17;
constexpr int kBlocksPerRow = kPointsPerRow - 1;

class PickingTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        resetQueryState();
    }
    void TearDown() override
    {
        resetQueryState();
        SceneTest::TearDown();
    }

    static void resetQueryState()
    {
        CoreState& core = engineState().core;
        core.Viewport = QX_VIEWPORT{};
        core.ProjectionMatrix = QX_MATRIX{};
        core.ViewMatrix = QX_MATRIX{};
        core.WorldMatrix = QX_MATRIX{};
        core.CollisionNormal = {};
        core.CollisionImpactPoint = {};
        core.TimeElapsed = 0;
        core.DebugFileName.clear();
        engineState().mesh.CollisionPrecision = 30.0f;
    }

    // One quad from its four corners, in the strip order of a terrain block.
    static Mesh8 quad(QX_VECTOR3 a, QX_VECTOR3 b, QX_VECTOR3 c, QX_VECTOR3 d)
    {
        Mesh8 m = createMeshInTable("");
        m.SetVertexType(QX_NORMAL_VERTEX);
        m.AddFaceFromPoint(Texture8{}, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, d.x, d.y, d.z, 1, 1, true, false);
        m.ComputeSphere();
        return m;
    }

    // A horizontal block of one cell at height y, its corner at (x, z).
    static Mesh8 block(float x, float z, float y = 0)
    {
        return quad({x, y, z}, {x, y, z + kCell}, {x + kCell, y, z}, {x + kCell, y, z + kCell});
    }

    // A wall across the x axis at x, from -size to size in y and z.
    static Mesh8 wallX(float x, float size = 100)
    {
        return quad({x, -size, -size}, {x, size, -size}, {x, -size, size}, {x, size, size});
    }

    // A wall across the z axis at z.
    static Mesh8 wallZ(float z, float size = 100)
    {
        return quad({-size, -size, z}, {size, -size, z}, {-size, size, z}, {size, size, z});
    }

    // A flat terrain of 17 x 17 points: 16 x 16 block meshes, row by row, the first at the origin.
    static std::vector<Mesh8> terrain()
    {
        std::vector<Mesh8> blocks;
        for (int row = 0; row < kBlocksPerRow; ++row)
            for (int col = 0; col < kBlocksPerRow; ++col)
                blocks.push_back(block(float(col) * kCell, float(row) * kCell));
        return blocks;
    }
};

} // namespace picktest
