// Level loading: the room fixture's arrays, world build, lightmaps, pack textures, entities and lights.
#include "LevelTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/levels/Wad3Pack.h"
#include "engine/scene/QuillmarenSurface.h"
#include "tests/support/NamedFiles.h"

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace leveltest {
namespace {

// Adds nothing to LevelTest; the tests work through its device, fixture, folder, image-file and
// log helpers.
class LevelLoad : public LevelTest {};

// Corners are laid out face after face, so face f starts at vertex 4f. A fan over 4 corners is 4 −
// 2 = 2 triangles, 6 indices. Each lit face takes its own lightmap page, numbered in face order,
// which is why the page count is also 6.
TEST_F(LevelLoad, TheRoomLoadsItsArraysAndBuildsOneFanPerFace)
{
    useRecordingDevice();
    auto level = loadRoom();
    EXPECT_EQ(level->LevelFormat, 0);
    EXPECT_EQ(level->Level.FaceCount, 6);
    ASSERT_EQ(level->RenderFaces.size(), 6u);
    EXPECT_EQ(level->LevelVertexTotal, 24);
    for (size_t f = 0; f < 6; ++f) {
        const LevelFace& face = level->RenderFaces[f];
        EXPECT_EQ(face.PointCount, 4);
        EXPECT_EQ(face.FirstVertex, int32_t(4 * f));
        EXPECT_EQ(face.IndexCount, 6);
        EXPECT_EQ(face.LightmapWidth, 9.0f) << "128 texture units span 9 luxels";
        EXPECT_EQ(face.LightmapPage, int32_t(f));
    }
    EXPECT_EQ(level->LightmapPageCount, 6);
    EXPECT_EQ(level->Culling, QX_BACK_CULL);
    // The loader's matrix is RotationX(-pi/2): file Z is world Y.
    QX_VECTOR3 p{10, 20, 30};
    // LevelToWorld changes its argument as well as returning a result: (10, 20, 30) maps to world
    // (−10, 30, −20), with file Z as Y and file Y as −Z, and p is left with X = −10, so p no
    // longer holds the caller's point.
    const QX_VECTOR3 w = level->LevelToWorld(p);
    EXPECT_EQ(p.x, -10.0f) << "LevelToWorld negates the caller's X";
    EXPECT_NEAR(w.x, -10, 1e-3);
    EXPECT_NEAR(w.y, 30, 1e-3);
    EXPECT_NEAR(w.z, -20, 1e-3);
    const std::string text = log();
    EXPECT_NE(text.find("BSP file Summary :"), std::string::npos);
    EXPECT_NE(text.find("6 Faces"), std::string::npos);
}

// A second Load into the same object restarts its counters; carried over, they would read 48
// vertices, 12 pages and a first vertex of 44 for face 5.
TEST_F(LevelLoad, ASecondLoadNumbersItsVerticesAndPagesFromZero)
{
    useRecordingDevice();
    auto level = loadRoom();
    std::string name = folder() + "/room.bsp";
    level->Load(name);
    EXPECT_EQ(level->LevelVertexTotal, 24);
    EXPECT_EQ(level->LightmapPageCount, 6);
    EXPECT_EQ(level->RenderFaces[5].FirstVertex, 20);
}

TEST_F(LevelLoad, LightmapBytesAreBrightenedOnceAndSkyFacesGetNone)
{
    useRecordingDevice();
    BspFixture b = roomFixture();
    // The fixture gives face 0 the first name and faces 1 to 5 the second. That second name counts
    // as sky despite its leading space, so those faces get page −1.
    b.TextureNames = {"FLOOR", " sky"};
    // One luxel of each kind: 223 becomes 255, 222 becomes 254, 0 becomes 32.
    b.Lighting[0] = 223;
    b.Lighting[1] = 222;
    b.Lighting[2] = 0;
    // Face 2 is sky and also has no lighting offset; only face 0 keeps a page.
    b.Faces[2].LightOffset = -1;
    auto level = loadRoom(b);
    EXPECT_EQ(level->RenderFaces[0].LightmapPage, 0);
    for (size_t f = 1; f < 6; ++f)
        EXPECT_EQ(level->RenderFaces[f].LightmapPage, -1) << "face " << f << " uses the sky texture";
    EXPECT_EQ(level->LightmapPageCount, 1);
    ASSERT_TRUE(level->LightmapPages[0]);
    EXPECT_EQ(level->LightmapPages[0]->Width(0), 9);
    const gfx::SurfaceData page = level->LightmapPages[0]->ReadLevel(0);
    ASSERT_EQ(page.format, gfx::FMT_R5G6B5);
    const uint8_t* px = qxtest::pixelBytes(page, 0, 0);
    ASSERT_NE(px, nullptr);
    // Brightening adds 32 and stops at 255. The 16-bit pixel is little-endian R5G6B5, so 255 >> 3
    // = 31, 254 >> 2 = 63 and 32 >> 3 = 4; brightening twice would have left blue at 64 >> 3 = 8.
    const unsigned v = unsigned(px[0]) | (unsigned(px[1]) << 8);
    EXPECT_EQ(v >> 11, 31u) << "223 becomes 255";
    EXPECT_EQ((v >> 5) & 63, 63u) << "222 becomes 254";
    EXPECT_EQ(v & 31, 4u) << "0 becomes 32";
    EXPECT_TRUE(level->Level.Lighting.empty()) << "the lighting bytes are dropped after use";
}

// Pack entries match ignoring case, so FLOOR takes the pack's floor. DOOR is missing from the
// pack, so it is logged and then looked for as DOOR.bmp in the texture path passed to Load.
TEST_F(LevelLoad, PackTexturesMatchWithoutRegardToCaseAndMissingOnesFallBackToImageFiles)
{
    useRecordingDevice();
    BspFixture b = roomFixture();
    b.TextureNames = {"FLOOR", "DOOR"};
    const std::string bsp = folder() + "/room.bsp", wad = folder() + "/room.wad";
    writeFile(bsp, b.bytes());
    writeFile(wad, wadPack({{"floor", {255, 0, 0}}}));
    writeBmp("DOOR.bmp", 20, 20, 0x0000ff);
    auto level = BSPTree8::create();
    level->OpenPackWAD(wad);
    std::string name = bsp;
    level->Load(name, true, true, false, folder());
    ASSERT_GE(level->LevelTextures.size(), 2u);
    ASSERT_TRUE(level->LevelTextures[0]);
    EXPECT_EQ(level->LevelTextures[0]->Width(0), 16);
    ASSERT_TRUE(level->LevelTextures[1]) << "the image file in the texture path";
    // 16 is the level header's size after rounding, not the image's 20 pixels, which
    // RoundTextureSize would raise to 32.
    EXPECT_EQ(level->LevelTextures[1]->Width(0), 16) << "requested at its header's size, rounded";
    EXPECT_NE(log().find("DOOR             no found in WAD3 Pack"), std::string::npos);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_NE(std::string(cwd), folder()) << "loading never changes the current directory";
}

// A backslash counts as a separator, so ..\x climbs out of the texture path. The name is refused
// before any open and logged with .bmp appended, and slot 0 stays empty.
TEST_F(LevelLoad, ATextureNameThatClimbsOutOfItsFolderIsRefusedWithALogLine)
{
    useRecordingDevice();
    BspFixture b = roomFixture();
    b.TextureNames = {"..\\x", "WALL"};
    auto level = BSPTree8::create();
    const std::string bsp = folder() + "/room.bsp";
    writeFile(bsp, b.bytes());
    std::string name = bsp;
    level->Load(name, true, true, false, folder());
    EXPECT_FALSE(level->LevelTextures[0]);
    const std::string text = log();
    const size_t refused = text.find("FILE NAMES : ..\\x.bmp ");
    ASSERT_NE(refused, std::string::npos) << text;
    EXPECT_NE(text.find("; not opened", refused), std::string::npos) << text;
}

// Names that differ only in case resolve to one file and share one texture. The FIFO is turned
// away by its file type without being read. The link inside the texture path is followed to the
// image beside it and gives a texture of its own.
TEST_F(LevelLoad, NamesOfOneImageFileShareOneTextureAndNothingOutsideTheTexturePathIsOpened)
{
    useRecordingDevice();
    // The texture path holds the image, a FIFO and a link to an image beside the path (followed).
    const std::string textures = folder() + "/tex";
    std::filesystem::create_directories(textures);
    writeBmp("tex/wall.bmp", 8, 8, 0x00ff00);
    writeBmp("outside.bmp", 8, 8, 0xff0000);
    std::filesystem::create_symlink(folder() + "/outside.bmp", textures + "/link.bmp");
    qxtest::FifoWatch fifo(textures + "/fifo.bmp");
    BspFixture b = roomFixture();
    b.TextureNames = {"wall", "WALL", "Wall", "fifo", "link"};
    writeFile(folder() + "/room.bsp", b.bytes());
    auto level = BSPTree8::create();
    std::string name = folder() + "/room.bsp";
    level->Load(name, true, true, false, textures);
    ASSERT_GE(level->LevelTextures.size(), 5u);
    ASSERT_TRUE(level->LevelTextures[0]);
    EXPECT_EQ(level->LevelTextures[1], level->LevelTextures[0]);
    EXPECT_EQ(level->LevelTextures[2], level->LevelTextures[0]);
    EXPECT_FALSE(level->LevelTextures[3]);
    ASSERT_TRUE(level->LevelTextures[4]);
    EXPECT_NE(level->LevelTextures[4], level->LevelTextures[0]);
    EXPECT_EQ(fifo.readsClosed(), 0);
    EXPECT_NE(log().find("FILE NAMES : fifo.bmp is not a regular file; not opened"), std::string::npos);
}

// With the third argument true, copies are named by texture slot, so the room's FLOOR and WALL
// land as 0.bmp and 1.bmp.
TEST_F(LevelLoad, TexturesCopiedByNumberAreWrittenIntoTheCopyFolder)
{
    useRecordingDevice();
    BspFixture b = roomFixture();
    writeBmp("FLOOR.bmp", 8, 8, 0xff0000);
    writeBmp("WALL.bmp", 8, 8, 0x00ff00);
    const std::string copies = folder() + "/copies";
    std::filesystem::create_directories(copies);
    writeFile(folder() + "/room.bsp", b.bytes());
    auto level = BSPTree8::create();
    level->SetCopyTexturesFolder(true, copies, true);
    std::string name = folder() + "/room.bsp";
    level->Load(name, true, true, false, folder());
    EXPECT_TRUE(std::filesystem::exists(copies + "/0.bmp"));
    EXPECT_TRUE(std::filesystem::exists(copies + "/1.bmp"));
}

TEST_F(LevelLoad, NamesTheDoorTakesAreTexturedAndCopiedByTheirFileNameIntoTheCopyFolder)
{
    useRecordingDevice();
    // Two dots inside a name are no way up; a rooted name is found by its file name, and its copy stays in
    // the copy folder.
    const std::string textures = folder() + "/tex", copies = folder() + "/copies";
    std::filesystem::create_directories(textures);
    std::filesystem::create_directories(copies);
    writeBmp("tex/wall..bmp", 8, 16, 0x00ff00);
    writeBmp("tex/stone.bmp", 16, 8, 0xff0000);
    BspFixture b = roomFixture();
    b.TextureNames = {"wall.", "\\elsewhere\\stone"};
    writeFile(folder() + "/room.bsp", b.bytes());
    auto level = BSPTree8::create();
    level->SetCopyTexturesFolder(true, copies, false);
    std::string name = folder() + "/room.bsp";
    level->Load(name, true, true, false, textures);
    ASSERT_GE(level->LevelTextures.size(), 2u);
    EXPECT_TRUE(level->LevelTextures[0]) << log();
    EXPECT_TRUE(level->LevelTextures[1]) << log();
    EXPECT_TRUE(std::filesystem::exists(copies + "/wall..bmp"));
    EXPECT_TRUE(std::filesystem::exists(copies + "/stone.bmp")) << log();
    EXPECT_FALSE(std::filesystem::exists(folder() + "/elsewhere"));
}

// Each side is raised in place to the next power of two from 8 through 256, and anything larger is
// cut to 256: 1 → 8, 100 → 128, 300 → 256.
TEST_F(LevelLoad, RoundTextureSizeTakesTheNextStepUpTo256)
{
    const struct {
        int32_t in, out;
    } cases[] = {{1, 8}, {8, 8}, {9, 16}, {17, 32}, {33, 64}, {65, 128}, {100, 128}, {129, 256}, {300, 256}};
    for (const auto& c : cases) {
        int32_t w = c.in, h = c.in;
        BSPTree8::RoundTextureSize(w, h);
        EXPECT_EQ(w, c.out) << c.in;
        EXPECT_EQ(h, c.out) << c.in;
    }
}

// Entry n sits at byte 3n. When keyed, pure blue becomes 0, a transparent pixel, and other colours
// get bit 15 set over 5-5-5 fields, so red is 31 << 10. When plain, the fields are 5-6-5: red is
// 31 << 11 and blue is 31.
TEST_F(LevelLoad, KeyedPackColoursMakeBlueTransparentAndOthersOpaque)
{
    std::array<uint8_t, 768> palette{};
    palette[3] = 255;                 // entry 1 red
    palette[6 + 2] = 255;             // entry 2 pure blue
    const auto keyed = wadColourTable(palette, true);
    const auto plain = wadColourTable(palette, false);
    EXPECT_EQ(keyed[2], 0);
    EXPECT_EQ(keyed[1], 0x8000 + 31 * 1024);
    EXPECT_EQ(plain[2], 31);
    EXPECT_EQ(plain[1], 31 * 2048);
}

// The start comes back in world terms: the same (−10, 30, −20) that LevelToWorld gives for file
// (10, 20, 30).
TEST_F(LevelLoad, ThePlayerStartAndEntityValues)
{
    useRecordingDevice();
    auto level = loadRoom();
    const QX_VECTOR3 start = level->GetStartPlayerPosition();
    EXPECT_NEAR(start.x, -10, 1e-3);
    EXPECT_NEAR(start.y, 30, 1e-3);
    EXPECT_NEAR(start.z, -20, 1e-3);
    // A search returns a block's text, which is empty when no block matches. GetEntityValue reads
    // one key from such text and gives an empty string for a key the text lacks. ParseVector
    // throws Error when given two numbers.
    const EntitySearchResult light = level->FindNextEntityBlock("classname", "light", "");
    EXPECT_EQ(BSPTree8::GetEntityValue(light.Block, "_light"), "255 128 0 300");
    EXPECT_EQ(BSPTree8::GetEntityValue(light.Block, "target"), "") << "a missing key has an empty value";
    EXPECT_TRUE(level->FindNextEntityBlock("classname", "light_spot", "").Block.empty());
    EXPECT_THROW(BSPTree8::ParseVector("1 2"), Error);
}

// With both flags true, each light entity becomes a point light: _light 255 128 0 300 gives the
// colour divided by 255, (1, 0.502, 0), a range of 300 and a constant attenuation of 1. The room
// holds one such entity.
TEST_F(LevelLoad, LightEntitiesBecomePointLightsWhenAsked)
{
    useRecordingDevice();
    auto level = loadRoom(roomFixture(), true, true);
    const auto& lights = engineState().scene.LightTable;
    int found = 0;
    for (const LightRecord& r : lights) {
        if (r.InUse == 0) continue;
        ++found;
        EXPECT_EQ(r.Light.Type, gfx::LIGHT_POINT);
        EXPECT_NEAR(r.Light.Diffuse.r, 1.0f, 1e-5);
        EXPECT_NEAR(r.Light.Diffuse.g, 128.0f / 255.0f, 1e-5);
        EXPECT_NEAR(r.Light.Diffuse.b, 0.0f, 1e-5);
        EXPECT_EQ(r.Light.Range, 300.0f);
        EXPECT_EQ(r.Light.Attenuation0, 1.0f);
        EXPECT_NEAR(r.Light.Position.y, 64, 1e-3) << "file Z 64 is world Y 64";
    }
    EXPECT_EQ(found, 1);
}

// A missing file gives nothing and a log line with its path. A present one reports its width
// through w and comes with more than one mip level.
TEST_F(LevelLoad, LoadSurfaceOfAMissingFileLogsAndGivesNothing)
{
    useGlDevice();
    std::string name = folder() + "/nothing.bmp";
    int32_t key = 0, w = -1, h = -1;
    EXPECT_FALSE(QuillmarenSurface::LoadSurface(name, key, w, h));
    EXPECT_NE(log().find("Error loading surface : " + name + " no found."), std::string::npos);
    std::string present = writeBmp("blue.bmp", 20, 12, 0x0000ff);
    auto texture = QuillmarenSurface::LoadSurface(present, key, w, h);
    ASSERT_TRUE(texture);
    EXPECT_EQ(w, texture->Width(0));
    EXPECT_GT(texture->LevelCount(), 1) << "a full mip chain";
}

TEST_F(LevelLoad, AMissingLevelFileIsNeverCreated)
{
    auto level = BSPTree8::create();
    std::string name = folder() + "/absent.bsp";
    level->Load(name);
    EXPECT_FALSE(std::filesystem::exists(folder() + "/absent.bsp"));
    EXPECT_TRUE(level->RenderFaces.empty());
}

// create makes each new object the engine's current level. SetPosition writes the translation row
// rather than adding to it: after (10, 0, 0) then (0, 5, 0), the row holds 0 and 5, not 10 and 5.
TEST_F(LevelLoad, TheNewestLevelIsTheCurrentOneAndSetPositionReplacesTheTranslation)
{
    auto first = BSPTree8::create();
    auto second = BSPTree8::create();
    EXPECT_EQ(engineState().core.CurrentLevelTree, second);
    second->SetPosition(10, 0, 0);
    second->SetPosition(0, 5, 0);
    EXPECT_EQ(second->LevelWorldMatrix.m[3][0], 0.0f);
    EXPECT_EQ(second->LevelWorldMatrix.m[3][1], 5.0f);
    EXPECT_EQ(first->LevelWorldMatrix.m[0][0], 0.0f) << "a fresh object's matrix is all zeros";
}

// OpenPackWAD records the name and sets WadOpen before it checks the slot. So slot 11 raises
// QX_ERR_SUBSCRIPT with the pack already marked open, and ClosePackWAD clears the flag.
TEST_F(LevelLoad, OpenPackWadOutsideItsSlotsFailsAfterSettingThePack)
{
    auto level = BSPTree8::create();
    EXPECT_EQ(errorCode([&] { level->OpenPackWAD("x.wad", 11); }), QX_ERR_SUBSCRIPT);
    EXPECT_TRUE(level->WadOpen);
    EXPECT_EQ(level->CurrentWad, "x.wad");
    level->ClosePackWAD();
    EXPECT_FALSE(level->WadOpen);
}

} // namespace
} // namespace leveltest
