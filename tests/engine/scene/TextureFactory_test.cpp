// The texture factory's slot rules (reuse, overwrite, naming, deletion), failed loads, formats and saving.
#include "SceneTestSupport.h"

#include "engine/core/Globals8.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/scene/Scene8.h"

#include "tests/support/StbImageWrite.h"

#include <cctype>
#include <clocale>
#include <fstream>

namespace scenetest {
namespace {

class TextureFactory : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // Kept in dev_ so each test can list the device calls its loads made, such as how many
        // "CreateTexture(" calls ran.
        dev_ = useRecordingDevice();
    }
    // The scene's texture table and counts, read directly to check which slot a load took and what
    // it holds.
    SceneState& table() { return engineState().scene; }
    std::shared_ptr<gfx::RecordingDevice> dev_;
    TextureFactory8 factory;
};

// Slots are numbered from 1. A second load of the same file under the same name finds slot 1 again
// and creates no second device texture, so exactly one "CreateTexture(" call is recorded.
TEST_F(TextureFactory, SameFileAndNameReturnsTheLoadedSlot)
{
    const std::string a = writeBmp("a.bmp", 4, 4, 0x112233);
    const Texture8 first = factory.LoadTexture(a, "Grass");
    const Texture8 again = factory.LoadTexture(a, "Grass");
    EXPECT_EQ(first.GetIndex(), 1);
    EXPECT_EQ(again.GetIndex(), 1);
    EXPECT_EQ(table().TextureCount, 1);
    EXPECT_EQ(dev_->callsStartingWith("CreateTexture(").size(), 1u);
}

TEST_F(TextureFactory, AnotherFileUnderAnExistingNameOverwritesThatSlot)
{
    const Texture8 first = factory.LoadTexture(writeBmp("a.bmp", 4, 4, 0x112233), "Grass");
    const Texture8 second = factory.LoadTexture(writeBmp("b.bmp", 8, 2, 0x445566), "Grass");
    // Another file under "Grass" replaces the texture in the same slot. The first handle then
    // reads 8 x 2 because a handle reads its slot's current record, not a size fixed when it was
    // made.
    EXPECT_EQ(second.GetIndex(), first.GetIndex());
    EXPECT_EQ(first.GetTextureWidth(), 8);
    EXPECT_EQ(first.GetTextureHeight(), 2);
    EXPECT_EQ(table().TextureCount, 1);
}

TEST_F(TextureFactory, NamesAreCaseSensitiveForLoadingButNotForLookups)
{
    const std::string a = writeBmp("a.bmp", 4, 4, 0);
    const Texture8 grass = factory.LoadTexture(a, "Grass");
    const Texture8 upper = factory.LoadTexture(a, "GRASS");
    // Loading compares names exactly, so "GRASS" takes a slot of its own. Item and GetTex fold
    // case, and both lookups here land on the earlier slot, "Grass".
    EXPECT_NE(grass.GetIndex(), upper.GetIndex());
    EXPECT_EQ(factory.Item("grass").GetIndex(), grass.GetIndex());
    ASSERT_TRUE(globals().GetTex("gRaSs").has_value());
    EXPECT_EQ(globals().GetTex("gRaSs")->GetIndex(), grass.GetIndex());
}

// A locale whose upper-case i is no I (Turkish) changes no lookup: names are folded by ASCII alone.
TEST_F(TextureFactory, NamesAreFoundByAsciiCaseWhateverTheLocale)
{
    const Texture8 skin = factory.LoadTexture(writeBmp("skin.bmp", 4, 4, 0), "skin");
    const Texture8 iris = factory.LoadTexture(writeBmp("iris.bmp", 4, 4, 0), "IRIS");
    // Copied into a std::string because the pointer setlocale returns may be overwritten by the
    // next setlocale call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // The test is skipped when the Turkish locale is not installed or its toupper('i') is still
    // 'I'. The old locale is restored first so later tests run under it.
    if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr || std::toupper('i') == 'I') {
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no locale where toupper('i') is not 'I'";
    }
    const int16_t upper = factory.Item("SKIN").GetIndex(), lower = factory.Item("iris").GetIndex();
    const Texture8 skinAgain = factory.LoadTexture(writeBmp("skin2.bmp", 4, 4, 0), "skin");
    // Restored right after the last call that must run under the Turkish locale, before any
    // expectation is checked.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(upper, skin.GetIndex());
    EXPECT_EQ(lower, iris.GetIndex());
    EXPECT_EQ(skinAgain.GetIndex(), skin.GetIndex()) << "the name as written finds its slot too";
}

