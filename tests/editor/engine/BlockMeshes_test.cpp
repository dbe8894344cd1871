// The block meshes on the real engine: how each is built, how the update moves them, and how a reset
// takes them out of the engine's mesh table.
#include "EngineTestSupport.h"

#include "editor/shell/ModRender.h"
#include "editor/terrain/BlockMeshes.h"
#include "editor/terrain/GenerationProgress.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/EngineToolInput.h"
#include "editor/tools/ToolInput.h"
#include "engine/core/Error.h"
#include "engine/core/Globals8.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTypes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace enginetest {
namespace {

class BlockMeshesTest : public EngineTest {
protected:
    // A flat nx by ny terrain of the given cell size through the real pipeline.
    void terrain(int16_t nx, int16_t ny, int16_t size)
    {
        window();
        ModVariables::X = nx;
        ModVariables::Y = ny;
        ModVariables::Size = size;
        newTerrain();
    }

    static qx::Mesh8& mesh(int64_t b) { return ModVariables::BlockMeshes[b]; }

    static void expectAt(const qx::Mesh8& m, int32_t vertex, int64_t point)
    {
        const TerrainPoint& p = ModVariables::Points[point];
        const qx::QX_VECTOR3 v = m.GetVertexPosition(vertex);
        EXPECT_EQ(v.x, p.X) << "vertex " << vertex << " point " << point;
        EXPECT_EQ(v.y, p.Y) << "vertex " << vertex << " point " << point;
        EXPECT_EQ(v.z, p.Z) << "vertex " << vertex << " point " << point;
    }
};

TEST_F(BlockMeshesTest, AOneBlockTerrainHasOneQuadOverItsFourPointsTexturedWithGround)
{
    terrain(2, 2, 256);
    ASSERT_EQ(ModVariables::BlockTotal(), 1);
    ASSERT_EQ(meshesInUse(), 1u);
    qx::Mesh8& m = mesh(1);
    ASSERT_FALSE(m.isNothing());
    EXPECT_EQ(m.GetMeshName(), "1");
    // Vertex order: Corner3, Corner4, Corner1, Corner2 - on this grid points 1, 2, 3, 4.
    for (int32_t v = 0; v < 4; ++v) expectAt(m, v, v + 1);

    const qx::MeshGeometry& g = m.record().Geometry;
    EXPECT_EQ(g.VertexType, qx::QX_NORMAL_VERTEX);
    EXPECT_EQ(g.VertexCount, 4);
    EXPECT_EQ(g.CollisionOff, 0);
    EXPECT_NE(m.record().Enabled, 0);
    // One face group holding the quad, wearing the texture "Ground".
    const auto ground = qx::globals().GetTex("Ground");
    ASSERT_TRUE(ground.has_value());
    int16_t quadGroup = 0;
    for (int16_t group = 1; group <= g.GroupCount; ++group)
        if (g.Groups[static_cast<size_t>(group)].Count == 4) quadGroup = group;
    ASSERT_NE(quadGroup, 0);
    EXPECT_EQ(m.GetTexture(quadGroup).Slot, ground->Slot);
    // The bounds were computed: a box over the 256 by 256 cell.
    EXPECT_EQ(g.BoxMax.x - g.BoxMin.x, 256.0f);
    EXPECT_EQ(g.BoxMax.z - g.BoxMin.z, 256.0f);
}

TEST_F(BlockMeshesTest, BlockSeventeenStartsTheSecondBlockRow)
{
    terrain(17, 17, 256);
    ASSERT_EQ(meshesInUse(), 256u);
    EXPECT_EQ(mesh(256).GetMeshName(), "256");
    qx::Mesh8& m = mesh(17);
    EXPECT_EQ(m.GetMeshName(), "17");
    expectAt(m, 0, 18);
    expectAt(m, 1, 19);
    expectAt(m, 2, 35);
    expectAt(m, 3, 36);
}

TEST_F(BlockMeshesTest, TheUpdateMovesEveryVertexToItsCornerAndRecomputesTheBounds)
{
    terrain(4, 3, 64);
    ASSERT_EQ(ModVariables::BlockTotal(), 6);
    // Raise one inner point (a corner of four blocks) and lower a border point.
    ModVariables::Points[6].Y = 320;
    ModVariables::Points[12].Y = -48;
    ModRender::UpdateMeshes();
    for (int64_t b = 1; b <= 6; ++b) {
        int64_t corners[4];
        const TerrainBlock& k = ModVariables::Blocks[b];
        corners[0] = static_cast<int64_t>(k.Corner3);
        corners[1] = static_cast<int64_t>(k.Corner4);
        corners[2] = static_cast<int64_t>(k.Corner1);
        corners[3] = static_cast<int64_t>(k.Corner2);
        float top = 0;
        float bottom = 0;
        for (int32_t v = 0; v < 4; ++v) {
            expectAt(mesh(b), v, corners[v]);
            top = std::max(top, ModVariables::Points[corners[v]].Y);
            bottom = std::min(bottom, ModVariables::Points[corners[v]].Y);
        }
        qx::QX_VECTOR3 lo;
        qx::QX_VECTOR3 hi;
        mesh(b).GetBoundingBox(lo, hi, true);
        EXPECT_EQ(hi.y, top) << "block " << b;
        EXPECT_EQ(lo.y, bottom) << "block " << b;
    }
    // Block 1 of this grid has point 6 as its Corner2: it grew upward.
    qx::QX_VECTOR3 lo;
    qx::QX_VECTOR3 hi;
    mesh(1).GetBoundingBox(lo, hi, true);
    EXPECT_EQ(hi.y, 320.0f);
}

// On a small terrain two changed points are many of its points (every block's corners are looked at); on a
// larger one they are few (the blocks are found through the points): the same blocks move either way.
TEST_F(BlockMeshesTest, AnUpdateMovesOnlyTheBlocksOfThePointsThatChanged)
{
    struct Case {
        int16_t side;     // points per row and column
        int64_t interior; // a point inside the terrain: a corner of four blocks
    };
    for (const Case c : {Case{5, 7}, Case{17, 19}}) {
        SCOPED_TRACE(testing::Message() << c.side << " x " << c.side << " points");
        terrain(c.side, c.side, 64);
        const int64_t blocks = int64_t(c.side - 1) * (c.side - 1);
        const int64_t last = int64_t(c.side) * c.side;
        ASSERT_EQ(ModVariables::BlockTotal(), blocks);
        ModRender::UpdateMeshes();
        const auto changes = [&] {
            std::vector<uint64_t> v;
            for (int64_t b = 1; b <= blocks; ++b)
                v.push_back(mesh(b).record().Geometry.VertexChange);
            return v;
        };
        const auto usesPoint = [](int64_t b, int64_t point) {
            const TerrainBlock& k = ModVariables::Blocks[b];
            for (float corner : {k.Corner1, k.Corner2, k.Corner3, k.Corner4})
                if (static_cast<int64_t>(corner) == point) return true;
            return false;
        };
        std::vector<uint64_t> before = changes();
        ModRender::UpdateMeshes();
        EXPECT_EQ(changes(), before) << "nothing changed, nothing is moved";

        // The interior point is a corner of four blocks; the last point of one; -0 counts as a change of 0.
        ModVariables::Points[c.interior].Y = 48;
        ModVariables::Points[last].Y = -0.0f;
        ModRender::UpdateMeshes();
        const std::vector<uint64_t> after = changes();
        int moved = 0;
        int64_t raised = 0;
        for (int64_t b = 1; b <= blocks; ++b) {
            const bool changed = usesPoint(b, c.interior) || usesPoint(b, last);
            EXPECT_EQ(after[static_cast<size_t>(b - 1)] != before[static_cast<size_t>(b - 1)], changed)
                << "block " << b;
            moved += changed ? 1 : 0;
            if (raised == 0 && usesPoint(b, c.interior)) raised = b;
            int64_t corners[4];
            BlockMeshes::CornerPoints(b, corners);
            for (int32_t v = 0; v < 4; ++v)
                expectAt(mesh(b), v, corners[v]);
        }
        EXPECT_EQ(moved, 5);
        EXPECT_TRUE(std::signbit(mesh(blocks).GetVertexPosition(3).y)) << "the last point is the last block's Corner2";
        qx::QX_VECTOR3 lo;
        qx::QX_VECTOR3 hi;
        mesh(raised).GetBoundingBox(lo, hi, true);
        EXPECT_EQ(hi.y, 48.0f) << "the bounds follow";
    }
}

// A change of X, Y or Z alone moves the blocks, whether one point changed (the lists of uses) or every point
// did (the look at every block); the Locked flag is not a coordinate and moves nothing.
TEST_F(BlockMeshesTest, EachCoordinateOfAPointIsAChangeAndTheLockIsNot)
{
    terrain(9, 9, 64);
    ModRender::UpdateMeshes();
    const int64_t points = ModVariables::PointTotal(), blocks = ModVariables::BlockTotal();
    const auto expectAllAtCorners = [&] {
        for (int64_t b = 1; b <= blocks; ++b) {
            int64_t corners[4];
            BlockMeshes::CornerPoints(b, corners);
            for (int32_t v = 0; v < 4; ++v)
                expectAt(mesh(b), v, corners[v]);
        }
    };
    float TerrainPoint::*const coordinates[] = {&TerrainPoint::X, &TerrainPoint::Y, &TerrainPoint::Z};
    for (float TerrainPoint::*const coordinate : coordinates) {
        for (const bool every : {false, true}) {
            const char* name = coordinate == &TerrainPoint::X ? "X" : coordinate == &TerrainPoint::Y ? "Y" : "Z";
            SCOPED_TRACE(testing::Message() << name << (every ? ", every point" : ", one point"));
            for (int64_t p = every ? 1 : 41; p <= (every ? points : 41); ++p)
                ModVariables::Points[p].*coordinate += 3;
            ModRender::UpdateMeshes();
            expectAllAtCorners();
        }
    }
    const uint64_t before = mesh(1).record().Geometry.VertexChange;
    for (int64_t p = 1; p <= points; ++p)
        ModVariables::Points[p].Locked = !ModVariables::Points[p].Locked;
    ModRender::UpdateMeshes();
    EXPECT_EQ(mesh(1).record().Geometry.VertexChange, before);
}

// Blocks whose mesh became nothing after the last update are passed over, whether one point or every point
// moved; the blocks on either side of them still move.
TEST_F(BlockMeshesTest, BlocksWhoseMeshIsNothingArePassedOverAndTheirNeighboursMove)
{
    terrain(9, 9, 64);
    ModRender::UpdateMeshes();
    const int64_t points = ModVariables::PointTotal(), blocks = ModVariables::BlockTotal();
    constexpr int64_t kInterior = 41; // a corner of four blocks
    std::vector<int64_t> users;
    for (int64_t b = 1; b <= blocks; ++b) {
        int64_t corners[4];
        BlockMeshes::CornerPoints(b, corners);
        if (std::find(std::begin(corners), std::end(corners), kInterior) != std::end(corners)) users.push_back(b);
    }
    ASSERT_EQ(users.size(), 4u);
    const std::vector<int64_t> nothing = {1, users[1], blocks};
    for (int64_t b : nothing) mesh(b) = qx::Mesh8{};
    for (const bool every : {false, true}) {
        SCOPED_TRACE(every ? "every point" : "one point");
        for (int64_t p = every ? 1 : kInterior; p <= (every ? points : kInterior); ++p) ModVariables::Points[p].Y += 5;
        ASSERT_NO_THROW(ModRender::UpdateMeshes());
        for (int64_t b = 1; b <= blocks; ++b) {
            if (std::find(nothing.begin(), nothing.end(), b) != nothing.end()) {
                EXPECT_TRUE(mesh(b).isNothing()) << "block " << b;
                continue;
            }
            int64_t corners[4];
            BlockMeshes::CornerPoints(b, corners);
            for (int32_t v = 0; v < 4; ++v)
                expectAt(mesh(b), v, corners[v]);
        }
    }
}

// Whichever points move (one, many, every one, the last ones), exactly the blocks with a moved corner move;
// a block kept with a corner outside the points while its mesh was nothing is passed over as long as it has
// none, and once it has one again its update fails there, after the blocks before it moved.
TEST_F(BlockMeshesTest, TheBlocksOfTheMovedPointsMoveAndABlockWithACornerOutsideThePointsStopsTheUpdate)
{
    terrain(9, 9, 64);
    const int64_t points = ModVariables::PointTotal(), blocks = ModVariables::BlockTotal();
    constexpr int64_t kOutside = 30;
    qx::Mesh8 kept = mesh(kOutside);
    mesh(kOutside) = qx::Mesh8{};
    ModVariables::Blocks[kOutside].Corner2 = float(points + 1);
    ModRender::UpdateMeshes();
    const auto movedCorner = [](int64_t b, int64_t from, int64_t to) {
        const TerrainBlock& k = ModVariables::Blocks[b];
        for (float corner : {k.Corner1, k.Corner2, k.Corner3, k.Corner4})
            if (static_cast<int64_t>(corner) >= from && static_cast<int64_t>(corner) <= to) return true;
        return false;
    };
    struct Case {
        const char* name;
        int64_t from, to; // the points raised
    };
    const Case cases[] = {{"one point", 41, 41},
                          {"every point", 1, points},
                          {"the first rows", 1, 45},
                          {"the last rows", points - 20, points}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> before;
        for (int64_t b = 1; b <= blocks; ++b)
            before.push_back(b == kOutside ? 0 : mesh(b).record().Geometry.VertexChange);
        for (int64_t p = c.from; p <= c.to; ++p) ModVariables::Points[p].Y += 5;
        ASSERT_NO_THROW(ModRender::UpdateMeshes());
        EXPECT_TRUE(mesh(kOutside).isNothing());
        for (int64_t b = 1; b <= blocks; ++b) {
            if (b == kOutside) continue;
            EXPECT_EQ(mesh(b).record().Geometry.VertexChange != before[size_t(b - 1)], movedCorner(b, c.from, c.to))
                << "block " << b;
            int64_t corners[4];
            BlockMeshes::CornerPoints(b, corners);
            for (int32_t v = 0; v < 4; ++v)
                expectAt(mesh(b), v, corners[v]);
        }
    }

    mesh(kOutside) = kept;
    const float after = mesh(kOutside + 1).GetVertexPosition(0).y;
    for (int64_t p = 1; p <= points; ++p) ModVariables::Points[p].Y += 5;
    EXPECT_THROW(ModRender::UpdateMeshes(), std::exception);
    for (int64_t b = 1; b < kOutside; ++b) {
        int64_t corners[4];
        BlockMeshes::CornerPoints(b, corners);
        expectAt(mesh(b), 0, corners[0]);
    }
    EXPECT_EQ(mesh(kOutside + 1).GetVertexPosition(0).y, after) << "the block after the failure";
}

TEST_F(BlockMeshesTest, ABlockWhoseCornersChangedIsMovedToItsNewCorners)
{
    terrain(4, 4, 64);
    ModRender::UpdateMeshes();
    ModVariables::Points[16].Y = 96;
    ModVariables::Blocks[1].Corner2 = 16;
    ModRender::UpdateMeshes();
    expectAt(mesh(1), 3, 16);
    EXPECT_EQ(mesh(1).GetVertexPosition(3).y, 96.0f);
}

TEST_F(BlockMeshesTest, ASecondNewLeavesExactlyTheNewMapsMeshes)
{
    terrain(17, 17, 256);
    ASSERT_EQ(meshesInUse(), 256u);
    newTerrain();
    EXPECT_EQ(meshesInUse(), 256u);
    for (int64_t b = 1; b <= 256; ++b) EXPECT_FALSE(mesh(b).isNothing()) << b;

    ModVariables::X = 5;
    ModVariables::Y = 5;
    newTerrain();
    EXPECT_EQ(meshesInUse(), 16u);
}

TEST_F(BlockMeshesTest, AResetDisablesEachOldMeshAndTakesItOutOfTheTable)
{
    terrain(3, 3, 64);
    qx::Mesh8 kept = mesh(2); // a reference held elsewhere keeps the slot, not the table's entry
    ASSERT_NE(kept.record().Enabled, 0);
    ModReset::ResetMap();
    EXPECT_TRUE(mesh(2).isNothing());
    EXPECT_EQ(kept.record().Enabled, 0);
    EXPECT_FALSE(kept.record().Owner == kept);
    EXPECT_EQ(meshesInUse(), 1u);
    kept = qx::Mesh8();
    EXPECT_EQ(meshesInUse(), 0u);
}

TEST_F(BlockMeshesTest, ResetDropsTheMapsEngineObjects)
{
    terrain(3, 3, 64);
    ASSERT_TRUE(ModVariables::EngineInput);
    ASSERT_TRUE(ModVariables::EngineScene);
    ASSERT_TRUE(ModVariables::EngineScreen);
    ModReset::ResetMap();
    EXPECT_FALSE(ModVariables::EngineInput);
    EXPECT_FALSE(ModVariables::EngineScene);
    EXPECT_FALSE(ModVariables::EngineScreen);
    EXPECT_EQ(meshesInUse(), 0u);
}

} // namespace
} // namespace enginetest

