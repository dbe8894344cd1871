// The one door of names: the archive and disk under one rule, keys that tell a rewritten archive apart, case
// without the locale, a load that holds and walks little whatever its file names, answers that do not depend
// on what came before, the client's own names and the names beside an answer.
#include "tests/engine/core/CoreTestSupport.h"

#include "engine/names/DiskFolders.h"
#include "engine/core/EngineState.h"
#include "engine/names/LoadNames.h"
#include "engine/names/NamedRead.h"
#include "engine/names/PakArchive.h"
#include "engine/platform/image/Image.h"
#include "engine/names/HeldFile.h"
#include "runtime/LoadBudget.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/OneColourPng.h"
#include "tests/support/PakBytes.h"

#include <cctype>
#include <clocale>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qx;
namespace fs = std::filesystem;

namespace doortest {

using Status = NamedFile::Status;

// Returns the bytes of a one-colour PNG of w by h pixels as a string, so it can serve as an
// archive entry or be written with writeText; the tests decode it again and tell which file
// answered by its size.
std::string pngText(uint32_t w, uint32_t h, uint8_t grey)
{
    const std::vector<uint8_t> png = qxtest::oneColourPng(w, h, grey);
    return std::string(png.begin(), png.end());
}

// The descriptors this process has open.
int openDescriptors()
{
    int n = 0;
    // Entries whose names start with a dot are not counted, which drops "." and "..". Where
    // /proc/self/fd cannot be opened, the count stays 0.
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) n += entry->d_name[0] != '.';
        ::closedir(dir);
        --n; // the listing's own
    }
    return n;
}

// Each test runs with the game folder as the current folder, holding t/i.tga and models/skin.bmp.
// The log goes to log.txt in the work folder, so a test can count the lines the names door wrote
// there.
class NameDoorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engineState().core.DebugFileName = work.file("log.txt");
        fs::create_directories(game() + "/t");
        fs::create_directories(game() + "/models");
        // Each file holds its own name as its text, so a read shows which file answered, as
        // ALaterMentionOpensTheSameFileAgainOrNothing checks for t/i.tga.
        for (const char* name : {"t/i.tga", "models/skin.bmp"}) coretest::writeText(game() + "/" + name, name);
        // Relative names, and the archive opened by a bare file name, resolve against the game
        // folder from here on.
        fs::current_path(game());
    }
    void TearDown() override
    {
        // Opening and closing act on shared engine state (engineState().core.Pak), so the archive
        // is closed here and one test's archive cannot answer in the next.
        PakArchive::close();
        fs::current_path(work.path());
        engineState().core.DebugFileName.clear();
    }
    std::string game() const { return work.file("game"); }
    // The ASSERT_TRUE only ends this helper, not the calling test, as with any gtest assertion
    // inside a void function.
    void openPak(const std::string& bytes, const std::string& name = "test.pak")
    {
        coretest::writeText(game() + "/" + name, bytes);
        PakArchive::open(name);
        ASSERT_TRUE(engineState().core.Pak.PakOpen);
    }
    // Counts log lines equal to text in full; when no log file was written, the count is 0.
    int logged(const std::string& text) const
    {
        if (!fs::exists(work.file("log.txt"))) return 0;
        const auto lines = coretest::logTexts(work.file("log.txt"));
        return int(std::count(lines.begin(), lines.end(), text));
    }

    coretest::WorkFolder work;
    rt::LoadBudget budget{"names", 0, {}};
};

