// Textures named by files: one slot and one decode per file whatever the spelling, a texture script's own
// names kept, refused and failed names tried once per load, a FIFO never opened, clients' loads unchanged.
#include "SceneTestSupport.h"

#include "engine/names/LoadNames.h"
#include "engine/names/PakArchive.h"
#include "engine/core/QuillmarenGlobal.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/PakBytes.h"
#include "runtime/LoadBudget.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace scenetest {
namespace {

// Each test runs with a recording device and the test folder as the current folder, so relative
// names such as "t/i.bmp" resolve inside it, and the engine logs to debug.txt there, which
// `logged` reads back.
class NamedTextures : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        useRecordingDevice();
        // The "t" folder is made before the current folder changes, while `folder()` is still
        // given as a full path.
        std::filesystem::create_directories(folder() + "/t");
        // The old working folder is saved before it is replaced so TearDown can return to it.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder());
        // This points the engine's log lines at the file `logged` counts.
        engineState().core.DebugFileName = folder() + "/debug.txt";
    }
    void TearDown() override
    {
        // The log name is cleared first, so nothing logged during the rest of teardown lands in
        // this test's file.
        engineState().core.DebugFileName.clear();
        std::error_code ec;
        // The error_code overload keeps a failed restore from throwing in teardown; that failure
        // is ignored.
        std::filesystem::current_path(previous_, ec);
        SceneTest::TearDown();
    }

    // How many log lines end with the text.
    int logged(const std::string& text) const
    {
        // The file is read in binary so a CRLF ending stays on the line as '\r' and is dropped
        // below; a log that is missing gives no lines and a count of 0.
        std::ifstream in(folder() + "/debug.txt", std::ios::binary);
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // This counts suffix matches. The size check keeps the offset from going below zero:
            // for text "abc", the line "x abc" is compared from offset 2 and counts, and "ab" is
            // skipped.
            n += line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
        }
        return n;
    }

    std::filesystem::path previous_;
};

TEST_F(NamedTextures, EverySpellingOfOneFileIsOneSlotAndOneDecode)
{
    writeBmp("t/i.bmp", 6, 3, 0x102030);
    writeBmp("t/j.bmp", 3, 6, 0x405060);
    // The loads below happen while `names` lives; the failure test shows that a new LoadNames
    // retries names the previous one refused.
    const LoadNames names;
    // Index 0 is what the failing loads return, so a positive index is the slot every other
    // spelling must reach.
    const int16_t first = loadNamedTexture("t/i.bmp", "t/i.bmp", QX_COLORKEY_BLACK).GetIndex();
    ASSERT_GT(first, 0);
    for (const std::string& name : qxtest::spellingsOf("t", "i.bmp")) {
        SCOPED_TRACE(name);
        EXPECT_EQ(loadNamedTexture(name, name, QX_COLORKEY_BLACK).GetIndex(), first);
    }
    EXPECT_EQ(qxtest::texturesInUse(), 1);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 1u);
    EXPECT_EQ(engineState().scene.TextureTable.at(size_t(first)).Name, "t/i.bmp");
    // The expected 6 is one "already loaded" line for each repeat load made in the loop above.
    EXPECT_EQ(logged("TEXTURE FACTORY : Texture already loaded... Don't reload."), 6);
    // Another file, another colour key or another size is another texture.
    const int16_t other = loadNamedTexture("t/j.bmp", "t/j.bmp", QX_COLORKEY_BLACK).GetIndex();
    // This is the same file in upper case but with no colour key, so the key, not the spelling, is
    // what makes it a separate texture.
    const int16_t unkeyed = loadNamedTexture("T/I.BMP", "T/I.BMP", QX_COLORKEY_NO).GetIndex();
    // A doubled slash still names i.bmp, but the requested 8 x 8 size makes it a fourth texture;
    // the decode count of 4 shows each one was decoded.
    const int16_t sized =
        loadNamedTexture("t//i.bmp", "t//i.bmp", QX_COLORKEY_BLACK, NamedTextureSlot::ByFile, 8, 8).GetIndex();
    EXPECT_EQ((std::set<int16_t>{first, other, unkeyed, sized}).size(), 4u);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 4u);
    // A later load of the model finds the same slot.
    const LoadNames later;
    EXPECT_EQ(loadNamedTexture("./t/i.bmp", "./t/i.bmp", QX_COLORKEY_BLACK).GetIndex(), first);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 4u);
}

