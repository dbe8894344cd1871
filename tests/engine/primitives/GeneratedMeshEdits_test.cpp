// Operations on the vertex arrays of a generated mesh: its VertexCount counts vertices the arrays do not hold.
#include "PrimitivesTestSupport.h"

#include <functional>

namespace primtest {
namespace {

class GeneratedMeshEdits : public PrimitivesTest {};

TEST_F(GeneratedMeshEdits, ArrayOperationsFailOrPassOverWithoutReadingPastTheArrays)
{
    useRecordingDevice();
    // An 8 x 8 sphere raises its counters to 9 and counts 2 + 9 x 9 = 83 vertices. Its vertex
    // arrays stay empty, as checked at the end.
    Mesh8 sphere = createMeshInTable("");
    int32_t a = 8, b = 8;
    sphere.CreateSphere(Texture8{}, 1.0f, a, b);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"MoveVertex", [&] { sphere.MoveVertex(40, 1, 2, 3); }},
        {"GetVertexPosition", [&] { sphere.GetVertexPosition(40); }},
        {"ComputeNormals", [&] { sphere.ComputeNormals(); }},
        {"GetFace", [&] { sphere.GetFace(1); }},
        {"Collision", [&] { sphere.Collision({0, 0, -5}, {0, 0, 5}); }},
    };
    // Vertex 40 is within the counted 83 yet past the empty arrays, so each call must either
    // succeed or report a subscript error.
    for (const auto& [name, call] : calls) {
        const int32_t code = errorCode(call);
        EXPECT_TRUE(code == 0 || code == QX_ERR_SUBSCRIPT) << name << " " << code;
    }
    Mesh8 block = scenetest::blockMesh(Texture8{});
    const int32_t before = block.record().Geometry.VertexCount;
    // Merging adds the sphere's counted vertices, not its empty array.
    block.MergeMesh(sphere);
    EXPECT_EQ(block.record().Geometry.VertexCount, before + 83) << "merging counts the generated vertices";
    EXPECT_TRUE(sphere.record().Geometry.Vertices.empty());
}

} // namespace
} // namespace primtest
