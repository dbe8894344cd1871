// Tests of the PAK archive: opening, the directory checks, entries read in memory under the client's names.
#include "tests/engine/core/CoreTestSupport.h"

#include "engine/names/ClientFile.h"
#include "engine/core/EngineState.h"
#include "engine/names/LoadNames.h"
#include "engine/names/NamedRead.h"
#include "engine/core/Quillmaren8.h"
#include "engine/core/QuillmarenGlobal.h"

#include "engine/names/PakArchive.h"
#include "runtime/LoadBudget.h"
#include "tests/support/FifoWatch.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace qx;
namespace QG = qx::QuillmarenGlobal;

namespace {

struct Entry {
    // Names of 56 bytes or more are cut at 56 and get no NUL; "no NUL in a name" relies on this.
    std::string name; // raw name bytes; a NUL is added when it is shorter than 56 bytes
    std::string data;
    int32_t position = -1; // -1: where the data is written
    int32_t length = -1;   // -1: the data's size
};

// Stores the value as four little-endian bytes; negative values keep their two's-complement bits,
// which the malformed headers use.
void putInt32(std::string& out, size_t at, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An archive: header, the entries' data, then the directory. extraDirectoryBytes trails it.
std::string makePak(const std::vector<Entry>& entries, int extraDirectoryBytes = 0)
{
    // The directory offset and length are filled in last, once the data and the records are laid
    // out.
    std::string out(12, '\0');
    std::memcpy(out.data(), "PACK", 4);
    std::vector<int32_t> positions;
    // Entry data goes back to back from offset 12; positions keeps where each entry begins.
    for (const Entry& e : entries) {
        positions.push_back(static_cast<int32_t>(out.size()));
        out += e.data;
    }
    const int32_t directory = static_cast<int32_t>(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string record(64, '\0');
        std::memcpy(record.data(), entries[i].name.data(), std::min<size_t>(entries[i].name.size(), 56));
        // A position of -1 means the data's own offset; any other value, such as -200, is written
        // as given.
        putInt32(record, 56, entries[i].position >= 0 || entries[i].position < -1 ? entries[i].position : positions[i]);
        putInt32(record, 60, entries[i].length != -1 ? entries[i].length : static_cast<int32_t>(entries[i].data.size()));
        out += record;
    }
    // Zero padding after the records, so the directory length need not be a whole number of
    // records.
    out += std::string(static_cast<size_t>(extraDirectoryBytes), '\0');
    putInt32(out, 4, directory);
    // The directory length counts to the end, padding included: three records plus 63 bytes gives
    // 255.
    putInt32(out, 8, static_cast<int32_t>(out.size()) - directory);
    return out;
}

class PakArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own engine logging into the work folder, while the archive state
        // lives in engineState() and outlives the engine.
        engine = std::make_shared<Quillmaren8>();
        engine->SetDebugFile(work.file("log.txt"));
    }
    void TearDown() override
    {
        // Closed explicitly, because destroying the engine leaves the archive open (see
        // EngineTeardownLeavesTheArchiveOpen).
        engine->ClosePAKFile();
        engine->SetDebugFile("");
        engine.reset();
    }
    std::vector<std::string> log() const { return coretest::logTexts(work.file("log.txt")); }
    std::string lastLog() const
    {
        const auto lines = log();
        return lines.empty() ? "" : lines.back();
    }
    // Each archive is written as test.pak and opened by that relative name.
    void open(const std::string& bytes)
    {
        coretest::writeText(work.file("test.pak"), bytes);
        engine->OpenPAKFile("test.pak");
    }
    // The bytes the client's name reaches (on disk, else in the archive), read in memory.
    static std::optional<std::string> read(const std::string& name)
    {
        std::string why;
        const auto file = readClientFile(name, 1u << 20, why);
        if (!file) return std::nullopt;
        return std::string(file->bytes.begin(), file->bytes.end());
    }

    coretest::WorkFolder work;
    std::shared_ptr<Quillmaren8> engine;
    // A reference into the shared state, so it sees every open and close.
    PakState& pak = engineState().core.Pak;
};

// A mixed-case name inside a folder, a name with blanks around it, and a backslash path whose data
// holds a NUL.
const std::vector<Entry> kGood = {
    {"textures/Wall.bmp", "wall bytes"},
    {"  spaced.txt  ", "spaced"},
    {"sub\\level", std::string("level\0data", 10)},
};

} // namespace

