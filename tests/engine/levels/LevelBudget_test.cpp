// Levels whose records all name the same data: legal sharing loads, a total past the file's bound is
// refused with the engine as it was, and visibility rows are read inside their array.
#include "LevelTestSupport.h"
#include "QspFixture.h"
#include "Quake3Fixture.h"

#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/text/Font.h"
#include "runtime/Errors.h"
#include "tests/support/CurrentFolder.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/OneColourPng.h"
#include "tests/support/OpenArenaJpegs.h"
#include "tests/support/PictureFiles.h"

#include <set>

namespace leveltest {
namespace {

void storeI32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + size_t(k)] = uint8_t(uint32_t(v) >> (8 * k));
}

class LevelBudget : public LevelTest {
protected:
    std::shared_ptr<BSPTree8> load(const std::vector<uint8_t>& bytes, int32_t curveLevel = QX_CURVE_LOW,
                                   const std::string& file = "level.bsp")
    {
        const std::string path = folder() + "/" + file;
        writeFile(path, bytes);
        auto level = BSPTree8::create();
        level->SetCurvePrecision(curveLevel);
        std::string name = path;
        level->Load(name);
        return level;
    }
    bool refused(const std::string& format) const
    {
        return log().find("BSP TREE : Error during loading : " + format + ": a file of ") != std::string::npos;
    }
    // Nothing of a refused load stays: no faces, no arrays, no textures or meshes in the engine's tables.
    void expectNothingKept(const BSPTree8& level, size_t meshes, int16_t textures) const
    {
        EXPECT_TRUE(level.RenderFaces.empty());
        EXPECT_TRUE(level.Q3Level.Faces.empty());
        EXPECT_TRUE(level.Qsp.Faces.empty());
        EXPECT_TRUE(level.Level.Faces.empty());
        EXPECT_TRUE(level.LightmapPages.empty());
        EXPECT_EQ(level.LevelVertexBufferCount, 0);
        EXPECT_EQ(engineState().mesh.MeshTable.size(), meshes);
        EXPECT_EQ(engineState().scene.TextureCount, textures);
    }
};

// The floor and `faces` more faces that all name one run of `run` meshverts over its four vertexes.
Q3Fixture sharedRun(int32_t faces, int32_t run)
{
    Q3Fixture f = Q3Fixture::floor();
    f.Lighting.clear();
    f.Faces[0].Lightmap = -1;
    f.MeshVerts.clear();
    for (int32_t k = 0; k < run; ++k)
        f.MeshVerts.push_back(std::array<int32_t, 6>{0, 1, 2, 0, 2, 3}[size_t(k % 6)]);
    f.Faces[0].MeshVertCount = run;
    for (int32_t i = 0; i < faces; ++i)
        f.Faces.push_back(f.Faces[0]);
    return f;
}

TEST_F(LevelBudget, Quake3FacesSharingAMeshvertRunLoadEachTheirTriangles)
{
    useRecordingDevice();
    auto level = load(sharedRun(3, 6).bytes());
    ASSERT_EQ(level->RenderFaces.size(), 4u);
    for (const LevelFace& face : level->RenderFaces)
        EXPECT_EQ(face.PointCount, 2);
    EXPECT_EQ(level->RenderFaces[3].FirstVertex, 18);
    EXPECT_EQ(level->LevelVertexBufferCount, 24);
}

TEST_F(LevelBudget, Quake3FacesThatAllNameOneLongRunAreRefused)
{
    useRecordingDevice();
    const size_t meshes = engineState().mesh.MeshTable.size();
    // 20 KB: 96 faces of 2,499 corners, 240,000 corners (20 MB built) where 8.2 MB are allowed.
    const std::vector<uint8_t> bytes = sharedRun(95, 2499).bytes();
    ASSERT_LT(bytes.size(), 21000u);
    auto level = load(bytes);
    EXPECT_TRUE(refused("Quake 3 level"));
    expectNothingKept(*level, meshes, 0);
}

