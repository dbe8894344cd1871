// Tests of the bounds (box and sphere), the vertex normals and the billboard texture flip.
#include "MeshTestSupport.h"

#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/QuadBounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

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
        EXPECT_EQ(slot(1).Geometry.colorVertices()[0].x, 0.0f);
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
        g.Vertices[size_t(i)].u = g.colorVertices()[size_t(i)].u = us[i];
        g.Vertices[size_t(i)].v = g.colorVertices()[size_t(i)].v = vs[i];
    }
    m.FlipBillboard(true, false);
    const float wantU[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.Vertices[size_t(i)].u, wantU[i]) << i;
        EXPECT_EQ(g.colorVertices()[size_t(i)].u, wantU[i]) << i;
        EXPECT_EQ(g.Vertices[size_t(i)].v, vs[i]) << i;
    }
    m.FlipBillboard(false, true);
    const float wantV[4] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.Vertices[size_t(i)].v, wantV[i]) << i;
        EXPECT_EQ(g.colorVertices()[size_t(i)].v, wantV[i]) << i;
        EXPECT_EQ(g.Vertices[size_t(i)].u2, 0.98f * (i >= 2) + 0.02f * (i < 2)) << "the second set stays";
    }
    Mesh8 empty = createMeshInTable();
    EXPECT_EQ(errorCode([&] { empty.FlipBillboard(true, true); }), QX_ERR_SUBSCRIPT);
}

namespace {

// The sphere as the bounds have always been formed: the centroid divided out in double, the radius rounded
// up to the next float with std::nextafter.
void referenceSphere(const std::vector<QX_VECTOR3>& at, QX_VECTOR3& centre, float& radius)
{
    double sum[3] = {0, 0, 0};
    for (const QX_VECTOR3& v : at) {
        sum[0] += v.x;
        sum[1] += v.y;
        sum[2] += v.z;
    }
    const double n = double(at.size());
    centre = QX_VECTOR3{float(sum[0] / n), float(sum[1] / n), float(sum[2] / n)};
    double farthest = 0;
    for (const QX_VECTOR3& v : at) {
        const double dx = double(v.x) - centre.x, dy = double(v.y) - centre.y, dz = double(v.z) - centre.z;
        farthest = std::max(farthest, dx * dx + dy * dy + dz * dz);
    }
    const double exact = std::sqrt(farthest);
    radius = float(exact);
    if (double(radius) < exact) radius = std::nextafter(radius, HUGE_VALF);
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Both vertex arrays and the bounds hold the same bits.
void expectSameVerticesAndBounds(const MeshGeometry& a, const MeshGeometry& b)
{
    ASSERT_EQ(a.Vertices.size(), b.Vertices.size());
    EXPECT_EQ(std::memcmp(a.Vertices.data(), b.Vertices.data(), a.Vertices.size() * sizeof(NormalVertex)), 0);
    EXPECT_EQ(
        std::memcmp(a.colorVertices().data(), b.colorVertices().data(), a.colorVertices().size() * sizeof(ColorVertex)),
        0);
    EXPECT_EQ(a.SphereValid, b.SphereValid);
    EXPECT_TRUE(sameBits(a.SphereRadius, b.SphereRadius));
    EXPECT_EQ(std::memcmp(&a.SphereCenter, &b.SphereCenter, sizeof a.SphereCenter), 0);
    EXPECT_EQ(std::memcmp(&a.BoxMin, &b.BoxMin, sizeof a.BoxMin), 0);
    EXPECT_EQ(std::memcmp(&a.BoxMax, &b.BoxMax, sizeof a.BoxMax), 0);
}

} // namespace

TEST_F(MeshTest, SphereMatchesTheDoubleFormulaBitForBit)
{
    std::mt19937 random(41);
    std::uniform_real_distribution<float> small(-1.0f, 1.0f), large(-3e4f, 3e4f), huge(-3e38f, 3e38f);
    std::uniform_real_distribution<float>* ranges[] = {&small, &large, &huge};
    for (int round = 0; round < 3000; ++round) {
        std::uniform_real_distribution<float>& range = *ranges[round % 3];
        const int count = 1 + round % 8; // powers of two and others
        Mesh8 m = qx::createMeshInTable("");
        std::vector<QX_VECTOR3> at;
        for (int i = 0; i < count; ++i) {
            at.push_back(QX_VECTOR3{range(random), range(random), range(random)});
            m.AddVertex(at.back().x, at.back().y, at.back().z, 0, 0, 0);
        }
        m.ComputeSphere();
        QX_VECTOR3 centre;
        float radius = 0;
        referenceSphere(at, centre, radius);
        const MeshGeometry& g = m.record().Geometry;
        ASSERT_EQ(g.VertexCount, count);
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << count << " vertices");
        EXPECT_TRUE(sameBits(g.SphereCenter.x, centre.x) && sameBits(g.SphereCenter.y, centre.y) &&
                    sameBits(g.SphereCenter.z, centre.z));
        ASSERT_TRUE(sameBits(g.SphereRadius, radius)) << g.SphereRadius << " against " << radius;
        qx::resetMeshTable();
    }
}

