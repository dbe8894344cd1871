// X file fields, from the text and the binary form of one file: every corner's position, normal, colour
// and coordinates with its winding and material, the material colours and texture, every key type's
// values, and the triangles of the skinned sample files.
#include "ModelTestSupport.h"

#include "engine/formats/MeshX.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/DxSkinMesh.h"
#include "support/SampleData.h"
#include "support/XFileFixtures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace xfields {

using namespace qx;
using qxtest::XBinaryWriter;
using qxtest::XBytes;

// Five positions; face 0 is the triangle 0, 1, 2 (material 1, normal 0), face 1 the quad 1, 3, 4, 2
// (material 0, normal 1), so positions 1 and 2 each make two vertices. Positions 0 and 3 have colours.
const char* const kMeshText = R"(xof 0303txt 0032
Mesh Fields {
 5;
 1.0;2.0;3.0;, 4.0;-5.0;6.5;, -7.0;8.25;-9.5;, 10.5;11.0;-12.25;, 0.5;-13.0;14.75;;
 2;
 3;0,1,2;, 4;1,3,4,2;;
 MeshNormals { 2; 0.0;0.6;0.8;, -0.8;0.0;0.6;; 2; 3;0,0,0;, 4;1,1,1,1;; }
 MeshTextureCoords { 5; 0.125;0.625;, 0.25;0.875;, 0.375;0.0625;, 0.5;0.3125;, 0.75;0.1875;; }
 MeshVertexColors { 2; 0;0.2;0.4;0.6;0.8;;, 3;0.6;0.8;1.0;0.2;;; }
 MeshMaterialList {
  2; 2; 1, 0;;
  Material { 0.2;0.4;0.6;0.8;; 5.0; 0.1;0.3;0.5;; 0.05;0.15;0.25;; }
  Material { 0.9;0.7;0.5;0.3;; 9.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "skin.bmp"; } }
 }
}
)";

// Builds the binary form of kMeshText with the same fields in the same order, so both forms of the
// test must give the same corners. Each name() and open() pair stands for a named braced record,
// and each close() ends the newest open record.
XBytes meshBinary()
{
    XBinaryWriter w;
    w.name("Mesh").name("Fields").open().ints({5});
    w.floats({1, 2, 3, 4, -5, 6.5, -7, 8.25, -9.5, 10.5, 11, -12.25, 0.5, -13, 14.75});
    // The face count comes first, then each face as its corner count followed by its position
    // indices: 3; 0,1,2 and then 4; 1,3,4,2.
    w.ints({2, 3, 0, 1, 2, 4, 1, 3, 4, 2});
    w.name("MeshNormals").open().ints({2}).floats({0, 0.6, 0.8, -0.8, 0, 0.6}).ints({2, 3, 0, 0, 0, 4, 1, 1, 1, 1}).close();
    w.name("MeshTextureCoords").open().ints({5}).floats({0.125, 0.625, 0.25, 0.875, 0.375, 0.0625, 0.5, 0.3125, 0.75, 0.1875}).close();
    // Each coloured position is written as its index as an int, then its four colour floats. The
    // colour count of 2 comes first, with the first index 0 sharing that int list.
    w.name("MeshVertexColors").open().ints({2, 0}).floats({0.2, 0.4, 0.6, 0.8}).ints({3}).floats({0.6, 0.8, 1.0, 0.2}).close();
    // Two materials and two faces follow: face 0 takes material 1 and face 1 takes material 0.
    w.name("MeshMaterialList").open().ints({2, 2, 1, 0});
    w.name("Material").open().floats({0.2, 0.4, 0.6, 0.8, 5, 0.1, 0.3, 0.5, 0.05, 0.15, 0.25}).close();
    // This Material is left open because TextureFilename nests inside it. The second close() on
    // the next line ends the Material.
    w.name("Material").open().floats({0.9, 0.7, 0.5, 0.3, 9, 0, 0, 0, 0, 0, 0});
    w.name("TextureFilename").open().string("skin.bmp").close().close();
    // The first close() ends MeshMaterialList and the second ends the Mesh.
    w.close().close();
    return w.bytes;
}