TEST_F(PakArchiveTest, OpensAndListsItsEntries)
{
    open(makePak(kGood));
    ASSERT_TRUE(pak.PakOpen);
    EXPECT_EQ(pak.PakFileCount, 3);
    EXPECT_EQ(lastLog(), "PAK MANAGER : Pak test.pak opened : 3 files listed");
    // The blanks around "  spaced.txt  " are gone from the listed name.
    EXPECT_EQ(pak.Archive->PakDirectory[1].Name, "spaced.txt");
    engine->ClosePAKFile();
    EXPECT_FALSE(pak.PakOpen);
    EXPECT_EQ(lastLog(), "PAK MANAGER : Pak Closed.");
    const size_t lines = log().size();
    // A second close with nothing open writes no log line.
    engine->ClosePAKFile();
    EXPECT_EQ(log().size(), lines);
}

TEST_F(PakArchiveTest, AnEntryIsReadInMemoryInAnyCaseOfItsNameAndNothingIsWrittenOnDisk)
{
    open(makePak(kGood));
    // The folder holds as many entries after the read as before it, so nothing was extracted to
    // disk.
    const auto before = std::distance(std::filesystem::directory_iterator(work.path()), {});
    EXPECT_EQ(read("TEXTURES/wall.BMP"), "wall bytes");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.path()), {}), before);
}

TEST_F(PakArchiveTest, BlanksAndFoldersInEntryNames)
{
    open(makePak(kGood));
    EXPECT_EQ(read("spaced.txt"), "spaced");
    EXPECT_EQ(read("sub\\level"), std::string("level\0data", 10));
    // "\\" and "/" are one separator in an entry's name.
    EXPECT_EQ(read("sub/level"), std::string("level\0data", 10));
    // A shared folder prefix alone matches no other entry.
    EXPECT_EQ(read("sub/other"), std::nullopt);
}

TEST_F(PakArchiveTest, AUsersFileOfTheSameNameIsNeverTouched)
{
    // "level" is the last part of sub\level; the file on disk is neither read nor changed.
    coretest::writeText(work.file("level"), "the user's own file");
    open(makePak(kGood));
    EXPECT_EQ(read("sub\\level"), std::string("level\0data", 10));
    EXPECT_EQ(coretest::readText(work.file("level")), "the user's own file");
}

TEST_F(PakArchiveTest, AFileOnDiskWinsOverTheArchive)
{
    coretest::writeText(work.file("spaced.txt"), "disk");
    open(makePak(kGood));
    EXPECT_EQ(read("spaced.txt"), "disk");
}

// A name a load's file gives is on disk only where the names rule lets the load open it: a link is followed
// to a regular file wherever it lies, but what is not a regular file is never opened: the archive's entry of that name is read.
TEST_F(PakArchiveTest, AnEntryNamedByALoadIsTakenFromDiskOnlyWhereTheNamesRuleOpensIt)
{
    // A second work folder; the symlink at spaced.txt points into it, out of the work folder.
    const coretest::WorkFolder outside;
    coretest::writeText(outside.file("secret.txt"), "outside");
    std::filesystem::current_path(work.file(""));
    std::filesystem::create_symlink(outside.file("secret.txt"), work.file("spaced.txt"));
    // pipe.txt is a folder, not a regular file, so its archive entry is read instead.
    std::filesystem::create_directory(work.file("pipe.txt"));
    coretest::writeText(work.file("inside.txt"), "inside");
    open(makePak({{"spaced.txt", "archive"}, {"inside.txt", "archive inside"}, {"pipe.txt", "archive pipe"}}));
    struct Case {
        const char* name;
        bool inLoad;
        std::string read; // what the name reads
    };
    for (const Case& c : {Case{"spaced.txt", true, "outside"}, Case{"inside.txt", true, "inside"},
                          Case{"pipe.txt", true, "archive pipe"}, Case{"spaced.txt", false, "outside"}}) {
        std::optional<LoadNames> load;
        // The LoadNames exists only in the inLoad cases and ends with each iteration; spaced.txt
        // reads the linked file in both.
        if (c.inLoad) load.emplace();
        EXPECT_EQ(read(c.name), c.read) << c.name << " " << c.inLoad;
    }
}

