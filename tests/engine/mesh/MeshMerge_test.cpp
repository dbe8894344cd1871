// Tests of mesh duplication and merging.
#include "MeshTestSupport.h"

using namespace qx;
using qxtest::MeshTest;
using qxtest::expectVector;

namespace {

// A mesh whose group 1 holds `loose` single vertices and which has `quads` strip quads after it, each its own group.
Mesh8 meshWith(int loose, int quads, float offset)
{
    // Each loose vertex goes into group 1, and its x of offset + i tells it apart after a copy.
    Mesh8 m = createMeshInTable();
    for (int i = 0; i < loose; ++i) {
        m.AddVertex(offset + float(i), 1, 2, i, 0.5f, 0.5f);
    }
    for (int q = 0; q < quads; ++q) {
        // The quads sit 100 units apart, beyond the loose vertices, and use texture id q + 1 so
        // each group's texture slot shows where it came from.
        const float x = offset + 100 * float(q + 1);
        m.AddFaceFromPoint(Texture8{int16_t(q + 1)}, x, 0, 0, x, 0, 1, x + 1, 0, 0, x + 1, 0, 1);
    }
    return m;
}

} // namespace

TEST_F(MeshTest, MergingTwoGroupsIntoThreeAppendsThemAfterTheVertices)
{
    Mesh8 a = meshWith(4, 2, 0);   // groups 1 (4 loose), 2, 3: 12 vertices
    Mesh8 b = meshWith(4, 1, 500); // groups 1 (4 loose), 2: 8 vertices
    ASSERT_EQ(slot(1).Geometry.GroupCount, 3);
    ASSERT_EQ(slot(1).Geometry.VertexCount, 12);
    ASSERT_EQ(slot(2).Geometry.GroupCount, 2);
    ASSERT_EQ(slot(2).Geometry.VertexCount, 8);
    // The copy is taken before the rename, so the vertex checks compare against b's untouched
    // arrays.
    const MeshGeometry before = slot(2).Geometry;
    // The rename comes after the copy, to show that the merged group takes its name from b at the
    // time of the merge.
    slot(2).Geometry.Groups[2].GroupName = "Lid";

    a.MergeMesh(b);
    const MeshGeometry& g = slot(1).Geometry;
    EXPECT_EQ(g.GroupCount, 5);
    EXPECT_EQ(g.VertexCount, 20);
    // The arrays hold one element past the counts: 5 groups plus entry 0, and 20 vertices plus a
    // spare.
    ASSERT_EQ(g.Groups.size(), 6u);
    ASSERT_EQ(g.Vertices.size(), 21u);
    ASSERT_EQ(g.colorVertices().size(), 21u);
    // b's group 1 starts at 0 in b and is shifted by a's 12 vertices to 12; its group 2 starts at
    // 4 and lands at 16.
    EXPECT_EQ(g.Groups[4].First, 12 + 0);
    EXPECT_EQ(g.Groups[5].First, 12 + 4);
    EXPECT_EQ(g.Groups[5].Count, 4);
    // b's only quad was built with texture id 1.
    EXPECT_EQ(g.Groups[5].TextureSlot, 1);
    EXPECT_EQ(g.Groups[5].GroupName, "Lid");
    EXPECT_EQ(g.Groups[5].Indices, (std::vector<int32_t>{0, 4, 5, 6, 7})) << "indices keep the other mesh's numbers";
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(g.Vertices[size_t(12 + i)].x, before.Vertices[size_t(i)].x) << i;
        EXPECT_EQ(g.colorVertices()[size_t(12 + i)].diffuse, before.colorVertices()[size_t(i)].diffuse) << i;
    }
    EXPECT_EQ(g.Vertices[20].x, 0.0f) << "a zero spare element";
    EXPECT_EQ(slot(2).Geometry.GroupCount, 2) << "the other mesh is not changed";
    EXPECT_EQ(slot(2).Geometry.VertexCount, 8);
}

TEST_F(MeshTest, MergingAMeshIntoItselfDoublesIt)
{
    Mesh8 a = meshWith(0, 2, 0);
    // With no loose vertices, a has groups 1 (empty), 2 and 3 over 8 vertices. Merging it with
    // itself gives 6 groups and 16 vertices, with the copies starting at 8.
    a.MergeMesh(a);
    const MeshGeometry& g = slot(1).Geometry;
    EXPECT_EQ(g.GroupCount, 6);
    EXPECT_EQ(g.VertexCount, 16);
    EXPECT_EQ(g.Groups[5].First, 8 + 0);
    EXPECT_EQ(g.Groups[6].First, 8 + 4);
    EXPECT_EQ(g.Vertices[15].x, g.Vertices[7].x);
}

