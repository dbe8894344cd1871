// The one read of an answer: an archive read only while it is the file it indexed, a picture entry read as far
// as its picture as a disk picture is, and keys that cannot name a later file.
#include "tests/engine/core/CoreTestSupport.h"

#include "engine/core/EngineState.h"
#include "engine/names/HeldFile.h"
#include "engine/names/LoadNames.h"
#include "engine/names/NamedRead.h"
#include "engine/names/PakArchive.h"
#include "engine/platform/image/Image.h"
#include "runtime/LoadBudget.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/OneColourPng.h"
#include "tests/support/PakBytes.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace qx;
namespace fs = std::filesystem;

namespace {

using Status = NamedFile::Status;

// The bytes this process has read from files and pipes so far (the kernel's count, whatever read them).
uint64_t bytesReadByProcess()
{
    // Reads /proc/self/io as "name: value" pairs; rchar counts the bytes passed through read
    // calls, whether or not they came from the page cache. The difference across a step therefore
    // bounds what that step read, and 0 is returned if the field is absent.
    std::ifstream io("/proc/self/io");
    std::string field;
    uint64_t value = 0;
    while (io >> field >> value)
        if (field == "rchar:") return value;
    return 0;
}

// Maps a failed read to the fixed text "(nothing)", so one EXPECT_EQ checks both the outcome and
// the bytes, and a failing check shows what came back.
std::string text(const std::optional<std::vector<uint8_t>>& bytes)
{
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(nothing)");
}

// Rewrites a file in place: the same inode, new bytes.
void rewrite(const std::string& path, const std::string& bytes)
{
    // Truncating in place keeps the inode, so the archive's device and inode stay as they were
    // when it opened; only its size, times and bytes can show the rewrite.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class NamedReadTest : public ::testing::Test {
protected:
    // Points the engine's log into the work folder, so logged() can count the archive-change lines
    // each test expects.
    void SetUp() override { engineState().core.DebugFileName = work.file("log.txt"); }
    void TearDown() override
    {
        // Closes any archive a test left open and ends each test with the current directory at the
        // work folder; clearing the log name keeps later tests from writing to this folder's log.
        PakArchive::close();
        fs::current_path(work.path());
        engineState().core.DebugFileName.clear();
    }
    // Counts exact matches of one log line, and gives 0 when nothing was logged yet; the tests use
    // it to check that a message is written once, not once per failed read.
    int logged(const std::string& line) const
    {
        if (!fs::exists(work.file("log.txt"))) return 0;
        const auto lines = coretest::logTexts(work.file("log.txt"));
        return int(std::count(lines.begin(), lines.end(), line));
    }

    coretest::WorkFolder work;
    // The budget that reads grow; the bound test compares its limit() before and after each read.
    rt::LoadBudget budget{"names", 0, {}};
};

TEST_F(NamedReadTest, AnArchiveRewrittenAfterItOpenedIsReadNoMoreUntilItIsOpenedAgain)
{
    // Every archive starts as base. "after" holds the bytes written over it once it is open, and
    // aAfter is what a.txt reads after reopening: "alpha-1" in the shorter archive, "alpha-one" in
    // the others.
    const std::string base = qxtest::pakBytes({{"a.txt", "alpha-one"}, {"b.txt", "bravo-two"}});
    const struct {
        const char* what;
        std::string after;
        const char* aAfter; // a.txt once opened again
    } variants[] = {
        {"the same length, the entries swapped", qxtest::pakBytes({{"b.txt", "bravo-two"}, {"a.txt", "alpha-one"}}),
         "alpha-one"},
        {"shorter", qxtest::pakBytes({{"a.txt", "alpha-1"}}), "alpha-1"},
        {"longer", qxtest::pakBytes({{"a.txt", "alpha-one"}, {"b.txt", "bravo-two"}, {"c.txt", "charlie"}}),
         "alpha-one"},
        {"the same bytes written again", base, "alpha-one"},
    };
    // One archive per variant, so each is opened fresh from the same base bytes rather than from a
    // previous variant's rewrite.
    std::vector<std::string> paks;
    for (size_t i = 0; i < std::size(variants); ++i) {
        paks.push_back("v" + std::to_string(i) + ".pak");
        coretest::writeText(work.file(paks.back()), base);
    }
    // Opened more than a second after they were written: their times alone tell a rewrite.
    qxtest::settle(paks);
    for (size_t i = 0; i < std::size(variants); ++i) {
        SCOPED_TRACE(variants[i].what);
        PakArchive::open(paks[i]);
        ASSERT_TRUE(engineState().core.Pak.PakOpen);
        {
            // Names are found while this LoadNames lives; the block ends it before the archive is
            // closed and opened again.
            const LoadNames names;
            const NamedFile a = findNamedFile("a.txt"), b = findNamedFile("b.txt");
            ASSERT_TRUE(a.inArchive() && b.inArchive());
            std::string why;
            // A reader opened before the rewrite, to check that a reader already open also stops
            // reading.
            const auto before = NamedBytes::open(a, why);
            ASSERT_TRUE(before) << why;
            // The rewrite falls between opening and reading. Both entries then fail, even in "the
            // same bytes written again", where every entry keeps its place: what is detected is
            // the rewrite, not a changed layout.
            rewrite(work.file(paks[i]), variants[i].after);
            for (const NamedFile& entry : {a, b}) {
                EXPECT_EQ(text(readNamedFile(entry, 100, why)), "(nothing)");
                EXPECT_EQ(why, "the archive changed since it was opened");
                // The picture read goes through the same check.
                EXPECT_FALSE(readNamedFile(entry, NamedRead::image(), why));
            }
            uint8_t byte = 0;
            EXPECT_FALSE(before->read(0, {&byte, 1}, why)) << "a read begun before the rewrite";
            // Five failed reads (two per entry plus the earlier reader's) produce only one log
            // line.
            EXPECT_EQ(logged("PAK MANAGER : Pak " + paks[i] +
                             " changed since it was opened : nothing is read from it until it is opened again"),
                      1);
        }
        // Closing and opening again indexes the rewritten bytes, so a.txt is looked up in the new
        // directory.
        PakArchive::close();
        PakArchive::open(paks[i]);
        const LoadNames again;
        std::string why;
        EXPECT_EQ(text(readNamedFile(findNamedFile("a.txt"), 100, why)), variants[i].aAfter) << why;
        PakArchive::close();
    }
}

// A file's bytes grow the load's bound once, whatever names reach it: the records of an archive that name one
// entry's bytes are one file to the bound, the same bytes at another place of the archive are another, as a
// copy on disk is and a hard link is not.
TEST_F(NamedReadTest, ReadBytesGrowTheLoadsBoundOncePerFileWhateverNamesReachIt)
{
    const std::string data = "delta-bytes-0123456789";
    coretest::writeText(work.file("alias.pak"),
                        qxtest::pakBytesWithAlias({{"d.txt", data}, {"e.txt", data}}, "f.txt"));
    coretest::writeText(work.file("disk.txt"), data);
    coretest::writeText(work.file("copy.txt"), data);
    fs::create_hard_link(work.file("disk.txt"), work.file("link.txt"));
    PakArchive::open("alias.pak");
    ASSERT_TRUE(engineState().core.Pak.PakOpen);
    // The first read of a file grows the limit by its 22 bytes times the default bound factor; any
    // later read of the same file grows it by 0.
    const uint64_t grows = data.size() * NamedRead{}.bound.factor;
    const struct {
        const char* name;
        bool inArchive;
        uint64_t grows;
    } rows[] = {
        {"d.txt", true, grows},      {"f.txt", true, 0},     {"D.TXT", true, 0},        {"e.txt", true, grows},
        {"disk.txt", false, grows}, {"link.txt", false, 0}, {"./DISK.TXT", false, 0}, {"copy.txt", false, grows},
    };
    // f.txt is the alias name; D.TXT and ./DISK.TXT reach d.txt and disk.txt by other spellings;
    // link.txt is a hard link of disk.txt. All of these reach bytes already charged. e.txt's equal
    // bytes lie elsewhere in the archive, and copy.txt is another inode, so each grows the bound
    // in full.
    const LoadNames names;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const NamedFile file = findNamedFile(row.name);
        ASSERT_EQ(file.inArchive(), row.inArchive);
        // Row order matters: the first name to reach a file takes its whole growth, so d.txt
        // precedes f.txt and disk.txt precedes link.txt.
        const uint64_t before = budget.limit();
        std::string why;
        EXPECT_EQ(text(readNamedFile(file, 100, why)), data) << why;
        EXPECT_EQ(budget.limit() - before, row.grows);
    }
    PakArchive::close();
}

