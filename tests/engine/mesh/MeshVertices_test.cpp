// Tests of vertex editing and of the face, group, hierarchy and placement queries.
#include "MeshTestSupport.h"

#include "engine/mesh/KeyFrameAnim8.h"

#include <cmath>
#include <limits>
#include <utility>

using namespace qx;
using qxtest::MeshTest;
using qxtest::expectVector;

// MoveVertex writes the position into both Vertices and colorVertices. With the trailing true it
// adds to the current position instead, so y goes from 20 to 21. It leaves the texture coordinates
// and the bounds alone.
TEST_F(MeshTest, MoveVertexSetsOrAddsInBothArrays)
{
    Mesh8 m = blockMesh();
    m.MoveVertex(2, 10, 20, 30);
    expectVector(m.GetVertexPosition(2), 10, 20, 30);
    EXPECT_EQ(slot(1).Geometry.colorVertices()[2].y, 20.0f);
    m.MoveVertex(2, 0, 1, 0, true);
    expectVector(m.GetVertexPosition(2), 10, 21, 30);
    EXPECT_EQ(slot(1).Geometry.colorVertices()[2].y, 21.0f);
    EXPECT_EQ(slot(1).Geometry.Vertices[2].u, 0.98f) << "texture coordinates are not touched";
    EXPECT_EQ(slot(1).Geometry.SphereValid, 0) << "no bounds are computed";
}

// The second AddFaceFromPoint opens group 3 at vertex 4, just after the quad's 4 vertices. Vertex
// 0 of group 3 is therefore absolute vertex 4, while absolute vertex 0 keeps its place.
TEST_F(MeshTest, MoveVertexInFaceCountsFromTheGroupsFirstVertex)
{
    Mesh8 m = blockMesh();
    m.AddFaceFromPoint(Texture8{}, 100, 0, 0, 100, 0, 1, 101, 0, 0, 101, 0, 1);
    m.MoveVertexInFace(0, 3, 7, 7, 7);
    expectVector(m.GetVertexPosition(4), 7, 7, 7);
    expectVector(m.GetVertexPosition(0, 3), 7, 7, 7);
    expectVector(m.GetVertexPosition(0), 0, 0, 0);
}

// The arrays hold VertexCount + 1 entries, 5 here, so vertex 4 is accepted and 5 is refused. Group
// numbers above GroupCount (2) or below 1 are refused. The largest int32 vertex number is refused
// as well.
TEST_F(MeshTest, VertexNumbersAndGroupsOutsideTheArraysFail)
{
    Mesh8 m = blockMesh();
    struct Case {
        int32_t vertex;
        int16_t group;
        int32_t code;
    };
    const Case cases[] = {
        {3, 0, 0},                   // last vertex
        {4, 0, 0},                   // the spare element is in the arrays
        {5, 0, QX_ERR_SUBSCRIPT},    // past the arrays
        {-1, 0, QX_ERR_SUBSCRIPT},   // before them
        {0, 3, QX_ERR_SUBSCRIPT},    // no such group
        {0, -1, QX_ERR_SUBSCRIPT},   // nor this one
        {std::numeric_limits<int32_t>::max(), 2, QX_ERR_SUBSCRIPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertex << " in group " << c.group);
        EXPECT_EQ(errorCode([&] { m.MoveVertexInFace(c.vertex, c.group, 1, 1, 1); }), c.code);
        EXPECT_EQ(errorCode([&] { m.GetVertexPosition(c.vertex, c.group); }), c.code);
        EXPECT_EQ(errorCode([&] { m.UpdateVertexInFace(c.vertex, c.group, {}, 0, 0, 0, 0, 0, 0); }), c.code);
    }
    // None of the calls above, failing or not, change the size of the arrays.
    EXPECT_EQ(slot(1).Geometry.Vertices.size(), 5u);
}

// UpdateVertex sets the diffuse colour, the normal and the second texture coordinates, and leaves
// the specular at -1. The advanced form takes u, v, u2 and v2 in that order and also sets the
// specular (99).
TEST_F(MeshTest, UpdateVertexKeepsTheSpecularAndTheAdvancedFormSetsIt)
{
    Mesh8 m = blockMesh();
    m.UpdateVertex(1, {1, 2, 3}, 0x11223344, 0.5f, 0.25f, 0, 1, 0);
    const MeshGeometry& g = slot(1).Geometry;
    EXPECT_EQ(g.colorVertices()[1].diffuse, 0x11223344);
    EXPECT_EQ(g.colorVertices()[1].specular, -1);
    EXPECT_EQ(g.Vertices[1].ny, 1.0f);
    EXPECT_EQ(g.Vertices[1].u2, 0.5f);
    m.UpdateVertexAdvanced(1, {4, 5, 6}, 7, 0.1f, 0.2f, 0.3f, 0.4f, 0, 0, 1, 99);
    EXPECT_EQ(g.colorVertices()[1].specular, 99);
    EXPECT_EQ(g.Vertices[1].u2, 0.3f);
    EXPECT_EQ(g.colorVertices()[1].v2, 0.4f);
    EXPECT_EQ(g.Vertices[1].v, 0.2f);
}

