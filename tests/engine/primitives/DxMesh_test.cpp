// The indexed mesh: subset drawing on the recording device, buffers, bounds, ray test and bad arguments.
#include "PrimitivesTestSupport.h"

#include "engine/mesh/ShapeGeometry.h"

namespace primtest {
namespace {

// Fixture whose strip helper builds a small mesh by hand, so that subset runs, index widths and
// ray hits can be checked against exact numbers.
class DxMeshTest : public PrimitivesTest {
protected:
    // Four unit quads side by side along x (two triangles each), faces 0..7, attributes given per face.
    static std::shared_ptr<DxMesh> strip(const gfx::DevicePtr& dev, const std::vector<uint32_t>& attributes,
        uint32_t options = 0)
    {
        ShapeGeometry s;
        // Ten vertices, numbered 2q + y: vertex 5 is (2, 1), and the strip ends at x = 4.
        for (int q = 0; q <= 4; ++q) {
            for (int y = 0; y <= 1; ++y) {
                NormalVertex v;
                v.x = float(q);
                v.y = float(y);
                s.vertices.push_back(v);
            }
        }
        // Quad q gives faces 2q and 2q + 1, whose indices start at position 6q. For example, quad
        // 2's first face is (4, 5, 6), and face 1 is (3, 2, 1).
        for (uint32_t q = 0; q < 4; ++q) {
            const uint32_t a = 2 * q;
            s.addTriangle(a, a + 1, a + 2, {0, 0, -1});
            s.addTriangle(a + 3, a + 2, a + 1, {0, 0, -1});
        }
        // Format 530 is the NormalVertex layout that the support header's vertex reader assumes.
        auto mesh = std::make_shared<DxMesh>(dev, s.faceCount(), int32_t(s.vertices.size()), options, 530u);
        std::memcpy(mesh->LockVertexBuffer().data(), s.vertices.data(), s.vertices.size() * sizeof(NormalVertex));
        mesh->UnlockVertexBuffer();
        std::span<uint8_t> ib = mesh->LockIndexBuffer();
        for (size_t i = 0; i < s.indices.size(); ++i) {
            // Without DXMESH_32BIT each index is narrowed to two bytes. The values here never
            // exceed 9, so nothing is lost.
            if (options & DXMESH_32BIT)
                std::memcpy(ib.data() + 4 * i, &s.indices[i], 4);
            else {
                const auto v = uint16_t(s.indices[i]);
                std::memcpy(ib.data() + 2 * i, &v, 2);
            }
        }
        mesh->UnlockIndexBuffer();
        std::span<uint32_t> attr = mesh->LockAttributeBuffer();
        // Copies one attribute per face. Callers pass exactly eight, the face count.
        std::copy(attributes.begin(), attributes.end(), attr.begin());
        mesh->UnlockAttributeBuffer();
        return mesh;
    }
};

TEST_F(DxMeshTest, SubsetDrawsEachRunOfItsFacesInOrder)
{
    auto dev = useRecordingDevice();
    // Subset 0 owns faces 0-1 and 4-5, which are two separate runs, so it needs two draws.
    auto mesh = strip(dev, {0, 0, 1, 1, 0, 0, 2, 2});
    dev->clearCalls();
    mesh->DrawSubset(0);
    // Each run draws from its lowest vertex over the vertices it spans. For example, faces 4-5 use
    // vertices 4..7 and start at index 12 (3 x face 4), giving (…, 4, 4, 12, 2).
    const std::vector<std::string> expected = {"SetVertexShader(530)", "SetStreamSource(0, buffer, 40)",
        "SetIndices(buffer, 0)", "DrawIndexedPrimitive(4, 0, 4, 0, 2)", "DrawIndexedPrimitive(4, 4, 4, 12, 2)"};
    // The first draw also fills the device buffers.
    std::vector<std::string> calls;
    // The Lock and Unlock calls from that first fill are dropped, keeping only the state and draw
    // calls.
    for (const std::string& c : dev->calls())
        if (c.rfind("Lock", 0) != 0 && c.rfind("Unlock", 0) != 0) calls.push_back(c);
    EXPECT_EQ(calls, expected);
    dev->clearCalls();
    // Faces 6-7 use vertices 6..9 and start at index 18.
    mesh->DrawSubset(2);
    EXPECT_EQ(dev->calls().back(), "DrawIndexedPrimitive(4, 6, 4, 18, 2)");
    dev->clearCalls();
    // No face carries attribute 7, so not even the shader and stream states are set.
    mesh->DrawSubset(7);
    EXPECT_TRUE(dev->calls().empty()) << "a subset without faces draws nothing";
}

TEST_F(DxMeshTest, ThirtyTwoBitIndicesAndAttributeChanges)
{
    auto dev = useRecordingDevice();
    auto mesh = strip(dev, std::vector<uint32_t>(8, 0), DXMESH_32BIT);
    EXPECT_TRUE(mesh->is32Bit());
    // Indices 3 and 5 belong to face 1, (3, 2, 1), and are read here from four-byte slots.
    EXPECT_EQ(mesh->index(3), 3u);
    EXPECT_EQ(mesh->index(5), 1u);
    dev->clearCalls();
    mesh->DrawSubset(0);
    // All eight faces are in subset 0 and form one run, hence one draw.
    EXPECT_EQ(dev->callsStartingWith("DrawIndexedPrimitive(").size(), 1u);
    // The changed attribute is seen by the next draw once the buffer is unlocked.
    mesh->LockAttributeBuffer()[7] = 3;
    mesh->UnlockAttributeBuffer();
    dev->clearCalls();
    // Face 7 alone is (9, 8, 7): lowest vertex 7, three vertices, start index 21, one triangle.
    mesh->DrawSubset(3);
    EXPECT_EQ(dev->callsStartingWith("DrawIndexedPrimitive("),
        (std::vector<std::string>{"DrawIndexedPrimitive(4, 7, 3, 21, 1)"}));
}

TEST_F(DxMeshTest, BuffersFollowTheEnginesDevice)
{
    auto first = useRecordingDevice();
    auto mesh = strip(first, std::vector<uint32_t>(8, 0));
    // The draw uses the engine's current device, not the one the mesh was built with, so the
    // second device gets the buffers.
    auto second = useRecordingDevice();
    mesh->DrawSubset(0);
    EXPECT_EQ(second->callsStartingWith("CreateVertexBuffer(").size(), 1u);
    EXPECT_EQ(second->callsStartingWith("CreateIndexBuffer(").size(), 1u);
    second->clearCalls();
    mesh->DrawSubset(0);
    EXPECT_TRUE(second->callsStartingWith("Create").empty()) << "made once per device";
    // With the engine's device gone, the draw is refused.
    engineState().device.Device3D.reset();
    EXPECT_EQ(errorCode([&] { mesh->DrawSubset(0); }), QX_ERR_OBJECT_MISSING);
}

TEST_F(DxMeshTest, BoundsContainEveryPosition)
{
    auto dev = useRecordingDevice();
    auto mesh = strip(dev, std::vector<uint32_t>(8, 0));
    QX_VECTOR3 lo, hi, centre;
    float radius = 0;
    mesh->ComputeBoundingBox(lo, hi);
    mesh->ComputeBoundingSphere(centre, radius);
    // Positions run over x 0..4 and y 0..1, so the box centre is (2, 0.5).
    EXPECT_FLOAT_EQ(lo.x, 0);
    EXPECT_FLOAT_EQ(hi.x, 4);
    EXPECT_FLOAT_EQ(hi.y, 1);
    EXPECT_FLOAT_EQ(centre.x, 2);
    EXPECT_FLOAT_EQ(centre.y, 0.5f);
    for (int v = 0; v < mesh->GetNumVertices(); ++v) {
        const QX_VECTOR3 p = mesh->position(v);
        const float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), radius);
    }
}