TEST_F(PakArchiveTest, AmongManyEntriesTheFirstOfANameIsFoundInAnyCase)
{
    std::vector<Entry> entries;
    // 4097 entries whose names repeat from 3000 on: for i below 1097, i and i + 3000 share
    // "dir/Name" + i. The first listed wins, so Name0 reads "0", not "3000".
    for (int i = 0; i < 4097; ++i) entries.push_back({"dir/Name" + std::to_string(i % 3000), std::to_string(i)});
    open(makePak(entries));
    ASSERT_TRUE(pak.PakOpen);
    // 1999 and 2999 each have one entry, far into the list.
    for (int i : {0, 1999, 2999}) EXPECT_EQ(read("DIR/name" + std::to_string(i)), std::to_string(i)) << i;
    EXPECT_EQ(read("dir\\Name5"), "5");
}

TEST_F(PakArchiveTest, TheEntrySpeltAsTheNameWinsElseTheByteOrderFirstOfTheNamesEqualButForCase)
{
    // Listed in an order that is not byte order.
    open(makePak({{"skins/case.png", "lower"}, {"skins/Case.png", "capital"}, {"skins\\CASE.png", "upper"},
                  {"skins/case.png", "second lower"}, {"models/skin.tga", "skin"}}));
    // There are two "skins/case.png" entries; the first listed wins the exact spelling, so "second
    // lower" is never read.
    const struct {
        const char* name;
        const char* read;
    } cases[] = {
        {"skins/case.png", "lower"}, {"skins\\Case.png", "capital"}, {"skins/CASE.png", "upper"},
        {"SKINS/CASE.PNG", "upper"}, {"skins/cASE.png", "upper"}, // "CASE.png" < "Case.png" < "case.png"
        {"models\\skin.tga", "skin"},
    };
    // Every case runs without a load and then inside one, with the same results.
    for (const bool inLoad : {false, true}) {
        std::optional<LoadNames> load;
        if (inLoad) load.emplace();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inLoad ? " in a load" : ""));
            EXPECT_EQ(read(c.name), c.read);
        }
    }
}

