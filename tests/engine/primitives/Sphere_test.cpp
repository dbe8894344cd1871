// The UV sphere generator: counts, vertex layout, triangle order, the caller's counters and bad sizes.
#include "PrimitivesTestSupport.h"

namespace primtest {
namespace {

class Sphere : public PrimitivesTest {};

TEST_F(Sphere, CountsFollowSliceAndStack)
{
    struct Case {
        int32_t slice, stack;
        int32_t vertices, faces;
    };
    // Vertices are 2 + (slice + 1)(stack + 1) and faces are 2 x slice x stack. For example, 2 x 4
    // gives 2 + 3 x 5 = 17 and 16, and 8 x 16 gives 2 + 9 x 17 = 155 and 256.
    const std::vector<Case> cases = {{8, 16, 155, 256}, {2, 4, 17, 16}, {1, 1, 6, 2}, {10, 10, 123, 200}};
    for (const Case& c : cases) {
        // Each case starts from fresh tables and a fresh device.
        resetAll();
        useRecordingDevice();
        Mesh8 m = createMeshInTable("");
        int32_t slice = c.slice, stack = c.stack;
        m.CreateSphere(Texture8{}, 5.0f, slice, stack);
        SCOPED_TRACE(std::to_string(c.slice) + "x" + std::to_string(c.stack));
        // The counters are passed by reference and both come back raised by one.
        EXPECT_EQ(slice, c.slice + 1);
        EXPECT_EQ(stack, c.stack + 1);
        const MeshRecord& rec = m.record();
        EXPECT_EQ(dxMesh(m).GetNumVertices(), c.vertices);
        EXPECT_EQ(dxMesh(m).GetNumFaces(), c.faces);
        EXPECT_FALSE(dxMesh(m).is32Bit());
        EXPECT_EQ(dxMesh(m).GetFVF(), 530u);
        EXPECT_EQ(rec.Geometry.VertexCount, c.vertices);
        // Group 1 counts three vertex numbers per face.
        EXPECT_EQ(rec.Geometry.Groups[1].Count, 3 * c.faces);
        EXPECT_EQ(rec.Geometry.Optimized, -1);
    }
}

TEST_F(Sphere, TrianglesStepOneRingOfStackPlusOneVertices)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    int32_t slice = 2, stack = 4;
    m.CreateSphere(Texture8{}, 1.0f, slice, stack);
    // In the 2 x 4 sphere each ring holds 5 vertices after the two poles, so vertex 2 + 5i + j is
    // ring i, column j. Face 0 is (0,0), (0,1), (1,0), and face 1 completes the cell with (1,1).
    EXPECT_EQ(face(dxMesh(m), 0), (std::array<uint32_t, 3>{2, 3, 7}));
    // Each cell between two rings gives two faces. Face 15 closes cell (1, 3) with ring-column
    // pairs (2, 4), (1, 4), (2, 3).
    EXPECT_EQ(face(dxMesh(m), 1), (std::array<uint32_t, 3>{8, 3, 7}));
    // The last cell of the last slice ends on vertex 16, the last one.
    EXPECT_EQ(face(dxMesh(m), 15), (std::array<uint32_t, 3>{16, 11, 15}));
}

TEST_F(Sphere, PolesAndRingsCarryThePositionsNormalsAndCoordinates)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    int32_t slice = 2, stack = 4;
    m.CreateSphere(Texture8{}, 3.0f, slice, stack);
    DxMesh& d = dxMesh(m);
    // Vertices 0 and 1 are the north and south poles, at plus and minus the radius.
    const NormalVertex north = vertex(d, 0), south = vertex(d, 1);
    EXPECT_FLOAT_EQ(north.y, 3.0f);
    EXPECT_FLOAT_EQ(north.ny, 1.0f);
    EXPECT_FLOAT_EQ(north.nz, 0.5f);
    EXPECT_FLOAT_EQ(north.u, 0.5f);
    EXPECT_FLOAT_EQ(south.y, -3.0f);
    EXPECT_FLOAT_EQ(south.ny, -1.0f);
    EXPECT_FLOAT_EQ(south.u, -0.5f);
    // Ring 0 lies on the north pole, so its triangles are degenerate.
    for (int v = 2; v <= 6; ++v) {
        EXPECT_NEAR(vertex(d, v).y, 3.0f, 1e-6f);
        EXPECT_NEAR(vertex(d, v).x, 0.0f, 1e-6f);
    }
    // Vertex (i = 1, j = 1) is number 2 + 1 x 5 + 1: on the equator at a quarter turn.
    const NormalVertex eq = vertex(d, 8);
    // The equator vertex at a quarter turn is (0, 0, 3). Its normal is the unit position, and both
    // texture coordinate pairs agree.
    EXPECT_NEAR(eq.x, 0.0f, 1e-5f);
    EXPECT_NEAR(eq.y, 0.0f, 1e-5f);
    EXPECT_NEAR(eq.z, 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(eq.nz, 1.0f);
    EXPECT_FLOAT_EQ(eq.u, 0.5f);
    EXPECT_FLOAT_EQ(eq.v, 0.25f);
    EXPECT_FLOAT_EQ(eq.u2, 0.5f);
    EXPECT_FLOAT_EQ(eq.v2, 0.25f);
    // The seam column repeats column 0.
    EXPECT_NEAR(vertex(d, 2 + 5 + 4).x, vertex(d, 2 + 5).x, 1e-5f);
}

TEST_F(Sphere, OneVariableAsSliceAndStackIsRaisedTwice)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    int32_t both = 10;
    m.CreateSphere(Texture8{}, 1.0f, both, both);
    // Both counters are read after both raises, so each counts as 12: 12 x 12 + 2 vertices and 2 x
    // 11 x 11 faces.
    EXPECT_EQ(both, 12);
    EXPECT_EQ(dxMesh(m).GetNumVertices(), 12 * 12 + 2);
    EXPECT_EQ(dxMesh(m).GetNumFaces(), 2 * 11 * 11);
}