TEST_F(TextureFactory, EmptyNameAndDefaultSizeTakeSlotNameAndImageSize)
{
    std::string file = writeBmp("a.bmp", 16, 8, 0);
    int32_t w = -1, h = -1;
    // An empty name makes the slot's name from its index ("Texture1"). Sizes passed as -1 are
    // overwritten with the image's own 16 x 8.
    const Texture8 t = factory.LoadTexture(file, "", w, h);
    EXPECT_EQ(table().TextureTable[1].Name, "Texture1");
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(dev_->callsStartingWith("CreateTexture(").front(), "CreateTexture(16, 8, 5, 22)");
    EXPECT_EQ(t.GetIndex(), 1);
}

// A takes slot 1, B slot 2, C slot 3. Once B is deleted, loading C again takes freed slot 2 rather
// than finding C's match at slot 3, so the count stays 3.
TEST_F(TextureFactory, FreedSlotIsTakenFirstWithoutComparingLaterSlots)
{
    const std::string a = writeBmp("a.bmp", 4, 4, 0), c = writeBmp("c.bmp", 4, 4, 0);
    factory.LoadTexture(a, "A");
    Texture8 b = factory.LoadTexture(a, "B");
    factory.LoadTexture(c, "C");
    factory.DeleteTexture(b);
    // DeleteTexture also empties the handle passed to it.
    EXPECT_TRUE(b.isNothing());
    EXPECT_EQ(factory.LoadTexture(c, "C").GetIndex(), 2);
    EXPECT_EQ(table().TextureCount, 3);
}

TEST_F(TextureFactory, DeletedTextureIsNotFoundByName)
{
    Texture8 t = factory.LoadTexture(writeBmp("a.bmp", 4, 4, 0), "Rock");
    // This copy is not passed to DeleteTexture, so it keeps pointing at the freed slot.
    Texture8 other = t;
    factory.DeleteTexture(t);
    EXPECT_FALSE(globals().GetTex("Rock").has_value());
    EXPECT_TRUE(factory.Item("Rock").isNothing());
    EXPECT_EQ(other.GetTextureWidth(), 4) << "another handle still reads the slot's last size";
}

TEST_F(TextureFactory, FailedLoadGivesNothingAndLeavesNoSlot)
{
    // Two kinds of failure: a file that does not exist, and one whose bytes are no image. Neither
    // may leave a slot behind.
    std::ofstream(folder() + "/broken.png") << "not an image at all";
    const std::vector<std::string> files = {folder() + "/missing.bmp", folder() + "/broken.png"};
    for (const std::string& f : files) {
        EXPECT_TRUE(factory.LoadTexture(f, "X").isNothing()) << f;
        EXPECT_EQ(table().TextureCount, 0) << f;
    }
    const Texture8 good = factory.LoadTexture(writeBmp("a.bmp", 4, 4, 0), "Keep");
    // A failed load under a name already in use must leave that slot as the good load left it:
    // InUse -1, its device texture, its handle, and still found by name.
    EXPECT_TRUE(factory.LoadTexture(files[0], "Keep").isNothing());
    const TextureRecord& r = table().TextureTable[static_cast<size_t>(good.GetIndex())];
    EXPECT_EQ(r.InUse, -1);
    EXPECT_TRUE(r.Texture != nullptr);
    EXPECT_EQ(r.Handle.GetIndex(), good.GetIndex());
    EXPECT_EQ(factory.Item("keep").GetIndex(), good.GetIndex());
}

TEST_F(TextureFactory, ColourKeyMakesThatColourTransparentAndSwitchesOnTheAlphaTest)
{
    // A 2 x 1 bitmap: pixel 0 is magenta, the key colour, and pixel 1 is green.
    const std::string f = writeBmp("key.bmp", 2, 1, [](int x, int) { return x == 0 ? 0xFF00FFu : 0x00FF00u; });
    const Texture8 t = factory.LoadTexture(f, "Key", -1, -1, QX_COLORKEY_MAGENTA);
    ASSERT_FALSE(t.isNothing());
    const auto states = dev_->callsStartingWith("SetRenderState(");
    EXPECT_EQ(states,
              (std::vector<std::string>{"SetRenderState(25, 5)", "SetRenderState(15, 1)", "SetRenderState(24, 8)"}));
    // The keyed texture is read back as A8R8G8B8. The keyed pixel must have alpha 0 and the kept
    // pixel alpha 255.
    const gfx::SurfaceData level = table().TextureTable[1].Texture->ReadLevel(0);
    ASSERT_EQ(level.format, gfx::FMT_A8R8G8B8);
    const uint8_t* keyed = qxtest::pixelBytes(level, 0, 0);
    const uint8_t* kept = qxtest::pixelBytes(level, 1, 0);
    ASSERT_TRUE(keyed && kept);
    EXPECT_EQ(keyed[3], 0) << "keyed pixel transparent";
    EXPECT_EQ(kept[3], 255);
}