TEST_F(PakArchiveTest, AnEntrysBytesReadIntoMemoryAreChargedToTheLoadThatNamedThem)
{
    const std::string bytes(3000, 'm');
    open(makePak({{"textures/big.bin", bytes}, {"textures/small.bin", "tiny"}}));
    // A separate budget for this test; the checks rely only on used() and limit() growing by at
    // least the entry's 3000 bytes.
    const rt::LoadBudget load("model", 100, {1, 1000}, rt::LoadBudget::Separate{});
    const LoadNames names;
    const NamedFile big = findNamedFile("textures/big.bin");
    ASSERT_TRUE(big.inArchive());
    const uint64_t before = load.used();
    std::string why;
    const auto read = readNamedFile(big, 1u << 20, why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(*read, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_GE(load.used() - before, bytes.size()) << "the bytes count against the load";
    EXPECT_GE(load.limit(), 1000u + bytes.size()) << "and the load's bound grows by the entry's length";
    // 2999 is one byte below the entry's 3000, so the read is refused.
    EXPECT_FALSE(readNamedFile(big, 2999, why)) << "larger than the reader takes";
    // Altered copies of big must each fail, so a key and member pair names exactly one entry.
    NamedFile other = big;
    other.key += "0";
    EXPECT_FALSE(readNamedFile(other, 1u << 20, why)) << "a key of no entry";
    other.key = "file:1:2:3:4";
    EXPECT_FALSE(readNamedFile(other, 1u << 20, why));
    // Member 1 with big's key: key and member must agree.
    other.member = 1;
    other.key = big.key;
    EXPECT_FALSE(readNamedFile(other, 1u << 20, why)) << "the key of another entry";
}

TEST_F(PakArchiveTest, AnAbsoluteNameInALoadIsLookedUpByItsFileNameNeverAsAPathOnDisk)
{
    std::filesystem::create_directories(work.file("game"));
    std::filesystem::create_directories(work.file("outside"));
    coretest::writeText(work.file("outside/x.png"), "one folder up");
    // An entry named by an absolute path that, on disk, would lead out of "game", and another
    // named only x.png.
    open(makePak({{"/proc/self/cwd/../outside/x.png", "archive"}, {"x.png", "by its file name"}}));
    std::filesystem::current_path(work.file("game"));
    const LoadNames names;
    // Inside a load, the absolute name is looked up by its file name x.png. The file is null
    // because nothing on disk was opened.
    const NamedFile f = findNamedFile("/proc/self/cwd/../outside/x.png");
    ASSERT_TRUE(f.found());
    EXPECT_TRUE(f.inArchive());
    EXPECT_EQ(f.file, nullptr);
    std::string why;
    const auto bytes = readNamedFile(f, 100, why);
    ASSERT_TRUE(bytes) << why;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "by its file name") << "the same rule as on disk";
    std::filesystem::current_path(work.path());
}

TEST_F(PakArchiveTest, AClientsNameThatIsAFifoOnDiskIsNeverOpened)
{
    // A FIFO at spaced.txt; readsClosed() stays 0 only if no reader opened it.
    qxtest::FifoWatch fifo(work.file("spaced.txt"));
    std::filesystem::current_path(work.path());
    // FileExists is false for the FIFO under both its relative and its absolute name.
    EXPECT_FALSE(QG::FileExists("spaced.txt"));
    EXPECT_FALSE(QG::FileExists(work.file("spaced.txt")));
    open(makePak(kGood));
    (void)read("spaced.txt");
    EXPECT_EQ(fifo.readsClosed(), 0) << "the FIFO was opened";
}

TEST_F(PakArchiveTest, NothingIsReadWithoutAnOpenArchive)
{
    EXPECT_EQ(read("textures/Wall.bmp"), std::nullopt);
    // With no archive, the failed read writes no log line.
    EXPECT_TRUE(log().empty());
}

TEST_F(PakArchiveTest, BadEntriesFailAloneAndTheOthersStayUsable)
{
    // The good entries plus bad ones: a trailing "/", a length of -5, a position of -200, a length
    // of 1 GiB past the file, and a name ending "..".
    std::vector<Entry> entries = kGood;
    entries.push_back({"maps/", "folder"});
    entries.push_back({"negative.bin", "x", -1, -5});
    entries.push_back({"before.bin", "x", -200});
    entries.push_back({"beyond.bin", "x", -1, 1 << 30});
    entries.push_back({"dots/..", "x"});
    open(makePak(entries));
    // The bad records do not stop the archive from opening.
    ASSERT_TRUE(pak.PakOpen);
    // An entry whose name the names rule makes nothing is no entry of any name; one whose bytes lie outside
    // the archive reads nothing. A trailing "/" is no part of a name: read in memory, the entry is bytes.
    for (const char* bad : {"negative.bin", "before.bin", "beyond.bin", "dots/.."})
        EXPECT_EQ(read(bad), std::nullopt) << bad;
    EXPECT_EQ(read("maps"), "folder");
    EXPECT_EQ(read("textures/wall.bmp"), "wall bytes");
}

TEST_F(PakArchiveTest, AnEntryClaimingMoreBytesThanFollowItIsRefusedNotReadToTheArchivesEnd)
{
    // 11 bytes of data, then the directory's 64-byte record: 75 bytes to the end of the file.
    open(makePak({{"claims.bin", "eleven byte", -1, 200 << 20}}));
    ASSERT_TRUE(pak.PakOpen);
    std::string why;
    // The 256 MiB cap is above the 200 MiB claim, so the refusal comes from the archive's end, not
    // from the cap.
    const auto file = readClientFile("claims.bin", 256u << 20, why);
    EXPECT_FALSE(file) << file->bytes.size() << " bytes read, its directory record among them";
    EXPECT_EQ(why, "Input past end of file");
}

TEST_F(PakArchiveTest, MoreEntriesThanTheDirectoryKeeps)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 4100; ++i) entries.push_back({"f" + std::to_string(i), std::to_string(i)});
    open(makePak(entries));
    ASSERT_TRUE(pak.PakOpen);
    EXPECT_EQ(pak.PakFileCount, 4100);
    // PakFileCount reports all 4100 records, but only the first 4097 are kept, so f4096 is the
    // last readable name.
    EXPECT_EQ(pak.Archive->PakDirectory.size(), 4097u);
    EXPECT_EQ(read("f4096"), "4096");
    EXPECT_EQ(read("f4097"), std::nullopt);
}

TEST_F(PakArchiveTest, DirectoryLengthIsCountedInWholeEntries)
{
    // 255 bytes of directory count as three whole records; the 63 extra bytes are ignored.
    open(makePak(kGood, 63));
    ASSERT_TRUE(pak.PakOpen);
    EXPECT_EQ(pak.PakFileCount, 3);
}

