// The native mesh file's geometry block: every placement field, flag and vertex field at its own offset.
#include "QxoTestSupport.h"

#include "engine/formats/MeshFileQX.h"
#include "engine/mesh/MeshTypes.h"

#include <cstring>
#include <variant>

namespace meshfileqxfields {

using namespace qx;

class MeshFileQXFields : public qxotest::QxoTest {};

// One expectation: a byte offset from the start of the geometry block and a typed value, whose
// type decides how the bytes there are read.
struct Field {
    const char* what;
    size_t offset; // in the geometry block
    std::variant<float, int16_t, int32_t> value;
};

TEST_F(MeshFileQXFields, EachFieldIsWrittenAtItsOffset)
{
    Mesh8 mesh = createMeshInTable("M");
    // As the table below shows, 0.125 and 0.25 land in u and v and 0.5, 0.625, 0.75 in the normal,
    // so every vertex field holds a value no other field has.
    mesh.AddVertex(1, 2, 3, 0, 0.125f, 0.25f, 0.5f, 0.625f, 0.75f, false);
    MeshGeometry& g = mesh.record().Geometry;
    g.Vertices[0].u2 = 0.875f;
    g.Vertices[0].v2 = 0.9375f;
    ColorVertex& c = g.colorVertices()[0];
    c = ColorVertex{4, 5, 6, 0x11223344, 0x55667788, 0.0625f, 0.1875f, 0.3125f, 0.4375f};
    // Each placement and flag field gets a value unique in the block, so a field written at a
    // neighbour's offset fails instead of passing by coincidence.
    g.Position = {1.5f, 2.5f, 3.5f};
    g.Rotation = {10, 20, 30};
    g.Scale = {2, 3, 4};
    g.Optimized = 5;
    g.LODEnabled = 6;
    g.SphereMapping = 7;
    g.SphereMapMode = 8;
    g.EnvironmentMap = 9;
    g.EnvironmentTexture = 11;
    g.Visible = 12;
    g.Billboard = 13;
    g.BillboardType = 14;
    g.Sprite = 15;
    g.SphereCenter = {16, 17, 18};
    g.SphereRadius = 19;
    g.SphereValid = 20;
    g.BoxMin = {21, 22, 23};
    g.BoxMax = {24, 25, 26};
    g.MoveVelocity = {27, 28, 29};
    g.Gravity = 30.5f;
    g.CollisionOff = 31;
    g.BuildLocalMatrix = 32;
    MeshFileQX::SaveMesh("fields.qxm", mesh);
    const qxotest::Bytes b = readBytes(file("fields.qxm"));
    const size_t block = 7; // "QXMESH" and the one-character name
    const size_t v = g.Vertices.size();
    // The vertex array starts at 150 with a 10-byte header and 40 bytes per vertex, and the colour
    // array follows with its own 10-byte header; with v = 2 the colour array starts at 240 and its
    // vertex 0's diffuse sits at 262.
    const size_t colours = 150 + 10 + 40 * v;
    // Most vectors list only their first and last member; the middle one lies 4 bytes between,
    // e.g. position y at 4.
    const std::vector<Field> fields = {
        {"position x", 0, 1.5f}, {"position z", 8, 3.5f}, {"rotation y", 16, 20.0f}, {"scale x", 24, 2.0f},
        {"scale z", 32, 4.0f}, {"optimized", 44, int16_t(5)}, {"level of detail", 46, int16_t(6)},
        {"sphere mapping", 62, int16_t(7)}, {"sphere-mapping mode", 64, int32_t(8)},
        {"environment map", 68, int16_t(9)}, {"environment texture", 70, int16_t(11)}, {"visible", 72, int16_t(12)},
        {"billboard", 76, int16_t(13)}, {"billboard type", 78, int16_t(14)}, {"sphere centre x", 88, 16.0f},
        {"sphere centre z", 96, 18.0f}, {"sphere radius", 100, 19.0f}, {"sphere valid", 104, int16_t(20)},
        {"box minimum x", 106, 21.0f}, {"box minimum z", 114, 23.0f}, {"box maximum x", 118, 24.0f},
        {"box maximum z", 126, 26.0f}, {"velocity y", 134, 28.0f}, {"gravity", 142, 30.5f},
        {"collision off", 146, int16_t(31)}, {"local matrix", 148, int16_t(32)},
        // Vertex 0: x, y, z, normal, u, v, u2, v2.
        {"vertex x", 160, 1.0f}, {"vertex z", 168, 3.0f}, {"vertex nx", 172, 0.5f}, {"vertex nz", 180, 0.75f},
        {"vertex u", 184, 0.125f}, {"vertex v", 188, 0.25f}, {"vertex u2", 192, 0.875f}, {"vertex v2", 196, 0.9375f},
        // Colour vertex 0: x, y, z, diffuse, specular, u, v, u2, v2.
        {"colour vertex x", colours + 10, 4.0f}, {"colour vertex z", colours + 18, 6.0f},
        {"diffuse", colours + 22, int32_t(0x11223344)}, {"specular", colours + 26, int32_t(0x55667788)},
        {"colour vertex u", colours + 30, 0.0625f}, {"colour vertex v", colours + 34, 0.1875f},
        {"colour vertex u2", colours + 38, 0.3125f}, {"colour vertex v2", colours + 42, 0.4375f},
    };
    for (const Field& f : fields) {
        // Four bytes of room are required even for 16-bit fields, and ASSERT ends the test at the
        // first field that would run past the end of the file.
        ASSERT_LE(block + f.offset + 4, b.size()) << f.what;
        const uint8_t* at = b.data() + block + f.offset;
        // Floats and 32-bit values are copied straight from the bytes, so these checks read the
        // file in host byte order; 16-bit values go through i16At.
        if (const float* want = std::get_if<float>(&f.value)) {
            float got;
            std::memcpy(&got, at, 4);
            EXPECT_FLOAT_EQ(got, *want) << f.what;
        } else if (const int16_t* want16 = std::get_if<int16_t>(&f.value)) {
            EXPECT_EQ(qxotest::i16At(b, block + f.offset), *want16) << f.what;
        } else {
            int32_t got;
            std::memcpy(&got, at, 4);
            EXPECT_EQ(got, std::get<int32_t>(f.value)) << f.what;
        }
    }
}

} // namespace meshfileqxfields