TEST_F(LevelBudget, Quake3PatchesSharingControlPointsAreBoundedAtEveryCurveLevel)
{
    useRecordingDevice();
    Q3Fixture f = Q3Fixture::floor();
    f.Lighting.clear();
    f.addPatch(5, 3);
    for (int32_t i = 0; i < 39; ++i)
        f.Faces.push_back(f.Faces[1]);
    // At the lowest level each of the 40 patches makes its 16 triangles.
    auto low = load(f.bytes());
    ASSERT_EQ(low->Quake3Patches.size(), 40u);
    EXPECT_EQ(low->RenderFaces.at(40).PointCount, 16);
    // At level 4 each makes 4,096 triangles (about 1.6 MB): 63 MB where 13 MB are allowed.
    auto high = load(f.bytes(), 4, "high.bsp");
    EXPECT_TRUE(refused("Quake 3 level"));
    EXPECT_TRUE(high->Quake3Patches.empty());
    EXPECT_TRUE(high->RenderFaces.empty());
}

// A camera leaf in cluster `camera` (of 16, one-byte rows: each row names 8 clusters) and a leaf in
// cluster 9 that holds the floor; row 0 sees cluster 0 only, every later row sees its 8 clusters.
Q3Fixture shortRows(int32_t camera)
{
    Q3Fixture f = Q3Fixture::floor();
    f.Leafs[1].Cluster = camera;
    f.Leafs[1].LeafFaceCount = 0;
    Q3Leaf far = f.Leafs[1];
    far.Cluster = 9;
    far.LeafFaceCount = 1;
    f.Leafs.push_back(far);
    std::vector<uint8_t> rows(16, 0xff);
    rows[0] = 0x01;
    f.Vis = Q3Fixture::visLump(16, 1, rows);
    return f;
}

TEST_F(LevelBudget, VisibilityRowsShorterThanTheClusterCountAreReadInsideTheRows)
{
    useRecordingDevice();
    for (int32_t camera : {0, 15}) {
        SCOPED_TRACE(camera);
        auto level = load(shortRows(camera).bytes());
        ASSERT_EQ(level->Q3Level.ClusterCount, 16);
        auto scene = Scene8::create();
        scene->SetViewFrustum(60, 5000);
        scene->SetCamera(0, 64, 0, 0, 0, 10);
        level->Render();
        // Cluster 9 lies past what a one-byte row holds: whatever follows the row, it is not seen.
        EXPECT_EQ(level->SortedFaceCount, 0);
        ASSERT_EQ(level->VisibleLeaves.size(), 16u);
        EXPECT_EQ(level->VisibleLeaves[0], 1) << "each row sees cluster 0";
        EXPECT_EQ(level->VisibleLeaves[7] != 0, camera == 15) << "row 0 sees cluster 0 only";
        EXPECT_EQ(level->VisibleLeaves[9], 0);
    }
}

TEST_F(LevelBudget, Quake3RecordsRepeatingATextureNameLoadItOnce)
{
    useRecordingDevice();
    std::filesystem::create_directories(folder() + "/textures/fixture");
    writeBmp("textures/fixture/floor.tga", 8, 4, 0x336699);
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(folder());
    Q3Fixture f = Q3Fixture::floor();
    f.Shaders = {"textures/fixture/floor", "TEXTURES/FIXTURE/FLOOR", "textures/./fixture/Floor",
                 "textures/fixture/floor", "textures/fixture/missing"};
    auto level = load(f.bytes());
    std::filesystem::current_path(cwd);
    ASSERT_EQ(level->LevelTextures.size(), 5u);
    ASSERT_NE(level->LevelTextures[0], nullptr);
    for (size_t i : {1, 2, 3})
        EXPECT_EQ(level->LevelTextures[i], level->LevelTextures[0]) << i;
    EXPECT_EQ(level->LevelTextures[4], nullptr);
}