TEST_F(DxMeshTest, RayFindsTheNearestFaceFromItsOrigin)
{
    auto dev = useRecordingDevice();
    auto mesh = strip(dev, std::vector<uint32_t>(8, 0));
    // (2.25, 0.25) lies in quad 2 below its diagonal, which is face 4. The direction has unit
    // length, so the distance is 5.
    DxMeshHit hit = mesh->Intersect({2.25f, 0.25f, -5}, {0, 0, 1});
    ASSERT_TRUE(hit.Hit);
    EXPECT_EQ(hit.Face, 4);
    EXPECT_FLOAT_EQ(hit.Distance, 5.0f);
    EXPECT_TRUE(mesh->Intersect({2.25f, 0.25f, 5}, {0, 0, -1}).Hit) << "either side counts";
    EXPECT_FALSE(mesh->Intersect({2.25f, 0.25f, 5}, {0, 0, 1}).Hit) << "nothing behind the origin";
    // x = 9 is beyond the strip's end at x = 4.
    EXPECT_FALSE(mesh->Intersect({9, 0.25f, -5}, {0, 0, 1}).Hit);
    // An index past the vertices is passed over, not read.
    mesh->LockIndexBuffer()[24] = 0xFF;
    mesh->UnlockIndexBuffer();
    // Byte 24 is the low byte of 16-bit index 12, face 4's first vertex. It now reads 255, against
    // only ten vertices.
    hit = mesh->Intersect({2.25f, 0.25f, -5}, {0, 0, 1});
    EXPECT_TRUE(!hit.Hit || hit.Face != 4);
}

