// The group-range renderer: call order with light maps, blend factors that do not leak, list counts,
// death time, and children placed after their own transform.
#include "SceneTestSupport.h"

#include "engine/mesh/GroupRangeRender.h"

namespace scenetest {
namespace {

class GroupRange : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        dev_ = useRecordingDevice();
        engineState().lightmap = LightmapState{};
    }
    void TearDown() override
    {
        engineState().lightmap = LightmapState{};
        SceneTest::TearDown();
    }

    // Two quads (groups 2 and 3 after the empty first group).
    static Mesh8 twoQuads()
    {
        Mesh8 m = blockMesh(Texture8{});
        m.AddFaceFromPoint(Texture8{}, 0, 0, 0, 0, 0, 64, 64, 0, 0, 64, 0, 64, 1, 1, true, false);
        return m;
    }

    std::shared_ptr<gfx::RecordingDevice> dev_;
};

TEST_F(GroupRange, LightMappedGroupThenPlainGroupInTheirOrder)
{
    const Texture8 tex = TextureFactory8{}.LoadTexture(writeBmp("t.bmp", 4, 4, 0xFF0000), "t");
    LightmapState& ms = engineState().lightmap;
    ms.LightmapTextures.assign(2, engineState().scene.TextureTable.at(static_cast<size_t>(tex.Slot)).Texture);
    ms.LightmapCount = 1;
    Mesh8 m = twoQuads();
    m.record().Geometry.Groups.at(2).LightMapSlot = 1;
    m.SetTexture(tex, 3);
    dev_->clearCalls();
    m.RenderGroupRange(2, 0);
    const std::vector<std::string> expected = {"SetTransform(256)", "SetTransform(256)", "SetTransform(16)", "SetTextureStageState(0, 24, 0)",
        "SetTextureStageState(0, 11, 0)", "SetRenderState(22, 1)", "SetRenderState(20, 6)", "SetRenderState(19, 5)",
        "SetRenderState(27, 1)", "SetRenderState(137, 1)", "SetTransform(256)",
        // group 2: the light map, then its texture multiplied over it
        "SetVertexShader(530)", "SetRenderState(20, 6)", "SetRenderState(19, 5)", "SetTexture(0, texture)",
        "SetVertexShader(530)", "DrawPrimitiveUP(5, 2, 40)", "SetRenderState(20, 3)", "SetRenderState(19, 1)",
        "SetTexture(0, none)", "SetMaterial()", "SetVertexShader(530)", "DrawPrimitiveUP(5, 2, 40)",
        // group 3: no light map, so drawn over what is there
        "SetVertexShader(530)", "SetRenderState(20, 6)", "SetRenderState(19, 5)", "SetTexture(0, texture)",
        "SetMaterial()", "SetVertexShader(530)", "DrawPrimitiveUP(5, 2, 40)"};
    EXPECT_EQ(dev_->calls(), expected);
}

TEST_F(GroupRange, ListGroupsDrawTheNearestWholeTriangleCount)
{
    struct Case {
        int vertices;
        std::vector<std::string> draws;
    };
    const std::vector<Case> cases = {
        {5, {"DrawPrimitiveUP(4, 2, 40)"}}, {4, {"DrawPrimitiveUP(4, 1, 40)"}}, {1, {}}, {0, {}}};
    for (const Case& c : cases) {
        Mesh8 m = createMeshInTable("");
        m.SetPrimitiveType(QX_TRIANGLELIST);
        m.AddFace(Texture8{}, false);
        for (int i = 0; i < c.vertices; ++i)
            m.AddVertex(float(i), 0, float(i % 2), -1, 0, 0);
        dev_->clearCalls();
        // Five vertices round up to six: the arrays' spare last element holds the sixth.
        m.RenderGroupRange(m.GetGroupsNumber(), m.GetGroupsNumber());
        EXPECT_EQ(dev_->callsStartingWith("DrawPrimitiveUP"), c.draws) << c.vertices;
    }
}

TEST_F(GroupRange, DeathTimeCountsOnEveryCall)
{
    Mesh8 m = blockMesh(Texture8{});
    m.SetDeathTime(150);
    engineState().core.TimeElapsed = 100;
    m.RenderGroupRange(1, 0);
    EXPECT_FALSE(dev_->callsStartingWith("DrawPrimitiveUP").empty());
    dev_->clearCalls();
    m.RenderGroupRange(1, 0);
    EXPECT_TRUE(dev_->calls().empty());
    EXPECT_EQ(m.record().Enabled, 0);
}

TEST_F(GroupRange, ChildIsPlacedByItsOwnTransformThenItsParents)
{
    Mesh8 parent = blockMesh(Texture8{});
    parent.SetPosition(10, 0, 0);
    parent.SetRotation(0, 90, 0);
    Mesh8 child = blockMesh(Texture8{});
    child.SetPosition(0, 0, 5);
    parent.AddChild(child);
    parent.RenderGroupRange(1, 0);
    const QX_MATRIX& w = child.record().WorldTransform;
    // (0, 0, 5) turned by the parent's yaw of 90 degrees is (5, 0, 0), then moved by (10, 0, 0).
    EXPECT_NEAR(w.m[3][0], 15.0f, 1e-3f);
    EXPECT_NEAR(w.m[3][1], 0.0f, 1e-3f);
    EXPECT_NEAR(w.m[3][2], 0.0f, 1e-3f);
}

TEST_F(GroupRange, GroupRunningPastTheVertexArrayFails)
{
    Mesh8 m = blockMesh(Texture8{});
    m.record().Geometry.Groups.at(2).Count = 400;
    EXPECT_EQ(errorCode([&] { m.RenderGroupRange(2, 2); }), QX_ERR_SUBSCRIPT);
}

} // namespace
} // namespace scenetest