// The floor fixture with its lightmap record repeated `records` times, all naming its one page.
std::vector<uint8_t> sharedPage(int32_t records)
{
    std::vector<uint8_t> bytes = QspFixture::floor().bytes();
    const size_t table = bytes.size();
    rt::BinaryWriter w;
    for (int32_t i = 0; i < records; ++i) {
        w.writeI32(256);
        w.writeI32(256);
        w.writeI16(2);
        w.writeI32(int32_t(table - kQspPageBytes));
    }
    const std::vector<uint8_t> more = w.bytes();
    bytes.insert(bytes.end(), more.begin(), more.end());
    storeI32(bytes, 4 + 8 * 4, int32_t(table));
    storeI32(bytes, 4 + 8 * 4 + 4, records);
    return bytes;
}

// The floor fixture with `faces` more faces naming one run of `run` indices.
QspFixture sharedIndices(int32_t faces, int16_t run)
{
    QspFixture q = QspFixture::floor();
    q.Pages.clear();
    q.Indices.assign(size_t(run), 0);
    q.Faces[0] = QspFixture::face(0, run, 0);
    for (int32_t i = 0; i < faces; ++i)
        q.Faces.push_back(q.Faces[0]);
    return q;
}

class QspBudget : public LevelBudget {
protected:
    void SetUp() override
    {
        LevelBudget::SetUp();
        useRecordingDevice();
        engineState().device.SystemFont = std::make_shared<text::Font>(engineState().device.Device3D, text::FontDesc{});
    }
    // Loads a QSP level, in the current folder, naming `files` JPEG files of its own ("<prefix>N.jpg"), copies
    // of the OpenArena members in turn, and expects every file to have become a texture of its own.
    std::shared_ptr<BSPTree8> expectEveryTextureMade(const std::vector<std::string>& members, int files,
                                                     const std::string& prefix)
    {
        const std::vector<std::vector<char>> pictures = qxtest::openArenaMembers(members);
        EXPECT_EQ(pictures.size(), members.size()) << "sample data missing (run ./scripts/sample-data)";
        if (pictures.size() != members.size()) return nullptr;
        QspFixture q = QspFixture::floor();
        q.Textures.clear();
        for (int i = 0; i < files; ++i) {
            q.Textures.push_back(prefix + std::to_string(i));
            const std::vector<char>& p = pictures[size_t(i) % pictures.size()];
            writeFile(folder() + "/" + q.Textures.back() + ".jpg", std::vector<uint8_t>(p.begin(), p.end()));
        }
        const int inUse = qxtest::texturesInUse();
        auto level = load(q.bytes(), QX_CURVE_LOW, prefix + ".qsp");
        EXPECT_FALSE(refused("QSP level"));
        EXPECT_EQ(log().find("past the load's bound"), std::string::npos);
        EXPECT_EQ(level->Qsp.Textures.size(), size_t(files));
        const auto& records = level->Qsp.Textures;
        const auto untextured =
            std::find_if(records.begin(), records.end(), [](const QspTexture& t) { return t.TextureIndex == 0; });
        EXPECT_EQ(untextured, records.end()) << "first untextured: " << untextured->Name;
        std::set<int16_t> slots;
        for (const QspTexture& t : records)
            slots.insert(t.TextureIndex);
        EXPECT_EQ(slots.size(), size_t(files)) << "each file its own texture";
        EXPECT_EQ(qxtest::texturesInUse(), inUse + files);
        return level;
    }
};