// One frame and one animation with two keys of every type: rotation (w, x, y, z), scale, position, matrix.
const char* const kKeysText = R"(xof 0303txt 0032
Frame Hip { }
AnimationSet Walk {
 Animation {
  { Hip }
  AnimationKey { 0; 2; 1;4;0.1,0.2,0.3,0.4;;, 6;4;0.5,0.6,0.7,0.8;;; }
  AnimationKey { 1; 2; 2;3;1.5,2.5,3.5;;, 7;3;4.5,5.5,6.5;;; }
  AnimationKey { 2; 2; 3;3;-1.0,-2.0,-3.0;;, 8;3;-4.0,-5.0,-6.0;;; }
  AnimationKey { 4; 2; 4;16;1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16;;, 9;16;17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32;;; }
 }
}
)";

// Writes kKeysText in binary form. The open(), name("Hip"), close() run inside Animation is the {
// Hip } reference to the frame.
XBytes keysBinary()
{
    XBinaryWriter w;
    w.name("Frame").name("Hip").open().close();
    w.name("AnimationSet").name("Walk").open().name("Animation").open().open().name("Hip").close();
    // Each key record gives its type and key count, then for each key its frame, its value count
    // and its values.
    w.name("AnimationKey").open().ints({0, 2, 1, 4}).floats({0.1, 0.2, 0.3, 0.4}).ints({6, 4}).floats({0.5, 0.6, 0.7, 0.8}).close();
    w.name("AnimationKey").open().ints({1, 2, 2, 3}).floats({1.5, 2.5, 3.5}).ints({7, 3}).floats({4.5, 5.5, 6.5}).close();
    w.name("AnimationKey").open().ints({2, 2, 3, 3}).floats({-1, -2, -3}).ints({8, 3}).floats({-4, -5, -6}).close();
    std::vector<double> first, second;
    for (int k = 1; k <= 16; ++k) first.push_back(k), second.push_back(k + 16);
    w.name("AnimationKey").open().ints({4, 2, 4, 16}).floats(first).ints({9, 16}).floats(second).close();
    w.close().close();
    return w.bytes;
}

// Holds what every corner made from one position must carry once loaded, whatever face it belongs
// to.
struct Place {
    QX_VECTOR3 position;
    float u, v;
    uint32_t colour;
};

// The colours are packed as alpha, red, green, blue bytes. Position 0's 0.2, 0.4, 0.6, 0.8 becomes
// 0x33, 0x66, 0x99, 0xCC, stored as 0xCC336699. Positions without a colour are expected as
// 0xFFFFFFFF.
const std::array<Place, 5> kPlaces = {{{{1, 2, 3}, 0.125f, 0.625f, 0xCC336699u},
                                       {{4, -5, 6.5f}, 0.25f, 0.875f, 0xFFFFFFFFu},
                                       {{-7, 8.25f, -9.5f}, 0.375f, 0.0625f, 0xFFFFFFFFu},
                                       {{10.5f, 11, -12.25f}, 0.5f, 0.3125f, 0x3399CCFFu},
                                       {{0.5f, -13, 14.75f}, 0.75f, 0.1875f, 0xFFFFFFFFu}}};

// A face as the places of its corners, turned to start at the lowest place (its winding kept), and its
// attribute.
using Face = std::pair<std::array<int, 3>, uint32_t>;

// Adds saving a byte buffer into the test's folder. save returns only the file name, which is what
// the loaders are given.
class XFields : public qxotest::ModelTest {
protected:
    std::string save(const std::string& name, const XBytes& bytes)
    {
        writeBytes(file(name), qxotest::Bytes(bytes.begin(), bytes.end()));
        return name;
    }
    static XBytes text(const char* t) { return qxtest::textBytes(t); }
};

int placeOf(const QX_VECTOR3& p)
{
    for (size_t k = 0; k < kPlaces.size(); ++k)
        if (p.x == kPlaces[k].position.x && p.y == kPlaces[k].position.y && p.z == kPlaces[k].position.z) return int(k);
    ADD_FAILURE() << "no place at " << p.x << ", " << p.y << ", " << p.z;
    return -1;
}

