// Tests of the names a load's files give: one file whatever the spelling, nothing outside the load's
// folders, regular files only, each name looked up once per load, archive entries keyed by their entry.
#include "tests/engine/core/CoreTestSupport.h"

#include "engine/core/EngineState.h"
#include "engine/names/LoadNames.h"
#include "engine/names/PakArchive.h"
#include "runtime/Errors.h"
#include "engine/names/HeldFile.h"
#include "runtime/LoadBudget.h"
#include "runtime/Paths.h"
#include "tests/support/NamedFiles.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace qx;
namespace fs = std::filesystem;

namespace {

using Status = NamedFile::Status;

// The key of the file at a path: its device, inode, birth time, change time and size.
std::string keyOf(const std::string& path)
{
    struct statx st{};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return "no file at " + path;
    const auto ns = [](const statx_timestamp& t) { return std::to_string(int64_t(t.tv_sec) * 1000000000 + t.tv_nsec); };
    return "file:" + std::to_string(::makedev(st.stx_dev_major, st.stx_dev_minor)) + ":" + std::to_string(st.stx_ino) +
           ":" + ((st.stx_mask & STATX_BTIME) != 0 ? ns(st.stx_btime) : "0") + ":" + ns(st.stx_ctime) + ":" +
           std::to_string(st.stx_size);
}

// Whether a key names the file at a path: its key, or (taken within a second of the file's change) its key
// with a mark of its own after it.
::testing::AssertionResult keyNames(const std::string& key, const std::string& path)
{
    const std::string of = keyOf(path);
    if (key == of || key.rfind(of + "~", 0) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << key << " is not the key of " << path << " (" << of << ")";
}

// The work folder holds the game folder (the current folder during a test) and a file beside it.
class LoadNamesTest : public ::testing::Test {
protected:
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
        fs::current_path(work.path());
        engineState().core.DebugFileName.clear();
    }

    std::string game() const { return work.file("game"); }
    std::vector<std::string> log() const
    {
        return fs::exists(work.file("log.txt")) ? coretest::logTexts(work.file("log.txt")) : std::vector<std::string>{};
    }
    int logged(const std::string& text) const
    {
        const auto lines = log();
        return int(std::count(lines.begin(), lines.end(), text));
    }

    coretest::WorkFolder work;
    rt::LoadBudget budget{"names", 0, {}}; // what the names cost is charged to the load they belong to
};

TEST_F(LoadNamesTest, EverySpellingOfOneFileReachesItUnderOneKey)
{
    const LoadNames names;
    const std::string real = fs::canonical(game() + "/t/i.tga").string();
    std::vector<std::string> spellings = qxtest::spellingsOf("t", "i.tga");
    spellings.push_back("t/../t/i.tga");
    for (const std::string& name : spellings) {
        SCOPED_TRACE(name);
        const NamedFile f = findNamedFile(name);
        ASSERT_TRUE(f.found());
        EXPECT_TRUE(keyNames(f.key, real));
        EXPECT_EQ(f.path, real);
        ASSERT_NE(f.file, nullptr) << "held open";
    }
    EXPECT_NE(findNamedFile("t/j.tga").key, findNamedFile("t/i.tga").key);
    EXPECT_TRUE(log().empty()) << "nothing refused, nothing logged";
}

TEST_F(LoadNamesTest, NamesLeavingTheFoldersOrNamingNoRegularFileAreRefusedWithTheirLine)
{
    qxtest::FifoWatch fifo(game() + "/fifo.tga");
    fs::create_symlink(game() + "/fifo.tga", game() + "/fifo-link.tga");
    // The FIFO's regular case twin comes first in byte order: the exact spelling still takes the name.
    qxtest::FifoWatch twinned(game() + "/twin.tga");
    coretest::writeText(game() + "/TWIN.TGA", "the regular twin");
    fs::create_symlink(work.path(), game() + "/up");
    const std::string tooLong = std::string(300, 'n') + ".tga";
    const struct {
        std::string name;
        std::string logged; // the name as the log line gives it
        std::string why;    // empty: missing, nothing logged
    } cases[] = {
        {"../secret.txt", "../secret.txt", "leads outside the load's folders"},
        {"t/../../secret.txt", "t/../../secret.txt", "leads outside the load's folders"},
        {"..\\secret.txt", "..\\secret.txt", "leads outside the load's folders"},
        {"fifo.tga", "fifo.tga", "is not a regular file"},
        {"fifo-link.tga", "fifo-link.tga", "is not a regular file"},
        {"twin.tga", "twin.tga", "is not a regular file"},
        {"t", "", ""},  // a folder is no file
        {"up", "", ""}, // nor is a link to one
        {tooLong, tooLong.substr(0, 64) + "...", "is longer than a path can be"},
        {"missing.tga", "", ""},
        {"", "", ""},
        {"c:\\", "", ""},
        {".", "", ""},
        {std::string("t/i.tga\0x", 9), "", ""},
    };
    const LoadNames names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 64));
        const NamedFile f = findNamedFile(c.name);
        EXPECT_EQ(f.status, c.why.empty() ? Status::Missing : Status::Refused);
        EXPECT_TRUE(f.path.empty());
        if (!c.why.empty()) {
            EXPECT_EQ(logged("FILE NAMES : " + c.logged + " " + c.why + "; not opened"), 1);
        }
    }
    EXPECT_EQ(log().size(), 7u) << "one line per refusal";
    EXPECT_EQ(fifo.readsClosed(), 0) << "the FIFO was opened";
    EXPECT_EQ(twinned.readsClosed(), 0) << "the twinned FIFO was opened";
}

