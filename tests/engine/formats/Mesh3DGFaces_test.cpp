// Sector builder faces: every field of each face kind read from a data file, and every corner of a floor,
// ceiling, triangle and oblique of unequal extents in the order the builder adds them, with its tiles.
#include "SectorTestSupport.h"

#include "engine/formats/Mesh3DG.h"
#include "engine/mesh/MeshTestSupport.h"

#include <array>
#include <functional>
#include <tuple>

namespace mesh3dgfaces {

using namespace qx;

struct Corner {
    float x, y, z, u, v;
};

struct Case {
    const char* kind;
    std::function<void(Mesh3DG&)> add;
    std::vector<Corner> corners;
};

class Mesh3DGFaces : public sectortest::FormatsTest {};

TEST_F(Mesh3DGFaces, EachKindPutsItsCornersWhereItsFieldsSay)
{
    // Texture coordinates are 0.02 and 0.98 of the tiles across (u) and up (v).
    const std::vector<Case> cases = {
        // Left 10, Top 20, Height (along z) 30, Width (along x) 70, at altitude 5; tiles 2 x 3.
        {"floor", [](Mesh3DG& b) { b.AddFloor(10, 20, 30, 5, 2, 3, 0, "", 4, 70); },
         {{10, 5, 20, 0.04f, 0.06f}, {10, 5, 50, 0.04f, 2.94f}, {80, 5, 20, 1.96f, 0.06f}, {80, 5, 50, 1.96f, 2.94f}}},
        // A ceiling is built as a floor: Left -40, Top -15, Height 12, Width 25, at 9; tiles 0.5 x 4.
        {"ceiling", [](Mesh3DG& b) { b.AddCeiling(-40, -15, 12, 9, 0.5f, 4, 0, "", 4, 25); },
         {{-40, 9, -15, 0.01f, 0.08f}, {-40, 9, -3, 0.01f, 3.92f}, {-15, 9, -15, 0.49f, 0.08f},
          {-15, 9, -3, 0.49f, 3.92f}}},
        {"triangle", [](Mesh3DG& b) { b.AddTriangle(1, 7, -2, 3, 5, 11, 13, -17, 19, 2, 3, 0, "", 4); },
         {{1, 3, 13, 0.04f, 0.06f}, {7, 5, -17, 0.04f, 2.94f}, {-2, 11, 19, 1.96f, 0.06f}}},
        {"oblique",
         [](Mesh3DG& b) { b.AddOblique(2, 4, 6, 8, 1, 3, 5, 7, -1, -3, -5, -7, 0.5f, 4, 0, "", 4); },
         {{2, 1, -1, 0.01f, 0.08f}, {4, 3, -3, 0.01f, 3.92f}, {6, 5, -5, 0.49f, 0.08f}, {8, 7, -7, 0.49f, 3.92f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Mesh3DG b;
        b.ClearAll();
        c.add(b);
        b.Make3DMesh();
        ASSERT_EQ(b.sectorMeshes().size(), 1u);
        const MeshGeometry& g = b.sectorMeshes()[0].record().Geometry;
        // A new mesh starts with an empty group 1: the face is group 2.
        ASSERT_EQ(g.GroupCount, 2);
        const FaceGroup& face = g.Groups.at(2);
        ASSERT_EQ(face.Count, int32_t(c.corners.size()));
        for (size_t i = 0; i < c.corners.size(); ++i) {
            SCOPED_TRACE("corner " + std::to_string(i));
            const NormalVertex& v = g.Vertices.at(size_t(face.First) + i);
            qxtest::expectVector({v.x, v.y, v.z}, c.corners[i].x, c.corners[i].y, c.corners[i].z);
            EXPECT_FLOAT_EQ(v.u, c.corners[i].u);
            EXPECT_FLOAT_EQ(v.v, c.corners[i].v);
        }
    }
}

// One face of each kind whose floats run up from a base of its own (x1 = base, the next field base + 1,
// ...), texture values 0.25, 0.5, ...; one sector record.
sectortest::Bytes distinctLevel()
{
    sectortest::FileBuilder f;
    f.list(1);
    f.face(11, "wall", 1, 4, 100);
    f.list(1);
    f.face(8, "floor", 2, 4, 200);
    f.list(1);
    f.face(8, "ceiling", 3, 4, 300);
    f.list(1);
    f.face(12, "triangle", 4, 3, 400);
    f.list(1);
    f.face(15, "oblique", 5, 4, 500);
    for (int32_t count : {1, 1, 1, 1, 1}) f.i32(count);
    f.list(2);
    f.sector(0, 0, 0, "", 0, 0, 0, 0, 0);
    f.sector(1.5f, 2.5f, 3.5f, "sector", 7, 9, 2, 4.5f, 5.5f);
    f.i32(1);
    f.unsized();
    f.i32(0);
    f.i32(0);
    f.unsized();
    return f.bytes();
}

template <size_t N>
void expectRun(const std::array<float, N>& got, float first)
{
    for (size_t i = 0; i < N; ++i) EXPECT_FLOAT_EQ(got[i], first + 0.25f * float(i)) << i;
}

TEST_F(Mesh3DGFaces, EachFieldOfAFileLandsInItsNamedPlace)
{
    writeBytes(file("distinct.3dg"), distinctLevel());
    Mesh3DG b;
    b.OpenFromFile(file("distinct.3dg"));
    const Data3DG& d = b.data();
    ASSERT_EQ(d.WallCount, 1);
    const Wall3DG& w = d.Walls[0];
    const std::vector<float> wall = {w.x1, w.X2, w.High1, w.Bottom1, w.High2, w.Bottom2, w.z1, w.z2, w.TileW, w.TileH, w.Color};
    for (size_t i = 0; i < wall.size(); ++i) EXPECT_FLOAT_EQ(wall[i], 100 + float(i)) << "wall field " << i;
    EXPECT_EQ(w.Texture, "wall");
    EXPECT_EQ(w.Sector, 1);
    expectRun(w.TexU, 0.25f);
    expectRun(w.TexV, 1.25f);
    for (const auto& [what, f, base] : {std::tuple{"floor", d.Floors[0], 200.0f}, std::tuple{"ceiling", d.Ceilings[0], 300.0f}}) {
        const std::vector<float> got = {f.Left, f.Top, f.Height, f.Width, f.High, f.TileW, f.TileH, f.Color};
        for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], base + float(i)) << what << " field " << i;
        EXPECT_EQ(f.Texture, what);
        expectRun(f.TexU, 0.25f);
        expectRun(f.TexV, 1.25f);
    }
    EXPECT_EQ(d.Floors[0].Sector, 2);
    const Triangle3DG& t = d.Triangles[0];
    const std::vector<float> tri = {t.x1, t.X2, t.X3, t.High1, t.High2, t.High3, t.z1, t.z2, t.Z3, t.TileW, t.TileH, t.Color};
    for (size_t i = 0; i < tri.size(); ++i) EXPECT_FLOAT_EQ(tri[i], 400 + float(i)) << "triangle field " << i;
    EXPECT_EQ(t.Sector, 4);
    expectRun(t.TexU, 0.25f);
    expectRun(t.TexV, 1.0f);
    const Oblique3DG& o = d.Obliques[0];
    const std::vector<float> obl = {o.x1, o.X2, o.X3, o.X4, o.High1, o.High2, o.High3, o.High4,
                                    o.z1, o.z2, o.Z3, o.Z4, o.TileW, o.TileH, o.Color};
    for (size_t i = 0; i < obl.size(); ++i) EXPECT_FLOAT_EQ(obl[i], 500 + float(i)) << "oblique field " << i;
    EXPECT_EQ(o.Sector, 5);
    ASSERT_EQ(d.SectorCount, 1);
    const Sector3DG& s = d.Sectors[1];
    qxtest::expectVector({s.X, s.Y, s.Z}, 1.5f, 2.5f, 3.5f);
    EXPECT_EQ(s.Texture, "sector");
    EXPECT_EQ(s.UseSectorTexture, 7);
    EXPECT_EQ(s.Additive, 9);
    EXPECT_EQ(s.Sector, 2);
    EXPECT_FLOAT_EQ(s.ScaleX, 4.5f);
    EXPECT_FLOAT_EQ(s.ScaleY, 5.5f);

    // The floor read from the file spans Width 203 along x and Height 202 along z.
    b.Make3DMesh();
    const MeshGeometry& g = b.sectorMeshes().at(1).record().Geometry;
    const FaceGroup& floor = g.Groups.at(2);
    ASSERT_EQ(floor.Count, 4);
    const NormalVertex& far = g.Vertices.at(size_t(floor.First) + 3);
    qxtest::expectVector({far.x, far.y, far.z}, 200 + 203, 204, 201 + 202);
    // Its sector's flags are neither 0 nor -1: the floor is built bare with tiles of 1, and neither the sector
    // texture nor additive blending is applied.
    EXPECT_EQ(floor.TextureSlot, 0);
    EXPECT_EQ(floor.Blending, 0);
    EXPECT_FLOAT_EQ(far.u, 0.98f);
    EXPECT_FLOAT_EQ(far.v, 0.98f);
}

} // namespace mesh3dgfaces
