// Tests of face building: the block quad, faces and groups, vertices and the other shape builders.
#include "MeshTestSupport.h"

#include <cmath>
#include <limits>

using namespace qx;
using qxtest::MeshTest;

// The "12" and 7 reach the mesh as texture slot 7 on group 2.
TEST_F(MeshTest, BlockQuadIsOneStripGroupOfFourWhiteVertices)
{
    Mesh8 m = blockMesh("12", 7);
    const MeshGeometry& g = slot(1).Geometry;
    EXPECT_EQ(g.PrimitiveType, QX_TRIANGLESTRIP);
    EXPECT_EQ(g.GroupCount, 2);
    EXPECT_EQ(m.CurrentGroup(), 2);
    EXPECT_EQ(g.Groups[1].Count, 0) << "group 1 of a fresh mesh stays empty";
    EXPECT_EQ(g.Groups[2].First, 0);
    EXPECT_EQ(g.Groups[2].Count, 4);
    // The index list has a leading unused 0, so vertex n is entry n, for Count entries.
    EXPECT_EQ(g.Groups[2].Indices, (std::vector<int32_t>{0, 0, 1, 2, 3}));
    EXPECT_EQ(g.Groups[2].TextureSlot, 7);
    EXPECT_EQ(g.Groups[2].LightMapSlot, 0);
    EXPECT_EQ(g.VertexCount, 4);
    // Both arrays hold one element more than VertexCount; element 4 is that spare.
    ASSERT_EQ(g.Vertices.size(), 5u);
    ASSERT_EQ(g.colorVertices().size(), 5u);

    struct Expected {
        float x, z, u, v;
    };
    // Texture coordinates are inset by 0.02 from each edge, so a tile of 1 gives 0.02 and 0.98.
    const Expected want[4] = {{0, 0, 0.02f, 0.02f}, {0, 64, 0.02f, 0.98f}, {64, 0, 0.98f, 0.02f},
        {64, 64, 0.98f, 0.98f}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const NormalVertex& n = g.Vertices[size_t(i)];
        const ColorVertex& c = g.colorVertices()[size_t(i)];
        EXPECT_EQ(n.x, want[i].x);
        EXPECT_EQ(n.z, want[i].z);
        EXPECT_EQ(n.u, want[i].u);
        EXPECT_EQ(n.v, want[i].v);
        EXPECT_EQ(n.u2, n.u);
        EXPECT_EQ(n.v2, n.v);
        EXPECT_EQ(n.nx, 1.0f);
        EXPECT_EQ(n.ny, 0.0f);
        EXPECT_EQ(n.nz, 0.0f);
        EXPECT_EQ(c.diffuse, -1) << "white: all 32 bits set";
        EXPECT_EQ(c.specular, -1);
        EXPECT_EQ(c.u, n.u);
        EXPECT_EQ(c.v2, n.v);
        EXPECT_EQ(c.x, n.x);
    }
    EXPECT_EQ(g.Vertices[4].x, 0.0f);
    EXPECT_EQ(g.Vertices[4].u, 0.0f);
    EXPECT_EQ(g.colorVertices()[4].diffuse, 0) << "the spare element stays zero";
}

TEST_F(MeshTest, QuadTexturesScaleWithTheTileAndCanComeFromTheFacePositions)
{
    Mesh8 m = createMeshInTable();
    // The trailing 4 and 2 scale the inset coordinates: u 0.02 * 4 = 0.08 and 0.98 * 4 = 3.92; v
    // 0.04 and 1.96.
    m.AddFaceFromPoint(Texture8{}, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 4, 2);
    const MeshGeometry& g = slot(1).Geometry;
    EXPECT_EQ(g.Vertices[0].u, 0.08f);
    EXPECT_EQ(g.Vertices[3].u, 3.92f);
    EXPECT_EQ(g.Vertices[0].v, 0.04f);
    EXPECT_EQ(g.Vertices[3].v, 1.96f);
    EXPECT_EQ(g.Groups[2].TextureSlot, 0) << "no texture gives slot 0";

    // With both trailing flags true, the four corners take u and v from these face positions
    // instead of the insets, giving exact 0 and 1.
    m.SetFacePosition({0, 1, 0, 1}, {0, 0, 1, 1});
    m.AddFaceFromPoint(Texture8{}, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, true, true);
    const float want[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.Vertices[size_t(4 + i)].u, want[i][0]) << i;
        EXPECT_EQ(g.Vertices[size_t(4 + i)].v, want[i][1]) << i;
    }
}