TEST_F(LoadNamesTest, LinksOnDiskAreFollowedToARegularFileWhereverItLies)
{
    // A game folder as package managers install it: the texture folder and single files are links into
    // another tree, relative and absolute.
    fs::create_directories(work.file("store/textures/base"));
    coretest::writeText(work.file("store/textures/base/Wall.tga"), "wall");
    coretest::writeText(work.file("store/floor.jpg"), "floor");
    fs::create_symlink(work.file("store/textures"), game() + "/textures");
    fs::create_symlink("../../store/floor.jpg", game() + "/t/floor.jpg");
    fs::create_symlink(work.file("secret.txt"), game() + "/link.tga");
    fs::create_symlink(work.file("store/nothing.tga"), game() + "/dangling.tga");
    const struct {
        std::string name;
        std::string reached; // empty: missing
    } cases[] = {
        {"textures/base/wall.tga", "store/textures/base/Wall.tga"},
        {"TEXTURES\\BASE\\WALL.TGA", "store/textures/base/Wall.tga"},
        {"t/floor.jpg", "store/floor.jpg"},
        {"T/Floor.JPG", "store/floor.jpg"},
        {"link.tga", "secret.txt"},
        {"dangling.tga", ""},
    };
    const LoadNames names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NamedFile f = findNamedFile(c.name);
        if (c.reached.empty()) {
            EXPECT_EQ(f.status, Status::Missing);
            continue;
        }
        ASSERT_TRUE(f.found());
        EXPECT_EQ(f.path, fs::canonical(work.file(c.reached)).string());
        EXPECT_TRUE(keyNames(f.key, f.path)) << "keyed by the file the link reaches";
    }
    EXPECT_TRUE(log().empty());
}