TEST_F(TextureFactory, DecodesEveryImageKind)
{
    // Four red RGB pixels, 2 x 2 with a row stride of 6 bytes. The checks allow a margin (red
    // above 200, green below 50) so JPEG's lossy coding still passes.
    const uint8_t rgb[4 * 3] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    const std::string base = folder() + "/img";
    ASSERT_TRUE(stbi_write_png((base + ".png").c_str(), 2, 2, 3, rgb, 6));
    ASSERT_TRUE(stbi_write_tga((base + ".tga").c_str(), 2, 2, 3, rgb));
    ASSERT_TRUE(stbi_write_jpg((base + ".jpg").c_str(), 2, 2, 3, rgb, 95));
    for (const char* ext : {".png", ".tga", ".jpg"}) {
        const Texture8 t = factory.LoadTexture(base + ext, ext);
        ASSERT_FALSE(t.isNothing()) << ext;
        const gfx::SurfaceData level = table().TextureTable[static_cast<size_t>(t.GetIndex())].Texture->ReadLevel(0);
        EXPECT_GT((pixel(level, 0, 0) >> 16) & 0xFF, 200u) << ext;
        EXPECT_LT((pixel(level, 0, 0) >> 8) & 0xFF, 50u) << ext;
    }
}

TEST_F(TextureFactory, AllocateDeleteAllAndSave)
{
    // A bare slot allocation takes slot 1 under the name "No need". DeleteAll brings the count
    // back to 0, so the next load takes slot 1 again.
    EXPECT_EQ(factory.AllocateTextureSlot(), 1);
    EXPECT_EQ(table().TextureTable[1].Name, "No need");
    factory.DeleteAll();
    EXPECT_EQ(table().TextureCount, 0);
    const Texture8 t = factory.LoadTexture(writeBmp("a.bmp", 4, 4, 0x102030), "A");
    EXPECT_EQ(t.GetIndex(), 1);
    const std::string out = folder() + "/saved.bmp";
    factory.SaveTexture(out, t);
    EXPECT_TRUE(std::filesystem::exists(out));
    // 54 bytes of BMP headers, then 4 rows of 4 pixels at 3 bytes each: 12 bytes a row, already a
    // multiple of 4 so no padding.
    EXPECT_EQ(std::filesystem::file_size(out), 54u + 4 * 12);
    // Reading a handle to slot 9, which no load filled, raises QX_ERR_SUBSCRIPT.
    EXPECT_EQ(errorCode([&] { Texture8{9}.GetTextureWidth(); }), QX_ERR_SUBSCRIPT);
}

TEST_F(TextureFactory, TextureModeRowsAndLog)
{
    factory.SetTextureMode(QX_TEXTUREMODE_16BITS);
    EXPECT_EQ(table().DefaultTextureFormat, gfx::FMT_R5G6B5);
    EXPECT_EQ(table().DefaultAlphaTextureFormat, gfx::FMT_A4R4G4B4);
    factory.SetTextureMode(QX_TEXTUREMODE_BETTER);
    // The recording device offers no DXT3, so the better mode settles on X8R8G8B8.
    EXPECT_EQ(table().DefaultTextureFormat, gfx::FMT_X8R8G8B8) << "no DXT3 on this device";
}

TEST_F(TextureFactory, TeardownEmptiesBothTables)
{
    factory.LoadTexture(writeBmp("a.bmp", 4, 4, 0), "A");
    MaterialFactory8().CreateMaterial("M");
    // One release call empties both the texture table and the material table.
    QuillmarenGlobal::ReleaseTextureAndMaterialTables();
    EXPECT_EQ(table().TextureCount, 0);
    EXPECT_EQ(table().MaterialCount, 0);
    EXPECT_TRUE(table().MaterialTable.empty());
}

} // namespace
} // namespace scenetest