// The bulk move leaves a mesh exactly as the single moves and ComputeSphere do, failures included.
TEST_F(MeshTest, MovingVerticesTogetherEqualsMovingThemOneByOne)
{
    const QX_VECTOR3 to[] = {{1000, 5, 1000}, {1000, -7, 1064}, {1064, 0.25f, 1000}, {1064, 3, 1064}, {9, 9, 9},
        {1, 2, 3}};
    struct Case {
        int32_t count;
        int32_t code;
    };
    const Case cases[] = {{4, 0}, {1, 0}, {0, 0}, {5, 0} /* the spare element */, {6, QX_ERR_SUBSCRIPT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " vertices");
        Mesh8 single = blockMesh("single"), bulk = blockMesh("bulk");
        const uint64_t before = bulk.record().Geometry.VertexChange;
        EXPECT_EQ(errorCode([&] {
            for (int32_t i = 0; i < c.count; ++i) single.MoveVertex(i, to[i].x, to[i].y, to[i].z);
            single.ComputeSphere();
        }),
            c.code);
        EXPECT_EQ(errorCode([&] { bulk.MoveVerticesComputeSphere(to, c.count); }), c.code);
        const MeshGeometry& b = bulk.record().Geometry;
        expectSameVerticesAndBounds(single.record().Geometry, b);
        EXPECT_EQ(b.VertexChange != before, c.count > 0) << "a move takes a new change number";
        qx::resetMeshTable();
    }
    Mesh8 nothing;
    EXPECT_EQ(errorCode([&] { nothing.MoveVerticesComputeSphere(to, 4); }), QX_ERR_OBJECT_MISSING);
}

// After a run of quads moved together, whatever comes next (a relative or absolute move of one vertex, an
// update that keeps the colour vertex's specular, a colour, a flip, a merge into another mesh) finds both
// vertex arrays as after moves one by one.
TEST_F(MeshTest, WhatFollowsAMoveOfManyQuadsSeesThemAsMovedOneByOne)
{
    const QX_VECTOR3 to[] = {{1000, 5, 1000}, {1000, -7, 1064}, {1064, 0.25f, 1000}, {1064, 3, 1064}};
    const std::function<void(Mesh8&)> next[] = {
        [](Mesh8& m) { m.MoveVertex(1, 2, 3, 4, true); },
        [](Mesh8& m) { m.MoveVertex(3, -2, 30, 4, false); },
        [](Mesh8& m) {
            m.UpdateVertex(0, QX_VECTOR3{8, 8, 8}, 0x123456, 0.5f, 0.25f, 0, 1, 0);
        },
        [](Mesh8& m) { m.SetColor(0x00FF00FF, 2); },
        [](Mesh8& m) { m.FlipBillboard(true, true); },
        [](Mesh8& m) {
            Mesh8 into = blockMesh("into");
            into.MergeMesh(m);
            m = into;
        },
    };
    for (size_t k = 0; k < std::size(next); ++k) {
        SCOPED_TRACE(testing::Message() << "step " << k);
        Mesh8 single = blockMesh("single"), together = blockMesh("together");
        single.MoveVerticesComputeSphere(to, 4);
        Mesh8* run[] = {&together};
        Mesh8::MoveVerticesComputeSpheres(run, 1, to, 4);
        next[k](single);
        next[k](together);
        expectSameVerticesAndBounds(single.record().Geometry, together.record().Geometry);
        qx::resetMeshTable();
    }
}