// A copy that keeps times leaves an archive of the same size and modification time: its change time tells.
TEST_F(NamedReadTest, AnArchiveRewrittenWithItsModificationTimeSetBackIsReadNoMore)
{
    const std::string path = work.file("kept.pak");
    coretest::writeText(path, qxtest::pakBytes({{"a.txt", "alpha-one"}, {"b.txt", "bravo-two"}}));
    // Opened more than a second after it was written: its times alone tell a rewrite.
    qxtest::settle({path});
    // The access and modification times are recorded before opening, so they can be restored after
    // the rewrite.
    struct stat was{};
    ASSERT_EQ(::stat(path.c_str(), &was), 0);
    PakArchive::open("kept.pak");
    ASSERT_TRUE(engineState().core.Pak.PakOpen);
    const LoadNames names;
    const NamedFile a = findNamedFile("a.txt");
    std::string why;
    ASSERT_EQ(text(readNamedFile(a, 100, why)), "alpha-one") << why;
    // The entries swapped in place (the same inode and size), the modification time set back.
    rewrite(path, qxtest::pakBytes({{"b.txt", "bravo-two"}, {"a.txt", "alpha-one"}}));
    // utimensat restores both times exactly; the call itself updates the change time, so the
    // change time is the only stamp that still differs.
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat now{};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    // These checks confirm that inode, size and modification time all match the opened archive, so
    // a passing test rests on the change time alone.
    ASSERT_EQ(now.st_ino, was.st_ino);
    ASSERT_EQ(now.st_size, was.st_size);
    ASSERT_EQ(nanoseconds(now.st_mtim), nanoseconds(was.st_mtim));
    // The NamedFile found before the rewrite is reused; reading it must fail rather than return
    // bytes at the old offsets in the swapped layout.
    EXPECT_EQ(text(readNamedFile(a, 100, why)), "(nothing)") << "read under the old index";
    EXPECT_EQ(why, "the archive changed since it was opened");
}