TEST_F(LoadNamesTest, APathOfAnotherMachineIsLookedUpByItsFileNameInTheLoadsFolders)
{
    coretest::writeText(game() + "/models/bottom.tga", "bottom");
    const std::string bottom = fs::canonical(game() + "/models/bottom.tga").string();
    const struct {
        std::string name;
        std::string reached; // empty: missing
        std::string spelling;
    } cases[] = {
        {"C:\\code\\kwxport\\bottom.tga", bottom, "models/bottom.tga"},
        {"c:/code/BOTTOM.TGA", bottom, "models/BOTTOM.TGA"},
        {"\\\\server\\share\\bottom.tga", bottom, "models/bottom.tga"},
        {"/usr/share/bottom.tga", bottom, "models/bottom.tga"},
        {"c:\\t\\i.tga", fs::canonical(game() + "/t/i.tga").string(), "c:\\t\\i.tga"},
        // Never the path itself: an absolute name of a file outside the folders finds nothing.
        {work.file("secret.txt"), "", "models/" + work.file("secret.txt")},
        {"\\etc\\passwd", "", "models/\\etc\\passwd"},
        // From the root: by its file name only, never as a path inside the folders.
        {"/t/i.tga", "", "models//t/i.tga"},
        // A relative name is a path in the folders: never looked up by its file name alone.
        {"elsewhere/skin.bmp", "", "models/elsewhere/skin.bmp"},
    };
    const LoadNames names({"", "models/"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NamedFile f = findNamedFile(c.name);
        EXPECT_EQ(f.path, c.reached);
        EXPECT_EQ(f.status, c.reached.empty() ? Status::Missing : Status::Found);
        EXPECT_EQ(f.spelling, c.spelling);
    }
    EXPECT_TRUE(log().empty()) << "nothing refused";
}

TEST_F(LoadNamesTest, EachFolderIsListedOncePerLoadAgainstTheLoadsListingAllowanceNotTheFilesBound)
{
    // A texture folder of a few thousand files, and a model naming many images missing from it.
    fs::create_directories(game() + "/textures/many");
    for (int i = 0; i < 3000; ++i) coretest::writeText(game() + "/textures/many/image" + std::to_string(i) + ".tga", "");
    std::vector<std::string> wanted;
    for (int i = 0; i < 400; ++i) wanted.push_back("Textures/Many/missing" + std::to_string(i) + ".tga");
    const uint64_t before = rt::folderListings();
    {
        const LoadNames names({"", "models/"});
        for (const std::string& name : wanted) EXPECT_EQ(findNamedFile(name).status, Status::Missing);
        EXPECT_TRUE(findNamedFile("TEXTURES/MANY/IMAGE2999.TGA").found()) << "matched in the folder's index";
    }
    // The game folder (for "Textures"), its two texture folders and the model folder, each once.
    EXPECT_EQ(rt::folderListings() - before, 4u);
    // A small file's bound does not pay for the user's folder: its names alone are charged to it.
    const rt::LoadBudget small("small", 0, {0, 3000u * 8}, rt::LoadBudget::Separate{});
    const LoadNames next;
    EXPECT_EQ(findNamedFile("textures/many/MISSING.tga").status, Status::Missing);
    EXPECT_TRUE(findNamedFile("textures/many/Image7.TGA").found());
    EXPECT_LT(small.used(), 3000u * std::string("IMAGE2999.TGA").size()) << "the listing counts against the allowance";
    EXPECT_TRUE(log().empty()) << "nothing refused";
}

TEST_F(LoadNamesTest, AFolderPastTheListingAllowanceIsNotMatchedByCaseAndRefusesOneNameWithOneLine)
{
    fs::create_directories(game() + "/big");
    for (int i = 0; i < 200; ++i) coretest::writeText(game() + "/big/entry" + std::to_string(i) + ".tga", "");
    const uint64_t allowance = LoadNames::listingAllowance();
    // Room for the game folder and the small one, not for the big one.
    LoadNames::setListingAllowance(100 * rt::indexedEntryBytes("entry100.tga"));
    {
        const LoadNames names;
        EXPECT_TRUE(findNamedFile("T/I.TGA").found()) << "a small folder is still matched";
        EXPECT_EQ(findNamedFile("big/ENTRY7.TGA").status, Status::Refused);
        EXPECT_EQ(findNamedFile("big/ENTRY8.TGA").status, Status::Missing) << "not matched for the rest of the load";
        EXPECT_TRUE(findNamedFile("big/entry8.tga").found()) << "a name spelt exactly is still found";
    }
    LoadNames::setListingAllowance(allowance);
    EXPECT_EQ(log().size(), 1u);
    EXPECT_EQ(logged("FILE NAMES : big/ENTRY7.TGA needs a folder listed past the load's allowance; not opened"), 1);
    const LoadNames next;
    EXPECT_TRUE(findNamedFile("big/ENTRY7.TGA").found()) << "the default allowance holds real game folders";
}

TEST_F(LoadNamesTest, ALoadIsRefusedWhenTheNamesItKeepsPassItsBound)
{
    constexpr uint64_t kRoom = 16 << 10;
    std::vector<std::string> distinct;
    for (size_t i = 0; i < 2 * kRoom / 32; ++i) distinct.push_back("m" + std::to_string(i) + ".tga");
    const auto lookUp = [&](uint64_t room) {
        const rt::LoadBudget alone("names", 0, {0, room}, rt::LoadBudget::Separate{});
        const LoadNames names;
        for (const std::string& name : distinct) findNamedFile(name);
    };
    EXPECT_THROW(lookUp(kRoom), rt::FormatError);
    EXPECT_NO_THROW(lookUp(16 * kRoom)) << "with room for it, the same lookups pass";
}

TEST_F(LoadNamesTest, MissingNamesCostNoListingBeyondTheLoadsOneListingPerFolder)
{
    for (int i = 0; i < 500; ++i) coretest::writeText(game() + "/t/present" + std::to_string(i) + ".tga", "");
    const rt::LoadBudget model("model", 68 << 10, {6, 4u << 20}, rt::LoadBudget::Separate{});
    const uint64_t before = rt::folderListings();
    const LoadNames names;
    for (int i = 0; i < 1000; ++i) {
        const std::string skin = "t/skin" + std::to_string(i);
        EXPECT_EQ(findImage(skin).status, Status::Missing);
        EXPECT_EQ(findNamedFile(skin + ".JPG").status, Status::Missing);
    }
    EXPECT_EQ(rt::folderListings() - before, 1u) << "the folder of the missing names, once";
}

TEST_F(LoadNamesTest, ANameWithADriveLeftAfterItsOneNormalisationIsRefusedOnce)
{
    fs::create_directories(work.file("outside"));
    coretest::writeText(work.file("outside/x.png"), "one folder up");
    const LoadNames names({"", "models/"});
    // Drives in front all name the current folder ("c:x:y" is "x:y" is "y"); one in a later part is refused.
    EXPECT_EQ(findNamedFile("c:x:y").status, Status::Missing);
    for (const std::string name : {"c:c:..\\outside\\x.png", "c:\\c:..\\outside\\x.png", "t/c:x/i.tga"}) {
        SCOPED_TRACE(name);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(findNamedFile(name).status, Status::Refused);
        EXPECT_EQ(logged("FILE NAMES : " + name + " leads outside the load's folders; not opened"), 1);
    }
    EXPECT_EQ(findNamedFile("c:\\t\\i.tga").status, Status::Found) << "one drive in front names the current folder";
}

TEST_F(LoadNamesTest, ANameLongerThanAPathCanBeIsRefusedWithoutWalkingIt)
{
    std::string name;
    for (int i = 0; i < 100000; ++i) name += "./";
    name += "t/i.tga";
    coretest::writeText(work.file("log.txt"), ""); // the log's own lookup lists nothing
    const uint64_t before = rt::folderListings();
    const LoadNames names;
    EXPECT_EQ(findNamedFile(name).status, Status::Refused);
    EXPECT_EQ(findNamedFile(name).status, Status::Refused);
    EXPECT_EQ(rt::folderListings(), before);
    EXPECT_EQ(logged("FILE NAMES : " + name.substr(0, 64) + "... is longer than a path can be; not opened"), 1)
        << "once per load";
    EXPECT_TRUE(findNamedFile(name.substr(name.size() - 4001)).found()) << "within the limit, the same parts reach it";
}

TEST_F(LoadNamesTest, NamesAtTheLimitsOfAPathReachTheirFileAndNamesOnePastAreRefused)
{
    const std::string part(NAME_MAX - 4, 'n'), dirName(200, 'd'), fileName(196, 'f');
    std::string upperPart = part;
    for (char& c : upperPart) c = 'N';
    fs::create_directories(game() + "/" + dirName);
    coretest::writeText(game() + "/t/" + part + ".tga", "longest file name");
    coretest::writeText(game() + "/" + dirName + "/" + fileName + ".tga", "two long parts");
    const auto padded = [](size_t bytes, const std::string& tail) {
        std::string name;
        while (name.size() + tail.size() + 2 <= bytes) name += "./";
        if (name.size() + tail.size() < bytes) name += "/";
        return name + tail;
    };
    const struct {
        std::string name;
        Status status;
    } cases[] = {
        {padded(PATH_MAX - 1, "t/i.tga"), Status::Found},
        {padded(PATH_MAX, "t/i.tga"), Status::Refused},
        {"T/" + upperPart + ".TGA", Status::Found}, // a part as long as a file name, matched without case
        {"t/" + part + "x.tga", Status::Refused},
        {dirName + "\\" + fileName + ".tga", Status::Found}, // a backslash parts a name as "/" does
    };
    const LoadNames names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 64) + " of " + std::to_string(c.name.size()) + " bytes");
        EXPECT_EQ(findNamedFile(c.name).status, c.status);
    }
    EXPECT_EQ(log().size(), 2u) << "one line per refusal";
}