// Many meshes at once move as each would alone; a failing mesh stops the run after the ones before it.
TEST_F(MeshTest, MovingManyMeshesStopsAtTheFirstFailure)
{
    std::vector<Mesh8> meshes;
    for (int i = 0; i < 40; ++i) meshes.push_back(blockMesh("m" + std::to_string(i)));
    std::vector<QX_VECTOR3> to;
    for (int i = 0; i < 40 * 4; ++i) to.push_back(QX_VECTOR3{float(i), float(2 * i), float(-i)});
    Mesh8 nothing;
    std::vector<Mesh8*> run;
    for (Mesh8& m : meshes) run.push_back(&m);
    run[30] = &nothing;
    EXPECT_EQ(errorCode([&] { Mesh8::MoveVerticesComputeSpheres(run.data(), run.size(), to.data(), 4); }),
        QX_ERR_OBJECT_MISSING);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(testing::Message() << "mesh " << i);
        const MeshGeometry& g = meshes[size_t(i)].record().Geometry;
        if (i < 30) {
            expectVector(meshes[size_t(i)].GetVertexPosition(3), float(4 * i + 3), float(2 * (4 * i + 3)),
                -float(4 * i + 3));
            EXPECT_EQ(g.SphereValid, -1);
            EXPECT_EQ(g.BoxMax.y, float(2 * (4 * i + 3)));
        } else {
            expectVector(meshes[size_t(i)].GetVertexPosition(3), 64, 0, 64);
            EXPECT_EQ(g.SphereValid, 0);
        }
    }
}

namespace {

// Four corners of one quad, as the cases give them.
using Quad = std::array<QX_VECTOR3, 4>;

void expectSameBits(const QX_VECTOR3& a, const QX_VECTOR3& b, const char* what)
{
    EXPECT_TRUE(sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z))
        << what << " (" << a.x << ", " << a.y << ", " << a.z << ") against (" << b.x << ", " << b.y << ", " << b.z
        << ")";
}

// Quads the side-by-side bounds must form exactly as ComputeSphere does: flat and raised blocks, one point
// four times, signed zeros, sub-normal, tiny and huge coordinates, coordinates far apart, and NaN and infinity
// at each corner (the order of the least and greatest steps decides which comes out).
std::vector<Quad> quadCases()
{
    const float big = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
    std::vector<Quad> quads = {
        {{{0, 0, 0}, {0, 0, 64}, {64, 0, 0}, {64, 0, 64}}},
        {{{1000, 5, 1000}, {1000, -7, 1064}, {1064, 0.25f, 1000}, {1064, 3, 1064}}},
        {{{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}}},
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {{{-0.0f, -0.0f, -0.0f}, {-0.0f, -0.0f, -0.0f}, {-0.0f, -0.0f, -0.0f}, {-0.0f, -0.0f, -0.0f}}},
        {{{-0.0f, 0, -0.0f}, {0, -0.0f, 0}, {-0.0f, -0.0f, 0}, {0, 0, -0.0f}}},
        {{{tiny, -tiny, tiny}, {0, tiny, -tiny}, {-tiny, 0, 0}, {tiny, tiny, tiny}}},
        {{{big, big, big}, {big, big, big}, {big, big, big}, {big, big, big}}},
        {{{-big, big, -big}, {big, -big, big}, {big, big, -big}, {-big, -big, big}}},
        {{{big, 0, -big}, {0, 0, 0}, {1, 1, 1}, {-1e-30f, 1e30f, 3}}},
        {{{1e-7f, 1, 1e7f}, {1e7f, 1e-7f, 1}, {1, 1e7f, 1e-7f}, {0.1f, 0.2f, 0.3f}}},
        {{{16777216.0f, 16777218.0f, -16777216.0f}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {16777215.0f, 3, 2}}},
    };
    // The farthest squared distance lies next to the square of a float, so that the radius comes out one float
    // apart when any product is fused with the sum after it (whichever of the three terms it is).
    const float y = 0x1.581f68p+10f, nudge = 0x1.eee4aep-21f;
    quads.push_back(Quad{{{716, y, 0}, {0, -y, 0}, {0, nudge, 0}, {0, 0, 0}}});
    quads.push_back(Quad{{{716, 0, y}, {0, 0, -y}, {0, 0, nudge}, {0, 0, 0}}});
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (size_t corner = 0; corner < 4; ++corner) {
        Quad q = {{{1, -2, 3}, {-4, 5, -6}, {7, -8, 9}, {-0.0f, 0, 0.5f}}};
        for (const QX_VECTOR3 odd :
            {QX_VECTOR3{nan, -inf, inf}, QX_VECTOR3{inf, nan, -0.0f}, QX_VECTOR3{-inf, 0, nan}}) {
            q[corner] = odd;
            quads.push_back(q);
        }
    }
    std::mt19937 random(4141);
    std::uniform_real_distribution<float> small(-1.0f, 1.0f), large(-3e4f, 3e4f), huge(-3e38f, 3e38f);
    std::uniform_real_distribution<float>* ranges[] = {&small, &large, &huge};
    for (int round = 0; round < 3000; ++round) {
        Quad q;
        for (QX_VECTOR3& v : q) {
            // Mixed magnitudes within a quad as well as within a coordinate.
            v = QX_VECTOR3{(*ranges[round % 3])(random), (*ranges[(round / 3) % 3])(random),
                           (*ranges[round % 2])(random)};
        }
        if (round % 7 == 0) q[2] = q[0]; // a repeated corner
        quads.push_back(q);
    }
    return quads;
}