TEST_F(QspBudget, RecordsSharingOneLightmapPageLoadUntilTheirTotalPassesTheBound)
{
    auto shared = load(sharedPage(3), QX_CURVE_LOW, "three.qsp");
    EXPECT_EQ(shared->LightmapPages.size(), 3u) << "sharing a page is legal";
    // 132 KB: 40 records each make a 640 KB page (26 MB) where 10 MB are allowed.
    const std::vector<uint8_t> bytes = sharedPage(40);
    ASSERT_LT(bytes.size(), 135000u);
    const size_t meshes = engineState().mesh.MeshTable.size();
    const int16_t textures = engineState().scene.TextureCount;
    auto level = load(bytes, QX_CURVE_LOW, "forty.qsp");
    EXPECT_TRUE(refused("QSP level"));
    expectNothingKept(*level, meshes, textures);
    // Read alone, outside any level's load, the reader holds itself to the same bound: 200 copies of the
    // page (26 MB) where 10 MB are allowed.
    EXPECT_THROW(readQspLevel(sharedPage(200)), rt::FormatError);
}

TEST_F(QspBudget, FacesSharingOneIndexRunLoadUntilTheirTotalPassesTheBound)
{
    auto shared = load(sharedIndices(2, 6).bytes(), QX_CURVE_LOW, "three.qsp");
    ASSERT_EQ(shared->Qsp.Faces.size(), 3u);
    EXPECT_EQ(shared->QspIndexStaging.size(), 18u) << "room for every face's run";
    // 72 KB: 200 faces of 32,767 indices, 39 MB of packed lists where 9 MB are allowed.
    const std::vector<uint8_t> bytes = sharedIndices(199, 32767).bytes();
    ASSERT_LT(bytes.size(), 72000u);
    const size_t meshes = engineState().mesh.MeshTable.size();
    const int16_t textures = engineState().scene.TextureCount;
    auto level = load(bytes, QX_CURVE_LOW, "many.qsp");
    EXPECT_TRUE(refused("QSP level"));
    EXPECT_TRUE(level->QspIndexStaging.empty());
    EXPECT_EQ(level->QspIndexBuffer, nullptr);
    expectNothingKept(*level, meshes, textures);
}

TEST_F(QspBudget, TextureRecordsRepeatingANameShareOneSlot)
{
    writeFile(folder() + "/walls.wad", wadPack({{"fixture_wall", {10, 200, 30}}}));
    QspFixture q = QspFixture::floor();
    q.Textures.assign(300, "fixture_wall");
    const int16_t before = engineState().scene.TextureCount;
    const std::string path = folder() + "/named.qsp";
    writeFile(path, q.bytes());
    auto level = BSPTree8::create();
    level->OpenPackWAD(folder() + "/walls.wad");
    std::string name = path;
    level->Load(name);
    ASSERT_EQ(level->Qsp.Textures.size(), 300u);
    EXPECT_EQ(engineState().scene.TextureCount, before + 1);
    for (const QspTexture& t : level->Qsp.Textures)
        EXPECT_EQ(t.TextureIndex, before + 1);
}