TEST_F(LoadNamesTest, AnAnswerIsKeptForTheFoldersAndTheCurrentFolderItWasLookedUpIn)
{
    const LoadNames names;
    EXPECT_EQ(findNamedFile("skin.bmp").status, Status::Missing);
    {
        const LoadNames inner({"models/"});
        EXPECT_TRUE(findNamedFile("skin.bmp").found()) << "looked up again in the inner load's folders";
    }
    // A scope reads the current folder at its first name; one opened after a change of folder reads it anew.
    fs::current_path(game() + "/models");
    const LoadNames moved;
    EXPECT_TRUE(findNamedFile("skin.bmp").found()) << "looked up again from another current folder";
}

TEST_F(LoadNamesTest, AnImageNameTriesTheImageExtensionsInTheirOrder)
{
    fs::create_directories(game() + "/t/v2.0");
    qxtest::FifoWatch fifo(game() + "/t/fifo.tga");
    coretest::writeText(game() + "/t/fifo.jpg", "after the FIFO");
    for (const char* name : {"t/skin.jpg", "t/skin.png", "t/hud.png", "t/hud.bmp", "t/v2.0/arm.bmp", "t/only.TGA",
                             "t/.glow.jpg", "t/plain", "t/plain.bmp", "t/case.TGA", "t/case.png"})
        coretest::writeText(game() + "/" + name, name);
    const struct {
        std::string name;
        std::optional<std::string> image;
    } cases[] = {
        {"t/skin", "t/skin.jpg"},          // no extension: ".tga" missing, ".jpg" first found
        {"t/skin.tga", "t/skin.jpg"},      // an extension naming no file
        {"t/skin.png", "t/skin.png"},      // as spelt when it names a file
        {"t/hud.jpg", "t/hud.png"},
        {"t/v2.0/arm", "t/v2.0/arm.bmp"},  // a dot in a folder's name is no extension
        {"T\\ONLY", "T\\ONLY.tga"},        // no extension spelt exactly: then matched without case
        {"t/case", "t/case.png"},          // every extension spelt exactly before any matched without case
        {"t/.glow", "t/.glow.jpg"},        // a file name starting with a dot has no extension
        {"t/plain", "t/plain.bmp"},        // a name without an extension is never taken as spelt
        {"t/fifo", "t/fifo.tga"},          // a refused one ends the search
        {"t/none", std::nullopt},
        {"", std::nullopt},
    };
    const LoadNames names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NamedFile image = findImage(c.name);
        EXPECT_EQ(image.status != Status::Missing ? std::optional(image.spelling) : std::nullopt, c.image);
    }
    EXPECT_EQ(fifo.readsClosed(), 0) << "the FIFO was opened";
}