// GetDataAccess resizes the vector from 2 to VertexCount + 1 = 5 entries and copies each position.
// The spare last entry is zeroed, and num is set to 4.
TEST_F(MeshTest, GetDataAccessGivesEveryPositionAndAZeroLastElement)
{
    Mesh8 m = blockMesh();
    std::vector<QX_VECTOR3> positions(2, QX_VECTOR3{9, 9, 9});
    int32_t num = 0;
    m.GetDataAccess(positions, num);
    EXPECT_EQ(num, 4);
    ASSERT_EQ(positions.size(), 5u);
    expectVector(positions[3], 64, 0, 64);
    expectVector(positions[4], 0, 0, 0);
}

// GetFace reads a group from its First up to the next group's First. Group 1 is the empty group
// made with the mesh and group 2 is the quad. The texture number passed to blockMesh (6) comes
// back as TextureId.
TEST_F(MeshTest, GetFaceReadsTheRunUpToTheNextGroup)
{
    Mesh8 m = blockMesh("", 6);
    QX_RETURNFACE f = m.GetFace(2);
    EXPECT_EQ(f.VertexCount, 4);
    EXPECT_EQ(f.VertexIdNumbers, (std::vector<int32_t>{0, 1, 2, 3}));
    ASSERT_EQ(f.VertexPosition.size(), 4u);
    expectVector(f.VertexPosition[1], 0, 0, 64);
    EXPECT_EQ(f.TextureId, 6);
    EXPECT_EQ(f.FaceDisabled, 0);

    QX_RETURNFACE empty = m.GetFace(1);
    EXPECT_EQ(empty.VertexCount, 0);
    EXPECT_TRUE(empty.VertexIdNumbers.empty());

    // AddFace appends an empty group 3. Groups 4 and -1 do not exist.
    m.AddFace(Texture8{}, false);
    EXPECT_TRUE(m.GetFace(3).VertexPosition.empty()) << "an empty last group gives empty arrays";
    EXPECT_EQ(errorCode([&] { m.GetFace(4); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(errorCode([&] { m.GetFace(-1); }), QX_ERR_SUBSCRIPT);
}

// DisableFace stores -1 or 0 in the group's Disabled flag, and GetFace reports the same value.
// GetGroupFromName ignores case and returns 0 when no name matches. GetGroupsNumber counts groups
// 1 and 2.
TEST_F(MeshTest, DisableFaceAndGroupNames)
{
    Mesh8 m = blockMesh();
    m.DisableFace(2, true);
    EXPECT_EQ(slot(1).Geometry.Groups[2].Disabled, -1);
    EXPECT_EQ(m.GetFace(2).FaceDisabled, -1);
    m.DisableFace(2, false);
    EXPECT_EQ(slot(1).Geometry.Groups[2].Disabled, 0);
    EXPECT_EQ(errorCode([&] { m.DisableFace(5, true); }), QX_ERR_SUBSCRIPT);

    slot(1).Geometry.Groups[2].GroupName = "Roof";
    EXPECT_EQ(m.GetGroupFromName("rOOF"), 2);
    EXPECT_EQ(m.GetGroupFromName("Wall"), 0);
    EXPECT_EQ(m.GetGroupName(2), "Roof");
    EXPECT_EQ(m.GetGroupsNumber(), 2);
    EXPECT_EQ(errorCode([&] { m.GetGroupName(3); }), QX_ERR_SUBSCRIPT);
}

// Children holds ChildCount + 1 slot numbers, with entry 0 unused. The search checks the mesh's
// own FrameName, then descends, comparing names with case. A cycle still ends in nothing, and a
// Children vector shorter than ChildCount throws QX_ERR_SUBSCRIPT.
TEST_F(MeshTest, GetChildFrameSearchesDepthFirstAndCaseSensitively)
{
    Mesh8 root = createMeshInTable(), arm = createMeshInTable(), hand = createMeshInTable();
    slot(1).FrameName = "Body";
    slot(2).FrameName = "Arm";
    slot(3).FrameName = "Hand";
    slot(1).ChildCount = 1;
    slot(1).Children = {0, 2};
    slot(2).ChildCount = 1;
    slot(2).Children = {0, 3};
    EXPECT_TRUE(root.GetChildFrame("Hand") == hand);
    EXPECT_TRUE(root.GetChildFrame("Body") == root);
    EXPECT_TRUE(root.GetChildFrame("hand").isNothing());
    slot(3).ChildCount = 1;
    slot(3).Children = {0, 1}; // a cycle
    EXPECT_TRUE(root.GetChildFrame("Leg").isNothing());
    slot(3).Children = {0};
    EXPECT_EQ(errorCode([&] { root.GetChildFrame("Leg"); }), QX_ERR_SUBSCRIPT);
}

// A zero move leaves MatrixDirty clear. With the identity rotation, a move of (2, 3, 4) lands at
// (4, 3, 2), so the first argument goes to z and the third to x, and the matrix is marked dirty.
TEST_F(MeshTest, PlacementQueries)
{
    Mesh8 m = createMeshInTable();
    MeshRecord& r = slot(1);
    r.MatrixDirty = 0;
    m.MoveRelative(0, 0, 0);
    EXPECT_EQ(r.MatrixDirty, 0);
    m.MoveRelative(2, 3, 4);
    expectVector(r.Geometry.Position, 4, 3, 2);
    EXPECT_EQ(r.MatrixDirty, -1);

    const float s = std::sin(0.3f), c = std::cos(0.3f);
    // This is a turn of 0.3 about y in row form, so GetRotation2 returns (0, 0.3, 0).
    r.RotationMatrix = QX_MATRIX{{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}};
    expectVector(m.GetRotation2(), 0, 0.3f, 0);
    QX_MATRIX out;
    m.GetRotationMatrix(out);
    EXPECT_EQ(out.m[0][2], -s);

    // Row 3 holds the translation. An x of 10 there moves (1, 2, 3) to (11, 2, 3).
    r.WorldTransform.m[3][0] = 10;
    expectVector(m.GetWorldPosition({1, 2, 3}), 11, 2, 3);
}

// A count far beyond the 5 entries held is refused before the output vector is touched.
TEST_F(MeshTest, GetDataAccessRefusesACountPastTheArrays)
{
    Mesh8 m = blockMesh();
    slot(1).Geometry.VertexCount = 2000000000; // as a generated mesh counts vertices its arrays do not hold
    std::vector<QX_VECTOR3> positions;
    int32_t num = 0;
    EXPECT_EQ(errorCode([&] { m.GetDataAccess(positions, num); }), QX_ERR_SUBSCRIPT);
    EXPECT_TRUE(positions.empty());
}

// The render pipeline keeps its device copy while the change number stays: every write of the vertex
// arrays must take a new one, and copies of a geometry must not reuse one.
TEST_F(MeshTest, EveryWriteOfTheVertexArraysTakesANewChangeNumber)
{
    Mesh8 other = blockMesh("other");
    // Each write runs on a fresh block mesh. other is captured by reference, so MergeMesh always
    // merges the same quad.
    const std::pair<const char*, std::function<void(Mesh8&)>> writes[] = {
        {"MoveVertex", [](Mesh8& m) { m.MoveVertex(1, 5, 6, 7); }},
        {"MoveVertexInFace", [](Mesh8& m) { m.MoveVertexInFace(0, 1, 1, 1, 1, true); }},
        {"UpdateVertex", [](Mesh8& m) { m.UpdateVertex(0, QX_VECTOR3{1, 2, 3}, 9, 0, 0, 0, 1, 0); }},
        {"UpdateVertexAdvanced",
         [](Mesh8& m) { m.UpdateVertexAdvanced(0, QX_VECTOR3{1, 2, 3}, 9, 0, 0, 0, 0, 0, 1, 0, 4, false); }},
        {"SetColor", [](Mesh8& m) { m.SetColor(0x123456); }},
        {"ComputeNormals", [](Mesh8& m) { m.ComputeNormals(); }},
        {"FlipBillboard", [](Mesh8& m) { m.FlipBillboard(true, true); }},
        {"AddVertex", [](Mesh8& m) { m.AddVertex(1, 2, 3, 0, 0, 0); }},
        {"AddFaceFromPoint",
         [](Mesh8& m) { m.AddFaceFromPoint(Texture8{}, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, true, false); }},
        {"MergeMesh", [&other](Mesh8& m) { m.MergeMesh(other); }},
    };
    for (const auto& [name, write] : writes) {
        Mesh8 m = blockMesh(name);
        const uint64_t before = m.record().Geometry.VertexChange;
        write(m);
        EXPECT_NE(m.record().Geometry.VertexChange, before) << name;
    }
    Mesh8 original = blockMesh("original");
    // A duplicate gets a number of its own, and the same write made to both meshes afterwards
    // still leaves them with different numbers.
    Mesh8 copy = original.DuplicateMesh("copy");
    EXPECT_NE(copy.record().Geometry.VertexChange, original.record().Geometry.VertexChange);
    original.MoveVertex(0, 1, 1, 1);
    copy.MoveVertex(0, 1, 1, 1);
    EXPECT_NE(copy.record().Geometry.VertexChange, original.record().Geometry.VertexChange)
        << "the same write to two meshes gives two numbers";
}