// The scale of quad k when the quads are scaled: plain, fractional, huge and tiny ones, zeros of both signs, a
// negative one, infinity and NaN, a list whose length is no multiple of any group so that the lanes differ.
// Unscaled, every radius shows all its bits.
float scaleOf(size_t k, bool scaled)
{
    if (!scaled) return 1.0f;
    const float scales[] = {1.0f, 2.5f, 0.1f, 3e38f, 1e-30f, std::numeric_limits<float>::denorm_min(), 0.0f,
        -0.0f, -3.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    return scales[k % std::size(scales)];
}

// The single paths; a path the processor lacks reports false.
using BoundPath = bool (*)(const QX_VECTOR3*, size_t, size_t, const quadbounds::QuadTarget*);
struct NamedPath {
    const char* name;
    BoundPath bound;
};

} // namespace

// The bounds formed several quads at a time (on the widest path and on each single one) have the bits
// ComputeSphere gives each quad alone, scale included; groups cut short at every length up to two groups of
// eight and a stride past the four vertices change nothing.
TEST_F(MeshTest, QuadBoundsSideBySideMatchComputeSphereBitForBit)
{
    const std::vector<Quad> quads = quadCases();
    std::vector<quadbounds::QuadBounds> expected[2];
    for (const bool scaled : {false, true}) {
        for (size_t k = 0; k < quads.size(); ++k) {
            Mesh8 m = blockMesh();
            for (int v = 0; v < 4; ++v)
                m.MoveVertex(v, quads[k][size_t(v)].x, quads[k][size_t(v)].y, quads[k][size_t(v)].z);
            const float scale = scaleOf(k, scaled);
            m.ScaleMesh(scale, scale, scale);
            m.ComputeSphere();
            const MeshGeometry& g = m.record().Geometry;
            expected[scaled].push_back(quadbounds::QuadBounds{g.SphereCenter, g.SphereRadius, g.BoxMin, g.BoxMax});
            qx::resetMeshTable();
        }
    }
    const NamedPath paths[] = {
        {"widest",
         [](const QX_VECTOR3* at, size_t stride, size_t count, const quadbounds::QuadTarget* out) {
             quadbounds::boundQuads(at, stride, count, out);
             return true;
         }},
        {"plain",
         [](const QX_VECTOR3* at, size_t stride, size_t count, const quadbounds::QuadTarget* out) {
             quadbounds::boundQuadsPlain(at, stride, count, out);
             return true;
         }},
        {"AVX2", &quadbounds::boundQuadsAvx2},
        {"AVX-512", &quadbounds::boundQuadsAvx512},
    };
    std::vector<size_t> counts = {quads.size(), 64};
    for (size_t count = 1; count <= 17; ++count)
        counts.push_back(count);
    for (const NamedPath& path : paths) {
        if (!path.bound(nullptr, 4, 0, nullptr)) {
            std::cout << path.name << " path skipped: the processor lacks it\n";
            continue;
        }
        for (const bool scaled : {false, true}) {
            for (const size_t stride : {size_t(4), size_t(5)}) {
                for (const size_t count : counts) {
                    SCOPED_TRACE(testing::Message() << path.name << " path, " << (scaled ? "scaled" : "unscaled")
                                                    << ", stride " << stride << ", " << count << " quads");
                    std::vector<QX_VECTOR3> at(count * stride, QX_VECTOR3{-1, -1, -1});
                    for (size_t k = 0; k < count; ++k)
                        std::copy(quads[k].begin(), quads[k].end(), at.begin() + k * stride);
                    std::vector<quadbounds::QuadBounds> got(count);
                    std::vector<quadbounds::QuadTarget> targets;
                    for (size_t k = 0; k < count; ++k)
                        targets.push_back(quadbounds::QuadTarget{&got[k], scaleOf(k, scaled)});
                    path.bound(at.data(), stride, count, targets.data());
                    for (size_t k = 0; k < count; ++k) {
                        SCOPED_TRACE(testing::Message() << "quad " << k);
                        const quadbounds::QuadBounds& want = expected[scaled][k];
                        expectSameBits(got[k].Centre, want.Centre, "centre");
                        ASSERT_TRUE(sameBits(got[k].Radius, want.Radius))
                            << got[k].Radius << " against " << want.Radius;
                        expectSameBits(got[k].BoxMin, want.BoxMin, "box min");
                        expectSameBits(got[k].BoxMax, want.BoxMax, "box max");
                    }
                }
            }
        }
    }
}

