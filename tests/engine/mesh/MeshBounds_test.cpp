// Tests of the bounds (box and sphere), the vertex normals and the billboard texture flip.
#include "MeshTestSupport.h"

#include <cmath>

using namespace qx;
using qxtest::MeshTest;
using qxtest::expectVector;

namespace {

// Every position of the mesh lies in its stored sphere.
void expectSphereHoldsEveryVertex(const MeshGeometry& g)
{
    for (int32_t i = 0; i < g.VertexCount; ++i) {
        const NormalVertex& v = g.Vertices[size_t(i)];
        const double dx = v.x - g.SphereCenter.x, dy = v.y - g.SphereCenter.y, dz = v.z - g.SphereCenter.z;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), g.SphereRadius) << "vertex " << i;
    }
}

} // namespace

TEST_F(MeshTest, BlockBoundsCoverItsFourCornersOnly)
{
    Mesh8 m = blockMesh();
    m.ComputeSphere();
    const MeshGeometry& g = slot(1).Geometry;
    expectVector(g.BoxMin, 0, 0, 0);
    expectVector(g.BoxMax, 64, 0, 64);
    EXPECT_EQ(g.SphereValid, -1);
    expectVector(g.SphereCenter, 32, 0, 32);
    expectSphereHoldsEveryVertex(g);

    const float corners[4][2] = {{1000, 1000}, {1000, 1064}, {1064, 1000}, {1064, 1064}};
    for (int i = 0; i < 4; ++i) {
        m.MoveVertex(i, corners[i][0], 0, corners[i][1]);
    }
    m.ComputeSphere();
    expectVector(g.BoxMin, 1000, 0, 1000); // the spare zero element is not part of the bounds
    expectVector(g.BoxMax, 1064, 0, 1064);
}

TEST_F(MeshTest, BoundsFollowAMovedVertexOnlyWhenComputedAgain)
{
    Mesh8 m = blockMesh();
    m.ComputeSphere();
    const float radius = slot(1).Geometry.SphereRadius;
    m.MoveVertex(3, 64, 48, 64);
    EXPECT_EQ(slot(1).Geometry.BoxMax.y, 0.0f);
    m.ComputeSphere();
    expectVector(slot(1).Geometry.BoxMax, 64, 48, 64);
    EXPECT_GT(slot(1).Geometry.SphereRadius, radius);
    expectSphereHoldsEveryVertex(slot(1).Geometry);
}

TEST_F(MeshTest, SphereReachesTheFirstVertexWhenItLiesFarthest)
{
    Mesh8 m = blockMesh();
    m.MoveVertex(0, -300, 40, -200);
    m.ComputeSphere();
    const MeshGeometry& g = slot(1).Geometry;
    const NormalVertex& first = g.Vertices[0];
    const double dx = first.x - g.SphereCenter.x, dy = first.y - g.SphereCenter.y, dz = first.z - g.SphereCenter.z;
    for (int32_t i = 1; i < g.VertexCount; ++i) {
        const NormalVertex& v = g.Vertices[size_t(i)];
        const double ex = v.x - g.SphereCenter.x, ey = v.y - g.SphereCenter.y, ez = v.z - g.SphereCenter.z;
        ASSERT_GT(dx * dx + dy * dy + dz * dz, ex * ex + ey * ey + ez * ez) << "vertex 0 must be the farthest";
    }
    expectSphereHoldsEveryVertex(g);
}

TEST_F(MeshTest, RadiusIsScaledByTheLargestScaleFactor)
{
    Mesh8 plain = blockMesh(), scaled = blockMesh();
    slot(2).Geometry.Scale = QX_VECTOR3{2, 2, 1};
    plain.ComputeSphere();
    scaled.ComputeSphere();
    EXPECT_FLOAT_EQ(slot(2).Geometry.SphereRadius, 2 * slot(1).Geometry.SphereRadius);
}

TEST_F(MeshTest, BoundsInWorldSpaceUseTheLastWorldMatrix)
{
    Mesh8 m = blockMesh();
    slot(1).WorldTransform.m[3][0] = 10;
    QX_VECTOR3 centre, lo, hi;
    float radius = 0;
    m.GetBoundingBox(lo, hi);
    EXPECT_EQ(slot(1).Geometry.SphereValid, -1) << "a mesh never bounded is bounded first";
    expectVector(lo, 10, 0, 0);
    expectVector(hi, 74, 0, 64);
    m.GetBoundingSphere(centre, radius);
    expectVector(centre, 42, 0, 32);
    EXPECT_EQ(radius, slot(1).Geometry.SphereRadius);
    m.GetBoundingSphere(centre, radius, true);
    expectVector(centre, 32, 0, 32);
}

