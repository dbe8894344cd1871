// The teapot generator: the record it leaves, its tessellation and that its fronts face outwards.
#include "PrimitivesTestSupport.h"

#include "engine/mesh/TeapotShape.h"

#include <cmath>

namespace primtest {
namespace {

class Teapot : public PrimitivesTest {};

TEST_F(Teapot, FreshMeshGetsScaleGroupAndFixedCount)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    m.CreateTeapot();
    const MeshRecord& rec = m.record();
    EXPECT_FLOAT_EQ(rec.Geometry.Scale.x, 4.0f);
    EXPECT_FLOAT_EQ(rec.Geometry.Scale.y, 4.0f);
    EXPECT_FLOAT_EQ(rec.Geometry.Scale.z, 4.0f);
    EXPECT_EQ(rec.Geometry.GroupCount, 1);
    EXPECT_EQ(rec.Geometry.Groups[1].Count, 30);
    EXPECT_EQ(rec.Generated, -1);
    EXPECT_EQ(rec.Geometry.Optimized, -1);
    EXPECT_EQ(rec.MatrixDirty, -1);
    EXPECT_EQ(rec.Geometry.VertexCount, kTeapotVertexCount);
    EXPECT_EQ(dxMesh(m).GetNumVertices(), 32 * 81);
    EXPECT_EQ(dxMesh(m).GetNumFaces(), 32 * 128);
    EXPECT_TRUE(rec.Geometry.Vertices.empty()) << "the vertex arrays are not filled";
}

TEST_F(Teapot, ShapeIsTheTeapotAtItsSize)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    m.CreateTeapot();
    QX_VECTOR3 lo, hi;
    dxMesh(m).ComputeBoundingBox(lo, hi);
    // Spout tip at +x, handle at -x, 1.575 high about the origin.
    EXPECT_NEAR(hi.x, 1.7166f, 1e-3f);
    EXPECT_NEAR(lo.x, -1.5f, 1e-3f);
    EXPECT_NEAR(lo.y, -0.7875f, 1e-4f);
    EXPECT_NEAR(hi.y, 0.7875f, 1e-4f);
    EXPECT_NEAR(hi.z, 1.0f, 1e-3f);
    EXPECT_NEAR(lo.z, -1.0f, 1e-3f);
}

TEST_F(Teapot, FrontsFaceTheViewerFromEverySide)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    m.CreateTeapot();
    DxMesh& d = dxMesh(m);
    const std::vector<std::pair<QX_VECTOR3, QX_VECTOR3>> rays = {
        {{0, 0.1f, -10}, {0, 0, 1}}, {{0, 0.1f, 10}, {0, 0, -1}}, {{0, 10, 0.3f}, {0, -1, 0}},
        {{0, -10, 0.3f}, {0, 1, 0}}, {{-10, 0.3f, 0}, {1, 0, 0}}, {{10, 0.5f, 0}, {-1, 0, 0}}};
    for (const auto& [origin, dir] : rays) {
        const DxMeshHit hit = d.Intersect(origin, dir);
        ASSERT_TRUE(hit.Hit);
        const QX_VECTOR3 n = frontNormal(d, hit.Face);
        EXPECT_LT(n.x * dir.x + n.y * dir.y + n.z * dir.z, 0.0f) << origin.x << " " << origin.y << " " << origin.z;
        // The smooth normal at the hit also points back at the viewer.
        const NormalVertex v = vertex(d, int32_t(face(d, hit.Face)[0]));
        EXPECT_LT(v.nx * dir.x + v.ny * dir.y + v.nz * dir.z, 0.0f);
        EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0f, 1e-4f);
    }
}

TEST_F(Teapot, PatchSeamsAreSharedPositions)
{
    const ShapeGeometry shape = buildTeapot();
    // Patch 1 of the rim starts where patch 0 ends: the last row of the first grid is the first of the second.
    for (int j = 0; j <= kTeapotPatchSteps; ++j) {
        const NormalVertex& a = shape.vertices[size_t(kTeapotPatchSteps * 9 + j)];
        const NormalVertex& b = shape.vertices[size_t(81 + j)];
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << j;
    }
}

TEST_F(Teapot, WithoutADeviceFailsAfterSelectingGroupOne)
{
    Mesh8 m = createMeshInTable("");
    EXPECT_EQ(errorCode([&] { m.CreateTeapot(); }), QX_ERR_OBJECT_MISSING);
    EXPECT_EQ(m.record().Generated, 0);
    EXPECT_EQ(m.CurrentGroup(), 1);
}

} // namespace
} // namespace primtest
