// Native model fields: every corner's place, winding and coordinates per subset, each group's material
// number (not the integer before it), and every channel of the material colours.
#include "ModelTestSupport.h"

#include "engine/formats/ModelQXM.h"
#include "engine/mesh/DxMesh.h"
#include "tests/support/QxmDistinct.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace modelqxmfields {

using namespace qx;

class ModelQXMFields : public qxotest::ModelTest {};

TEST_F(ModelQXMFields, GroupsTakeTheirMaterialNumberAndCornersTheirOwnCoordinates)
{
    // Both images must exist for the texture slots to be filled. Which image a group's slot names
    // then tells the two materials apart.
    writeBmp("zero.bmp");
    writeBmp("one.bmp");
    writeBytes(file("distinct.qxm"), qxtest::distinctQxmBytes());
    std::string name = file("distinct.qxm");
    const Mesh8 mesh = createMeshInTable("distinct");
    // The loader appends its materials after this count, so file material k lands in slot before +
    // 1 + k. The colour loop below relies on this.
    const int16_t before = materialCount();
    ModelQXM::LoadQXModel(name, mesh);
    const MeshGeometry& g = mesh.record().Geometry;
    ASSERT_EQ(g.GroupCount, 2);
    EXPECT_EQ(g.Groups[1].GroupName, "Front");
    EXPECT_EQ(g.Groups[1].Count, 3);
    // Count holds corners, three per face: "Front" has one face and the other group has two, as
    // the expected faces at the end show.
    EXPECT_EQ(g.Groups[2].Count, 6);
    // Materials are made in file order; "Front" takes material 1, "Back" material 0.
    EXPECT_EQ(g.Groups[1].MaterialSlot, before + 2);
    EXPECT_EQ(g.Groups[2].MaterialSlot, before + 1);
    const auto& textures = engineState().scene.TextureTable;
    // Slot 0 stands for no texture, as the bare group of the fan tests shows, so these asserts
    // keep at() off that slot.
    ASSERT_GT(g.Groups[1].TextureSlot, 0);
    ASSERT_GT(g.Groups[2].TextureSlot, 0);
    EXPECT_EQ(textures.at(size_t(g.Groups[1].TextureSlot)).Name, "one.bmp");
    EXPECT_EQ(textures.at(size_t(g.Groups[2].TextureSlot)).Name, "zero.bmp");
    const qxtest::QxmModel model = qxtest::distinctQxm();
    // Each colour and channel of both materials is compared, with k streamed into the message, so
    // a swapped channel, colour or material shows which one.
    for (int k = 0; k < 2; ++k) {
        const gfx::Material& m = material(int16_t(before + 1 + k));
        const qxtest::QxmMaterial& want = model.materials[size_t(k)];
        for (const auto& [got, colour] : {std::pair{m.Ambient, want.ambient}, std::pair{m.Diffuse, want.diffuse},
                                          std::pair{m.Specular, want.specular}, std::pair{m.Emissive, want.emissive}}) {
            EXPECT_FLOAT_EQ(got.r, colour[0]) << k;
            EXPECT_FLOAT_EQ(got.g, colour[1]) << k;
            EXPECT_FLOAT_EQ(got.b, colour[2]) << k;
            EXPECT_FLOAT_EQ(got.a, colour[3]) << k;
        }
    }

    // Subset s holds the faces of file group s, each corner with the file's coordinates of its place.
    const DxMesh& dx = *mesh.record().OptimizedMesh;
    // 32 bytes per vertex: three position floats at byte 0, three normal floats at 12, and the two
    // texture coordinates at 24, the offset read below.
    ASSERT_EQ(dx.GetNumBytesPerVertex(), 32);
    const std::vector<uint32_t> indices = dx.indexList();
    std::vector<std::pair<uint32_t, std::array<int, 3>>> faces;
    // Each corner is traced to the first file vertex at exactly its position, so places are file
    // vertex numbers, and the corner's coordinates must be that vertex's.
    for (int32_t f = 0; f < dx.GetNumFaces(); ++f) {
        std::array<int, 3> places{};
        for (int c = 0; c < 3; ++c) {
            const int32_t vertex = int32_t(indices[size_t(3 * f + c)]);
            const QX_VECTOR3 p = dx.position(vertex);
            const auto at = std::find_if(model.vertices.begin(), model.vertices.end(),
                [&](const qxtest::QxmVertex& v) { return v.x == p.x && v.y == p.y && v.z == p.z; });
            ASSERT_NE(at, model.vertices.end()) << p.x << ", " << p.y << ", " << p.z;
            places[size_t(c)] = int(at - model.vertices.begin());
            float uv[2];
            std::memcpy(uv, dx.vertexData().data() + size_t(vertex) * 32 + 24, 8);
            EXPECT_FLOAT_EQ(uv[0], at->u) << "place " << places[size_t(c)];
            EXPECT_FLOAT_EQ(uv[1], at->v) << "place " << places[size_t(c)];
        }
        // Rotating the smallest place to the front keeps the cyclic order, so winding still
        // counts, but drops which corner is stored first: {2, 0, 1} becomes {0, 1, 2}, while the
        // reversed {2, 1, 0} becomes {0, 2, 1}.
        std::rotate(places.begin(), std::min_element(places.begin(), places.end()), places.end());
        faces.push_back({dx.attributeData()[size_t(f)], places});
    }
    // Sorting by subset and then places makes the check independent of the face order of the
    // optimised mesh.
    std::sort(faces.begin(), faces.end());
    // Subset 0 is file group 0 with one face; subset 1 holds the two faces of the second group.
    const std::vector<std::pair<uint32_t, std::array<int, 3>>> want = {{0, {0, 1, 2}}, {1, {0, 2, 3}}, {1, {1, 3, 2}}};
    EXPECT_EQ(faces, want);
}

} // namespace modelqxmfields