TEST_F(MeshTest, FacePositionsMissingAnElementFailAfterTheEarlierVertices)
{
    Mesh8 m = createMeshInTable();
    // Only three face positions are set, so the fourth corner fails with QX_ERR_SUBSCRIPT. The
    // group and the three earlier vertices have already been added and are kept.
    m.SetFacePosition({0, 1, 0}, {0, 0, 1});
    EXPECT_EQ(errorCode([&] { m.AddFaceFromPoint(Texture8{}, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, true, true); }),
        QX_ERR_SUBSCRIPT);
    EXPECT_EQ(slot(1).Geometry.GroupCount, 2);
    EXPECT_EQ(slot(1).Geometry.VertexCount, 3) << "vertex 4 reads element 3, which is missing";

    Mesh8 n = createMeshInTable();
    EXPECT_EQ(errorCode([&] { n.AddTriangle(Texture8{}, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, true, true); }),
        QX_ERR_SUBSCRIPT) << "no face positions at all";
}

TEST_F(MeshTest, AddFaceStartsTheNextGroupAfterTheLastVertex)
{
    Mesh8 m = blockMesh();
    // AddFace returns the new group's number. A lightmap flag of false gives LightMapSlot -1; true
    // gives 0.
    EXPECT_EQ(m.AddFace(Texture8{9}, false), 3) << "the result is the new group's number";
    const MeshGeometry& g = slot(1).Geometry;
    EXPECT_EQ(g.GroupCount, 3);
    EXPECT_EQ(m.CurrentGroup(), 3);
    EXPECT_EQ(g.Groups[3].First, 4);
    EXPECT_EQ(g.Groups[3].TextureSlot, 9);
    EXPECT_EQ(g.Groups[3].LightMapSlot, -1);
    EXPECT_EQ(m.AddFace(Texture8{}, true), 4);
    EXPECT_EQ(g.Groups[4].LightMapSlot, 0);
}