TEST_F(NameDoorTest, TheArchiveAnswersEverySpellingOfANameWithTheEntryDiskWouldGive)
{
    // The first four spellings normalise to x.png: "sub/.." cancels, "./" drops, and the drive in
    // "c:\x.png" names the current folder. "a//x.png" collapses to a/x.png, so five spellings give
    // two files.
    const std::vector<std::string> spellings = {"x.png", "sub/../x.png", "./x.png", "c:\\x.png", "a//x.png"};
    std::vector<std::pair<std::string, std::string>> entries;
    // Each entry's text names its spelling, so a read shows which of the same-named entries the
    // archive gave.
    for (const std::string& name : spellings) entries.push_back({name, "entry " + name});
    openPak(qxtest::pakBytes(entries));
    // Each call makes its own LoadNames for the time of its lookups, so the archive pass and the
    // disk pass are separate loads.
    const auto keysOf = [&]() {
        const LoadNames names;
        std::vector<std::string> keys;
        for (const std::string& name : spellings) {
            const NamedFile f = findNamedFile(name);
            EXPECT_TRUE(f.found()) << name;
            keys.push_back(f.key);
        }
        return keys;
    };
    const std::vector<std::string> inArchive = keysOf();
    EXPECT_EQ(std::set<std::string>(inArchive.begin(), inArchive.end()).size(), 2u) << "x.png and a/x.png";
    // Spellings 1 to 3 must give the key of spelling 0. Spelling 4, a/x.png, is checked apart from
    // them just below.
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(inArchive[i], inArchive[0]) << spellings[i];
    EXPECT_NE(inArchive[4], inArchive[0]);
    {
        const LoadNames names;
        std::string why;
        // "x/../x.png" is a sixth spelling of x.png. Four entries now carry that name, and the
        // expected text shows the first one is read.
        const auto bytes = readNamedFile(findNamedFile("x/../x.png"), 100, why);
        ASSERT_TRUE(bytes) << why;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "entry x.png") << "the first entry of the name";
    }
    // The same spellings on disk: the same two files.
    fs::create_directories(game() + "/a");
    // The archive stays open while these disk files are written, so the second pass runs with both
    // sources present.
    coretest::writeText(game() + "/x.png", "disk");
    coretest::writeText(game() + "/a/x.png", "disk a");
    const std::vector<std::string> onDisk = keysOf();
    // Key values may differ between the passes; what must match is which spellings share the key
    // of spelling 0.
    for (size_t i = 0; i < spellings.size(); ++i) EXPECT_EQ(onDisk[i] == onDisk[0], inArchive[i] == inArchive[0]) << spellings[i];
}

TEST_F(NameDoorTest, AnArchiveRewrittenInPlaceOrRecreatedGivesItsNewPictures)
{
    // A failed ASSERT here leaves only the lambda, and w and h keep their old values, so the size
    // checks that follow would fail as well.
    const auto pictureOf = [](const NamedFile& f, int32_t& w, int32_t& h) {
        std::string why;
        const auto bytes = readNamedFile(f, 1 << 20, why);
        ASSERT_TRUE(bytes) << why;
        const auto img = image::decodeImage(*bytes, &why);
        ASSERT_TRUE(img) << why;
        w = img->width;
        h = img->height;
    };
    const auto load = [&](int32_t& w, int32_t& h) {
        const LoadNames names;
        const NamedFile f = findNamedFile("skins/x.png");
        EXPECT_TRUE(f.inArchive());
        pictureOf(f, w, h);
        return f.key;
    };
    openPak(qxtest::pakBytes({{"skins/x.png", pngText(4, 2, 0x40)}}));
    int32_t w = 0, h = 0;
    const std::string first = load(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(4, 2));
    // The archive is closed before its file is rewritten and opened again after, so each open
    // reads the bytes as they stand then.
    PakArchive::close();
    // Rewritten in place: the same inode.
    struct stat before{}, after{};
    ::stat("test.pak", &before);
    {
        // Truncating through ofstream rewrites the same file, which the inode check below confirms
        // before anything rests on it.
        std::ofstream out("test.pak", std::ios::binary | std::ios::trunc);
        out << qxtest::pakBytes({{"skins/x.png", pngText(16, 8, 0x80)}});
    }
    ::stat("test.pak", &after);
    ASSERT_EQ(before.st_ino, after.st_ino);
    PakArchive::open("test.pak");
    const std::string inPlace = load(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(16, 8));
    // Same path, same inode and a new archive, yet the key must differ, so a key held from the
    // first load cannot name an entry of the rewritten one.
    EXPECT_NE(inPlace, first) << "a key kept after the load names no entry of the new archive";
    PakArchive::close();
    // Deleted and written anew, of the same size (the file system may give it the same inode).
    fs::remove("test.pak");
    // The new archive has the same length as the in-place one, since only the grey value differs.
    // Its key must still differ from both earlier keys.
    coretest::writeText("test.pak", qxtest::pakBytes({{"skins/x.png", pngText(16, 8, 0xC0)}}));
    PakArchive::open("test.pak");
    const std::string recreated = load(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(16, 8));
    EXPECT_NE(recreated, inPlace);
    EXPECT_NE(recreated, first);
}