namespace {

// A triangle: the bulk moves pass it to the single move, its spare element taking a fourth position.
Mesh8 triangleMesh(const std::string& name)
{
    Mesh8 m = qx::createMeshInTable(name);
    m.AddFace(Texture8{}, false);
    for (int v = 0; v < 3; ++v)
        m.AddVertex(float(v), 0, float(v * v), -1, 0, 0);
    return m;
}

// 150 meshes: plain quads, some scaled, with a triangle and a quad counting its spare vertex among them.
std::vector<Mesh8> mixedMeshes(const std::string& prefix, Mesh8 (*blockMesh)(const std::string&, int16_t))
{
    std::vector<Mesh8> meshes;
    for (int i = 0; i < 150; ++i) {
        if (i % 37 == 5) {
            meshes.push_back(triangleMesh(prefix + std::to_string(i)));
            continue;
        }
        meshes.push_back(blockMesh(prefix + std::to_string(i), 3));
        if (i % 29 == 3) meshes.back().ScaleMesh(2, 3, 1);
        if (i % 41 == 7) meshes.back().record().Geometry.VertexCount = 5;
    }
    return meshes;
}

} // namespace

// A run mixing plain quads (some scaled) with meshes the bulk move passes to the single move (a triangle, a
// quad with its spare vertex in the count) and one mesh twice leaves every mesh as the single moves do, with
// the change numbers taken in mesh order.
TEST_F(MeshTest, MovingAMixedRunEqualsMovingEachMeshAlone)
{
    std::vector<Mesh8> alone = mixedMeshes("a", &blockMesh), together = mixedMeshes("t", &blockMesh);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> height(-500.0f, 500.0f);
    std::vector<QX_VECTOR3> to;
    for (size_t i = 0; i < alone.size() * 4; ++i)
        to.push_back(QX_VECTOR3{float(i), height(random), -float(i)});
    std::vector<Mesh8*> run;
    for (Mesh8& m : together)
        run.push_back(&m);
    run[100] = run[99]; // the same mesh twice: the later positions win
    for (size_t k = 0; k < alone.size(); ++k) {
        Mesh8& m = alone[k == 100 ? 99 : k];
        m.MoveVerticesComputeSphere(&to[k * 4], 4);
    }
    Mesh8::MoveVerticesComputeSpheres(run.data(), run.size(), to.data(), 4);
    uint64_t lastChange = 0;
    for (size_t k = 0; k < alone.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "mesh " << k);
        const MeshGeometry& b = together[k].record().Geometry;
        expectSameVerticesAndBounds(alone[k].record().Geometry, b);
        if (k == 100) continue; // never moved: its place in the run took mesh 99 again
        EXPECT_GT(b.VertexChange, lastChange);
        lastChange = b.VertexChange;
    }
}