// Every texture a level makes costs its driver's object and the work of making it besides its texels: a small
// file naming thousands of distinct pictures of one pixel makes textures until their making passes its bound,
// long before the texture table is full. At the bound the level keeps what it made: the pictures past it are
// refused (by their charge while the load still looks able to pay for one, then without being looked up) and
// the level's steps after its textures, its lightmap page and buffers, are made. A few hundred all load.
TEST_F(QspBudget, AtItsBoundALevelKeepsTheTexturesItMadeAndRefusesOnlyThePicturesPastIt)
{
    // A QSP level's pictures are looked up in the current folder.
    const qxtest::CurrentFolder current(folder());
    constexpr const char* kPast = " textures past the load's bound not loaded";
    for (const int names : {600, 6000}) {
        SCOPED_TRACE(names);
        QspFixture q = QspFixture::floor();
        q.Textures.clear();
        for (int i = 0; i < names; ++i) {
            q.Textures.push_back("tiny" + std::to_string(names) + "_" + std::to_string(i));
            const uint32_t rgb = uint32_t(i) * 0x10307u & 0xFFFFFF;
            writeFile(folder() + "/" + q.Textures.back() + ".bmp",
                      qxtest::bmpFile({1, 1, 24, false, 40, 0, {}, {}, [rgb](int, int) { return rgb; }}));
        }
        const std::vector<uint8_t> bytes = q.bytes();
        ASSERT_LT(bytes.size(), 300000u);
        const int inUse = qxtest::texturesInUse();
        const size_t logStart = log().size();
        auto level = load(bytes, QX_CURVE_LOW, "tiny" + std::to_string(names) + ".qsp");
        const std::string lines = log().substr(logStart);
        EXPECT_FALSE(refused("QSP level"));
        ASSERT_EQ(level->Qsp.Faces.size(), 1u);
        EXPECT_NE(level->QspIndexBuffer, nullptr);
        ASSERT_EQ(level->LightmapPages.size(), 1u);
        EXPECT_NE(level->LightmapPages[0], nullptr);
        const auto& records = level->Qsp.Textures;
        ASSERT_EQ(records.size(), size_t(names));
        const auto firstUntextured =
            std::find_if(records.begin(), records.end(), [](const QspTexture& t) { return t.TextureIndex == 0; });
        const int made = int(firstUntextured - records.begin());
        EXPECT_TRUE(
            std::all_of(firstUntextured, records.end(), [](const QspTexture& t) { return t.TextureIndex == 0; }));
        EXPECT_EQ(qxtest::texturesInUse(), inUse + made);
        ASSERT_GT(made, 0);
        EXPECT_EQ(level->QspBatches.at(size_t(made - 1)).TextureIndex, records[size_t(made - 1)].TextureIndex);
        if (names == 600) {
            EXPECT_EQ(made, names);
            EXPECT_EQ(lines.find(kPast), std::string::npos);
            continue;
        }
        // Each picture's 58 bytes grow the bound by 128 times their size; each texture costs more than that
        // whatever its picture, so the load's one allowance for pictures is spent after some thousands.
        EXPECT_GT(made, 2000);
        EXPECT_LT(made, names);
        // The first picture past the bound may have been refused at its charge, when what was left looked enough
        // for one more; the others were never looked up.
        const bool refusedAtItsCharge =
            lines.find("/" + records[size_t(made)].Name + ".bmp / Name") != std::string::npos;
        if (refusedAtItsCharge) {
            EXPECT_NE(lines.find("would build more than"), std::string::npos);
        }
        const int notLookedUp = names - made - (refusedAtItsCharge ? 1 : 0);
        EXPECT_NE(lines.find("BSP TREE : " + std::to_string(notLookedUp) + kPast), std::string::npos);
        EXPECT_EQ(lines.find("/" + records.back().Name + ".bmp"), std::string::npos) << "looked up past the bound";
    }
}

// A picture its decoder refuses after decoding it has cost the decode's work, and the load keeps that charged:
// of 4 copies of a 4096 x 4096 picture whose last row names filter 5 (libpng refuses it on reaching that row,
// after inflating the rest), the first is decoded and the others are refused at their charge, before decoding.
// Each copy of 115 KB grows the bound by 15 MB, the kept work of a decode is 134 MB: a few more copies would
// pay for another decode. Given all back, every copy was decoded: a 137 KB level naming 300 such copies of
// 22 KB took 27 s.
TEST_F(QspBudget, PicturesRefusedByTheirDecoderKeepTheWorkOfTheirDecodeCharged)
{
    const qxtest::CurrentFolder current(folder());
    const std::vector<uint8_t> damaged = qxtest::oneColourPng(4096, 4096, 0x5a, 5);
    ASSERT_LT(damaged.size(), 256u << 10);
    QspFixture q = QspFixture::floor();
    q.Textures.clear();
    for (int i = 0; i < 4; ++i) {
        // A QSP level looks its pictures up as BMP, then JPEG files; the reader goes by the bytes.
        q.Textures.push_back("damaged" + std::to_string(i));
        writeFile(folder() + "/" + q.Textures.back() + ".jpg", damaged);
    }
    const size_t logStart = log().size();
    const uint64_t decodes = image::DecodeBudget::started();
    auto level = load(q.bytes(), QX_CURVE_LOW, "damaged.qsp");
    const std::string lines = log().substr(logStart);
    EXPECT_FALSE(refused("QSP level"));
    ASSERT_EQ(level->Qsp.Faces.size(), 1u);
    EXPECT_EQ(image::DecodeBudget::started() - decodes, 1u);
    EXPECT_NE(lines.find("unrecognised or broken image"), std::string::npos) << lines;
    EXPECT_NE(lines.find("would build more than"), std::string::npos) << lines;
    for (const QspTexture& t : level->Qsp.Textures)
        EXPECT_EQ(t.TextureIndex, 0) << t.Name;
}