TEST_F(NamedTextures, AScriptsOwnNamesKeepTheirSlotsAndShareOneDecode)
{
    writeBmp("t/i.bmp", 6, 3, 0x102030);
    const LoadNames names;
    const auto load = [](const std::string& file, const std::string& name) {
        // ByName lets the script's name choose the slot, so one file can sit in several slots.
        return loadNamedTexture(file, name, QX_COLORKEY_BLACK, NamedTextureSlot::ByName, 256, 256).GetIndex();
    };
    const int16_t grass = load("t/i.bmp", "Grass");
    const int16_t rock = load("./T/I.BMP", "Rock");
    // The backslash spelling with an existing name gives back that name's slot and does not take a
    // new one.
    EXPECT_EQ(load("t\\i.bmp", "Grass"), grass) << "the same file under the same name is loaded";
    // An empty name still gets a slot of its own, named "Texture" plus its index, as checked
    // below.
    const int16_t unnamed = load("t//i.bmp", "");
    EXPECT_EQ((std::set<int16_t>{grass, rock, unnamed}).size(), 3u);
    EXPECT_EQ(QuillmarenGlobal::GetTextureByName("Rock").GetIndex(), rock);
    EXPECT_EQ(QuillmarenGlobal::GetTextureByName("Texture" + std::to_string(unnamed)).GetIndex(), unnamed);
    // Grass and Rock are different slots holding one device texture: the file is decoded once, and
    // the next check compares the two pointers.
    EXPECT_EQ(qxtest::deviceTexturesMade(), 1u) << "the pixels are made once";
    EXPECT_EQ(engineState().scene.TextureTable.at(size_t(rock)).Texture,
              engineState().scene.TextureTable.at(size_t(grass)).Texture);
    // Deleting one name leaves the other's texture.
    Texture8 g{grass};
    // Deleting Grass must not release the texture that Rock still points at.
    TextureFactory8().DeleteTexture(g);
    EXPECT_TRUE(engineState().scene.TextureTable.at(size_t(rock)).Texture);
}

TEST_F(NamedTextures, NamesThatFailAreTriedOncePerLoad)
{
    // The game folder is the current folder; an image lies beside it.
    std::filesystem::create_directories(folder() + "/game/t");
    // The file starts with "BM" but holds no image, so it exists yet cannot be decoded.
    std::ofstream(folder() + "/game/t/broken.bmp") << "BM but no image";
    writeBmp("outside.bmp", 2, 2, 0xFFFFFF);
    std::filesystem::current_path(folder() + "/game");
    // The three names are a relative climb out of the game folder, an absolute path, and a file
    // that does not exist.
    const std::vector<std::string> failing = {"../outside.bmp", folder() + "/outside.bmp", "missing.bmp"};
    {
        const LoadNames names;
        // Twenty rounds of the same failures each produce one log line, shown by the counts of 1
        // below, so a refused name is not retried within one load.
        for (int i = 0; i < 20; ++i)
            for (const std::string& name : failing) EXPECT_EQ(loadNamedTexture(name, name, QX_COLORKEY_NO).GetIndex(), 0);
        for (int i = 0; i < 5; ++i)
            for (const std::string& name : qxtest::spellingsOf("t", "broken.bmp"))
                EXPECT_EQ(loadNamedTexture(name, name, QX_COLORKEY_NO).GetIndex(), 0);
    }
    EXPECT_EQ(logged("FILE NAMES : ../outside.bmp leads outside the load's folders; not opened"), 1);
    // An absolute name is looked up by its file name in the game folder only.
    EXPECT_EQ(logged("TEXTURE FACTORY : ERROR " + folder() + "/outside.bmp texture NOT FOUND ! "), 1);
    EXPECT_EQ(logged("TEXTURE FACTORY : ERROR missing.bmp texture NOT FOUND ! "), 1);
    // canonical needs the file to exist, which it does; the log prints this resolved path.
    const std::string broken = std::filesystem::canonical("t/broken.bmp").string();
    EXPECT_EQ(logged("TEXTURE FACTORY : Load texture " + broken + " / Name : t/broken.bmp"), 1) << "read once";
    EXPECT_EQ(qxtest::texturesInUse(), 0);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 0u);
    // The next load tries again.
    const LoadNames next;
    EXPECT_EQ(loadNamedTexture("missing.bmp", "missing.bmp", QX_COLORKEY_NO).GetIndex(), 0);
    EXPECT_EQ(logged("TEXTURE FACTORY : ERROR missing.bmp texture NOT FOUND ! "), 2);
}

TEST_F(NamedTextures, AFifoNamedAsATextureIsNeverOpened)
{
    qxtest::FifoWatch fifo(folder() + "/t/fifo.bmp");
    {
        // The loads sit in their own block, so `names` has ended before the checks below run.
        const LoadNames names;
        for (const std::string& name : qxtest::spellingsOf("t", "fifo.bmp"))
            EXPECT_EQ(loadNamedTexture(name, name, QX_COLORKEY_NO).GetIndex(), 0);
    }
    EXPECT_EQ(fifo.readsClosed(), 0);
    // One log line covers every spelling, and it is written under the plain spelling.
    EXPECT_EQ(logged("FILE NAMES : t/fifo.bmp is not a regular file; not opened"), 1);
}