TEST_F(MeshTest, MergingAnEmptyMeshChangesNothing)
{
    Mesh8 a = meshWith(0, 1, 0);
    Mesh8 empty = createMeshInTable();
    // SetGroupPointer(0) leaves the mesh with no groups.
    empty.SetGroupPointer(0);
    ASSERT_EQ(slot(2).Geometry.GroupCount, 0);
    a.MergeMesh(empty);
    EXPECT_EQ(slot(1).Geometry.GroupCount, 2);
    EXPECT_EQ(slot(1).Geometry.VertexCount, 4);
    // A default Mesh8 is in no table slot, so the merge is refused with this error.
    EXPECT_EQ(errorCode([&] { a.MergeMesh(Mesh8()); }), QX_ERR_OBJECT_MISSING);
}

TEST_F(MeshTest, MergingAGeneratedMeshNeverCopiesPastItsArrays)
{
    Mesh8 a = meshWith(0, 1, 0);
    Mesh8 generated = meshWith(0, 1, 50);
    // The count claims 5000 vertices while the arrays hold 5; the merge goes by the count but
    // reads only what the arrays hold.
    slot(2).Geometry.VertexCount = 5000; // counts vertices of a mesh its arrays do not hold
    a.MergeMesh(generated);
    const MeshGeometry& g = slot(1).Geometry;
    EXPECT_EQ(g.VertexCount, 5004);
    ASSERT_EQ(g.Vertices.size(), 5005u);
    // Element 4 is the source's vertex 0, at x = 50 + 100 = 150.
    EXPECT_EQ(g.Vertices[4].x, 150.0f);
    EXPECT_EQ(g.Vertices[9].x, 0.0f) << "what the source does not hold arrives as zero";
    EXPECT_EQ(g.colorVertices()[5004].diffuse, 0);
}

TEST_F(MeshTest, MergePastTheGroupLimitIsRefusedWithoutChange)
{
    Mesh8 a = createMeshInTable(), b = createMeshInTable();
    a.SetGroupPointer(32000);
    b.SetGroupPointer(1000);
    // 32000 + 1000 groups go past the limit, so the merge fails with code 6 and a stays as it was.
    EXPECT_EQ(errorCode([&] { a.MergeMesh(b); }), 6);
    EXPECT_EQ(slot(1).Geometry.GroupCount, 32000);
    EXPECT_EQ(slot(1).Geometry.Groups.size(), 32001u);
}

TEST_F(MeshTest, DuplicateCopiesValuesIntoANewSlot)
{
    Mesh8 tree = blockMesh("Tree");
    slot(1).Geometry.Position = QX_VECTOR3{5, 6, 7};
    slot(1).FrameName = "Trunk";
    slot(1).Parent = 9;
    slot(1).ChildCount = 1;
    slot(1).Children = {0, 4};
    slot(1).KeyFrames.PositionKeyCount = 1;
    slot(1).KeyFrames.PositionKeys = {PositionKey{3, {1, 2, 3}}, PositionKey{}};
    slot(1).SkinPart.Skinned = 1;

    // The values are copied into slot 2 under the new name.
    Mesh8 copy = tree.DuplicateMesh("Copy");
    EXPECT_EQ(copy.GetIndex(), 2);
    EXPECT_EQ(copy.GetMeshName(), "Copy");
    const MeshRecord& c = slot(2);
    expectVector(c.Geometry.Position, 5, 6, 7);
    EXPECT_EQ(c.FrameName, "Trunk");
    EXPECT_EQ(c.Children, (std::vector<int16_t>{0, 4}));
    EXPECT_EQ(c.Parent, 0) << "the parent is not copied";
    EXPECT_EQ(c.SkinPart.Skinned, 0) << "nor the skin part";
    EXPECT_EQ(c.KeyFrames.PositionKeys[0].Frame, 3);
    EXPECT_TRUE(c.Owner == copy);
    EXPECT_EQ(copy.CurrentGroup(), 1);

    // Changes to the copy's vertex and position must not reach the original, so no arrays or
    // position are shared.
    copy.MoveVertex(0, 99, 99, 99);
    slot(2).Geometry.Position.x = 50;
    expectVector(tree.GetVertexPosition(0), 0, 0, 0);
    EXPECT_EQ(slot(1).Geometry.Position.x, 5.0f);

    // Given no name, the new mesh is called Mesh3, after the third slot it fills.
    EXPECT_EQ(tree.DuplicateMesh().GetMeshName(), "Mesh3");
}