TEST_F(NameDoorTest, CaseIsMatchedByAsciiAloneUnderALocaleWhoseUpperIIsNotI)
{
    openPak(qxtest::pakBytes({{"pak/skin.bmp", "in the archive"}}));
    // The name is copied into a string because setlocale's returned pointer may be overwritten by
    // the next setlocale call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // The test is skipped when the Turkish locale is not installed, or when it still maps 'i' to
    // 'I', since then it proves nothing.
    if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr || std::toupper('i') == 'I') {
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no locale where toupper('i') is not 'I'";
    }
    {
        const LoadNames names;
        const NamedFile onDisk = findNamedFile("MODELS/SKIN.BMP");
        const NamedFile inArchive = findNamedFile("PAK/SKIN.BMP");
        // The stem is given without an extension in upper case, so the lookup tries image
        // extensions and matches by case. It must land on the file found above by its full name.
        const NamedFile image = findImage("models/SKIN");
        // Only the lookups run under the Turkish locale; it is restored before any gtest output.
        std::setlocale(LC_ALL, saved.c_str());
        EXPECT_TRUE(onDisk.found() && onDisk.file);
        EXPECT_TRUE(inArchive.found() && inArchive.inArchive());
        ASSERT_TRUE(image.found());
        EXPECT_EQ(image.key, onDisk.key);
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(NameDoorTest, NamesOfThousandsOfPartsThroughALinkToItsOwnFolderWalkEachStepOnce)
{
    fs::create_directories(game() + "/deep");
    // The link l points at deep itself, so deep/l/l/.../x.png is always deep/x.png, however many
    // parts.
    fs::create_directory_symlink(".", game() + "/deep/l");
    coretest::writeText(game() + "/deep/x.png", "deep");
    const uint64_t before = DiskFolders::opens();
    int found = 0;
    {
        const LoadNames names;
        for (int i = 0; i < 300; ++i) {
            std::string name = "deep/";
            // Names have from 1900 parts down to 1601, alternating "l" and "L". At 1900 parts that
            // is 3800 characters, plus "deep/" and "x.png".
            for (int part = 0; part < 1900 - i; ++part) name += (part % 2 ? "L/" : "l/");
            // findNamedFile matches "L" to "l" by case. The exact lookup on the next line must be
            // Missing, because no entry is spelt "L".
            found += findNamedFile(name + "x.png").found();
            found += findExactNamedFile(name + "x.png").status == Status::Missing; // "L" is no entry
        }
    }
    // 300 names, each counted once by the case match and once by the exact miss, make 600.
    EXPECT_EQ(found, 600);
    // Each distinct step once (the current folder, deep, l, L by case, the file as spelt): not one open per part.
    EXPECT_LT(DiskFolders::opens() - before, 700u);
}

// In a child process: a soft limit of 64 descriptors, thousands of distinct existing files named then a real
// picture read; 0 when all were found, few descriptors were ever open at once and the limit stayed.
int resolveUnderALowLimit(const std::vector<std::string>& names)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Only the soft limit is lowered; the hard limit is kept so the end can check that neither was
    // changed.
    limit.rlim_cur = 64;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    // Descriptors open before the load, so that most counts only what the load itself holds.
    const int base = openDescriptors();
    int most = 0;
    size_t found = 0;
    {
        const LoadNames load;
        for (size_t i = 0; i < names.size(); ++i) {
            const NamedFile f = findNamedFile(names[i]);
            found += f.found() && f.file != nullptr;
            // Listing /proc costs a scan, so the count is sampled every 97th name: for 3000 names,
            // 31 samples from i = 0 to i = 2910.
            if (i % 97 == 0) most = std::max(most, openDescriptors() - base);
        }
        std::string why;
        // The picture is named without an extension and must be found as models/picture.png, then
        // read and decoded while the load is still alive.
        const NamedFile picture = findImage("models/picture");
        const auto bytes = readNamedFile(picture, 1 << 20, why);
        if (!bytes || !image::decodeImage(*bytes, &why)) return 3;
    }
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    if (found != names.size()) return 4;
    if (most > 12) return 5;
    // Returns 0 only when the soft limit is still 64 and the hard limit is what it was before.
    return now.rlim_cur == 64 && now.rlim_max == limit.rlim_max ? 0 : 6;
}