TEST_F(MeshTest, NoVerticesNoBounds)
{
    Mesh8 m = createMeshInTable();
    m.ComputeSphere();
    EXPECT_EQ(slot(1).Geometry.SphereValid, 0);
}

TEST_F(MeshTest, VertexCountPastTheArraysIsBoundedByWhatTheArraysHold)
{
    Mesh8 m = blockMesh();
    slot(1).Geometry.VertexCount = 1000; // as a generated or water mesh counts its vertices
    m.ComputeSphere();
    expectVector(slot(1).Geometry.BoxMax, 64, 0, 64);
    EXPECT_EQ(slot(1).Geometry.SphereValid, -1);
}

TEST_F(MeshTest, NormalsOfAFaceList)
{
    struct Case {
        const char* what;
        int16_t primitive;
        float size;
        QX_VECTOR3 normal;
    };
    const Case cases[] = {
        {"list", QX_TRIANGLELIST, 1, {0, -1, 0}},
        {"list keeps the cross product's length", QX_TRIANGLELIST, 2, {0, -4, 0}},
        {"strip is normalised", QX_TRIANGLESTRIP, 2, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetMeshTable();
        Mesh8 m = createMeshInTable();
        m.SetPrimitiveType(c.primitive);
        m.AddFace(Texture8{}, false);
        m.AddVertex(0, 0, 0, -1, 0, 0);
        m.AddVertex(c.size, 0, 0, -1, 0, 0);
        m.AddVertex(0, 0, c.size, -1, 0, 0);
        m.ComputeNormals();
        for (int i = 0; i < 3; ++i) {
            const NormalVertex& v = slot(1).Geometry.Vertices[size_t(i)];
            expectVector(QX_VECTOR3{v.nx, v.ny, v.nz}, c.normal.x, c.normal.y, c.normal.z);
        }
        EXPECT_EQ(slot(1).Geometry.ColorVertices[0].x, 0.0f);
    }
}

TEST_F(MeshTest, ListGroupOfFourReachesIntoTheNextGroupAndStopsAtTheArrays)
{
    Mesh8 m = createMeshInTable();
    m.AddFace(Texture8{}, false);
    const float first[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    for (const auto& p : first) {
        m.AddVertex(p[0], p[1], p[2], -1, 0, 0);
    }
    m.AddFace(Texture8{}, false);
    m.AddVertex(0, 1, 0, -1, 0, 0);
    m.AddVertex(1, 0, 0, -1, 0, 0, 5, 5, 5);
    m.ComputeNormals();
    const MeshGeometry& g = slot(1).Geometry;
    // Triangle 3, 4, 5 of the first group overwrites the first two normals of the second group.
    const QX_VECTOR3 bridge = {0 * 0 - 0 * 0, 0 * 1 - 0 * 0, 0 * 0 - 1 * 1};
    expectVector(QX_VECTOR3{g.Vertices[5].nx, g.Vertices[5].ny, g.Vertices[5].nz}, bridge.x, bridge.y, bridge.z);
    // The second group's first triangle takes in the spare element; nothing reaches past the arrays.
    EXPECT_EQ(g.Vertices.size(), 7u);
}

TEST_F(MeshTest, FlipBillboardSwapsTheFirstTextureSet)
{
    Mesh8 m = createMeshInTable();
    m.AddFloor(Texture8{}, 0, 0, 1, 1, 0, 1, 1, false);
    MeshGeometry& g = slot(1).Geometry;
    const float us[4] = {0, 0, 1, 1}, vs[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        g.Vertices[size_t(i)].u = g.ColorVertices[size_t(i)].u = us[i];
        g.Vertices[size_t(i)].v = g.ColorVertices[size_t(i)].v = vs[i];
    }
    m.FlipBillboard(true, false);
    const float wantU[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.Vertices[size_t(i)].u, wantU[i]) << i;
        EXPECT_EQ(g.ColorVertices[size_t(i)].u, wantU[i]) << i;
        EXPECT_EQ(g.Vertices[size_t(i)].v, vs[i]) << i;
    }
    m.FlipBillboard(false, true);
    const float wantV[4] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.Vertices[size_t(i)].v, wantV[i]) << i;
        EXPECT_EQ(g.ColorVertices[size_t(i)].v, wantV[i]) << i;
        EXPECT_EQ(g.Vertices[size_t(i)].u2, 0.98f * (i >= 2) + 0.02f * (i < 2)) << "the second set stays";
    }
    Mesh8 empty = createMeshInTable();
    EXPECT_EQ(errorCode([&] { empty.FlipBillboard(true, true); }), QX_ERR_SUBSCRIPT);
}