// A sparse archive: a 300 MB entry of zeros, then an 8 x 5 PNG followed by 300 MB, then the directory.
std::string writeHugeArchive(const std::string& path, const std::vector<uint8_t>& png)
{
    // 300 MiB. pwrite past the end of the file leaves holes, so the file is sparse and costs
    // little disk space.
    constexpr uint64_t kTail = uint64_t(300) << 20;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return "cannot write " + path;
    // Writes v as four little-endian bytes at offset "at".
    const auto put = [](std::string& out, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    // Layout: a 12-byte header; zeros.png's 300 MiB from offset 12; tail.png at 12 + 300 MiB,
    // holding the PNG and then 300 MiB never written; then the directory. Every offset stays below
    // 4 GiB, so it fits the 32-bit fields.
    const uint64_t zeros = 12, picture = zeros + kTail, directory = picture + png.size() + kTail;
    // Two 64-byte records, each with its name at 0, position at 56 and length at 60; the bytes
    // left zero end each name with a NUL.
    std::string dir(128, '\0');
    std::memcpy(dir.data(), "zeros.png", 9);
    put(dir, 56, uint32_t(zeros));
    put(dir, 60, uint32_t(kTail));
    std::memcpy(dir.data() + 64, "tail.png", 8);
    put(dir, 64 + 56, uint32_t(picture));
    put(dir, 64 + 60, uint32_t(png.size() + kTail));
    // Header: "PACK", then the directory offset at 4 and its length at 8.
    std::string header(12, '\0');
    std::memcpy(header.data(), "PACK", 4);
    put(header, 4, uint32_t(directory));
    put(header, 8, uint32_t(dir.size()));
    // Writing stops at the first short pwrite. The descriptor is closed either way, and an empty
    // result means success, which the test asserts.
    const bool written = ::pwrite(fd, header.data(), header.size(), 0) == ssize_t(header.size()) &&
                         ::pwrite(fd, png.data(), png.size(), off_t(picture)) == ssize_t(png.size()) &&
                         ::pwrite(fd, dir.data(), dir.size(), off_t(directory)) == ssize_t(dir.size());
    ::close(fd);
    return written ? "" : "cannot write " + path;
}

TEST_F(NamedReadTest, APictureEntryIsReadAsADiskPictureIsItsFirstBytesThenOnlyItsPicture)
{
    // A one-colour 8 x 5 PNG whose pixel (7, 4) must decode as 0xFF5A5A5A.
    const std::vector<uint8_t> png = qxtest::oneColourPng(8, 5, 0x5A);
    ASSERT_EQ(writeHugeArchive(work.file("huge.pak"), png), "");
    // The same picture on disk with bytes after it.
    std::string onDisk(png.begin(), png.end());
    // The disk copy has 4096 'j' bytes after the PNG, so the final equality holds only if the disk
    // read also stops at the picture's end.
    onDisk += std::string(4096, 'j');
    coretest::writeText(work.file("tail-on-disk.png"), onDisk);
    PakArchive::open("huge.pak");
    ASSERT_TRUE(engineState().core.Pak.PakOpen);
    const LoadNames names;
    // Taken before both entry reads; the total difference must stay under 8 MiB, although the
    // entries claim more than 300 MiB each.
    const uint64_t before = bytesReadByProcess();
    std::string why;
    // zeros.png begins with zero bytes, which start no picture, so its read fails with "not an
    // image" after its first bytes instead of reading 300 MiB.
    EXPECT_FALSE(readNamedFile(findNamedFile("zeros.png"), NamedRead::image(), why));
    EXPECT_EQ(why, "not an image");
    const NamedFile tail = findNamedFile("tail.png");
    ASSERT_TRUE(tail.inArchive());
    const auto picture = readNamedFile(tail, NamedRead::image(), why);
    ASSERT_TRUE(picture) << why;
    const auto image = image::decodeImage(*picture, &why);
    ASSERT_TRUE(image) << why;
    EXPECT_EQ(image->width, 8);
    EXPECT_EQ(image->height, 5);
    EXPECT_EQ(image->at(7, 4), 0xFF5A5A5Au);
    EXPECT_LT(bytesReadByProcess() - before, uint64_t(8) << 20) << "the 300 MB after the picture are never read";
    const auto disk = readNamedFile(findNamedFile("tail-on-disk.png"), NamedRead::image(), why);
    ASSERT_TRUE(disk) << why;
    // The archive entry and the disk file give equal bytes: both stop where the PNG ends, leaving
    // out the 300 MiB tail and the 4096 'j' bytes.
    EXPECT_EQ(*disk, *picture) << "the same picture's bytes, whichever source holds it";
}

TEST_F(NamedReadTest, AKeyTakenWithinASecondOfItsFilesChangeNeverNamesALaterFile)
{
    coretest::writeText(work.file("fresh.tga"), "fresh");
    coretest::writeText(work.file("fresh.pak"), qxtest::pakBytes({{"in.tga", "entry"}}));
    // Takes name's key twice, each time under a fresh LoadNames with fresh.pak opened and then
    // closed, so the two keys come from two separate loads.
    const auto keys = [](const std::string& name) {
        std::vector<std::string> out;
        for (int load = 0; load < 2; ++load) {
            if (!engineState().core.Pak.PakOpen) PakArchive::open("fresh.pak");
            const LoadNames names;
            out.push_back(findNamedFile(name).key);
            PakArchive::close();
        }
        return out;
    };
    for (const char* name : {"fresh.tga", "in.tga"}) {
        SCOPED_TRACE(name);
        // The files were just written: keys from two loads must differ, so a file changed again
        // within that second cannot inherit an earlier key.
        const std::vector<std::string> unsure = keys(name);
        EXPECT_NE(unsure[0], unsure[1]) << "taken within a second of the change: each load takes it again";
        // Within one load, the plain and "./" spellings give one key.
        const LoadNames names;
        EXPECT_EQ(findNamedFile(name).key, findNamedFile(std::string("./") + name).key) << "one key within a load";
    }
    qxtest::settle({work.file("fresh.tga"), work.file("fresh.pak")});
    for (const char* name : {"fresh.tga", "in.tga"}) {
        SCOPED_TRACE(name);
        // Once the files are more than a second old, each file keeps one key across loads.
        const std::vector<std::string> sure = keys(name);
        EXPECT_EQ(sure[0], sure[1]) << "a second after the change, one file has one key";
    }
}

TEST_F(NamedReadTest, AFileWrittenWhereADeletedOneWasDuringALoadIsAnotherFile)
{
    // The test skips when statx returns no STATX_BTIME in its mask.
    struct statx probe{};
    coretest::writeText(work.file("first.tga"), "first");
    if (::statx(AT_FDCWD, work.file("first.tga").c_str(), 0, STATX_BTIME, &probe) != 0 ||
        (probe.stx_mask & STATX_BTIME) == 0)
        GTEST_SKIP() << "the file system gives no birth time";
    const LoadNames names;
    NamedFile first = findNamedFile("first.tga");
    ASSERT_TRUE(first.found());
    // Device, inode and key are saved before the file is let go, for the comparison at the end.
    const FileIdentity id = first.file->identity();
    const std::string key = first.key;
    // The file is let go and deleted; files are written until one takes its inode number (ext4 gives it back).
    first.file.reset();
    fs::remove(work.file("first.tga"));
    std::string reused;
    // Up to 64 new files with the same content "first"; the loop stops at the first one on the
    // first file's device and inode.
    for (int i = 0; i < 64 && reused.empty(); ++i) {
        const std::string name = "second" + std::to_string(i) + ".tga";
        coretest::writeText(work.file(name), "first");
        struct stat st{};
        if (::stat(work.file(name).c_str(), &st) == 0 && st.st_ino == id.inode && st.st_dev == id.device) reused = name;
    }
    if (reused.empty()) GTEST_SKIP() << "no file took the freed inode number";
    const NamedFile second = findNamedFile(reused);
    ASSERT_TRUE(second.found());
    // Same device, inode and content, yet a different key: the key must rest on more than those
    // three.
    EXPECT_NE(second.key, key) << "another file, though it has the first one's device and inode";
}

} // namespace