TEST_F(NameDoorTest, ALoadNamingThousandsOfFilesHoldsFewDescriptorsAndNeverChangesTheLimits)
{
    std::vector<std::string> names;
    // 30 folders of 100 files give 3000 names, far beyond the soft limit of 64 set in the child.
    for (int folder = 0; folder < 30; ++folder) {
        const std::string path = "many/f" + std::to_string(folder);
        fs::create_directories(game() + "/" + path);
        for (int i = 0; i < 100; ++i) {
            names.push_back(path + "/image" + std::to_string(i) + ".tga");
            coretest::writeText(game() + "/" + names.back(), "x");
        }
    }
    coretest::writeText(game() + "/models/picture.png", pngText(6, 3, 0x55));
    // The work runs in a child, so the lowered limit never reaches the test process. std::_Exit
    // skips destructors and atexit handlers, so the exit code is exactly the value returned.
    EXPECT_EXIT(std::_Exit(resolveUnderALowLimit(names)), ::testing::ExitedWithCode(0), "");
}

TEST_F(NameDoorTest, AFolderTooLargeToListIsRefusedAloneAndSmallerFoldersAreStillMatched)
{
    fs::create_directories(game() + "/big");
    // 200 empty entries, twice as many as the allowance set below covers.
    for (int i = 0; i < 200; ++i) coretest::writeText(game() + "/big/entry" + std::to_string(i) + ".tga", "");
    fs::create_directories(game() + "/small");
    for (const char* name : {"tex.png", "a.txt", "b.txt"}) coretest::writeText(game() + "/small/" + name, name);
    const uint64_t allowance = LoadNames::listingAllowance();
    // The allowance is sized as 100 entries named like "entry100.tga". That is too small to list
    // big, but enough for small's three entries and for t.
    LoadNames::setListingAllowance(100 * rt::indexedEntryBytes("entry100.tga"));
    {
        const LoadNames names;
        // Spelt in upper case, the name cannot be found as spelt, so the answer depends on big's
        // listing, which the allowance refuses.
        EXPECT_EQ(findNamedFile("big/ENTRY7.TGA").status, Status::Refused) << "the big folder first";
        EXPECT_TRUE(findNamedFile("small/TEX.PNG").found()) << "the small folder after it is still listed";
        EXPECT_TRUE(findNamedFile("T/I.TGA").found());
    }
    // The allowance is set through a static setter, so it is put back here; only EXPECTs precede
    // this line, so it always runs.
    LoadNames::setListingAllowance(allowance);
}

TEST_F(NameDoorTest, AnAnswerDoesNotDependOnTheNamesLookedUpBeforeIt)
{
    fs::create_directories(game() + "/textures");
    coretest::writeText(game() + "/textures/wall.bmp", "in textures");
    coretest::writeText(game() + "/wall.bmp", "at the top");
    // For a file's name, a path from the root is taken as another machine's and looked up by its
    // file name alone, so it should reach the wall.bmp at the top.
    const std::string absolute = game() + "/textures/wall.bmp";
    std::string alone, after;
    {
        const LoadNames names;
        alone = findNamedFile(absolute).path;
    }
    {
        const LoadNames names;
        // A lookup inside textures comes first; the absolute name must still give the top-level
        // file it gave alone.
        EXPECT_TRUE(findNamedFile("textures/wall.bmp").found());
        after = findNamedFile(absolute).path;
    }
    EXPECT_EQ(after, alone) << "a path of another machine is looked up by its file name, whatever came before";
    // One inode whose change time moves between two of its names' lookups is one file of the load.
    const LoadNames names;
    const NamedFile first = findNamedFile("t/i.tga");
    // chmod moves the inode's change time between the two lookups of the same file.
    ASSERT_EQ(::chmod("t/i.tga", 0600), 0);
    const NamedFile second = findNamedFile("T/I.TGA");
    ASSERT_TRUE(first.found() && second.found());
    EXPECT_EQ(second.key, first.key);
}