TEST_F(LoadNamesTest, TheExactSpellingWinsAndOtherwiseTheByteOrderFirstOfTheNamesEqualButForCase)
{
    // Written in an order that is not byte order, so a listing's order cannot give the expected answer.
    for (const char* name : {"t/tex.png", "t/TEX.png", "t/Tex.png", "t/teX.PNG"}) coretest::writeText(game() + "/" + name, name);
    const struct {
        std::string name;
        std::string reached;
    } cases[] = {
        {"t/Tex", "t/Tex.png"}, {"t/tex", "t/tex.png"}, {"t/TEX", "t/TEX.png"},
        {"t/TeX", "t/TEX.png"},  // only matched without case: "TEX.png" < "Tex.png" < "teX.PNG" < "tex.png"
        {"t/tex.PNG", "t/TEX.png"}, {"t/teX.PNG", "t/teX.PNG"},
    };
    const LoadNames names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NamedFile f = findImage(c.name);
        ASSERT_TRUE(f.found());
        EXPECT_TRUE(keyNames(f.key, game() + "/" + c.reached));
    }
}

TEST_F(LoadNamesTest, AFileIsHeldOpenForTheLoadAndItsKeyChangesWithItsContents)
{
    std::string before;
    {
        const LoadNames names;
        const NamedFile f = findNamedFile("t/i.tga");
        ASSERT_TRUE(f.found() && f.file);
        before = f.key;
        fs::remove(game() + "/t/i.tga");
        std::string start(3, '\0');
        ASSERT_EQ(::pread(f.file->fd(), start.data(), 3, 0), 3) << "the file is read after its name is gone";
        EXPECT_EQ(start, "t/i");
    }
    coretest::writeText(game() + "/t/i.tga", "another file of that name");
    const LoadNames next;
    const NamedFile again = findNamedFile("t/i.tga");
    ASSERT_TRUE(again.found());
    EXPECT_NE(again.key, before) << "a key kept after the load names no later file";
}