namespace enginetest {
namespace {

// Records the progress value the building moves.
class ValueProgress : public GenerationProgress {
public:
    void setStatus(const std::string&) override {}
    void setValue(float v) override { values.push_back(v); }
    void setMax(float) override {}
    std::vector<float> values;
};

class BlockMeshBuildTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        window();
        ModVariables::X = 3;
        ModVariables::Y = 3;
        newTerrain();
    }
};

TEST_F(BlockMeshBuildTest, WithoutASceneTheNewMapsBuildingPassesOverEveryFailure)
{
    ModReset::ResetMap();
    ASSERT_FALSE(ModVariables::EngineScene);
    BlockMeshes::Allocate();
    ValueProgress progress;
    EXPECT_NO_THROW(BlockMeshes::Build(&progress, true));
    EXPECT_EQ(progress.values, (std::vector<float>{1, 2, 3, 4}));
    for (int64_t b = 1; b <= 4; ++b) EXPECT_TRUE(ModVariables::BlockMeshes[b].isNothing());
    // The update leaves blocks without a mesh alone.
    EXPECT_NO_THROW(ModRender::UpdateMeshes());
}

TEST_F(BlockMeshBuildTest, WithoutASceneTheDocumentsBuildingFails)
{
    ModReset::ResetMap();
    BlockMeshes::Allocate();
    EXPECT_THROW(BlockMeshes::Build(nullptr, false), qx::Error);
}