TEST_F(NameDoorTest, AFolderSpeltInAnotherCaseIsMatchedOnlyWhereTheRuleMatchesByCase)
{
    fs::create_directories(game() + "/textures");
    coretest::writeText(game() + "/textures/WALL.TGA", "tga");
    coretest::writeText(game() + "/textures/wall.jpg", "jpg");
    const LoadNames names;
    // Exact lookup needs every part spelt as on disk; the folder is "textures", not "Textures".
    EXPECT_EQ(findExactNamedFile("Textures/wall.jpg").status, Status::Missing) << "the folder is not spelt so";
    EXPECT_TRUE(findExactNamedFile("textures/wall.jpg").found());
    // WALL.TGA exists, but an exact lookup of "wall.tga" differs from it in case.
    EXPECT_EQ(findExactNamedFile("textures/wall.tga").status, Status::Missing);
    // Every extension spelt exactly (folder included) before any matched by case: the TGA matched by case.
    const NamedFile image = findImage("Textures/wall");
    ASSERT_TRUE(image.found());
    EXPECT_EQ(fs::path(image.path).filename(), "WALL.TGA");
}

TEST_F(NameDoorTest, APathOfAnotherMachineBehindADriveIsLookedUpByItsFileNameNotRefused)
{
    coretest::writeText(game() + "/lambert2SG.tga", "tga");
    const LoadNames names;
    // After the leading "c:\", the "E:\" path is another machine's; its folders are tried, then
    // lambert2SG alone, which lies at the game root.
    const NamedFile image = findImage("c:\\E:\\projects\\oa\\baseq3\\models\\players\\doom\\lambert2SG");
    ASSERT_TRUE(image.found());
    EXPECT_EQ(fs::path(image.path).filename(), "lambert2SG.tga");
    EXPECT_EQ(image.key, findNamedFile("E:\\projects\\lambert2SG.tga").key) << "the same as the name without c:\\";
    const auto lines = fs::exists(work.file("log.txt")) ? coretest::logTexts(work.file("log.txt")) : std::vector<std::string>{};
    // Refusals are logged with the "FILE NAMES" prefix (see the test below), so no such line means
    // nothing was refused.
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("FILE NAMES") == 0; }))
        << "nothing refused";
}

TEST_F(NameDoorTest, WithoutProcAFileIsRefusedAndNothingIsOpenedByName)
{
    qxtest::FifoWatch fifo(game() + "/fifo.tga");
    // Pointing the descriptor folder at a folder that does not exist makes the load act as if
    // there were no /proc.
    qx::HeldFile::setDescriptorFolder(work.file("no-proc"));
    {
        const LoadNames names;
        EXPECT_EQ(findNamedFile("t/i.tga").status, Status::Refused);
        // The FIFO is refused as not a regular file, and the log line below says it was not
        // opened.
        EXPECT_EQ(findNamedFile("fifo.tga").status, Status::Refused);
    }
    // /proc/self/fd is restored before the checks, so a failed EXPECT cannot leave later tests
    // without it.
    qx::HeldFile::setDescriptorFolder("/proc/self/fd");
    // Each refusal is logged exactly once.
    EXPECT_EQ(logged("FILE NAMES : t/i.tga cannot be opened through its descriptor (no /proc); not opened"), 1);
    EXPECT_EQ(logged("FILE NAMES : fifo.tga is not a regular file; not opened"), 1);
    EXPECT_EQ(fifo.readsClosed(), 0) << "the FIFO was opened";
}

TEST_F(NameDoorTest, TheClientsOwnNamesGoThroughTheSameDoorRootedAndClimbingAllowed)
{
    // beside.tga lies in the work folder, one level above game, so only a climbing name reaches
    // it.
    coretest::writeText(work.file("beside.tga"), "beside the game");
    qxtest::FifoWatch fifo(game() + "/level.pipe");
    openPak(qxtest::pakBytes({{"maps/only.bsp", "archive"}, {"t/i.tga", "shadowed"}}));
    // No LoadNames is made in this test; findClientFile is called outside any load.
    const struct {
        std::string name;
        Status status;
        bool inArchive;
    } cases[] = {
        {game() + "/t/i.tga", Status::Found, false},
        {"../beside.tga", Status::Found, false},
        {"T\\I.TGA", Status::Found, false},  // disk before the archive
        {"MAPS/ONLY.BSP", Status::Found, true},
        {"level.pipe", Status::Refused, false}, // refused at once, never opened
        {"missing.bsp", Status::Missing, false},
    };
    // Each case checks where the answer came from as well as its status. T\I.TGA is found on disk
    // though the archive holds t/i.tga as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NamedFile f = findClientFile(c.name);
        EXPECT_EQ(f.status, c.status);
        EXPECT_EQ(f.inArchive(), c.inArchive);
    }
    EXPECT_EQ(fifo.readsClosed(), 0);
}