// A level of real textures, each a file of its own, loads every one: 372 files that are copies of 24 of
// OpenArena's 256 x 256 wall textures (as a game folder holding a texture under several names has them; each
// copy grows the bound as its first file does). Each texture keeps charged what it holds and the work of its
// picture, 0.98 MB; its decode and the copies it was made through, 0.6 MB more, count only while they live
// (ALevelOfCopiesOfAFewRealTexturesMakesEveryOne holds a level to that).
TEST_F(QspBudget, ALevelOfHundredsOfRealTexturesMakesEveryOne)
{
    const std::vector<std::string> members = {"textures/base_wall/comp3b_dark.jpg",
                                              "textures/e8/e8_base1.jpg",
                                              "textures/ice/caverock.jpg",
                                              "textures/base_wall/patch10_beatup2.jpg",
                                              "textures/e7/e7brnmetal.jpg",
                                              "textures/base_wall/comp3env.jpg",
                                              "textures/base_wall/steed1ge.jpg",
                                              "textures/base_trim/pewter_shiney.jpg",
                                              "textures/evil1_floors/stile_drty.jpg",
                                              "textures/evil1_walls/cementwall_btmmtl.jpg",
                                              "textures/evil1_walls/cementwall.jpg",
                                              "textures/organics/dirt.jpg",
                                              "textures/evil1_grates/flrgrt_h.jpg",
                                              "textures/base_trim/dark_tin2.jpg",
                                              "textures/base_wall/comp3text.jpg",
                                              "textures/e8/e8_base1broke.jpg",
                                              "textures/base_wall/comp3.jpg",
                                              "textures/stone/pjrock6.jpg",
                                              "textures/evil2_misc/crate_drtyow.jpg",
                                              "textures/base_wall/patch10_beatup3.jpg",
                                              "textures/base_wall/bluemetalsupport2c.jpg",
                                              "textures/gothic_trim/metalsupport4i.jpg",
                                              "textures/evil2_misc/crate_drtyow_sign.jpg",
                                              "textures/oquartz/bally.jpg"};
    const qxtest::CurrentFolder current(folder());
    const auto level = expectEveryTextureMade(members, 372, "real");
    ASSERT_TRUE(level && !level->Qsp.Textures.empty());
    EXPECT_EQ(Texture8{level->Qsp.Textures.back().TextureIndex}.GetTextureWidth(), 256);
    EXPECT_NE(level->LightmapPages.at(0), nullptr);
}

// Every file of a level grows its bound by its own bytes, a copy of another picture as much as the first: a game
// folder holds one picture under many names. 900 files that are copies of OpenArena's three smallest 256 x 256
// walls (8.8 to 9.8 KB, each growing the bound by about 1.04 MB) all become textures, each keeping 0.98 MB
// charged; were a copy to add nothing, the three pictures and the load's one allowance for pictures (402 MB)
// would pay for some 420 of them. Each texture's decode and copies, 0.6 MB more, count only while they live:
// kept for good, the 900 would pass the bound by some 90 MB.
TEST_F(QspBudget, ALevelOfCopiesOfAFewRealTexturesMakesEveryOne)
{
    const std::vector<std::string> members = {"textures/base_wall/comp3b_dark.jpg", "textures/e8/e8_base1.jpg",
                                              "textures/ice/caverock.jpg"};
    const qxtest::CurrentFolder current(folder());
    expectEveryTextureMade(members, 900, "copy");
}