TEST_F(Sphere, TexturesEveryGroupAndReplacesTheFormerMesh)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    // AddFace adds group 2, so the texture must reach more than one group.
    m.AddFace(Texture8{}, false);
    int32_t a = 2, b = 2;
    m.CreateSphere(Texture8{7}, 1.0f, a, b);
    const std::shared_ptr<DxMesh> first = m.record().OptimizedMesh;
    EXPECT_EQ(m.record().Geometry.Groups[1].TextureSlot, 7);
    EXPECT_EQ(m.record().Geometry.Groups[2].TextureSlot, 7);
    // Generated and MatrixDirty stay as they were.
    EXPECT_EQ(m.record().Generated, 0);
    a = 3;
    b = 3;
    m.CreateSphere(Texture8{7}, 1.0f, a, b);
    EXPECT_NE(m.record().OptimizedMesh, first);
    // A use count of 1 means only the test's copy still holds the first mesh.
    EXPECT_EQ(first.use_count(), 1) << "the former mesh is released";
}

TEST_F(Sphere, BadSizesFailAfterRaisingTheCounters)
{
    struct Case {
        int32_t slice, stack;
        int32_t code;
    };
    // Zero counters divide by zero and negatives are refused. 200 x 200 would need 2 + 201 x 201 =
    // 40403 vertices, and 32766 x 1 would need 2 + 32767 x 2 = 65536.
    const std::vector<Case> cases = {{0, 4, QX_ERR_DIVISION_BY_ZERO}, {4, 0, QX_ERR_DIVISION_BY_ZERO},
        {-3, 4, QX_ERR_INVALID_CALL}, {4, -5, QX_ERR_INVALID_CALL}, {200, 200, QX_ERR_OVERFLOW},
        {32766, 1, QX_ERR_OVERFLOW}};
    for (const Case& c : cases) {
        resetAll();
        useRecordingDevice();
        Mesh8 m = createMeshInTable("");
        int32_t slice = c.slice, stack = c.stack;
        EXPECT_EQ(errorCode([&] { m.CreateSphere(Texture8{2}, 1.0f, slice, stack); }), c.code)
            << c.slice << "x" << c.stack;
        // The counters are raised even when creation fails.
        EXPECT_EQ(slice, c.slice + 1);
        EXPECT_EQ(stack, c.stack + 1);
        // No mesh is stored, and the Optimized flag stays 0.
        EXPECT_EQ(m.record().OptimizedMesh, nullptr);
        EXPECT_EQ(m.record().Geometry.Optimized, 0);
        EXPECT_EQ(m.record().Geometry.Groups[1].TextureSlot, 2) << "the texture step took effect";
    }
}

TEST_F(Sphere, LargestSphereOf16BitVertexNumbers)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    // 181 rings of 181 vertices and the two poles: 32763 vertices.
    int32_t slice = 180, stack = 180;
    m.CreateSphere(Texture8{}, 1.0f, slice, stack);
    // 32763 vertices fit two-byte vertex numbers, which these generated meshes use.
    EXPECT_EQ(dxMesh(m).GetNumVertices(), 32763);
}

TEST_F(Sphere, WithoutADeviceFails)
{
    Mesh8 m = createMeshInTable("");
    int32_t a = 4, b = 4;
    // Without a device, nothing is stored.
    EXPECT_EQ(errorCode([&] { m.CreateSphere(Texture8{}, 1.0f, a, b); }), QX_ERR_OBJECT_MISSING);
    EXPECT_EQ(m.record().OptimizedMesh, nullptr);
}

TEST_F(Sphere, BoundsComeFromTheGeneratedMesh)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    int32_t slice = 8, stack = 8;
    m.CreateSphere(Texture8{}, 3.0f, slice, stack);
    m.ScaleMesh(2.0f, 2.0f, 2.0f);
    m.ComputeSphere();
    QX_VECTOR3 center{}, boxMin{}, boxMax{};
    float radius = 0;
    m.GetBoundingSphere(center, radius, true);
    m.GetBoundingBox(boxMin, boxMax, true);
    // The box is the generated positions' extent; the sphere holds them all, times the largest scale.
    EXPECT_NEAR(boxMin.y, -3.0f, 1e-4f);
    EXPECT_NEAR(boxMax.y, 3.0f, 1e-4f);
    // The lower limit of 6 is radius 3 times scale 2.
    EXPECT_GE(radius, 6.0f - 1e-3f);
    EXPECT_LT(radius, 7.0f);
}

} // namespace
} // namespace primtest
