// The QSP reader on a fixture whose every field differs: what it keeps in each field of each record.
#include "LevelTestSupport.h"
#include "QspFixture.h"

namespace leveltest {
namespace {

// Each field gets a value that differs from its neighbours, so a reader that swapped two fields or
// read from a wrong offset would fail one of the checks below.
TEST(QspFields, TheReaderKeepsEveryFieldWhereTheFormatPutsIt)
{
    QspFixture q;
    q.Textures = {"abc", "defg"};
    q.Planes = {{{1, 2, 3}, 4}, {{5, 6, 7}, 8}};
    // The checks below read each node as Back, Front, Plane, so -3, 1, 1 means back child -3,
    // front child 1 and plane 1.
    q.Nodes = {QspNode{-3, 1, 1}, QspNode{-1, -2, 0}};
    q.Leaves = {QspLeaf{2, 1, 3}, QspLeaf{1, 0, 0}, QspLeaf{0, 2, 5}};
    q.LeafFaces = {1, 0, 1};
    q.Visibility = {9, 8, 7, 6, 5, 4};
    QspFace a, b;
    // Fields 2, 4 and 6 are the index count, first index and texture, as QspFixture::face sets
    // them; face b's 3, 3, 1 covers indices 3 to 5 (3, 2, 1) with texture 1.
    a.Fields = {11, 12, 6, 14, 0, 16, 0, 18, 19};
    b.Fields = {21, 22, 3, 24, 3, 26, 1, 28, 29};
    q.Faces = {a, b};
    for (int k = 0; k < 4; ++k) {
        gfx::NormalVertex v{};
        float f = float(10 * k);
        // Vertex k gets 10k + 1 to 10k + 10 in field order, so vertex 2 reads 21 to 30, and any
        // two swapped floats show up.
        for (float* p : {&v.x, &v.y, &v.z, &v.nx, &v.ny, &v.nz, &v.tu1, &v.tv1, &v.tu2, &v.tv2}) *p = ++f;
        q.Vertices.push_back(v);
    }
    q.Indices = {0, 1, 2, 3, 2, 1};
    std::vector<uint8_t> page(kQspPageBytes);
    // Byte i is i * 7 plus one more for every 512 bytes passed, truncated to 8 bits, so the
    // pattern does not simply repeat every 256 bytes and a page read from a shifted offset would
    // differ.
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7 + i / 512);
    q.Pages = {page};
    const std::vector<uint8_t> bytes = q.bytes();
    // readQspLevel parses the bytes alone, with no level object or device, so only the file layout
    // is under test.
    const QspLevel L = readQspLevel(bytes);

    ASSERT_EQ(L.Textures.size(), 2u);
    EXPECT_EQ(L.Textures[0].Name, "abc");
    EXPECT_EQ(L.Textures[1].Name, "defg");
    ASSERT_EQ(L.Nodes.size(), 2u);
    EXPECT_EQ((std::array<int32_t, 3>{L.Nodes[0].Back, L.Nodes[0].Front, L.Nodes[0].Plane}),
              (std::array<int32_t, 3>{-3, 1, 1}));
    EXPECT_EQ((std::array<int32_t, 3>{L.Nodes[1].Back, L.Nodes[1].Front, L.Nodes[1].Plane}),
              (std::array<int32_t, 3>{-1, -2, 0}));
    ASSERT_EQ(L.Leaves.size(), 3u);
    EXPECT_EQ(L.Leaves[0].LeafFaceCount, 2);
    EXPECT_EQ(L.Leaves[0].FirstLeafFace, 1);
    EXPECT_EQ(L.Leaves[0].VisOffset, 3);
    EXPECT_EQ(L.Leaves[2].FirstLeafFace, 2);
    EXPECT_EQ(L.Leaves[2].VisOffset, 5);
    ASSERT_EQ(L.Planes.size(), 2u);
    EXPECT_EQ(L.Planes[1].Normal.x, 5.0f);
    EXPECT_EQ(L.Planes[1].Normal.y, 6.0f);
    EXPECT_EQ(L.Planes[1].Normal.z, 7.0f);
    EXPECT_EQ(L.Planes[1].Distance, 8.0f);
    ASSERT_EQ(L.Faces.size(), 2u);
    EXPECT_EQ(L.Faces[1].Fields, b.Fields);
    EXPECT_EQ(L.Faces[1].indexCount(), 3);
    EXPECT_EQ(L.Faces[1].firstIndex(), 3);
    EXPECT_EQ(L.Faces[1].texture(), 1);
    ASSERT_EQ(L.Vertices.size(), 4u);
    const gfx::NormalVertex& v = L.Vertices[2];
    EXPECT_EQ((std::array<float, 10>{v.x, v.y, v.z, v.nx, v.ny, v.nz, v.tu1, v.tv1, v.tu2, v.tv2}),
              (std::array<float, 10>{21, 22, 23, 24, 25, 26, 27, 28, 29, 30}));
    EXPECT_EQ(L.Indices, q.Indices);
    EXPECT_EQ(L.Visibility, q.Visibility);
    EXPECT_EQ(L.LeafFaces, q.LeafFaces);
    ASSERT_EQ(L.LightmapPages.size(), 1u);
    EXPECT_EQ(L.LightmapPages[0], page);
}

} // namespace
} // namespace leveltest