TEST_F(PakArchiveTest, MalformedArchivesTakeTheFailurePath)
{
    // Each case starts from a good archive with one field or byte changed.
    std::string noNul = makePak({{std::string(56, 'a'), "x"}});
    std::string pastEnd = makePak(kGood);
    // 64000 bytes of directory, reaching past the end of the file.
    putInt32(pastEnd, 8, 64 * 1000);
    std::string offsetPastEnd = makePak(kGood);
    putInt32(offsetPastEnd, 4, 1 << 30);
    std::string negativeOffset = makePak(kGood);
    putInt32(negativeOffset, 4, -64);
    std::string negativeLength = makePak(kGood);
    putInt32(negativeLength, 8, -64);
    std::string hugeCount = makePak(kGood);
    putInt32(hugeCount, 8, 0x7FFFFFC0);
    const std::pair<const char*, std::string> cases[] = {
        {"no NUL in a name", noNul},
        {"directory past the end", pastEnd},
        {"offset past the end", offsetPastEnd},
        {"negative offset", negativeOffset},
        {"negative length", negativeLength},
        {"huge count", hugeCount},
        {"short header", std::string("PACK\0\0", 6)},
        {"empty file", ""},
    };
    for (const auto& [what, bytes] : cases) {
        // Each case rewrites test.pak and opens it. The log must start with the fixed prefix and
        // carry a reason after it.
        open(bytes);
        EXPECT_FALSE(pak.PakOpen) << what;
        EXPECT_EQ(lastLog().rfind("PAK MANAGER : Error loading PAK files ", 0), 0u) << what;
        EXPECT_GT(lastLog().size(), std::string("PAK MANAGER : Error loading PAK files ").size()) << what;
    }
    engine->OpenPAKFile("missing.pak");
    EXPECT_FALSE(pak.PakOpen);
    EXPECT_EQ(lastLog(), "PAK MANAGER : Error loading PAK files File not found : missing.pak")
        << "the log line names the archive, the only word a client gets of a failed open";
    // The work folder itself, a directory.
    engine->OpenPAKFile(work.path());
    EXPECT_FALSE(pak.PakOpen);
    ASSERT_EQ(::mkfifo(work.file("pipe.pak").c_str(), 0600), 0);
    engine->OpenPAKFile("pipe.pak"); // returns at once instead of waiting for a writer
    EXPECT_FALSE(pak.PakOpen);
}

TEST_F(PakArchiveTest, ReopeningClosesTheOpenArchive)
{
    open(makePak(kGood));
    ASSERT_TRUE(pak.PakOpen);
    // The weak_ptr expires once nothing keeps the opened archive alive.
    const std::weak_ptr<PakOpened> was = pak.Archive;
    // Opening while one is open logs an error with no reason, then "Pak Closed.", and leaves
    // nothing open; the next call opens normally.
    engine->OpenPAKFile("test.pak");
    EXPECT_FALSE(pak.PakOpen);
    EXPECT_TRUE(was.expired()) << "its file is closed";
    const auto lines = log();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "PAK MANAGER : Error loading PAK files ");
    EXPECT_EQ(lines.back(), "PAK MANAGER : Pak Closed.");
    engine->OpenPAKFile("test.pak");
    EXPECT_TRUE(pak.PakOpen);
}

TEST_F(PakArchiveTest, EngineTeardownLeavesTheArchiveOpen)
{
    open(makePak(kGood));
    // Destroying the engine logs "Unload finished" but keeps the archive open; a new engine is
    // made so TearDown has one to close it with.
    engine.reset();
    EXPECT_EQ(log().back(), "Unload finished");
    EXPECT_TRUE(pak.PakOpen);
    engine = std::make_shared<Quillmaren8>();
    engine->SetDebugFile(work.file("log.txt"));
}