TEST_F(NameDoorTest, CompanionsAreLookedUpBesideTheModelsOwnAnswer)
{
    fs::create_directories(game() + "/models/body");
    coretest::writeText(game() + "/models/body/body.x", "model");
    coretest::writeText(game() + "/models/body/red.bmp", "red");
    // An xT.mdl also lies on disk, in the same folder name as the archive's model; an archive
    // model's companion must come from the archive instead.
    coretest::writeText(game() + "/models/xT.mdl", "on disk, not beside the archive's model");
    openPak(qxtest::pakBytes({{"models/x.mdl", "model"}, {"models/xT.mdl", "textures"}, {"top.mdl", "top"}, {"topT.mdl", "t"}}));
    const NamedFile model = findClientFile("models/x.mdl");
    ASSERT_TRUE(model.found());
    // On disk first: models/x.mdl is only in the archive.
    ASSERT_TRUE(model.inArchive());
    const NamedFile textures = findBeside(model, "xT.mdl");
    ASSERT_TRUE(textures.inArchive());
    EXPECT_EQ(textures.path, "models/xT.mdl");
    EXPECT_TRUE(findBeside(findClientFile("top.mdl"), "topT.mdl").inArchive()) << "at the archive's root";
    const NamedFile body = findClientFile("models/body/body.x");
    ASSERT_TRUE(body.found() && body.file);
    // RED.BMP is matched by case to red.bmp in the model's own disk folder.
    const NamedFile red = findBeside(body, "RED.BMP");
    ASSERT_TRUE(red.found() && red.file);
    EXPECT_EQ(fs::path(red.path).filename(), "red.bmp");
}

TEST_F(NameDoorTest, ALaterMentionOpensTheSameFileAgainOrNothing)
{
    const LoadNames names;
    { EXPECT_TRUE(findNamedFile("t/i.tga").found()); } // read and let go
    const NamedFile again = findNamedFile("t/i.tga");
    ASSERT_TRUE(again.found() && again.again);
    std::string why;
    auto bytes = readNamedFile(again, 100, why);
    ASSERT_TRUE(bytes) << why;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "t/i.tga");
    // The name now leads to another file: the load's answer is that first file, which is gone.
    const NamedFile skin = findNamedFile("models/skin.bmp");
    const NamedFile dropped = findNamedFile("models/skin.bmp");
    (void)skin;
    coretest::writeText(game() + "/t/other.tga", "another");
    // The rename puts a new file with a new inode at t/i.tga, while the load's first answer was
    // the old one.
    fs::rename(game() + "/t/other.tga", game() + "/t/i.tga");
    EXPECT_FALSE(readNamedFile(findNamedFile("t/i.tga"), 100, why)) << "not the file the load first found";
    EXPECT_TRUE(readNamedFile(dropped, 100, why));
}

TEST_F(NameDoorTest, AModelsPicturesAreLookedUpBesideItsOwnAnswerHoweverTheClientSpellsItsPath)
{
    fs::create_directories(game() + "/dir/models");
    coretest::writeText(game() + "/dir/models/body.x", "model");
    coretest::writeText(game() + "/dir/models/red.bmp", "red beside the model");
    openPak(qxtest::pakBytes({{"models/red.bmp", "a folder named like the model's"}, {"dir/models/blue.bmp", "blue"},
                              {"models/green.bmp", "green"}}));
    const std::string real = fs::canonical(game() + "/dir/models").string();
    // Five spellings of one model: absolute, relative, behind a drive, in other case, and with "."
    // , ".." and a doubled slash.
    for (const std::string& spelling : {game() + "/dir/models/body.x", std::string("dir/models/body.x"),
                                        std::string("c:\\dir\\models\\body.x"), std::string("DIR/Models/BODY.X"),
                                        std::string("./dir/../dir/models//body.x")}) {
        SCOPED_TRACE(spelling);
        const NamedFile model = findClientFile(spelling);
        ASSERT_TRUE(model.found() && model.file);
        // The load is made from the model's answer, so the bare picture names below are looked up
        // beside that model.
        const LoadNames load(model, LoadNames::AfterCurrentFolder{});
        const NamedFile red = findImage("red");
        ASSERT_TRUE(red.found() && red.file);
        // red must be the disk file beside the model, never the archive's models/red.bmp, which
        // sits in a folder with the same last name.
        EXPECT_EQ(red.path, real + "/red.bmp");
        // The model's folder lies in the current folder: the archive holds it as dir/models.
        const NamedFile blue = findImage("blue");
        ASSERT_TRUE(blue.inArchive());
        EXPECT_EQ(blue.path, "dir/models/blue.bmp");
        EXPECT_EQ(findImage("green").status, Status::Missing) << "not the archive's folder of the same last name";
    }
}