// Positions given by number into an array of points (shared corners, in no order, points of several sizes)
// move a mixed run exactly as the same positions given in a row do, and a failing mesh stops both alike.
TEST_F(MeshTest, MovingToPointsByNumberEqualsMovingGivenPositions)
{
    for (const size_t stride : {size_t(12), size_t(16), size_t(20)}) {
        SCOPED_TRACE(testing::Message() << "points " << stride << " bytes apart");
        std::vector<Mesh8> given = mixedMeshes("g", &blockMesh), numbered = mixedMeshes("n", &blockMesh);
        constexpr size_t kPoints = 97;
        std::vector<unsigned char> points(kPoints * stride, 0xEE);
        std::mt19937 random(static_cast<unsigned>(stride));
        std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
        std::vector<QX_VECTOR3> at(kPoints);
        for (size_t p = 0; p < kPoints; ++p) {
            at[p] = QX_VECTOR3{coordinate(random), coordinate(random), coordinate(random)};
            std::memcpy(&points[p * stride], &at[p], sizeof(QX_VECTOR3));
        }
        std::vector<int32_t> indices;
        std::vector<QX_VECTOR3> to;
        for (size_t k = 0; k < given.size() * 4; ++k) {
            indices.push_back(int32_t(random() % kPoints));
            to.push_back(at[size_t(indices.back())]);
        }
        indices.back() = kPoints - 1; // the last point of the array, read to its end
        to.back() = at[kPoints - 1];
        Mesh8 nothing;
        std::vector<Mesh8*> givenRun;
        std::vector<Mesh8> numberedRun; // a row of handles
        for (size_t k = 0; k < given.size(); ++k) {
            givenRun.push_back(k == 120 ? &nothing : &given[k]);
            numberedRun.push_back(k == 120 ? nothing : numbered[k]);
        }
        for (const size_t count : {size_t(29), given.size()}) {
            const int32_t code = errorCode([&] {
                Mesh8::MoveVerticesToPointsComputeSpheres(numberedRun.data() + given.size() - count, count,
                    points.data(), stride, indices.data() + (given.size() - count) * 4, 4);
            });
            EXPECT_EQ(code, errorCode([&] {
                Mesh8::MoveVerticesComputeSpheres(givenRun.data() + given.size() - count, count,
                    to.data() + (given.size() - count) * 4, 4);
            }));
        }
        for (size_t k = 0; k < given.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "mesh " << k);
            expectSameVerticesAndBounds(given[k].record().Geometry, numbered[k].record().Geometry);
        }
        qx::resetMeshTable();
    }
}

// Wherever the failing mesh stands in a long run (first, at either side of a run's end, far from the start,
// last) and whatever fails (a handle that is nothing, a mesh of two vertices given four), the meshes
// before it are moved and bounded with change numbers one after another, as single moves take them, and the
// meshes after it are left as they were.
TEST_F(MeshTest, MovingALongRunStopsAtItsFailureWhereverItStands)
{
    constexpr int kMeshes = 200;
    std::vector<QX_VECTOR3> to;
    for (int i = 0; i < kMeshes * 4; ++i)
        to.push_back(QX_VECTOR3{float(i), float(3 * i), float(-i)});
    struct Case {
        int failing;
        bool twoVertices;
        int32_t code;
    };
    const Case cases[] = {{0, false, QX_ERR_OBJECT_MISSING}, {1, true, QX_ERR_SUBSCRIPT},
        {63, false, QX_ERR_OBJECT_MISSING}, {64, true, QX_ERR_SUBSCRIPT}, {100, false, QX_ERR_OBJECT_MISSING},
        {150, true, QX_ERR_SUBSCRIPT}, {kMeshes - 1, false, QX_ERR_OBJECT_MISSING}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "failing mesh " << c.failing << (c.twoVertices ? ", two vertices" : ""));
        std::vector<Mesh8> meshes;
        for (int i = 0; i < kMeshes; ++i)
            meshes.push_back(blockMesh());
        Mesh8 failing;
        if (c.twoVertices) {
            failing = qx::createMeshInTable();
            failing.AddFace(Texture8{}, false);
            for (int v = 0; v < 2; ++v)
                failing.AddVertex(float(v), 0, 0, -1, 0, 0);
        }
        std::vector<Mesh8*> run;
        for (Mesh8& m : meshes)
            run.push_back(&m);
        run[size_t(c.failing)] = &failing;
        Mesh8 probe = blockMesh();
        probe.MoveVerticesComputeSphere(to.data(), 4);
        const uint64_t next = probe.record().Geometry.VertexChange + 1;
        EXPECT_EQ(errorCode([&] { Mesh8::MoveVerticesComputeSpheres(run.data(), run.size(), to.data(), 4); }),
            c.code);
        for (int i = 0; i < kMeshes; ++i) {
            if (i == c.failing) continue;
            SCOPED_TRACE(testing::Message() << "mesh " << i);
            const MeshGeometry& g = meshes[size_t(i)].record().Geometry;
            if (i < c.failing) {
                expectVector(meshes[size_t(i)].GetVertexPosition(3), float(4 * i + 3), float(3 * (4 * i + 3)),
                    -float(4 * i + 3));
                ASSERT_EQ(g.SphereValid, -1);
                EXPECT_EQ(g.BoxMax.y, float(3 * (4 * i + 3)));
                EXPECT_EQ(g.VertexChange, next + uint64_t(i));
            } else {
                expectVector(meshes[size_t(i)].GetVertexPosition(3), 64, 0, 64);
                ASSERT_EQ(g.SphereValid, 0);
            }
        }
        qx::resetMeshTable();
    }
}