// The archive is the client's file on disk, found by the names rule: what its name reaches that is no regular file
// is never opened (only looked at), and the log line says so.
TEST_F(PakArchiveTest, AnArchiveNameReachingNoRegularFileIsNeverOpenedAndTheLogSaysWhy)
{
    qxtest::FifoWatch fifo(work.file("pipe.pak"));
    std::filesystem::create_directory(work.file("folder.pak"));
    qxtest::ReadsClosed folderReads(work.file("folder.pak"));
    // A zero device of the test's own where it may make one (no other process opens it), else the system's.
    const bool ownDevice = ::mknod(work.file("zero.pak").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    std::optional<qxtest::ReadsClosed> deviceReads;
    if (ownDevice) deviceReads.emplace(work.file("zero.pak"));
    std::filesystem::create_symlink(ownDevice ? work.file("zero.pak") : "/dev/zero", work.file("link.pak"));
    // Through the names rule, "c:\\PIPE.pak" reaches the same FIFO as pipe.pak, as its expected
    // log line shows.
    for (const std::string name : {"pipe.pak", "folder.pak", "link.pak", "/dev/zero", "/dev/null", "c:\\PIPE.pak"}) {
        engine->OpenPAKFile(name);
        EXPECT_FALSE(pak.PakOpen) << name;
        EXPECT_EQ(pak.Archive, nullptr) << name;
        // A folder is no file: its name reaches none.
        const std::string why = name == "folder.pak" ? "File not found : " + name : name + " " + kNotARegularFile;
        EXPECT_EQ(lastLog(), "PAK MANAGER : Error loading PAK files " + why) << name;
    }
    EXPECT_EQ(fifo.readsClosed(), 0) << "the FIFO was opened";
    EXPECT_EQ(folderReads.count(), 0) << "the folder was opened";
    if (deviceReads) {
        EXPECT_EQ(deviceReads->count(), 0) << "the device was opened";
    }
}

TEST_F(PakArchiveTest, AnArchiveOpensUnderEverySpellingTheNamesRuleTakes)
{
    std::filesystem::create_directory(work.file("Games"));
    coretest::writeText(work.file("Games/Test.pak"), makePak(kGood));
    // A missing folder undone by "..", drive prefixes, other case with backslashes, "./" and
    // doubled separators, and an absolute path in lower case.
    const std::vector<std::string> names{"Games/Test.pak",     "nosuch/../Games/Test.pak", "c:\\E:\\Games\\Test.pak",
                                         "games\\TEST.PAK", "./Games//./Test.pak",      work.file("games/test.pak")};
    for (const std::string& name : names) {
        engine->OpenPAKFile(name);
        EXPECT_TRUE(pak.PakOpen) << name;
        // The log names the spelling as given, not the file it reached.
        EXPECT_EQ(lastLog(), "PAK MANAGER : Pak " + name + " opened : 3 files listed");
        EXPECT_EQ(read("spaced.txt"), "spaced") << name;
        engine->ClosePAKFile();
    }
}

TEST_F(PakArchiveTest, AnArchiveOpenedWithNoDescriptorLeftSaysSoAndOpensOnceThereAreSome)
{
    coretest::writeText(work.file("test.pak"), makePak(kGood));
    // Opened and closed once first: what the sanitizers learn of the types on the way needs no descriptor later.
    engine->OpenPAKFile("test.pak");
    ASSERT_TRUE(pak.PakOpen);
    engine->ClosePAKFile();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Lowered to at most 512, so taking every free descriptor stays quick.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Every descriptor taken but one: the door's walk takes it, and the log has it back for its line.
    std::vector<int> taken;
    // dup(0) until it fails takes every free descriptor; one is then given back.
    for (int fd; (fd = ::dup(0)) >= 0;) taken.push_back(fd);
    ASSERT_FALSE(taken.empty());
    ::close(taken.back());
    taken.pop_back();
    engine->OpenPAKFile("test.pak");
    // The outcome is saved before the descriptors and the limit are restored, so a failing check
    // cannot leave the process short of descriptors.
    const bool opened = pak.PakOpen;
    for (const int fd : taken) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_FALSE(opened);
    const std::string line = lastLog();
    // The reason names the archive and speaks of descriptors or too many files.
    EXPECT_EQ(line.rfind("PAK MANAGER : Error loading PAK files test.pak ", 0), 0u) << line;
    EXPECT_TRUE(line.find("descriptor") != std::string::npos || line.find("too many files") != std::string::npos)
        << line;
    // With the descriptors restored, the same archive opens.
    engine->OpenPAKFile("test.pak");
    EXPECT_TRUE(pak.PakOpen);
}

TEST_F(PakArchiveTest, AnEntryOfTheOpenArchiveExistsForTheClient)
{
    open(makePak(kGood));
    // FileExists sees entries of the open archive in any case and with either separator; after the
    // close it sees none.
    EXPECT_TRUE(QG::FileExists("TEXTURES\\wall.bmp"));
    EXPECT_FALSE(QG::FileExists("textures/none.bmp"));
    engine->ClosePAKFile();
    EXPECT_FALSE(QG::FileExists("textures/Wall.bmp"));
}