TEST_F(XFields, EveryCornerKeepsItsWindingNormalColourCoordinatesAndMaterial)
{
    writeBmp("skin.bmp");
    const QX_VECTOR3 normals[2] = {{0, 0.6f, 0.8f}, {-0.8f, 0, 0.6f}};
    for (const auto& [form, bytes] : {std::pair{"text", text(kMeshText)}, std::pair{"binary", meshBinary()}}) {
        SCOPED_TRACE(form);
        std::string name = save(std::string(form) + ".x", bytes);
        Mesh8 mesh = createMeshInTable(form);
        // This runs for both forms because the loop's pair list holds the text bytes and the
        // binary bytes.
        MeshX::LoadXFile(name, mesh);
        const MeshGeometry& g = mesh.record().Geometry;
        ASSERT_EQ(g.GroupCount, 2);
        // Group g stands for material g - 1: its diffuse colour with alpha 1 as ambient, diffuse and emissive.
        const float colours[2][3] = {{0.2f, 0.4f, 0.6f}, {0.9f, 0.7f, 0.5f}};
        for (int k = 0; k < 2; ++k) {
            const gfx::Material& m = material(g.Groups[size_t(k + 1)].MaterialSlot);
            for (const gfx::ColorValue& c : {m.Ambient, m.Diffuse, m.Emissive}) {
                EXPECT_FLOAT_EQ(c.r, colours[k][0]) << k;
                EXPECT_FLOAT_EQ(c.g, colours[k][1]) << k;
                EXPECT_FLOAT_EQ(c.b, colours[k][2]) << k;
                EXPECT_FLOAT_EQ(c.a, 1) << k;
            }
        }
        // Material 0 has no TextureFilename, so its group keeps slot 0. Material 1's group has to
        // reach a table entry named skin.bmp.
        EXPECT_EQ(g.Groups[1].TextureSlot, 0);
        ASSERT_GT(g.Groups[2].TextureSlot, 0);
        EXPECT_EQ(engineState().scene.TextureTable.at(size_t(g.Groups[2].TextureSlot)).Name, "skin.bmp");
        EXPECT_NE(engineState().scene.TextureTable.at(size_t(g.Groups[2].TextureSlot)).Texture, nullptr);

        const DxMesh& dx = *mesh.record().OptimizedMesh;
        // There are three triangles: the triangle itself and two from the four-cornered face.
        ASSERT_EQ(dx.GetNumFaces(), 3);
        // The count is 7, the 5 positions plus one extra vertex each for positions 1 and 2.
        EXPECT_EQ(dx.GetNumVertices(), 7);
        // Position, normal, colour, one coordinate pair.
        ASSERT_EQ(dx.GetNumBytesPerVertex(), 36);
        const std::vector<uint32_t> indices = dx.indexList();
        std::vector<Face> faces;
        for (int32_t f = 0; f < 3; ++f) {
            std::array<int, 3> at{};
            for (int c = 0; c < 3; ++c) {
                const int32_t vertex = int32_t(indices[size_t(3 * f + c)]);
                at[size_t(c)] = placeOf(dx.position(vertex));
                if (at[size_t(c)] < 0) return;
                const uint8_t* data = dx.vertexData().data() + size_t(vertex) * 36;
                float n[3], uv[2];
                uint32_t colour;
                std::memcpy(n, data + 12, 12);
                std::memcpy(&colour, data + 24, 4);
                std::memcpy(uv, data + 28, 8);
                const Place& p = kPlaces[size_t(at[size_t(c)])];
                // Only face 0 (the triangle) has material 1 and normal 0 on every corner. Corners
                // of faces with attribute 0 come from the quad, whose corners all use normal 1.
                const QX_VECTOR3& want = normals[dx.attributeData()[size_t(f)] == 1 ? 0 : 1];
                SCOPED_TRACE("face " + std::to_string(f) + " corner " + std::to_string(c));
                qxtest::expectVector({n[0], n[1], n[2]}, want.x, want.y, want.z);
                EXPECT_EQ(colour, p.colour);
                EXPECT_FLOAT_EQ(uv[0], p.u);
                EXPECT_FLOAT_EQ(uv[1], p.v);
            }
            // Rotating to the lowest place keeps the winding, and sorting the faces afterwards
            // removes any dependence on which corner or face the optimized mesh lists first.
            std::rotate(at.begin(), std::min_element(at.begin(), at.end()), at.end());
            faces.push_back({at, dx.attributeData()[size_t(f)]});
        }
        std::sort(faces.begin(), faces.end());
        // The quad is a fan from its first corner.
        const std::vector<Face> want = {{{0, 1, 2}, 1}, {{1, 3, 4}, 0}, {{1, 4, 2}, 0}};
        // The triangle 0,1,2 keeps attribute 1. The quad 1,3,4,2 fans into 1,3,4 and 1,4,2, both
        // already starting at their lowest place.
        EXPECT_EQ(faces, want);
    }
}