// The room with `extra` more floors (each with its own corners) whose lightmaps all read the first
// floor's luxels, every floor projected at 57 x 57 luxels.
BspFixture sharedLuxels(int32_t extra)
{
    BspFixture b = roomFixture();
    b.TexInfo[0].S = {7, 0, 0};
    b.TexInfo[0].T = {0, 7, 0};
    b.Lighting.resize(58 * 58 * 3, 90);
    for (int32_t i = 0; i < extra; ++i) {
        HlFace f = b.Faces[0];
        f.FirstSurfEdge = int32_t(b.SurfEdges.size());
        for (int32_t k = 0; k < 4; ++k)
            b.SurfEdges.push_back(b.SurfEdges[size_t(k)]);
        b.Faces.push_back(f);
    }
    return b;
}

TEST_F(LevelBudget, HalfLifeFacesSharingOneBlockOfLuxelsLoadUntilTheirTotalPassesTheBound)
{
    useRecordingDevice();
    auto shared = loadRoom(sharedLuxels(2));
    ASSERT_EQ(shared->RenderFaces.size(), 8u);
    EXPECT_EQ(shared->RenderFaces[7].LightmapPage, 7);
    EXPECT_FLOAT_EQ(shared->RenderFaces[7].LightmapWidth, 57);
    // 33 KB: 600 faces each making a 57 x 57 lightmap (12 MB) where 9 MB are allowed.
    const std::vector<uint8_t> bytes = sharedLuxels(600).bytes();
    ASSERT_LT(bytes.size(), 34000u);
    const size_t meshes = engineState().mesh.MeshTable.size();
    auto level = loadRoom(sharedLuxels(600));
    EXPECT_TRUE(refused("Half-Life level"));
    expectNothingKept(*level, meshes, 0);
}

// The room with a brush model of `faces` floors (each with its own corners, no lightmap) and `entities`
// brush entities that all name it, each with its own render amount.
BspFixture entitiesSharingAModel(int32_t faces, int32_t entities)
{
    BspFixture b = roomFixture();
    HlModel door = b.Models[0];
    door.FirstFace = int32_t(b.Faces.size());
    door.FaceCount = faces;
    b.Models.push_back(door);
    for (int32_t i = 0; i < faces; ++i) {
        HlFace f = b.Faces[0];
        f.FirstSurfEdge = int32_t(b.SurfEdges.size());
        f.LightOffset = -1;
        for (int32_t k = 0; k < 4; ++k)
            b.SurfEdges.push_back(b.SurfEdges[size_t(k)]);
        b.Faces.push_back(f);
    }
    for (int32_t e = 0; e < entities; ++e)
        b.Entities += "{\n\"model\" \"*1\"\n\"renderamt\" \"" + std::to_string(1 + e % 254) + "\"\n}\n";
    return b;
}

TEST_F(LevelBudget, HalfLifeBrushEntitiesNamingOneModelLoadUntilTheirVisitsPassTheBound)
{
    useRecordingDevice();
    auto few = loadRoom(entitiesSharingAModel(4000, 3));
    ASSERT_EQ(few->RenderFaces.size(), 4006u);
    EXPECT_EQ(few->RenderFaces[4005].RenderAmount, 3) << "the last entity's amount";
    EXPECT_TRUE(few->RenderFaces[4005].Translucent);
    // 250 KB: 3,000 entities each visiting the 4,000 faces of one model (48 MB of work) where 16 MB are allowed.
    const BspFixture many = entitiesSharingAModel(4000, 3000);
    ASSERT_LT(many.bytes().size(), 256000u);
    const size_t meshes = engineState().mesh.MeshTable.size();
    auto level = loadRoom(many);
    EXPECT_TRUE(refused("Half-Life level"));
    expectNothingKept(*level, meshes, 0);
}

