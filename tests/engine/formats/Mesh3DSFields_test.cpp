// 3D Studio fields: positions, averaged normals, coordinates, colour channels and material numbers of a
// file whose every value differs, and the faces and textures of the assimp sample files.
#include "ModelTestSupport.h"

#include "engine/formats/Mesh3DS.h"
#include "runtime/BinaryRecord.h"
#include "tests/support/SampleData.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <tuple>

namespace mesh3dsfields {

using namespace qx;

struct Node {
    uint16_t id;
    std::vector<uint8_t> data;
    std::vector<Node> children;
};

// Builds a chunk's bytes recursively: a 2-byte id, a 4-byte length, then its own data followed by
// each child's encoded chunk. The length counts the 6 header bytes, so a chunk with 3 data bytes
// and no children gets length 9.
std::vector<uint8_t> chunkBytes(const Node& n)
{
    std::vector<uint8_t> body = n.data;
    for (const Node& c : n.children) {
        const std::vector<uint8_t> b = chunkBytes(c);
        body.insert(body.end(), b.begin(), b.end());
    }
    rt::BinaryWriter out;
    out.writeU16(n.id);
    out.writeU32(uint32_t(body.size() + 6));
    out.writeBytes(body);
    return out.bytes();
}

// Names are stored NUL-terminated, so the 0 byte is appended after the characters.
std::vector<uint8_t> text(const std::string& s)
{
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// A colour chunk holds no data of its own, only one 0x0011 child with three bytes in r, g, b
// order.
Node rgb(uint16_t target, uint8_t r, uint8_t g, uint8_t b) { return {target, {}, {{0x0011, {r, g, b}, {}}}}; }

// Every material gets the same 17, 34, 68 bytes under 0xA020. The test below expects a white
// diffuse anyway, so only the ambient, the specular and the map name can tell the materials apart.
Node material(const std::string& name, std::array<uint8_t, 3> ambient, std::array<uint8_t, 3> specular,
              uint16_t mapChunk, const std::string& map)
{
    return {0xAFFF,
            {},
            {{0xA000, text(name), {}},
             rgb(0xA010, ambient[0], ambient[1], ambient[2]),
             rgb(0xA020, 17, 34, 68),
             rgb(0xA030, specular[0], specular[1], specular[2]),
             {mapChunk, {}, {{0xA300, text(map), {}}}}}};
}

// Four vertices; face 0 (0, 1, 2) faces +z, face 1 (3, 1, 0) faces (0.6, 0, 0.8); they share vertices 0
// and 1. Coordinates come before the faces; the faces take the second material, "Glass".
std::vector<uint8_t> fieldsFile()
{
    // Each writer becomes one chunk body: vertex positions, texture coordinates, faces and the
    // material group nested in the faces.
    rt::BinaryWriter v, uv, faces, group;
    v.writeU16(4);
    for (float f : {1.0f, 2.0f, 3.0f, 1.0f, -5.0f, 3.0f, 6.0f, 4.0f, 3.0f, -3.0f, 0.5f, 6.0f}) v.writeF32(f);
    uv.writeU16(4);
    for (float f : {0.125f, 0.25f, 0.375f, 0.0625f, 0.625f, 0.5625f, 0.875f, 0.3125f}) uv.writeF32(f);
    faces.writeU16(2);
    // Each face is three vertex indices and a fourth word, here 6. This gives face 0 = (0, 1, 2)
    // and face 1 = (3, 1, 0).
    for (uint16_t i : {0, 1, 2, 6, 3, 1, 0, 6}) faces.writeU16(i);
    group.writeBytes(text("Glass"));
    // After the name "Glass" come a count of 2 and the face numbers 0 and 1, so the group covers
    // both faces.
    for (uint16_t i : {2, 0, 1}) group.writeU16(i);
    // The object's name "Quad" is its own data, and its 0x4100 child holds the parts. The 0x4140
    // coordinates come before 0x4120, so they apply to the faces read after them.
    const Node object{0x4000,
                      text("Quad"),
                      {{0x4100,
                        {},
                        {{0x4110, v.bytes(), {}},
                         {0x4140, uv.bytes(), {}},
                         {0x4120, faces.bytes(), {{0x4130, group.bytes(), {}}}}}}}};
    // "Steel" comes first, so "Glass", which the faces name, is the second material added to the
    // table.
    const Node editor{0x3D3D,
                      {},
                      {material("Steel", {0, 0, 0}, {0, 0, 0}, 0xA200, "steel.bmp"),
                       material("Glass", {51, 102, 204}, {255, 153, 0}, 0xA200, "glass.bmp"), object}};
    return chunkBytes({0x4D4D, {}, {editor}});
}

class Mesh3DSFields : public qxotest::ModelTest {};

TEST_F(Mesh3DSFields, CornersTakeTheirPositionNormalAndFlippedCoordinates)
{
    writeBytes(file("fields.3ds"), fieldsFile());
    struct Corner {
        float x, y, z, nx, ny, nz, u, v;
    };
    // Added in face order: vertices 0, 1, 2, then 3, 1, 0; v = 1 - the file's v; the normal of a shared
    // vertex is the mean of its faces' unit normals, not made unit again.
    const std::vector<Corner> corners = {
        {1, 2, 3, 0.3f, 0, 0.9f, 0.125f, 0.75f},  {1, -5, 3, 0.3f, 0, 0.9f, 0.375f, 0.9375f},
        {6, 4, 3, 0, 0, 1, 0.625f, 0.4375f},      {-3, 0.5f, 6, 0.6f, 0, 0.8f, 0.875f, 0.6875f},
        {1, -5, 3, 0.3f, 0, 0.9f, 0.375f, 0.9375f}, {1, 2, 3, 0.3f, 0, 0.9f, 0.125f, 0.75f},
    };
    // The same file is loaded twice, into two meshes, once without and once with axis conversion.
    for (const bool convert : {false, true}) {
        std::string name = "fields.3ds";
        Mesh8 mesh = createMeshInTable(convert ? "mirrored" : "plain");
        Mesh3DS::Load3DsMesh(name, mesh, convert);
        const MeshGeometry& g = mesh.record().Geometry;
        ASSERT_EQ(g.VertexCount, 6);
        ASSERT_EQ(g.GroupCount, 1);
        // Two faces of three corners give 6 corners, all in the one group.
        EXPECT_EQ(g.Groups[1].Count, 6);
        // Conversion only negates x, of both the position and the normal. Worked example: vertex 0
        // lies in both faces, so its normal is ((0, 0, 1) + (0.6, 0, 0.8)) / 2 = (0.3, 0, 0.9), or
        // (-0.3, 0, 0.9) once converted.
        const float sign = convert ? -1.0f : 1.0f;
        for (size_t i = 0; i < corners.size(); ++i) {
            SCOPED_TRACE("corner " + std::to_string(i) + (convert ? ", axis converted" : ""));
            const Corner& c = corners[i];
            const NormalVertex& n = g.Vertices.at(i);
            qxtest::expectVector({n.x, n.y, n.z}, sign * c.x, c.y, c.z);
            EXPECT_NEAR(n.nx, sign * c.nx, 1e-6);
            EXPECT_NEAR(n.ny, c.ny, 1e-6);
            EXPECT_NEAR(n.nz, c.nz, 1e-6);
            EXPECT_FLOAT_EQ(n.u, c.u);
            EXPECT_FLOAT_EQ(n.v, c.v);
            // The file has no vertex colours, and every corner's diffuse value is expected to be
            // -1.
            EXPECT_EQ(g.colorVertices().at(i).diffuse, -1);
        }
    }
}

TEST_F(Mesh3DSFields, TheNamedMaterialGivesItsNumberColoursAndMap)
{
    writeBytes(file("fields.3ds"), fieldsFile());
    // Both maps exist beside the file, so each material's texture can load.
    writeBmp("glass.bmp");
    writeBmp("steel.bmp");
    std::string name = "fields.3ds";
    Mesh8 mesh = createMeshInTable("quad");
    const int16_t before = materialCount();
    Mesh3DS::Load3DsMesh(name, mesh);
    // Each of the two material chunks adds one entry to the table.
    EXPECT_EQ(materialCount(), before + 2);
    const FaceGroup& quad = mesh.record().Geometry.Groups.at(1);
    // "Glass" is the second of the two new entries, so its slot is before + 2.
    EXPECT_EQ(quad.MaterialSlot, before + 2);
    ASSERT_GT(quad.TextureSlot, 0);
    EXPECT_EQ(engineState().scene.TextureTable.at(size_t(quad.TextureSlot)).Name, "glass.bmp");
    // 24-bit colours in r, g, b order over 255; the diffuse colour is white whatever the file says.
    const gfx::Material& m = material(quad.MaterialSlot);
    // The ambient bytes 51, 102, 204 divided by 255 give 0.2, 0.4, 0.8. The specular bytes 255,
    // 153, 0 give 1, 0.6, 0. The emissive colour is zero in all four channels, alpha included.
    for (const auto& [what, got, want] : {std::tuple{"ambient", m.Ambient, gfx::ColorValue{0.2f, 0.4f, 0.8f, 1}},
                                          std::tuple{"diffuse", m.Diffuse, gfx::ColorValue{1, 1, 1, 1}},
                                          std::tuple{"specular", m.Specular, gfx::ColorValue{1, 0.6f, 0, 1}},
                                          std::tuple{"emissive", m.Emissive, gfx::ColorValue{0, 0, 0, 0}}}) {
        EXPECT_FLOAT_EQ(got.r, want.r) << what;
        EXPECT_FLOAT_EQ(got.g, want.g) << what;
        EXPECT_FLOAT_EQ(got.b, want.b) << what;
        EXPECT_FLOAT_EQ(got.a, want.a) << what;
    }
}

// Faces per triangle object and the map of each object's material, read from the files with a chunk walker
// of their own (none where the material has no map or its file is not in the package).
struct Sample {
    const char* file;
    std::vector<int32_t> faces;
    std::vector<const char*> maps;
};

const std::vector<Sample> kSamples = {
    {"CameraRollAnim.3ds", {12}, {nullptr}},
    {"CameraRollAnimWithChildObject.3ds", {12, 12}, {nullptr, nullptr}},
    {"TargetCameraAnim.3ds", {12}, {nullptr}},
    {"RotatingCube.3DS", {12}, {nullptr}},
    {"cube_with_diffuse_texture.3DS", {12}, {"TEST.PNG"}},
    {"cube_with_specular_texture.3DS", {12}, {nullptr}},
    {"cubes_with_alpha.3DS", {12, 12, 12, 12, 12}, {nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"fels.3ds", {768}, {nullptr}},
    {"test1.3ds", {12, 12, 12, 12, 12, 12, 12, 12, 12},
     {"IMAGE1.JPG", "CWALL02.JPG", "CWALL02.JPG", "IMAGE2.JPG", "IMAGE2.JPG", "IMAGE2.JPG", "CWALL02.JPG",
      "CWALL02.JPG", "IMAGE1.JPG"}},
    {"testFormatDetection", {1368}, {nullptr}},
};

TEST_F(Mesh3DSFields, TheSampleFilesGiveEachObjectItsFacesAndItsMap)
{
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.file);
        std::string name = qxtest::sampleFile(std::string("assimp/models/3DS/") + s.file);
        // A sample absent from the machine is skipped rather than failed.
        if (name.empty()) continue;
        Mesh8 mesh = createMeshInTable(s.file);
        Mesh3DS::Load3DsMesh(name, mesh);
        const MeshGeometry& g = mesh.record().Geometry;
        ASSERT_EQ(g.GroupCount, int16_t(s.faces.size()));
        // Groups are laid end to end, so each object's first corner is the sum of the corners of
        // the objects before it.
        int32_t first = 0;
        for (size_t i = 0; i < s.faces.size(); ++i) {
            const FaceGroup& group = g.Groups.at(i + 1);
            EXPECT_EQ(group.First, first) << "object " << i;
            // Three corners per face, so an object of 12 faces is a group of 36 corners.
            EXPECT_EQ(group.Count, 3 * s.faces[i]) << "object " << i;
            first += 3 * s.faces[i];
            if (s.maps[i] == nullptr) {
                EXPECT_EQ(group.TextureSlot, 0) << "object " << i;
                continue;
            }
            ASSERT_GT(group.TextureSlot, 0) << "object " << i;
            const auto& t = engineState().scene.TextureTable.at(size_t(group.TextureSlot));
            EXPECT_NE(t.Texture, nullptr) << "object " << i;
            EXPECT_EQ(std::filesystem::path(t.Name).filename().string(), s.maps[i]) << "object " << i;
        }
        // The vertex count must equal the total corners of all groups, with no unused vertices.
        EXPECT_EQ(g.VertexCount, first);
    }
}

} // namespace mesh3dsfields