TEST_F(XFields, EachKeyTypeStoresItsValuesInItsOwnOrder)
{
    for (const auto& [form, bytes] : {std::pair{"text", text(kKeysText)}, std::pair{"binary", keysBinary()}}) {
        SCOPED_TRACE(form);
        std::string name = save(std::string(form) + ".x", bytes);
        Mesh8 root = createMeshInTable(form);
        MeshX::LoadXFileHierarchy(name, root);
        ASSERT_EQ(root.record().ChildCount, 1);
        // The hierarchy root's only child is the Hip frame, with children counted from index 1.
        const KeyFrames& k = engineState().mesh.MeshTable.at(size_t(root.record().Children.at(1))).KeyFrames;
        ASSERT_EQ(k.RotationKeyCount, 2);
        ASSERT_EQ(k.ScaleKeyCount, 2);
        ASSERT_EQ(k.PositionKeyCount, 2);
        ASSERT_EQ(k.MatrixKeyCount, 2);
        // A rotation key (w, x, y, z) is kept as x, y, z and minus w.
        EXPECT_EQ(k.RotationKeys[1].Frame, 6);
        const QX_QUATERNION& q = k.RotationKeys[1].Rotation;
        EXPECT_FLOAT_EQ(q.x, 0.6f);
        EXPECT_FLOAT_EQ(q.y, 0.7f);
        EXPECT_FLOAT_EQ(q.z, 0.8f);
        // The stored 0.5 key comes back as w = -0.5. The first key's 0.1 likewise gives -0.1 on
        // the next line.
        EXPECT_FLOAT_EQ(q.w, -0.5f);
        EXPECT_FLOAT_EQ(k.RotationKeys[0].Rotation.w, -0.1f);
        EXPECT_EQ(k.ScaleKeys[0].Frame, 2);
        qxtest::expectVector(k.ScaleKeys[1].Scale, 4.5f, 5.5f, 6.5f);
        EXPECT_EQ(k.PositionKeys[1].Frame, 8);
        qxtest::expectVector(k.PositionKeys[0].Position, -1, -2, -3);
        // Both matrix key frames, 4 and 9, are kept as written.
        EXPECT_EQ(k.MatrixKeys[0].Frame, 4);
        EXPECT_EQ(k.MatrixKeys[1].Frame, 9);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                // The 16 values fill the matrix row by row. For example, m[1][2] is 1 + 4 + 2 = 7,
                // the seventh value of the first key.
                EXPECT_FLOAT_EQ(k.MatrixKeys[0].Matrix.m[r][c], float(1 + 4 * r + c)) << r << " " << c;
                EXPECT_FLOAT_EQ(k.MatrixKeys[1].Matrix.m[r][c], float(17 + 4 * r + c)) << r << " " << c;
            }
    }
}

// Triangles of the skinned samples, counted from their faces (a face of n corners is n - 2 triangles).
TEST_F(XFields, TheSkinnedSamplesHaveTheirTriangles)
{
    struct Sample {
        const char* file;
        int32_t triangles;
    };
    // The expected counts are whole triangles after fanning. Both the plain and the skinned
    // loaders must reach them for the same file.
    for (const Sample s : {Sample{"BCN_Epileptic.X", 5126}, Sample{"anim_test.x", 840}}) {
        SCOPED_TRACE(s.file);
        const std::string path = qxtest::sampleFile(std::string("assimp/models/X/") + s.file);
        // An empty path means the sample file was not found, so the sample is not checked.
        ASSERT_FALSE(path.empty());
        std::string whole = path, skinned = path;
        Mesh8 plain = createMeshInTable("plain");
        MeshX::LoadXFile(whole, plain);
        ASSERT_TRUE(plain.record().OptimizedMesh);
        EXPECT_EQ(plain.record().OptimizedMesh->GetNumFaces(), s.triangles);
        Mesh8 skin = createMeshInTable("skin");
        MeshX::LoadSkinMesh(skinned, skin);
        const SkinPart& part = skin.record().SkinPart;
        int32_t faces = 0;
        // A skinned load can split the geometry into several containers. Their face counts added
        // together must equal the single plain mesh's count.
        for (int16_t c = 0; c < part.ContainerCount; ++c) faces += part.Containers.at(size_t(c)).DrawableMesh->GetNumFaces();
        EXPECT_EQ(faces, s.triangles);
    }
}

} // namespace xfields