// Runs of every length around the bulk move's steps (none, one, either side of how far ahead it asks for memory,
// of a run's bounds, of the meshes it takes at a time) move as single moves do, with the change numbers one after
// another in mesh order, both with the positions in a row and by number, with and without masked stores.
TEST_F(MeshTest, BulkMovesOfAnyLengthEqualMovingEachMeshAlone)
{
    constexpr size_t kMost = 300;
    const auto makeMeshes = [](const std::string& prefix) {
        std::vector<Mesh8> meshes;
        for (size_t i = 0; i < kMost; ++i) {
            const std::string name = prefix + std::to_string(i);
            meshes.push_back(i % 97 == 50 ? triangleMesh(name) : blockMesh(name));
        }
        return meshes;
    };
    std::vector<Mesh8> alone = makeMeshes("a"), together = makeMeshes("t");
    std::vector<Mesh8*> togetherRun;
    for (Mesh8& m : together)
        togetherRun.push_back(&m);
    // The store kind as it was, whatever the test's outcome.
    struct RestoreStores {
        bool masked = meshaccess::maskedVertexStores();
        ~RestoreStores() { meshaccess::setMaskedVertexStores(masked); }
    } restore;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-2000.0f, 2000.0f);
    const size_t lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 63, 64, 65, 255, 256, 257, kMost};
    for (const bool masked : {true, false}) {
        meshaccess::setMaskedVertexStores(masked);
        for (const size_t length : lengths) {
            for (const bool byNumber : {false, true}) {
                SCOPED_TRACE(testing::Message() << length << " meshes" << (byNumber ? " by number" : " in a row")
                                                << (masked ? ", masked stores" : ", plain stores"));
                // Points of 16 bytes, the fourth float a marker that must not reach the vertices.
                std::vector<float> points;
                std::vector<int32_t> indices;
                std::vector<QX_VECTOR3> to;
                for (size_t k = 0; k < kMost * 4; ++k) {
                    to.push_back(QX_VECTOR3{coordinate(random), coordinate(random), coordinate(random)});
                    points.insert(points.end(), {to.back().x, to.back().y, to.back().z, 12345.0f});
                }
                for (size_t k = 0; k < kMost * 4; ++k)
                    indices.push_back(int32_t(kMost * 4 - 1 - k)); // backwards
                std::reverse(to.begin(), to.end());
                for (size_t k = 0; k < length; ++k)
                    alone[k].MoveVerticesComputeSphere(&to[k * 4], 4);
                if (byNumber) {
                    Mesh8::MoveVerticesToPointsComputeSpheres(together.data(), length, points.data(),
                        4 * sizeof(float), indices.data(), 4);
                } else {
                    Mesh8::MoveVerticesComputeSpheres(togetherRun.data(), length, to.data(), 4);
                }
                const uint64_t first = together[0].record().Geometry.VertexChange;
                for (size_t k = 0; k < kMost; ++k) {
                    SCOPED_TRACE(testing::Message() << "mesh " << k);
                    const MeshGeometry& g = together[k].record().Geometry;
                    expectSameVerticesAndBounds(alone[k].record().Geometry, g);
                    if (k < length) {
                        ASSERT_EQ(g.VertexChange, first + k);
                    }
                }
            }
        }
    }
}