TEST_F(BlockMeshBuildTest, ACornerOutsideThePointsIsAnErrorOfTheUpdate)
{
    ModVariables::Blocks[2].Corner2 = 99;
    EXPECT_THROW(ModRender::UpdateMeshes(), std::exception);
}

// The blocks move in block order: those before the failing block move, its vertices up to the bad corner
// move, the ones after it stay.
TEST_F(BlockMeshBuildTest, AnUpdateThatFailsHasMovedTheBlocksBeforeTheFailure)
{
    ASSERT_EQ(ModVariables::BlockTotal(), 4);
    const float before = ModVariables::BlockMeshes[4].GetVertexPosition(0).y;
    for (int64_t p = 1; p <= ModVariables::PointTotal(); ++p) ModVariables::Points[p].Y = 500.0f + float(p);
    ModVariables::Blocks[3].Corner2 = 99; // vertex 3 of block 3
    EXPECT_THROW(ModRender::UpdateMeshes(), std::exception);
    for (int64_t b = 1; b <= 3; ++b) {
        int64_t corner[BlockMeshes::kVertexCount];
        BlockMeshes::CornerPoints(b, corner);
        for (int32_t v = 0; v < (b == 3 ? 3 : 4); ++v) {
            EXPECT_EQ(ModVariables::BlockMeshes[b].GetVertexPosition(v).y, ModVariables::Points[corner[v]].Y)
                << "block " << b << " vertex " << v;
        }
    }
    EXPECT_EQ(ModVariables::BlockMeshes[4].GetVertexPosition(0).y, before) << "the block after the failure";
}

TEST_F(BlockMeshBuildTest, TheToolsReadTheMapsInputUntilTheReset)
{
    auto* input = dynamic_cast<EngineToolInput*>(&ModToolInput::Current());
    EXPECT_NE(input, nullptr);
    ModReset::ResetMap();
    EXPECT_EQ(dynamic_cast<EngineToolInput*>(&ModToolInput::Current()), nullptr);
}

} // namespace
} // namespace enginetest