TEST_F(LoadNamesTest, ANameIsLookedUpOncePerLoadAndItsLaterMentionsTouchNothing)
{
    {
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
    EXPECT_EQ(logged("FILE NAMES : ../secret.txt leads outside the load's folders; not opened"), 1);
    // The next load looks again; outside any load nothing is remembered.
    const LoadNames next;
    EXPECT_FALSE(namedFileFailed("file:x"));
    EXPECT_EQ(findNamedFile("t/i.tga").status, Status::Missing);
    EXPECT_TRUE(findNamedFile("late.tga").found());
}

TEST_F(LoadNamesTest, TheLoadsFoldersAreSearchedInTurnAndNamedWithTheFolderFound)
{
    coretest::writeText(game() + "/models/t", "a file t");
    const LoadNames names({"", "models/"});
    const NamedFile skin = findNamedFile("SKIN.BMP");
    ASSERT_TRUE(skin.found());
    EXPECT_EQ(skin.spelling, "models/SKIN.BMP");
    EXPECT_EQ(skin.path, fs::canonical(game() + "/models/skin.bmp").string());
    const NamedFile both = findNamedFile("both.bmp");
    EXPECT_EQ(both.path, fs::canonical(game() + "/both.bmp").string()) << "the current folder first";
    EXPECT_EQ(both.spelling, "both.bmp");
    EXPECT_EQ(findNamedFile("nothing.bmp").spelling, "models/nothing.bmp") << "a missing name: the last folder tried";
    EXPECT_EQ(findNamedFile("t").spelling, "models/t") << "a folder in the first folder is no file: the next is searched";
    EXPECT_EQ(findNamedFile("c:\\").status, Status::Missing) << "a name of no file is not the last folder";
    EXPECT_EQ(logged("FILE NAMES : c:\\ is not a regular file; not opened"), 0);
    // A name climbing out of the model's folder is refused, though it would land in the game folder.
    EXPECT_EQ(findNamedFile("../both.bmp").status, Status::Refused);
}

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
    PakArchive::open("test.pak");
    const LoadNames names;
    const NamedFile a = findNamedFile("textures\\wall.bmp"), b = findNamedFile("TEXTURES\\WALL.BMP");
    PakArchive::close();
    ASSERT_TRUE(a.found() && b.found());
    struct stat st{};
    ASSERT_EQ(::stat((game() + "/test.pak").c_str(), &st), 0);
    const auto ns = [](const timespec& t) { return std::to_string(int64_t(t.tv_sec) * 1000000000 + t.tv_nsec); };
    const std::string expected = "pak:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
                                 std::to_string(st.st_size) + ":" + ns(st.st_mtim) + ":" + ns(st.st_ctim) + "#0@12+4";
    // Opened within a second of its writing: the key carries a mark of its own after that.
    EXPECT_TRUE(a.key == expected || a.key.rfind(expected + "~", 0) == 0)
        << a.key << ": the archive as it is, and the entry's place, offset and length";
    EXPECT_EQ(b.key, a.key);
    EXPECT_EQ(a.member, 0);
    EXPECT_EQ(b.file, nullptr);
    EXPECT_EQ(b.path, "textures\\wall.bmp") << "the entry's name";
    EXPECT_EQ(findNamedFile("textures\\other.bmp").status, Status::Missing);
}

