// Tests of the names a load's files give: one file whatever the spelling, nothing outside the load's
// folders, regular files only, each name looked up once per load, archive entries keyed by their entry.
#include "CoreTestSupport.h"

#include "engine/core/EngineState.h"
#include "engine/core/LoadNames.h"
#include "engine/core/PakArchive.h"
#include "tests/support/NamedFiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace qx;
namespace fs = std::filesystem;

namespace {

using Status = NamedFile::Status;

// The work folder holds the game folder (the current folder during a test) and a file beside it.
class LoadNamesTest : public ::testing::Test {
protected:
    // Points the debug log at a file beside the game folder so that logged() can count refusals.
    // It writes secret.txt outside the game folder as the target for names that try to escape, and
    // puts both.bmp in both the game folder and models/ to test search order. Each file holds its
    // own name as text. The current folder changes last, once every file exists, because the names
    // under test resolve against it.
    void SetUp() override
    {
        engineState().core.DebugFileName = work.file("log.txt");
        fs::create_directories(game() + "/t");
        fs::create_directories(game() + "/models");
        coretest::writeText(work.file("secret.txt"), "outside");
        for (const char* name : {"t/i.tga", "t/j.tga", "models/skin.bmp", "both.bmp", "models/both.bmp"})
            coretest::writeText(game() + "/" + name, name);
        fs::current_path(game());
    }
    void TearDown() override
    {
        // Leaves the game folder before the work folder goes, and clears the log name so later
        // tests do not write into this one's log.
        fs::current_path(work.path());
        engineState().core.DebugFileName.clear();
    }

    std::string game() const { return work.file("game"); }
    std::vector<std::string> log() const
    {
        // The log file need not exist when nothing was logged, so a missing file reads as no
        // lines.
        return fs::exists(work.file("log.txt")) ? coretest::logTexts(work.file("log.txt")) : std::vector<std::string>{};
    }
    int logged(const std::string& text) const
    {
        // Counts whole lines that match exactly, so a refusal logged twice shows as 2 rather than
        // 1.
        const auto lines = log();
        return int(std::count(lines.begin(), lines.end(), text));
    }

    coretest::WorkFolder work;
};

TEST_F(LoadNamesTest, EverySpellingOfOneFileReachesItUnderOneKey)
{
    // Every lookup below runs while this load is alive; the answers it records end with it.
    const LoadNames names;
    const std::string real = fs::canonical(game() + "/t/i.tga").string();
    // Each spelling, plus a name that climbs out of t and back in, must reach the same canonical
    // path and the key "file:" followed by that path.
    std::vector<std::string> spellings = qxtest::spellingsOf("t", "i.tga");
    spellings.push_back("t/../t/i.tga");
    for (const std::string& name : spellings) {
        SCOPED_TRACE(name);
        const NamedFile f = findNamedFile(name);
        ASSERT_TRUE(f.found());
        EXPECT_EQ(f.key, "file:" + real);
        EXPECT_EQ(f.path, real);
    }
    // Two files get two keys, so a key never stands for more than one file.
    EXPECT_NE(findNamedFile("t/j.tga").key, findNamedFile("t/i.tga").key);
    EXPECT_TRUE(log().empty()) << "nothing refused, nothing logged";
}

TEST_F(LoadNamesTest, NamesLeavingTheFoldersOrNamingNoRegularFileAreRefusedWithTheirLine)
{
    // link.tga is a file link that points outside the game folder, and up is a folder link, so
    // up/secret.txt reaches the outside only through the link.
    fs::create_symlink(work.file("secret.txt"), game() + "/link.tga");
    fs::create_symlink(work.path(), game() + "/up");
    qxtest::FifoWatch fifo(game() + "/fifo.tga");
    const struct {
        std::string name;
        std::string why; // empty: missing, nothing logged
    } cases[] = {
        {"../secret.txt", "leads outside the load's folders"},
        {"t/../../secret.txt", "leads outside the load's folders"},
        {"..\\secret.txt", "leads outside the load's folders"},
        {"link.tga", "leads outside the load's folders"},
        {"up/secret.txt", "leads outside the load's folders"},
        {work.file("secret.txt"), "is an absolute path"},
        {"\\etc\\passwd", "is an absolute path"},
        {"fifo.tga", "is not a regular file"},
        {"t", "is not a regular file"},
        {"missing.tga", ""},
        {"", ""},
        {std::string("t/i.tga\0x", 9), ""},
    };
    // Nine of the cases carry a reason. Those are Refused and each logs one line; a missing name,
    // an empty name and a name holding a NUL are Missing and log nothing, which is why the log
    // ends with 9 lines. Because the NUL name is Missing, that name is not cut short at t/i.tga.
    const LoadNames names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NamedFile f = findNamedFile(c.name);
        EXPECT_EQ(f.status, c.why.empty() ? Status::Missing : Status::Refused);
        // Neither a refused name nor a missing one gives a path.
        EXPECT_TRUE(f.path.empty());
        if (!c.why.empty()) {
            EXPECT_EQ(logged("FILE NAMES : " + c.name + " " + c.why + "; not opened"), 1);
        }
    }
    EXPECT_EQ(log().size(), 9u) << "one line per refusal";
    // A nonzero count fails with the message that the FIFO was opened, so refusing it must not
    // open it.
    EXPECT_EQ(fifo.readsClosed(), 0) << "the FIFO was opened";
}