TEST_F(NamedTextures, TheImageSpeltExactlyWinsOverOneDifferingOnlyInCase)
{
    writeBmp("t/tex.png", 16, 12, 0x102030);
    writeBmp("t/Tex.png", 8, 6, 0x405060);
    const LoadNames names;
    const struct {
        const char* name;
        int32_t width;
    } cases[] = {
        {"t/Tex", 8}, {"t/tex", 16}, {"t/TEX", 8}, // only matched without case: "Tex.png" is first in byte order
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Texture8 t = loadNamedTexture(c.name, c.name, QX_COLORKEY_NO);
        ASSERT_GT(t.GetIndex(), 0);
        EXPECT_EQ(t.GetTextureWidth(), c.width);
    }
    // Three loads make two decodes: "t/TEX" reuses the slot of "t/Tex".
    EXPECT_EQ(qxtest::deviceTexturesMade(), 2u);
}

TEST_F(NamedTextures, AnArchiveEntryIsReadIntoMemoryAndChargedToTheLoad)
{
    const std::string bmpPath = writeBmp("skin.bmp", 5, 3, 0x708090);
    std::ifstream in(bmpPath, std::ios::binary);
    const std::string bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file on disk is removed so that only the archive can supply these bytes.
    std::filesystem::remove(bmpPath);
    writeInFolder("test.pak", qxtest::pakBytes({{"models/skin.tga", bmp}}));
    PakArchive::open("test.pak");
    ASSERT_TRUE(engineState().core.Pak.PakOpen);
    const rt::LoadBudget load("model", 100, {1, 1u << 20}, rt::LoadBudget::Separate{});
    // The usage read before the load means only this load's charge is measured.
    const uint64_t before = load.used();
    Texture8 t;
    {
        const LoadNames names;
        // The name uses a backslash and has no script name, yet it still finds the entry stored as
        // models/skin.tga.
        t = loadNamedTexture("models\\skin.tga", std::nullopt, QX_COLORKEY_NO);
    }
    // The archive is closed before the checks; the texture still reports the bitmap's width of 5.
    PakArchive::close();
    ASSERT_GT(t.GetIndex(), 0);
    EXPECT_EQ(t.GetTextureWidth(), 5);
    // GE rather than EQ leaves room for other charges this load makes beyond the entry's own
    // bytes.
    EXPECT_GE(load.used() - before, bmp.size()) << "the entry's bytes count against the load";
}

TEST_F(NamedTextures, ANameClimbingBehindADriveLoadsNothingOneFolderUp)
{
    std::filesystem::create_directories(folder() + "/game");
    writeBmp("x.png", 4, 2, 0x112233);
    // x.png lies one folder above the new current folder, which is the place the name tries to
    // reach.
    std::filesystem::current_path(folder() + "/game");
    {
        const LoadNames names({"", "models/"});
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(loadNamedTexture("c:c:..\\x.png", std::nullopt, QX_COLORKEY_NO).GetIndex(), 0);
    }
    EXPECT_EQ(qxtest::deviceTexturesMade(), 0u);
    // Three tries give a single log line and no decode.
    EXPECT_EQ(logged("FILE NAMES : c:c:..\\x.png leads outside the load's folders; not opened"), 1);
}

TEST_F(NamedTextures, AClientsOwnLoadsKeepTheNameRule)
{
    writeBmp("t/i.bmp", 6, 3, 0x102030);
    TextureFactory8 factory;
    // Another spelling under the same name is another file for a client: the slot is loaded again.
    const int16_t a = factory.LoadTexture("t/i.bmp", "Ground").GetIndex();
    // A client's load with a name already in use overwrites that slot and decodes again, so two
    // decodes happen for one slot.
    EXPECT_EQ(factory.LoadTexture("./t/i.bmp", "Ground").GetIndex(), a);
    EXPECT_EQ(logged("TEXTURE FACTORY : Texture name already used... overwrite the tex."), 1);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 2u);
    // A texture named by a file does not take a client's slot of that file.
    const LoadNames names;
    // A load of the same file named by the file takes a new slot instead of the client's, so two
    // slots are in use.
    EXPECT_NE(loadNamedTexture("t/i.bmp", "t/i.bmp", QX_COLORKEY_NO).GetIndex(), a);
    EXPECT_EQ(qxtest::texturesInUse(), 2);
}

} // namespace
} // namespace scenetest