TEST_F(NameDoorTest, ADiskModelOutsideTheWorkingFolderTakesNothingFromTheArchive)
{
    fs::create_directories(work.file("elsewhere/models"));
    coretest::writeText(work.file("elsewhere/models/body.x"), "model");
    coretest::writeText(work.file("elsewhere/models/own.bmp"), "its own");
    openPak(qxtest::pakBytes({{"models/red.bmp", "archive"}, {"models/body.x", "archive model"}}));
    // The model lies in the work folder, outside the game folder that is current, and is given by
    // its absolute path.
    const NamedFile model = findClientFile(work.file("elsewhere/models/body.x"));
    ASSERT_TRUE(model.found() && model.file);
    {
        const LoadNames load(model, LoadNames::AfterCurrentFolder{});
        // Although the archive holds models/red.bmp, a model outside the working folder gets
        // nothing from the archive, here or through findBeside below.
        EXPECT_EQ(findImage("red").status, Status::Missing);
        EXPECT_TRUE(findImage("own").found());
    }
    EXPECT_EQ(findBeside(model, "red.bmp").status, Status::Missing);
    EXPECT_TRUE(findBeside(model, "OWN.BMP").found());
    // The archive's own model looks in its folder inside the archive.
    const NamedFile inside = findClientFile("models/body.x");
    ASSERT_TRUE(inside.inArchive());
    // The archive's own model is given, and its pictures come from its folder inside the archive.
    const LoadNames load(inside, LoadNames::AfterCurrentFolder{});
    EXPECT_TRUE(findImage("red").inArchive());
}

TEST_F(NameDoorTest, AClientsPathClimbsOutOfALinkedFolderAsTheSystemDoes)
{
    // assets is a link to a folder elsewhere; beside its target lies shared/, and the working folder holds a
    // decoy shared/ of its own.
    fs::create_directories(work.file("store/assets"));
    fs::create_directories(work.file("store/shared"));
    coretest::writeText(work.file("store/shared/m.x"), "the model");
    coretest::writeText(work.file("store/shared/t.bmp"), "its picture");
    fs::create_directory_symlink(work.file("store/assets"), game() + "/assets");
    fs::create_directories(game() + "/shared");
    for (const char* decoy : {"shared/m.x", "shared/t.bmp", "shared/u.bmp"}) coretest::writeText(game() + "/" + decoy, "decoy");
    const std::string store = fs::canonical(work.file("store")).string();
    // The client's ".." follows the link as the system does: assets/.. is store, so shared/m.x is
    // store's file, not the decoy.
    const NamedFile model = findClientFile("assets/../shared/m.x");
    ASSERT_TRUE(model.found());
    EXPECT_EQ(model.path, store + "/shared/m.x");
    {
        const LoadNames load(model, LoadNames::AfterCurrentFolder{});
        // t.bmp is found beside the model's real folder in store.
        EXPECT_EQ(findImage("t").path, store + "/shared/t.bmp");
        EXPECT_EQ(findImage("u").status, Status::Missing) << "not the decoy";
    }
    // A folder that does not exist goes with its ".." as the original platform took it; names from files
    // keep the lexical rule.
    EXPECT_EQ(findClientFile("nosuch/../shared/m.x").path, fs::canonical(game() + "/shared/m.x").string());
    const LoadNames names;
    // A name from a file drops "assets/.." by the spelling alone, so it reaches the decoy under
    // game, not store.
    EXPECT_EQ(findNamedFile("assets/../shared/t.bmp").path, fs::canonical(game() + "/shared/t.bmp").string());
}

} // namespace doortest