TEST_F(LevelBudget, HalfLifeTextureHeadersNamedManyTimesShareTheirTexture)
{
    useRecordingDevice();
    BspFixture b = roomFixture();
    std::vector<uint8_t> bytes = b.bytes();
    // The texture lump again, at the end: 3,000 offsets that all name the header of "FLOOR".
    rt::BinaryWriter w;
    w.writeI32(3000);
    for (int i = 0; i < 3000; ++i)
        w.writeI32(4 + 4 * 3000);
    w.writeFixedString("FLOOR", 16, '\0');
    for (int32_t v : {16, 16, 0, 0, 0, 0})
        w.writeI32(v);
    const std::vector<uint8_t> lump = w.bytes();
    storeI32(bytes, BspFixture::lumpEntry(2), int32_t(bytes.size()));
    storeI32(bytes, BspFixture::lumpEntry(2) + 4, int32_t(lump.size()));
    bytes.insert(bytes.end(), lump.begin(), lump.end());
    const std::string bsp = folder() + "/room.bsp", wad = folder() + "/room.wad";
    writeFile(bsp, bytes);
    writeFile(wad, wadPack({{"FLOOR", {255, 0, 0}}, {"wall", {0, 255, 0}}}));
    auto level = BSPTree8::create();
    level->OpenPackWAD(wad);
    std::string name = bsp;
    level->Load(name);
    ASSERT_EQ(level->LevelTextures.size(), 3000u);
    ASSERT_NE(level->LevelTextures[0], nullptr);
    EXPECT_EQ(std::set<gfx::TexturePtr>(level->LevelTextures.begin(), level->LevelTextures.end()).size(), 1u);
}

TEST_F(LevelBudget, PackLumpsThatOverlapMakeTexturesOnlyUpToThePacksBound)
{
    useRecordingDevice();
    // One 128 x 128 texture lump and 400 entries of distinct names whose lumps all start on it.
    rt::BinaryWriter w;
    w.writeFixedString("WAD3", 4);
    w.writeI32(400);
    const int32_t lumpSize = 40 + 128 * 128 + 770;
    w.writeI32(12 + lumpSize + 400);
    w.writeFixedString("BIG", 16, '\0');
    for (int32_t v : {128, 128, 40, 0, 0, 0})
        w.writeI32(v);
    for (int k = 0; k < 128 * 128 + 770 + 400; ++k)
        w.writeU8(uint8_t(k));
    for (int32_t i = 0; i < 400; ++i) {
        w.writeI32(12);
        w.writeI32(lumpSize + i);
        w.writeI32(lumpSize + i);
        w.writeU8(0x43);
        w.writeU8(0);
        w.writeU16(0);
        w.writeFixedString("T" + std::to_string(i), 16, '\0');
    }
    writeFile(folder() + "/big.wad", w.bytes());
    BspFixture b = roomFixture();
    b.TextureNames.clear();
    for (int32_t i = 0; i < 400; ++i)
        b.TextureNames.push_back("T" + std::to_string(i));
    writeFile(folder() + "/room.bsp", b.bytes());
    auto level = BSPTree8::create();
    level->OpenPackWAD(folder() + "/big.wad");
    std::string name = folder() + "/room.bsp";
    level->Load(name);
    const size_t made = size_t(std::count_if(level->LevelTextures.begin(), level->LevelTextures.end(),
                                             [](const gfx::TexturePtr& t) { return t != nullptr; }));
    // The pack's 30 KB allow 4.5 MB: 30 textures of 147 KB each; the faces still load.
    EXPECT_GT(made, 10u);
    EXPECT_LT(made, 60u);
    EXPECT_NE(log().find("WAD3 textures: a file of "), std::string::npos);
    EXPECT_EQ(level->RenderFaces.size(), 6u);
}

} // namespace
} // namespace leveltest