TEST_F(DxMeshTest, NormalsAreSharedByEqualPositions)
{
    auto dev = useRecordingDevice();
    auto mesh = strip(dev, std::vector<uint32_t>(8, 0));
    // All eight faces share the side facing -z, so every vertex is expected to get a normal with
    // nz = -1.
    mesh->ComputeNormals();
    for (int v = 0; v < mesh->GetNumVertices(); ++v) {
        const NormalVertex n = vertex(*mesh, v);
        EXPECT_FLOAT_EQ(n.nz, -1.0f) << v;
    }
    // A lit-vertex format has no normals to compute, so the call is refused.
    auto plain = std::make_shared<DxMesh>(dev, 1, 3, 0u, uint32_t(gfx::FVF_LITVERTEX));
    EXPECT_EQ(errorCode([&] { plain->ComputeNormals(); }), QX_ERR_INVALID_CALL);
}

TEST_F(DxMeshTest, BadArgumentsAreRefused)
{
    auto dev = useRecordingDevice();
    EXPECT_EQ(errorCode([&] { DxMesh(nullptr, 1, 3, 0, 530); }), QX_ERR_OBJECT_MISSING);
    EXPECT_EQ(errorCode([&] { DxMesh(dev, 0, 3, 0, 530); }), QX_ERR_INVALID_CALL);
    EXPECT_EQ(errorCode([&] { DxMesh(dev, 1, -3, 0, 530); }), QX_ERR_INVALID_CALL);
    EXPECT_EQ(errorCode([&] { DxMesh(dev, 1, 3, 0, uint32_t(gfx::FVF_SCREENVERTEX)); }), QX_ERR_INVALID_CALL);
    // 65537 vertices need numbers above 65535, which is beyond two-byte indices. The 32-bit option
    // accepts them.
    EXPECT_EQ(errorCode([&] { DxMesh(dev, 1, 65537, 0, 530); }), QX_ERR_INVALID_CALL);
    EXPECT_EQ(errorCode([&] { DxMesh(dev, 1, 65537, DXMESH_32BIT, 530); }), 0);
    DxMesh small(dev, 1, 3, 0, 530);
    // With three vertices and one face, the valid numbers for both calls are 0..2.
    EXPECT_EQ(errorCode([&] { small.position(3); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(errorCode([&] { small.index(3); }), QX_ERR_SUBSCRIPT);
    // An empty geometry has no faces and is refused, just as a zero face count is.
    EXPECT_EQ(errorCode([&] { makeDxMesh(ShapeGeometry{}, dev); }), QX_ERR_INVALID_CALL);
}

} // namespace
} // namespace primtest