// In a child process (as an unprivileged user when run as root): each name refused for its own cause, the
// cause as the log line gives it; 0 when every one was, else the number of the first that was not.
int refusalCauses()
{
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 100;
    engineState().core.DebugFileName.clear();
    const auto why = [](const std::string& name) {
        const LoadNames names;
        const NamedFile f = findNamedFile(name);
        return f.status == Status::Refused ? f.why : std::string("not refused");
    };
    if (why("locked.tga") != "cannot be read (permission denied)") return 1;
    if (why("closed/x.tga") != "cannot be read (permission denied)") return 2;
    if (why("fifo.tga") != "is not a regular file") return 3;
    HeldFile::setDescriptorFolder("/nonexistent-proc");
    const std::string noProc = why("t/i.tga");
    HeldFile::setDescriptorFolder("/proc/self/fd");
    if (noProc != "cannot be opened through its descriptor (no /proc)") return 4;
    // Every descriptor taken, under a soft limit of what is open now.
    rlim_t inUse = 0;
    for (int fd = 0; fd < 4096; ++fd) inUse = ::fcntl(fd, F_GETFD) != -1 ? rlim_t(fd) + 1 : inUse;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = inUse;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 101;
    while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
    if (why("t/j.tga") != "cannot be opened (no file descriptor left)") return 5;
    return 0;
}

TEST_F(LoadNamesTest, EachRefusalSaysItsCause)
{
    coretest::writeText(game() + "/locked.tga", "no one may read it");
    fs::create_directories(game() + "/closed");
    coretest::writeText(game() + "/closed/x.tga", "behind a folder no one may enter");
    ASSERT_EQ(::chmod((game() + "/locked.tga").c_str(), 0), 0);
    ASSERT_EQ(::chmod((game() + "/closed").c_str(), 0), 0);
    ASSERT_EQ(::mkfifo((game() + "/fifo.tga").c_str(), 0600), 0);
    // The unprivileged child may enter the test's folders.
    ASSERT_EQ(::chmod(work.path().c_str(), 0755), 0);
    EXPECT_EXIT(std::_Exit(refusalCauses()), ::testing::ExitedWithCode(0), "");
    ::chmod((game() + "/closed").c_str(), 0755);
}

} // namespace