TEST_F(MeshTest, SetGroupPointerRestartsDropsOrSelects)
{
    Mesh8 m = blockMesh();
    MeshGeometry& g = slot(1).Geometry;
    m.SetGroupPointer(2); // the last group restarts empty at the end
    EXPECT_EQ(g.GroupCount, 2);
    EXPECT_EQ(g.Groups[2].First, 4);
    EXPECT_EQ(g.Groups[2].Count, 0);
    EXPECT_EQ(g.Groups[2].TextureSlot, 3) << "the other fields stay";
    m.SetGroupPointer(1); // drops group 2
    EXPECT_EQ(g.GroupCount, 1);
    EXPECT_EQ(g.Groups.size(), 2u);
    // Groups.size() stays one above GroupCount, because element 0 is kept as group 0.
    m.SetGroupPointer(4); // creates the empty groups in between
    EXPECT_EQ(g.GroupCount, 4);
    EXPECT_EQ(g.Groups.size(), 5u);
    m.SetGroupPointer(1); // only selects
    EXPECT_EQ(g.GroupCount, 4);
    EXPECT_EQ(m.CurrentGroup(), 1);

    Mesh8 single = blockMesh();
    single.SetGroupPointer(1);
    single.SetGroupPointer(0);
    const MeshGeometry& s = slot(2).Geometry;
    EXPECT_EQ(s.GroupCount, 0);
    EXPECT_EQ(s.Groups[0].First, 4);
    // Group 0 starts at element 4, so vertex 0 reads the spare element 4, while vertex 1 would be
    // element 5, past the array.
    EXPECT_EQ(errorCode([&] { single.GetVertexPosition(0); }), 0) << "vertex 0 through group 0 is element 4";
    EXPECT_EQ(errorCode([&] { single.GetVertexPosition(1); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(errorCode([&] { single.SetGroupPointer(-1); }), QX_ERR_SUBSCRIPT);
}

TEST_F(MeshTest, AddVertexAppendsToBothArraysAndTheCurrentGroup)
{
    Mesh8 m = createMeshInTable();
    // AddVertex returns the new vertex's 0-based number. The colour is rounded half to even (2.5
    // to 2, 3.5 to 4), and specular takes the same value as diffuse.
    EXPECT_EQ(m.AddVertex(1, 2, 3, 2.5, 0.25f, 0.75f), 0);
    EXPECT_EQ(m.AddVertex(4, 5, 6, 3.5, 0, 0, 0, 1, 0), 1);
    const MeshGeometry& g = slot(1).Geometry;
    EXPECT_EQ(g.Vertices[0].nz, 1.0f) << "the default normal is (0, 0, 1)";
    EXPECT_EQ(g.Vertices[0].v2, 0.75f);
    EXPECT_EQ(g.colorVertices()[0].diffuse, 2) << "halves go to even";
    EXPECT_EQ(g.colorVertices()[1].diffuse, 4);
    EXPECT_EQ(g.colorVertices()[1].specular, 4);
    EXPECT_EQ(g.Groups[1].Indices, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(g.Groups[1].Count, 2);

    m.SetGroupPointer(-3); // a negative group takes the vertex into no group
    EXPECT_EQ(m.AddVertex(0, 0, 0, 0, 0, 0), 2);
    EXPECT_EQ(g.Groups[1].Count, 2);
}

TEST_F(MeshTest, RefusedVertexLeavesTheArraysInStep)
{
    Mesh8 m = createMeshInTable();
    m.AddVertex(1, 1, 1, -1, 0, 0);
    // Colours outside the int32 range, as well as NaN and infinity, raise error 6 before anything
    // is appended. That is why the counts below stay at one vertex plus the spare, and why
    // 2147483647 is accepted.
    const double refused[] = {4294967295.0, -2147483649.0, std::nan(""), std::numeric_limits<double>::infinity()};
    for (double colour : refused) {
        EXPECT_EQ(errorCode([&] { m.AddVertex(9, 9, 9, colour, 0, 0); }), 6) << colour;
    }
    const MeshGeometry& g = slot(1).Geometry;
    EXPECT_EQ(g.VertexCount, 1);
    EXPECT_EQ(g.Vertices.size(), 2u);
    EXPECT_EQ(g.colorVertices().size(), 2u);
    EXPECT_EQ(g.Groups[1].Count, 1);
    EXPECT_EQ(m.AddVertex(0, 0, 0, 2147483647.0, 0, 0), 1);

    // A current group the groups no longer reach (another handle on slot 0 shrank them) is refused too.
    Mesh8 a = Mesh8::construct(), b = Mesh8::construct();
    // Both handles share slot 0; b selecting group 4 cuts the groups down to 4, leaving a's group
    // 5 out of reach.
    a.SetGroupPointer(5);
    b.SetGroupPointer(4);
    EXPECT_EQ(errorCode([&] { a.AddVertex(0, 0, 0, 0, 0, 0); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(slot(0).Geometry.VertexCount, 0);
}

TEST_F(MeshTest, WallsAndFloorFollowTheirTables)
{
    Mesh8 m = createMeshInTable();
    // The wall's corners run 5, 15, 5, 15 in height. Corner 3 carries u 2 and v 3 as given, with
    // no 0.02 inset, unlike the quads.
    m.AddWall(Texture8{}, 0, 0, 10, 0, 10, 5, 2, 3);
    const MeshGeometry& g = slot(1).Geometry;
    const float heights[4] = {5, 15, 5, 15};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.Vertices[size_t(i)].y, heights[i]) << i;
    }
    EXPECT_EQ(g.Vertices[2].nz, -1.0f) << "every wall vertex carries the wall's own normal";
    EXPECT_EQ(g.Vertices[3].nz, -1.0f);
    EXPECT_EQ(g.Vertices[3].u, 2.0f);
    EXPECT_EQ(g.Vertices[3].v, 3.0f);
    EXPECT_EQ(g.PrimitiveType, QX_TRIANGLESTRIP);

    Mesh8 w2 = createMeshInTable();
    w2.AddWall2(Texture8{}, 0, 0, 10, 0, 4, 6, 1, 2);
    EXPECT_EQ(slot(2).Geometry.PrimitiveType, QX_TRIANGLESTRIP);
    EXPECT_EQ(slot(2).Geometry.Vertices[3].y, 8.0f);

    Mesh8 f = createMeshInTable();
    f.AddFloor(Texture8{}, 0, 0, 8, 8, 2);
    const NormalVertex& v = slot(3).Geometry.Vertices[1];
    EXPECT_EQ(v.ny, -1.0f);
    EXPECT_EQ(v.z, 8.0f);
    EXPECT_EQ(v.v, 0.98f);

    Mesh8 t = createMeshInTable();
    t.AddTriangle(Texture8{}, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // AddTriangle on a fresh mesh keeps the triangle-list type, whereas the wall and quad builders
    // switch to a strip.
    EXPECT_EQ(slot(4).Geometry.PrimitiveType, QX_TRIANGLELIST) << "a triangle leaves the primitive type";
    EXPECT_EQ(slot(4).Geometry.VertexCount, 3);
}

TEST_F(MeshTest, GroupCountPastItsLimitIsRefused)
{
    Mesh8 m = createMeshInTable();
    // 32767 is the largest int16, so a further AddFace would need group 32768. It is refused with
    // error 6, the description names the limit, and GroupCount is left unchanged.
    m.SetGroupPointer(32767);
    EXPECT_EQ(slot(1).Geometry.GroupCount, 32767);
    try {
        m.AddFace(Texture8{}, true);
        FAIL() << "group 32768 was made";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6);
        EXPECT_NE(e.description().find("32767"), std::string::npos);
    }
    EXPECT_EQ(slot(1).Geometry.GroupCount, 32767);
}
