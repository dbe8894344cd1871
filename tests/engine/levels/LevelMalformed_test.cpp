// Malformed levels and packs: every bad lump, count, offset or index is a clear failure, never a crash.
#include "LevelTestSupport.h"

#include "engine/levels/Wad3Pack.h"
#include "tests/support/TestLoad.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

namespace leveltest {
namespace {

class LevelMalformed : public LevelTest {};

// Writes v's four bytes at offset at in host byte order, with no bounds check: at + 4 must lie
// within b.
void putI32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

// Returns 0 when the parse succeeds, the engine Error's code when it fails with one, and −1 for
// any other standard exception; callers test only for nonzero.
int32_t readFails(const std::vector<uint8_t>& bytes)
{
    try {
        (void)readHalfLifeLevel(bytes);
    } catch (const Error& e) {
        return e.code();
    } catch (const std::exception&) {
        return -1;
    }
    return 0;
}

// Each case breaks the fixture before serialising it, its bytes afterwards, or both; either hook
// may be null. The parser must reject the result. Load of the same file must catch the failure,
// log it and leave a level that renders and collides as an empty one.
TEST_F(LevelMalformed, BrokenFilesFailWithTheirReason)
{
    const struct {
        const char* what;
        std::function<void(BspFixture&)> breakFixture;
        std::function<void(std::vector<uint8_t>&)> breakBytes;
    } cases[] = {
        {"truncated header", nullptr, [](auto& b) { b.erase(b.begin() + 100, b.end()); }},
        {"truncated lump", nullptr, [](auto& b) { b.erase(b.end() - 10, b.end()); }},
        {"lump offset past the end", nullptr, [](auto& b) { putI32(b, BspFixture::lumpEntry(12), int32_t(b.size()) + 4); }},
        {"negative lump offset", nullptr, [](auto& b) { putI32(b, BspFixture::lumpEntry(7), -8); }},
        {"huge lump length", nullptr, [](auto& b) { putI32(b, BspFixture::lumpEntry(3) + 4, 0x7fffffff); }},
        {"huge texture count", [](auto& f) { f.TextureNames.clear(); }, [](auto& b) {
             // The texture lump is empty now; point it at the vertex lump and claim two billion textures.
             rt::BinaryReader r(b);
             // A lump entry holds an offset and then a length at +4. The texture lump is pointed
             // at the vertex lump with length 8, room for a count and one offset. The count there
             // is set to 0x7fffffff, which the reader has to check against that length.
             r.seek(BspFixture::lumpEntry(3));
             const int32_t vertexes = r.readI32();
             putI32(b, BspFixture::lumpEntry(2), vertexes);
             putI32(b, BspFixture::lumpEntry(2) + 4, 8);
             putI32(b, size_t(vertexes), 0x7fffffff);
         }},
        {"texture header past its lump", [](auto& f) { f.TextureNames = {"A"}; }, [](auto& b) {
             // The texture lump starts with its count; the next word, the first texture's offset,
             // is pushed to 1000, beyond the lump.
             rt::BinaryReader r(b);
             r.seek(BspFixture::lumpEntry(2));
             putI32(b, size_t(r.readI32()) + 4, 1000);
         }},
        {"edge vertex out of range", [](auto& f) { f.Edges[3].Vertex[1] = 60000; }, nullptr},
        {"surfedge out of range", [](auto& f) { f.SurfEdges[2] = -100; }, nullptr},
        {"surfedge of the smallest integer", [](auto& f) { f.SurfEdges[2] = INT32_MIN; }, nullptr},
        {"face plane out of range", [](auto& f) { f.Faces[1].PlaneIndex = 6; }, nullptr},
        {"face texinfo negative", [](auto& f) { f.Faces[1].TexInfo = -1; }, nullptr},
        {"face surfedges past the end", [](auto& f) { f.Faces[5].FirstSurfEdge = 22; }, nullptr},
        {"face with two edges", [](auto& f) { f.Faces[0].EdgeCount = 2; }, nullptr},
        {"faces claiming more corners than there are surfedges", [](auto& f) {
             // Each face's range alone stays in bounds. But the faces' corners now total 5 × 4 +
             // 24 = 44, more than there are surfedges, so the check has to cover the sum and not
             // only each face.
             f.Faces[5].FirstSurfEdge = 0;
             f.Faces[5].EdgeCount = 24;
         }, nullptr},
        {"mark surface names no face", [](auto& f) { f.MarkSurfaces[4] = 6; }, nullptr},
        {"leaf mark surfaces past the end", [](auto& f) { f.Leaves[1].MarkSurfaceCount = 7; }, nullptr},
        {"leaf visibility past the data", [](auto& f) { f.Leaves[1].VisOffset = 1; }, nullptr},
        {"node plane out of range", [](auto& f) { f.Nodes[2].PlaneIndex = 99; }, nullptr},
        {"node child names no node", [](auto& f) { f.Nodes[2].Children[0] = 6; }, nullptr},
        {"node child names no leaf", [](auto& f) { f.Nodes[2].Children[1] = -3; }, nullptr},
        {"node faces past the end", [](auto& f) { f.Nodes[0].FaceCount = 7; }, nullptr},
        {"model faces past the end", [](auto& f) { f.Models[0].FaceCount = 7; }, nullptr},
        {"model first face negative", [](auto& f) { f.Models[0].FirstFace = -1; }, nullptr},
    };
    useRecordingDevice();
    for (const auto& c : cases) {
        BspFixture f = roomFixture();
        if (c.breakFixture) c.breakFixture(f);
        std::vector<uint8_t> bytes = f.bytes();
        if (c.breakBytes) c.breakBytes(bytes);
        EXPECT_NE(readFails(bytes), 0) << c.what;
        // Loaded, the same file leaves an empty level and the loader's error line.
        writeFile(folder() + "/bad.bsp", bytes);
        auto level = BSPTree8::create();
        std::string name = folder() + "/bad.bsp";
        // Load does not throw here; its failure shows only as the log line and empty RenderFaces.
        level->Load(name);
        EXPECT_TRUE(level->RenderFaces.empty()) << c.what;
        EXPECT_NE(log().find("BSP TREE : Error during loading : "), std::string::npos) << c.what;
        // Render and collision must cope with a level whose arrays were never filled, and the
        // collision finds nothing.
        level->Render();
        QX_VECTOR3 p{0, 64, 0};
        EXPECT_FALSE(level->DetectSphereCollision(p, 10)) << c.what;
    }
}

// Edge vertex numbers are 16-bit and read unsigned: 40000 read as a signed short would be −25536
// and would fail the range check.
TEST_F(LevelMalformed, SixteenBitNumbersAboveThirtyTwoThousandAreRead)
{
    BspFixture f = roomFixture();
    // The last edge names vertex 40000 (of 40001): as a signed number it would be negative.
    f.Vertexes.resize(40001, QX_VECTOR3{64, 64, 128});
    f.Edges.back().Vertex[1] = 40000;
    const HalfLifeLevel level = readHalfLifeLevel(f.bytes());
    EXPECT_EQ(level.Edges.back().Vertex[1], 40000);
}

// Version 29 is accepted as well, because the version field is never checked.
TEST_F(LevelMalformed, AClipnodeLumpIsNeverReadAndTheVersionNeverTested)
{
    BspFixture f = roomFixture();
    f.Version = 29;
    std::vector<uint8_t> bytes = f.bytes();
    putI32(bytes, BspFixture::lumpEntry(9), 3); // inside the file, any length: not read
    EXPECT_EQ(readFails(bytes), 0);
}

// Node 5's first child points back at node 0, which turns the tree into a loop. Collision stops
// with QX_ERR_SUBSCRIPT, the camera-leaf walk gives up with leaf 0, and Render returning at all
// shows that it does not spin.
TEST_F(LevelMalformed, ACyclicNodeTreeFailsItsQueriesInsteadOfLooping)
{
    BspFixture f = roomFixture();
    f.Nodes[5].Children[0] = 0; // the last wall leads back to the first
    useRecordingDevice();
    auto level = loadRoom(f);
    ASSERT_EQ(level->RenderFaces.size(), 6u);
    QX_VECTOR3 p{0, 64, 0};
    EXPECT_EQ(errorCode([&] { level->DetectSphereCollision(p, 10); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(level->FindCameraLeaf({0, 0, 64}), 0) << "the camera walk gives up";
    auto scene = Scene8::create();
    scene->SetCamera(0, 64, 0, 0, 64, 64);
    level->Render();
}

// A negative offset marks every leaf visible. Rows are run-length coded, with a zero byte followed
// by a count of zero bytes to skip. Two 0xff bytes set eight bits each, but only bits below the
// leaf count are leaves. A lone 0x00 opens a run whose count lies past the data, so the row yields
// nothing.
TEST_F(LevelMalformed, NegativeVisibilityOffsetsSeeEveryLeafAndRowsStopAtTheLeafCount)
{
    BspFixture f = roomFixture();
    f.Leaves[1].VisOffset = -7;
    useRecordingDevice();
    auto level = loadRoom(f);
    EXPECT_EQ(level->GatherVisibleLeaves(1), 1);
    level->Level.VisData = {0xff, 0xff};
    level->Level.Leaves[1].VisOffset = 0;
    EXPECT_EQ(level->GatherVisibleLeaves(1), 1) << "bits past the last leaf are not leaves";
    level->Level.VisData = {0x00};
    EXPECT_EQ(level->GatherVisibleLeaves(1), 0) << "a run cut off by the end of the data";
}

TEST_F(LevelMalformed, LightmapsOutsideTheLightingBytesAreLeftOut)
{
    BspFixture f = roomFixture();
    // Only 10 bytes remain after this offset, far fewer than a 9-luxel-wide map needs, so face 3
    // loses its page while the other five keep theirs.
    f.Faces[3].LightOffset = int32_t(f.Lighting.size()) - 10;
    useRecordingDevice();
    auto level = loadRoom(f);
    EXPECT_EQ(level->RenderFaces[3].LightmapPage, -1);
    EXPECT_EQ(level->LightmapPageCount, 5);
    EXPECT_NE(log().find("Error in BSP Loading "), std::string::npos);
}

TEST_F(LevelMalformed, AFaceWhoseTextureProjectionSpansTooManyLuxelsGetsNoLightmap)
{
    BspFixture f = roomFixture();
    // A hundredfold S axis stretches the face's texture span far past what a lightmap may cover,
    // so face 4 gets no page.
    f.TexInfo[4].S = {100, 0, 0};
    useRecordingDevice();
    auto level = loadRoom(f);
    EXPECT_EQ(level->RenderFaces[4].LightmapPage, -1);
    EXPECT_EQ(level->LightmapPageCount, 5);
}

TEST_F(LevelMalformed, AFaceWithACornerThatIsNoNumberGetsNoLightmap)
{
    BspFixture f = roomFixture();
    // Its other corners still give the face a lightmap of a usable size.
    f.Vertexes[4 * 4 + 1].y = std::numeric_limits<float>::quiet_NaN();
    useRecordingDevice();
    auto level = loadRoom(f);
    EXPECT_EQ(level->RenderFaces[4].LightmapPage, -1);
    EXPECT_EQ(level->LightmapPageCount, 5);
    EXPECT_NE(log().find("Error in BSP Loading lightmap coordinate out of range 6"), std::string::npos);
}

TEST_F(LevelMalformed, ABrushEntityNamingAMissingModelIsLoggedAndTheWorldStillBuilt)
{
    // The room has model 0 only: one past it, far past it, and before it.
    for (const char* model : {"*1", "*7", "*-1"}) {
        BspFixture f = roomFixture();
        f.Entities += std::string("{\n\"model\" \"") + model + "\"\n\"renderamt\" \"128\"\n}\n";
        useRecordingDevice();
        // The debug log is removed first, so the error found below belongs to this model's load.
        std::filesystem::remove(folder() + "/debug8.txt");
        auto level = loadRoom(f);
        EXPECT_EQ(level->RenderFaces.size(), 6u) << model;
        EXPECT_NE(log().find("BSPTREE : Error in creating world. STATE : ERROR (Level : 2/5)"), std::string::npos)
            << model;
    }
}

TEST_F(LevelMalformed, BrokenPacksFailWithTheirReason)
{
    const std::vector<uint8_t> good = wadPack({{"FLOOR", {255, 0, 0}}, {"WALL", {0, 255, 0}}});
    const qxtest::TestLoad load; // a level's load, around the pack's reads
    const Wad3Pack pack = readWad3Pack(good);
    ASSERT_EQ(pack.Directory.size(), 2u);
    EXPECT_EQ(pack.texture(*pack.find("wall")).Width, 16);
    // A WAD3 header holds the entry count at 4 and the directory offset at 8. The two 32-byte
    // directory entries fill the last 64 bytes, each starting with a file position and then a size
    // at +4. The first texture begins at byte 12, and its width follows its 16-byte name at 12 +
    // 16.
    const size_t dir = good.size() - 64;
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> breakBytes;
        bool readsDirectory;
    } cases[] = {
        {"truncated header", [](auto& b) { b.erase(b.begin() + 8, b.end()); }, false},
        {"directory past the end", [](auto& b) { putI32(b, 8, int32_t(b.size())); }, false},
        {"huge entry count", [](auto& b) { putI32(b, 4, 0x7fffffff); }, false},
        {"negative directory offset", [](auto& b) { putI32(b, 8, -4); }, false},
        {"lump past the end", [dir](auto& b) { putI32(b, dir + 4, int32_t(b.size())); }, true},
        {"negative file position", [dir](auto& b) { putI32(b, dir, -1); }, true},
        {"lump too small for a palette", [dir](auto& b) { putI32(b, dir + 4, 100); }, true},
        {"pixels past the palette", [](auto& b) { putI32(b, 12 + 16, 4000); }, true},
        {"negative width", [](auto& b) { putI32(b, 12 + 16, -16); }, true},
    };
    // Header breaks fail inside readWad3Pack itself. Entry breaks let the directory be read and
    // fail only when texture() reads that entry.
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.breakBytes(bytes);
        if (!c.readsDirectory) {
            EXPECT_THROW(readWad3Pack(bytes), Error) << c.what;
            continue;
        }
        const Wad3Pack broken = readWad3Pack(bytes);
        EXPECT_THROW(broken.texture(broken.Directory.at(0)), Error) << c.what;
    }
}

TEST_F(LevelMalformed, ABrokenPackLeavesTheLevelToItsImageFiles)
{
    useRecordingDevice();
    writeFile(folder() + "/room.bsp", roomFixture().bytes());
    // A bare header whose entry count lies far beyond the file, so readWad3Pack rejects it.
    writeFile(folder() + "/broken.wad", {'W', 'A', 'D', '3', 0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0});
    writeBmp("WALL.bmp", 8, 8, 0x00ff00);
    auto level = BSPTree8::create();
    level->OpenPackWAD(folder() + "/broken.wad");
    std::string name = folder() + "/room.bsp";
    level->Load(name, true, true, false, folder());
    // The pack's failure is logged and not passed on: WALL still loads from WALL.bmp.
    EXPECT_TRUE(level->LevelTextures[1]);
    EXPECT_NE(log().find(" Error in LoadTextures "), std::string::npos);
}

} // namespace
} // namespace leveltest