TEST_F(LoadNamesTest, ANameIsLookedUpOncePerLoadAndItsLaterMentionsTouchNothing)
{
    {
        // The first answers are recorded for the rest of the load. Removing i.tga and creating
        // late.tga afterwards changes neither answer, and each repeat comes back with again set.
        const LoadNames names;
        EXPECT_TRUE(findNamedFile("t/i.tga").found());
        EXPECT_EQ(findNamedFile("../secret.txt").status, Status::Refused);
        EXPECT_EQ(findNamedFile("late.tga").status, Status::Missing) << "first mention";
        fs::remove(game() + "/t/i.tga");
        coretest::writeText(game() + "/late.tga", "made after its first mention");
        for (int i = 0; i < 3; ++i) {
            const NamedFile again = findNamedFile("t/i.tga");
            EXPECT_TRUE(again.found() && again.again) << "the first answer, though the file is gone";
            EXPECT_TRUE(findNamedFile("../secret.txt").again);
            EXPECT_EQ(findNamedFile("late.tga").status, Status::Missing);
        }
        {
            // A load inside the load joins it: what one learns, the other knows.
            const LoadNames inner({"models/"});
            markNamedFileFailed("file:x");
            EXPECT_TRUE(findNamedFile("skin.bmp").found());
        }
        EXPECT_TRUE(namedFileFailed("file:x"));
    }
    // Logged once, though ../secret.txt was looked up four times, because the three repeats reuse
    // the first answer.
    EXPECT_EQ(logged("FILE NAMES : ../secret.txt leads outside the load's folders; not opened"), 1);
    // The next load looks again; outside any load nothing is remembered.
    const LoadNames next;
    EXPECT_FALSE(namedFileFailed("file:x"));
    // Under the new load, i.tga is seen as removed and late.tga as present.
    EXPECT_EQ(findNamedFile("t/i.tga").status, Status::Missing);
    EXPECT_TRUE(findNamedFile("late.tga").found());
}

TEST_F(LoadNamesTest, TheLoadsFoldersAreSearchedInTurnAndNamedWithTheFolderFound)
{
    // The current folder is searched first, then models/. A name found in a folder gets that
    // folder as a prefix on its spelling, keeps its case as given, and takes the real file's
    // canonical path.
    const LoadNames names({"", "models/"});
    const NamedFile skin = findNamedFile("SKIN.BMP");
    ASSERT_TRUE(skin.found());
    EXPECT_EQ(skin.spelling, "models/SKIN.BMP");
    EXPECT_EQ(skin.path, fs::canonical(game() + "/models/skin.bmp").string());
    const NamedFile both = findNamedFile("both.bmp");
    EXPECT_EQ(both.path, fs::canonical(game() + "/both.bmp").string()) << "the current folder first";
    EXPECT_EQ(both.spelling, "both.bmp");
    EXPECT_EQ(findNamedFile("nothing.bmp").spelling, "models/nothing.bmp") << "a missing name: the last folder tried";
    // A name climbing out of the model's folder is refused, though it would land in the game folder.
    EXPECT_EQ(findNamedFile("../both.bmp").status, Status::Refused);
}

// Writes an archive of a 12-byte header that begins with PACK, the four bytes of wall, and one
// 64-byte record whose first 17 bytes hold the entry's name.
TEST_F(LoadNamesTest, AnArchiveEntryIsOneFileWhateverTheCaseOfItsName)
{
    // A PAK of one entry "textures\wall.bmp".
    std::string pak(12, '\0');
    std::memcpy(pak.data(), "PACK", 4);
    pak += "wall";
    std::string entry(64, '\0');
    std::memcpy(entry.data(), "textures\\wall.bmp", 17);
    entry[56] = 12;
    entry[60] = 4;
    pak += entry;
    pak[4] = 16;
    pak[8] = 64;
    coretest::writeText(game() + "/test.pak", pak);
    // The archive is opened before the load so lookups can see its entries. The results are plain
    // values, so they are still checked after close().
    PakArchive::open("test.pak");
    const LoadNames names;
    const NamedFile a = findNamedFile("textures\\wall.bmp"), b = findNamedFile("TEXTURES\\WALL.BMP");
    PakArchive::close();
    ASSERT_TRUE(a.found() && b.found());
    // The key names the archive and the entry's index, so both spellings share it; the path keeps
    // the spelling as it was asked for.
    EXPECT_EQ(a.key, "pak:test.pak#0");
    EXPECT_EQ(b.key, a.key);
    EXPECT_EQ(b.path, "TEXTURES\\WALL.BMP") << "what the archive expands";
    EXPECT_EQ(findNamedFile("textures\\other.bmp").status, Status::Missing);
}

} // namespace
