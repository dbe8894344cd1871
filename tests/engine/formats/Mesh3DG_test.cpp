// The sector level builder: its data file byte for byte, face lists, DeleteFace and malformed files.
#include "SectorTestSupport.h"

#include "engine/formats/Mesh3DG.h"

#include <functional>

using namespace qx;
using namespace sectortest;

namespace {

class Mesh3DGTest : public FormatsTest {
protected:
    // Saves the builder and returns the file's bytes.
    Bytes saved(Mesh3DG& b, const std::string& name = "saved.3dg")
    {
        // The builder is written with SaveToFile and the file is read back, so tests can compare
        // whole files.
        b.SaveToFile(file(name));
        return readBytes(file(name));
    }

    // Wall i gets x1 = i and the texture "w<i>", so after a delete the order of the remaining
    // walls shows in their names.
    static void addWalls(Mesh3DG& b, int n)
    {
        for (int i = 1; i <= n; ++i)
            b.AddWall(float(i), 0, 0, 0, 0, 0, 1, 1, 0, "w" + std::to_string(i), 0, 0, 0);
    }
};

TEST_F(Mesh3DGTest, AFileReadsAndWritesBackByteForByte)
{
    const Bytes level = levelFile(1);
    writeBytes(file("level.3dg"), level);
    Mesh3DG b;
    b.OpenFromFile(file("level.3dg"));
    const Data3DG& d = b.data();
    EXPECT_EQ(d.WallCount, 1);
    EXPECT_EQ(d.Walls[0].Texture, "wall.bmp");
    EXPECT_FLOAT_EQ(d.Walls[0].Bottom2, 8);
    EXPECT_FLOAT_EQ(d.Walls[0].TexV[3], 0.8f);
    EXPECT_EQ(d.Obliques.size(), 2u);
    EXPECT_EQ(d.Obliques[1].Texture, "stale.bmp");
    EXPECT_EQ(d.SectorCount, 2);
    EXPECT_EQ(d.Sectors[1].UseSectorTexture, -1);
    EXPECT_EQ(d.Sectors[1].Reserved1[0], 0xDE);
    EXPECT_EQ(d.Sectors[1].Reserved2[1], 0x34);
    EXPECT_EQ(d.SpareSectors[0].Texture, "spare");
    EXPECT_EQ(d.EnvMapCount, 1);
    // Saving must reproduce every byte read, including the reserved sector bytes, the spare
    // sectors and the environment-map list.
    EXPECT_EQ(saved(b), level);

    // ClearAll keeps the spare sectors and the environment-map list; the cleared file reads back the same.
    b.ClearAll();
    const Bytes cleared = saved(b, "cleared.3dg");
    Mesh3DG again;
    again.OpenFromFile(file("cleared.3dg"));
    EXPECT_EQ(again.data().SpareSectors[0].Texture, "spare");
    EXPECT_EQ(again.data().EnvMapMeshes.size(), 2u);
    EXPECT_EQ(again.data().Walls.size(), 1u);
    EXPECT_EQ(again.data().WallCount, 0);
    EXPECT_EQ(saved(again, "again.3dg"), cleared);
}

TEST_F(Mesh3DGTest, TheLayoutHasTheRecordSizesOfTheFormat)
{
    Mesh3DG fresh;
    // A fresh builder saves 48 bytes: five 2-byte unsized lists (10), five counts (20), the
    // unsized sector list (2), SectorCount (4), the unsized spare list (2), two counts (8) and the
    // unsized env-map list (2).
    EXPECT_EQ(saved(fresh).size(), 48u); // five unsized lists, counts, unsized sectors and lists, counts

    Mesh3DG b;
    b.ClearAll();
    b.AddWall(1, 2, 3, 4, 5, 6, 7, 8, 9, "ab", 3, 10, 11);
    const Bytes bytes = saved(b);
    // Walls: 1 entry of 82 + 2; floors, ceilings 70; triangles 78; obliques 98; counts; sectors 36;
    // SectorCount; unsized spare list; SpareSectorCount, EnvMapCount; unsized env-map list.
    EXPECT_EQ(bytes.size(), size_t(10 + 84 + 80 + 80 + 88 + 108 + 20 + 46 + 4 + 2 + 4 + 4 + 2));
    rt::BinaryReader r(bytes);
    // The list header is an i16 dimension count of 1, an i32 element count of 1 and an i32 lower
    // bound of 0.
    EXPECT_EQ(r.readI16(), 1);
    EXPECT_EQ(r.readI32(), 1);
    EXPECT_EQ(r.readI32(), 0);
    // x1, X2, High1, Bottom1, High2, Bottom2, z1, z2, TileW, TileH, Color
    for (float expected : {1.f, 2.f, 3.f, 10.f, 4.f, 11.f, 5.f, 6.f, 7.f, 8.f, 9.f}) EXPECT_FLOAT_EQ(r.readF32(), expected);
    EXPECT_EQ(r.readCountedString(), "ab");
    // The i32 after the counted name is the sector argument, 3.
    EXPECT_EQ(r.readI32(), 3);
}

TEST_F(Mesh3DGTest, DeleteFaceMovesTheLaterFacesDown)
{
    Mesh3DG b;
    addWalls(b, 3);
    // Indices are 1-based, so index 2 removes "w2" and "w3" moves down to slot 1.
    b.DeleteFace(2, G3DGEnum::Wall);
    EXPECT_EQ(b.data().WallCount, 2);
    EXPECT_EQ(b.data().Walls[0].Texture, "w1");
    EXPECT_EQ(b.data().Walls[1].Texture, "w3");
    EXPECT_EQ(b.data().Walls.size(), 3u); // one stale entry until the next add
    // The next add overwrites the stale slot instead of growing the list.
    b.AddWall(9, 0, 0, 0, 0, 0, 1, 1, 0, "w4", 0, 0, 0);
    EXPECT_EQ(b.data().Walls[2].Texture, "w4");
    EXPECT_EQ(b.data().WallCount, 3);
    // Deleting the last wall only lowers the count.
    b.DeleteFace(3, G3DGEnum::Wall); // the last, nothing copied
    EXPECT_EQ(b.data().WallCount, 2);
    EXPECT_EQ(b.data().Walls[1].Texture, "w3");
}

TEST_F(Mesh3DGTest, DeleteFaceWorksOnEveryKind)
{
    Mesh3DG b;
    b.AddFloor(0, 0, 1, 0, 1, 1, 0, "f1", 0, 1);
    b.AddFloor(0, 0, 1, 0, 1, 1, 0, "f2", 0, 1);
    b.AddCeiling(0, 0, 1, 0, 1, 1, 0, "c1", 0, 1);
    b.AddTriangle(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, "t1", 0);
    b.AddOblique(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, "o1", 0);
    b.DeleteFace(1, G3DGEnum::Floor);
    b.DeleteFace(1, G3DGEnum::Ceiling);
    b.DeleteFace(1, G3DGEnum::Triangle);
    b.DeleteFace(1, G3DGEnum::Onlique);
    const Data3DG& d = b.data();
    EXPECT_EQ(d.FloorCount, 1);
    EXPECT_EQ(d.Floors[0].Texture, "f2");
    EXPECT_EQ(d.CeilingCount + d.FreeTriangleCount + d.ObliqueCount, 0);
    // An unknown kind is ignored and raises no error.
    b.DeleteFace(1, static_cast<G3DGEnum>(7)); // no such kind: nothing happens
    EXPECT_EQ(d.FloorCount, 1);
}

TEST_F(Mesh3DGTest, DeleteFaceOutsideTheListFailsAndChangesNothing)
{
    struct Case {
        const char* name;
        std::function<void(Mesh3DG&)> setup;
        int32_t index;
    };
    // Each case makes index 2's wall unreachable: index 0, an index past the count, a negative
    // index, or an empty list, whether it was never sized, cleared or emptied by deletes.
    const std::vector<Case> cases = {
        {"index 0", [](Mesh3DG& b) { addWalls(b, 2); }, 0},
        {"index past the count", [](Mesh3DG& b) { addWalls(b, 2); }, 3},
        {"negative index", [](Mesh3DG& b) { addWalls(b, 2); }, -1},
        {"never-sized list", [](Mesh3DG&) {}, 1},
        {"cleared list", [](Mesh3DG& b) { b.ClearAll(); }, 1},
        {"after deleting everything", [](Mesh3DG& b) { addWalls(b, 1), b.DeleteFace(1, G3DGEnum::Wall); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh3DG b;
        c.setup(b);
        const Bytes before = saved(b);
        EXPECT_EQ(errorCode([&] { b.DeleteFace(c.index, G3DGEnum::Wall); }), QX_ERR_SUBSCRIPT);
        // The whole saved file must match the one from before the failed delete.
        EXPECT_EQ(saved(b), before);
        // The builder still takes faces normally.
        b.AddWall(0, 0, 0, 0, 0, 0, 1, 1, 0, "next", 0, 0, 0);
        EXPECT_EQ(b.data().Walls[size_t(b.data().WallCount - 1)].Texture, "next");
    }
}

TEST_F(Mesh3DGTest, MoveSectorMovesPositionsOnly)
{
    Mesh3DG b;
    b.AddWall(1, 2, 30, 40, 5, 6, 1, 1, 0, "w", 4, 7, 8);
    b.AddFloor(10, 20, 64, 3, 1, 1, 0, "f", 4, 32);
    b.AddTriangle(1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 1, 0, "t", 5);
    // Only faces of sector 4 move. A wall gains the offset on x, z and its bottoms but not its
    // highs, so High1 stays 30. A floor gains it on Left, Top and High but not Width or Height.
    // The triangle of sector 5 stays put.
    b.MoveSector(4, QX_VECTOR3{100, 200, 300});
    const Data3DG& d = b.data();
    EXPECT_FLOAT_EQ(d.Walls[0].x1, 101);
    EXPECT_FLOAT_EQ(d.Walls[0].z2, 306);
    EXPECT_FLOAT_EQ(d.Walls[0].Bottom1, 207);
    EXPECT_FLOAT_EQ(d.Walls[0].High1, 30);
    EXPECT_FLOAT_EQ(d.Floors[0].Left, 110);
    EXPECT_FLOAT_EQ(d.Floors[0].Top, 320);
    EXPECT_FLOAT_EQ(d.Floors[0].High, 203);
    EXPECT_FLOAT_EQ(d.Floors[0].Width, 32);
    EXPECT_FLOAT_EQ(d.Floors[0].Height, 64);
    EXPECT_FLOAT_EQ(d.Triangles[0].x1, 1); // another sector
    const Bytes before = saved(b);
    // No face has sector 77, so the file is unchanged.
    b.MoveSector(77, QX_VECTOR3{1, 1, 1});
    EXPECT_EQ(saved(b), before);
}

TEST_F(Mesh3DGTest, AMalformedFileLeavesTheBuilderAsItWas)
{
    const Bytes good = levelFile();
    // Offsets in the good file: the walls list header, and the five counts.
    const size_t wallsCount = 2, floorsHeader = 10 + 82 + 8;
    struct Case {
        const char* fault;
        std::function<void(Bytes&)> spoil;
    };
    const auto putI32 = [](Bytes& b, size_t at, int32_t v) {
        for (size_t i = 0; i < 4; ++i) b.at(at + i) = uint8_t(uint32_t(v) >> (8 * i));
    };
    const auto putI16 = [](Bytes& b, size_t at, int16_t v) {
        b.at(at) = uint8_t(uint16_t(v));
        b.at(at + 1) = uint8_t(uint16_t(v) >> 8);
    };
    // The counts follow the obliques: find them by building the file up to there.
    const size_t countsAt = good.size() - (20 + (10 + 36 * 3 + 7) + 4 + (10 + 36 + 5) + 4 + 4 + (10 + 8));
    const size_t sectorCountAt = countsAt + 20 + 10 + 36 * 3 + 7;
    // EnvMapCount is the 4 bytes just before the 18-byte env-map list.
    const size_t envCountAt = good.size() - 4 - 18;
    // The faults cover truncation at several depths, bad dimension counts, lower bounds other than
    // 0, element counts that are negative or larger than the remaining bytes, a string length past
    // the end, and counts larger than their lists.
    const std::vector<Case> cases = {
        {"empty file", [](Bytes& b) { b.clear(); }},
        {"cut in the first list header", [](Bytes& b) { b.resize(5); }},
        {"cut in a wall", [](Bytes& b) { b.resize(40); }},
        {"cut before the last list", [](Bytes& b) { b.erase(b.end() - 10, b.end()); }},
        {"cut in the last element", [](Bytes& b) { b.pop_back(); }},
        {"two dimensions", [&](Bytes& b) { putI16(b, 0, 2); }},
        {"negative dimensions", [&](Bytes& b) { putI16(b, 0, -1); }},
        {"lower bound 1", [&](Bytes& b) { putI32(b, 6, 1); }},
        {"negative lower bound", [&](Bytes& b) { putI32(b, floorsHeader + 6, -3); }},
        {"negative element count", [&](Bytes& b) { putI32(b, wallsCount, -2); }},
        {"huge element count", [&](Bytes& b) { putI32(b, wallsCount, 0x7FFFFFFF); }},
        {"more elements than the file holds", [&](Bytes& b) { putI32(b, wallsCount, 1000); }},
        {"string past the end", [&](Bytes& b) { putI16(b, 10 + 44, -1); }},
        {"wall count past its list", [&](Bytes& b) { putI32(b, countsAt, 2); }},
        {"negative oblique count", [&](Bytes& b) { putI32(b, countsAt + 16, -1); }},
        {"sector count past its list", [&](Bytes& b) { putI32(b, sectorCountAt, 3); }},
        {"negative sector count", [&](Bytes& b) { putI32(b, sectorCountAt, -1); }},
        {"environment-map count past its list", [&](Bytes& b) { putI32(b, envCountAt, 2); }},
    };
    // The offsets above point where they claim: the good file reads.
    {
        Bytes probe = good;
        // These bytes are the low bytes of WallCount (1), SectorCount (2) and the env-map list's
        // dimension count (1) in the unspoiled file.
        ASSERT_EQ(probe.at(countsAt), 1);
        ASSERT_EQ(probe.at(sectorCountAt), 2);
        ASSERT_EQ(probe.at(envCountAt + 4), 1); // the env-map list's dimension count
    }
    Mesh3DG b;
    // The builder holds two walls before every bad open, so any partial load would show as a
    // change in its saved bytes.
    addWalls(b, 2);
    const Bytes before = saved(b, "before.3dg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Bytes bad = good;
        c.spoil(bad);
        writeBytes(file("bad.3dg"), bad);
        const int32_t code = errorCode([&] { b.OpenFromFile(file("bad.3dg")); });
        // Either error code is accepted, because the reader meets a fault either as running off
        // the end or as an index out of range.
        EXPECT_TRUE(code == QX_ERR_INPUT_PAST_END || code == QX_ERR_SUBSCRIPT) << code;
        EXPECT_EQ(saved(b, "after.3dg"), before);
    }
    EXPECT_EQ(errorCode([&] { b.OpenFromFile(file("missing.3dg")); }), QX_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(saved(b, "after.3dg"), before);
}

TEST_F(Mesh3DGTest, ASaveThatCannotBeWrittenFailsAndKeepsTheOldFile)
{
    Mesh3DG b;
    addWalls(b, 1);
    // The missing folder makes the save fail with QX_ERR_PATH_ACCESS.
    EXPECT_EQ(errorCode([&] { b.SaveToFile(file("no/such/folder/x.3dg")); }), QX_ERR_PATH_ACCESS);
    Mesh3DG longName;
    // A 70000-character name is longer than an i16 length prefix can count, so the save below
    // fails with QX_ERR_OVERFLOW.
    longName.AddWall(0, 0, 0, 0, 0, 0, 1, 1, 0, std::string(70000, 'x'), 0, 0, 0);
    const Bytes before = saved(b, "keep.3dg");
    EXPECT_EQ(errorCode([&] { longName.SaveToFile(file("keep.3dg")); }), QX_ERR_OVERFLOW);
    // The failed save must leave keep.3dg exactly as the earlier save wrote it.
    EXPECT_EQ(readBytes(file("keep.3dg")), before);
}

} // namespace
