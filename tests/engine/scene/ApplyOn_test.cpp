// Texture8.ApplyOn: planar texture coordinates in texels, rotation, group choice and unsafe groups.
#include "SceneTestSupport.h"

namespace scenetest {
namespace {

// Each test gets a 256 x 256 white texture, so a distance of 128 units maps to 0.5 in texture
// space.
class ApplyOn : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        useRecordingDevice();
        tex_ = TextureFactory8{}.LoadTexture(writeBmp("t.bmp", 256, 256, 0xFFFFFF), "t");
        // The expected coordinates below divide by 256, so a texture of any other size stops the
        // test here.
        ASSERT_EQ(tex_.GetTextureWidth(), 256);
    }

    // A mesh with a quad group from the origin: vertex 1 at (0, 0, 128), vertex 2 at (128, 0, 0).
    static Mesh8 quadMesh(int groups = 1)
    {
        Mesh8 m = createMeshInTable("");
        // Each pass appends one quad with the corners given in the comment above;
        // OnlyTheNamedGroup asks for three and expects at least three groups.
        for (int i = 0; i < groups; ++i)
            m.AddFaceFromPoint(Texture8{}, 0, 0, 0, 0, 0, 128, 128, 0, 0, 128, 0, 128, 1, 1, true, false);
        return m;
    }

    // Reads vertex j of a group from the colour-vertex array, at the group's First plus j. Both
    // at() calls throw if the group or vertex is out of range.
    static const ColorVertex& colourVertex(const Mesh8& m, int32_t group, int32_t j)
    {
        const MeshGeometry& g = m.record().Geometry;
        return g.colorVertices().at(static_cast<size_t>(g.Groups.at(static_cast<size_t>(group)).First + j));
    }
    // Same lookup on the normal-vertex array, which holds the second coordinate pair u2.
    static const NormalVertex& normalVertex(const Mesh8& m, int32_t group, int32_t j)
    {
        const MeshGeometry& g = m.record().Geometry;
        return g.Vertices.at(static_cast<size_t>(g.Groups.at(static_cast<size_t>(group)).First + j));
    }

    Texture8 tex_;
};

TEST_F(ApplyOn, ProjectsInTexelsOnBothArraysAndKeepsTheSecondPair)
{
    Mesh8 m = quadMesh();
    // g is the last group, the one quadMesh just added.
    const int32_t g = m.GetGroupsNumber();
    // u2 is read before the call so the test can check that the second pair is left untouched.
    const float u2 = normalVertex(m, g, 2).u2;
    tex_.ApplyOn(m, -1, 1, 1, 0, 0, 0, true);
    EXPECT_EQ(m.GetTexture(static_cast<int16_t>(g)).GetIndex(), tex_.Slot);
    EXPECT_FLOAT_EQ(colourVertex(m, g, 0).u, 0.0f);
    EXPECT_FLOAT_EQ(colourVertex(m, g, 0).v, 0.0f);
    // 128 / 256 = 0.5.
    EXPECT_FLOAT_EQ(colourVertex(m, g, 2).u, 0.5f); // 128 units towards vertex 2
    EXPECT_FLOAT_EQ(colourVertex(m, g, 1).v, 0.5f); // 128 units towards vertex 1
    EXPECT_FLOAT_EQ(normalVertex(m, g, 2).u, 0.5f);
    EXPECT_FLOAT_EQ(normalVertex(m, g, 2).u2, u2);
    // Rotation 90 maps (x/W, y/H) to (-y/W, x/H) (with the coarse pi).
    tex_.ApplyOn(m, -1, 1, 1, 0, 0, 90);
    // Vertex 2 at (0.5, 0) rotates to (-0, 0.5), and vertex 1 at (0, 0.5) rotates to (-0.5, 0).
    EXPECT_NEAR(colourVertex(m, g, 2).u, 0.0f, 1e-4f);
    EXPECT_NEAR(colourVertex(m, g, 2).v, 0.5f, 1e-4f);
    EXPECT_NEAR(colourVertex(m, g, 1).u, -0.5f, 1e-4f);
    // Scale and shift are in texels.
    tex_.ApplyOn(m, -1, 1, 2, 64, 0);
    // With the factor 2 and the shift 64, vertex 2 reads 2 × 128 / 256 + 64 / 256 = 1.25.
    EXPECT_FLOAT_EQ(colourVertex(m, g, 2).u, 1.25f);
}

TEST_F(ApplyOn, OnlyTheNamedGroup)
{
    Mesh8 m = quadMesh(3);
    const int16_t last = m.GetGroupsNumber();
    ASSERT_GE(last, 3);
    // Only the second-to-last group gets the texture and new coordinates; every other group keeps
    // texture index 0.
    tex_.ApplyOn(m, static_cast<int16_t>(last - 1));
    for (int16_t g = 1; g <= last; ++g)
        EXPECT_EQ(m.GetTexture(g).GetIndex(), g == last - 1 ? tex_.Slot : 0) << g;
    EXPECT_FLOAT_EQ(colourVertex(m, last - 1, 2).u, 0.5f);
    EXPECT_NE(colourVertex(m, last, 2).u, 0.5f);
    // Group 0 and a group past the end are ignored without an error, and the last group's texture
    // stays 0.
    tex_.ApplyOn(m, 0);
    tex_.ApplyOn(m, static_cast<int16_t>(last + 1));
    EXPECT_EQ(m.GetTexture(last).GetIndex(), 0);
}

TEST_F(ApplyOn, SmallGroupsNoSizeAndLargeGroups)
{
    Mesh8 small = createMeshInTable("");
    small.AddFace(Texture8{}, false);
    small.AddVertex(1, 2, 3, -1, 0.25f, 0.75f);
    small.AddVertex(4, 5, 6, -1, 0.25f, 0.75f);
    const int16_t g = small.GetGroupsNumber();
    // With its default arguments, ApplyOn gives this two-vertex group the texture but leaves its
    // coordinates at the values passed to AddVertex.
    tex_.ApplyOn(small);
    EXPECT_EQ(small.GetTexture(g).GetIndex(), tex_.Slot);
    EXPECT_FLOAT_EQ(colourVertex(small, g, 1).u, 0.25f);

    Mesh8 m = quadMesh();
    Texture8{}.ApplyOn(m); // slot 0 has no size: nothing changes
    EXPECT_EQ(m.GetTexture(m.GetGroupsNumber()).GetIndex(), 0);

    Mesh8 big = createMeshInTable("");
    big.AddFace(Texture8{}, false);
    for (int i = 0; i < 9; ++i)
        big.AddVertex(float(i), 0, float(i % 2), -1, 0.125f, 0);
    const int16_t bg = big.GetGroupsNumber();
    // A nine-vertex group fails with QX_ERR_SUBSCRIPT. By then the texture has already been
    // assigned and the coordinates are still the ones given to AddVertex.
    EXPECT_EQ(errorCode([&] { tex_.ApplyOn(big); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(big.GetTexture(bg).GetIndex(), tex_.Slot);
    EXPECT_FLOAT_EQ(colourVertex(big, bg, 2).u, 0.125f);
    // Slot 999 is past the texture table and fails the same way.
    EXPECT_EQ(errorCode([&] { Texture8{999}.ApplyOn(m); }), QX_ERR_SUBSCRIPT);
}

} // namespace
} // namespace scenetest
