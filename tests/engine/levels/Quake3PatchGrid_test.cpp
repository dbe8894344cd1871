// Bezier patches wider than high with distinct control points: where each control point lands in the grid,
// texture and lightmap coordinates interpolated each from their own values, and the triangle order.
#include "LevelTestSupport.h"
#include "Quake3Fixture.h"

#include "engine/levels/Quake3Patch.h"

namespace leveltest {
namespace {

// A 5 x 3 face: control point (row r, column c) at (10 c, 20 r, r * c), surface coordinates (c, r + 0.5),
// lightmap coordinates (0.1 r, 0.2 c).
Q3Fixture wideFace()
{
    Q3Fixture f;
    f.addPatch(5, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) {
            Q3Vertex& v = f.Vertexes[size_t(r * 5 + c)];
            v.Position = {10.0f * float(c), 20.0f * float(r), float(r * c)};
            v.Surface = {float(c), float(r) + 0.5f};
            v.Lightmap = {0.1f * float(r), 0.2f * float(c)};
        }
    return f;
}

// At the lowest precision the grid is the control grid, 5 across and 3 down: the control points of the
// even rows and columns stay, and every other point lies on the curves through them.
TEST(Quake3PatchGrid, AWideFacesControlPointsKeepTheirRowAndColumn)
{
    const Q3Fixture f = wideFace();
    const auto P = tessellatePatch(f.Faces[0], f.Vertexes, QX_CURVE_LOW);
    ASSERT_TRUE(P.has_value());
    ASSERT_EQ(P->GridWidth, 5);
    ASSERT_EQ(P->GridHeight, 3);
    for (int r : {0, 2})
        for (int c : {0, 2, 4}) {
            const size_t g = size_t(r * 5 + c);
            const Q3Vertex& v = f.Vertexes[g];
            EXPECT_FLOAT_EQ(P->Positions[g].x, v.Position.x) << r << "," << c;
            EXPECT_FLOAT_EQ(P->Positions[g].y, v.Position.y) << r << "," << c;
            EXPECT_FLOAT_EQ(P->Positions[g].z, v.Position.z) << r << "," << c;
            EXPECT_FLOAT_EQ(P->TexCoords[g][0], v.Surface[0]) << r << "," << c;
            EXPECT_FLOAT_EQ(P->TexCoords[g][1], v.Surface[1]) << r << "," << c;
            EXPECT_FLOAT_EQ(P->LightmapCoords[g][0], v.Lightmap[0]) << r << "," << c;
            EXPECT_FLOAT_EQ(P->LightmapCoords[g][1], v.Lightmap[1]) << r << "," << c;
        }
    // Grid point (1, 1), the surface at (1/2, 1/2) of the first patch: every value is linear in r and c there,
    // but the height r c, whose column curve gives c and row curve over 0, 1, 2 gives (0 + 2 + 2) / 4 = 1.
    EXPECT_FLOAT_EQ(P->Positions[6].x, 10);
    EXPECT_FLOAT_EQ(P->Positions[6].y, 20);
    EXPECT_FLOAT_EQ(P->Positions[6].z, 1);
    EXPECT_FLOAT_EQ(P->TexCoords[6][0], 1);
    EXPECT_FLOAT_EQ(P->TexCoords[6][1], 1.5f);
    EXPECT_FLOAT_EQ(P->LightmapCoords[6][0], 0.1f);
    EXPECT_FLOAT_EQ(P->LightmapCoords[6][1], 0.2f);
}

// Two triangles per cell, a-b-c and c-b-d, a being (row i, column j), b the point below it, c the one to its
// right and d the one diagonally across; cells row by row.
TEST(Quake3PatchGrid, TrianglesGoDownThenAcrossInEachCell)
{
    const Q3Fixture f = wideFace();
    const auto P = tessellatePatch(f.Faces[0], f.Vertexes, QX_CURVE_LOW);
    ASSERT_TRUE(P.has_value());
    ASSERT_EQ(P->IndexCount, 6 * 4 * 2);
    const std::vector<int32_t> first = {0, 5, 1, 1, 5, 6, 1, 6, 2, 2, 6, 7};
    EXPECT_EQ(std::vector<int32_t>(P->Indices.begin(), P->Indices.begin() + 12), first);
    const std::vector<int32_t> last = {8, 13, 9, 9, 13, 14};
    EXPECT_EQ(std::vector<int32_t>(P->Indices.end() - 6, P->Indices.end()), last);
}

} // namespace
} // namespace leveltest
