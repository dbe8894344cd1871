// Path mapping, the case-insensitive lookup, atomic replacement of files, and reading the start of a file.
#include "runtime/FileStart.h"
#include "runtime/Paths.h"
#include "runtime/TextCase.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/WriteTargets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>

#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <set>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("qxpaths" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Sky");
        std::ofstream(dir_ / "Sky" / "Top.BMP") << "x";
    }
    void TearDown() override
    {
        ::chmod(dir_.c_str(), 0755);
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(PathsTest, SeparatorsAndDrivePrefixes)
{
    EXPECT_EQ(rt::normalizeSeparators("a\\b\\c.txt"), "a/b/c.txt");
    EXPECT_EQ(rt::normalizeSeparators("c:\\debug8.txt"), "debug8.txt");
    EXPECT_EQ(rt::normalizeSeparators("C:debug8.txt"), "debug8.txt");
    EXPECT_EQ(rt::normalizeSeparators("/usr/x"), "/usr/x");
    EXPECT_EQ(rt::normalizeSeparators("c:"), ".");
    EXPECT_EQ(rt::normalizeSeparators("d:\\\\share\\x.ini"), "share/x.ini") << "never a path from the root";
    EXPECT_EQ(rt::normalizeSeparators("9:30.txt"), "9:30.txt") << "a drive is a letter";
    EXPECT_EQ(rt::joinPath("/a/", "\\config\\Ridgeloft.ini"), "/a/config/Ridgeloft.ini");
    EXPECT_EQ(rt::joinPath("/a", "b"), "/a/b");
}

TEST_F(PathsTest, MissingNamesMatchWithoutRegardToCase)
{
    const std::string asked = dir_.string() + "\\sky\\top.bmp";
    EXPECT_EQ(rt::mapPath(asked), (dir_ / "Sky" / "Top.BMP").string());
    const std::string missing = dir_.string() + "/sky/nothere.bmp";
    EXPECT_EQ(rt::mapPath(missing), missing);
}

// The index of a folder with room for everything in it.
rt::FolderIndex wholeIndex(int fd)
{
    uint64_t room = UINT64_MAX;
    return rt::indexFolder(fd, room).value_or(rt::FolderIndex{});
}

TEST_F(PathsTest, OnlyMissingComponentsAreMatchedEachInOneListingOfItsFolder)
{
    std::ofstream(dir_ / "Sky" / "Bottom.bmp") << "y";
    fs::create_symlink(dir_ / "Sky", dir_ / "Link");
    uint64_t before = rt::folderListings();
    EXPECT_EQ(rt::mapPath(dir_.string() + "/./SKY//top.bmp"), dir_.string() + "/./Sky/Top.BMP");
    EXPECT_EQ(rt::folderListings() - before, 2u) << "SKY and top.bmp";
    before = rt::folderListings();
    EXPECT_EQ(rt::mapPath(dir_.string() + "/link/TOP.BMP"), (dir_ / "Link" / "Top.BMP").string());
    EXPECT_EQ(rt::folderListings() - before, 2u) << "the walk goes through the link";
    before = rt::folderListings();
    const std::string tooLong = dir_.string() + "/Sky/" + std::string(NAME_MAX + 1, 'x');
    EXPECT_EQ(rt::mapPath(tooLong), tooLong);
    EXPECT_EQ(rt::folderListings(), before) << "a name no file can have is not looked for";

    // At the limits: a part as long as a file name is matched; a path as long as a path can be is not walked.
    const std::string longest(NAME_MAX - 4, 'l');
    std::ofstream(dir_ / "Sky" / (longest + ".bmp")) << "z";
    std::string upperLongest(longest.size(), 'L');
    EXPECT_EQ(rt::mapPath(dir_.string() + "/Sky/" + upperLongest + ".BMP"), (dir_ / "Sky" / (longest + ".bmp")).string());
    const auto padded = [&](size_t bytes) {
        std::string path = dir_.string() + "/SKY";
        while (path.size() + 10 <= bytes) path += "/.";
        if (path.size() + 8 < bytes) path += "/";
        return path + "/top.bmp";
    };
    ASSERT_EQ(padded(PATH_MAX).size(), size_t(PATH_MAX));
    before = rt::folderListings();
    EXPECT_EQ(rt::mapPath(padded(PATH_MAX)), padded(PATH_MAX));
    EXPECT_EQ(rt::folderListings(), before);
    EXPECT_NE(rt::mapPath(padded(PATH_MAX - 1)), padded(PATH_MAX - 1)) << "one byte shorter, it is matched";

    const int fd = ::open((dir_ / "Sky").c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    before = rt::folderListings();
    const rt::FolderIndex index = wholeIndex(fd);
    ::close(fd);
    EXPECT_EQ(rt::folderListings() - before, 1u);
    EXPECT_EQ(index, (rt::FolderIndex{{"TOP.BMP", "Top.BMP"}, {"BOTTOM.BMP", "Bottom.bmp"},
                                      {rt::upperCase(longest + ".bmp"), longest + ".bmp"}}));
}

TEST_F(PathsTest, AFoldersIndexAndMapPathAgreeOnNamesDifferingOnlyInCase)
{
    for (const char* name : {"top.bmp", "TOP.bmp", "toP.BMP"}) std::ofstream(dir_ / "Sky" / name) << name;
    const int fd = ::open((dir_ / "Sky").c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const rt::FolderIndex index = wholeIndex(fd);
    ::close(fd);
    EXPECT_EQ((dir_ / "Sky" / index.at("TOP.BMP")).string(), rt::mapPath((dir_ / "Sky" / "Top.bmp").string()))
        << "a load's index takes the entry mapPath alone would";
}

TEST_F(PathsTest, AmongNamesDifferingOnlyInCaseTheByteOrderFirstIsTakenWhateverTheListingOrder)
{
    // Made in an order that is not byte order.
    for (const char* name : {"toP.bmp", "tOP.bmp", "Top.bmp", "TOp.bmp"}) std::ofstream(dir_ / "Sky" / name) << name;
    const int fd = ::open((dir_ / "Sky").c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(wholeIndex(fd).at("TOP.BMP"), "TOp.bmp");
    ::close(fd);
    EXPECT_EQ(rt::mapPath((dir_ / "sky" / "TOP.bmp").string()), (dir_ / "Sky" / "TOp.bmp").string());
}

TEST_F(PathsTest, CaseIsMatchedByAsciiAloneWhateverTheLocale)
{
    std::ofstream(dir_ / "Sky" / "skin.bmp") << "s";
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr || std::toupper('i') == 'I') {
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no locale where toupper('i') is not 'I'";
    }
    EXPECT_EQ(rt::mapPath((dir_ / "SKY" / "SKIN.BMP").string()), (dir_ / "Sky" / "skin.bmp").string());
    EXPECT_TRUE(rt::equalNoCase("SKIN", "skin"));
    EXPECT_EQ(rt::upperCase("skin"), "SKIN");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(PathsTest, AFolderIndexTakesItsEntriesFromTheRoomGivenAndNothingPastIt)
{
    for (int i = 0; i < 20; ++i) std::ofstream(dir_ / "Sky" / ("entry" + std::to_string(i) + ".tga")) << i;
    const int fd = ::open((dir_ / "Sky").c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    uint64_t need = 0;
    for (const auto& [upper, real] : wholeIndex(fd)) need += rt::indexedEntryBytes(real);
    uint64_t room = need + 5;
    const std::optional<rt::FolderIndex> index = rt::indexFolder(fd, room);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->size(), 21u);
    EXPECT_EQ(room, 5u) << "each entry's cost taken from the room";
    room = need - 1;
    EXPECT_FALSE(rt::indexFolder(fd, room)) << "one byte short";
    EXPECT_EQ(room, need - 1) << "a folder refused takes nothing: the room stays for the others";
    ::close(fd);
}

TEST_F(PathsTest, AFolderListingHoldsEveryNameCaseTwinsIncludedAndNothingPastItsRoom)
{
    for (const char* name : {"top.bmp", "TOP.bmp", "a.shader"}) std::ofstream(dir_ / "Sky" / name) << name;
    const int fd = ::open((dir_ / "Sky").c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::vector<std::string> all{"TOP.bmp", "Top.BMP", "a.shader", "top.bmp"};
    uint64_t need = 0;
    for (const std::string& name : all) need += rt::indexedEntryBytes(name);
    uint64_t room = need + 3;
    int error = -1;
    std::optional<std::vector<std::string>> names = rt::listFolderNames(fd, room, error);
    ASSERT_TRUE(names);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, all);
    EXPECT_EQ(room, 3u);
    EXPECT_EQ(error, 0);
    room = need - 1;
    EXPECT_FALSE(rt::listFolderNames(fd, room, error)) << "one byte short";
    EXPECT_EQ(room, need - 1);
    EXPECT_EQ(error, 0) << "refused for its size, not unreadable";
    ::close(fd);
    const int file = ::open((dir_ / "Sky" / "a.shader").c_str(), O_PATH);
    ASSERT_GE(file, 0);
    EXPECT_FALSE(rt::listFolderNames(file, room, error));
    EXPECT_EQ(error, ENOTDIR);
    ::close(file);
}

TEST_F(PathsTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporary)
{
    const std::string path = (dir_ / "doc.rlm").string();
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string(1000, 'L')));
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string("small")));
    auto data = rt::readWholeFile(path);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(std::string(data->begin(), data->end()), "small");
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 2); // Sky and doc.rlm
}

TEST_F(PathsTest, FailedAtomicWriteKeepsTheOldFile)
{
    if (::geteuid() == 0) {
        // Root ignores folder permissions; a missing folder fails for everyone.
        std::string error;
        EXPECT_FALSE(rt::writeFileAtomically((dir_ / "nofolder" / "x").string(), std::string("y"), &error));
        EXPECT_FALSE(error.empty());
        return;
    }
    const std::string path = (dir_ / "keep.txt").string();
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string("old")));
    ::chmod(dir_.c_str(), 0555);
    std::string error;
    EXPECT_FALSE(rt::writeFileAtomically(path, std::string("new"), &error));
    ::chmod(dir_.c_str(), 0755);
    auto data = rt::readWholeFile(path);
    EXPECT_EQ(std::string(data->begin(), data->end()), "old");
}

TEST_F(PathsTest, UncommittedAtomicFileLeavesTargetAlone)
{
    const std::string path = (dir_ / "map.map").string();
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string("previous")));
    {
        rt::AtomicFile file(path);
        ASSERT_TRUE(file.isOpen());
        file.write(std::string_view("partial"));
    }
    auto data = rt::readWholeFile(path);
    EXPECT_EQ(std::string(data->begin(), data->end()), "previous");
}

// Saving over an existing file: what the user set on it stays, and a file they made read-only is refused.
struct OverwriteCase {
    const char* name;
    mode_t fileMode;
    mode_t folderMode;
    bool written;     // the new contents arrive
    bool sameInode;   // rewritten in place rather than replaced
};

const OverwriteCase kOverwriteCases[] = {
    {"ReadOnlyFile", 0444, 0755, false, true},
    {"PrivateFile", 0600, 0755, true, false},
    {"SharedFile", 0644, 0755, true, false},
    {"ReadOnlyFolder", 0640, 0555, true, true},
};

constexpr std::string_view kSkip = "skip: ";

// What `body` reports when run in a child process: "" when all it checked held, else what did not (kSkip and why
// when it cannot run here).
std::string reportFromChild(const std::function<std::string()>& body)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::string(kSkip) + "no pipe: " + std::strerror(errno);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        const std::string report = body();
        ::_exit(::write(ends[1], report.data(), report.size()) == ssize_t(report.size()) ? 0 : 1);
    }
    ::close(ends[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n = 0; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) report.append(buffer, size_t(n));
        if (n < 0 && errno != EINTR) break;
    }
    ::close(ends[0]);
    int status = 0;
    if (child < 0) return std::string(kSkip) + "no child process: " + std::strerror(errno);
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child process ended without its report: " + report;
    return report;
}

// In a child process of root: gives the folder and its file to "nobody" and becomes it, so that the folder's
// permissions apply to the write. "" when done (a user who is not root already is one).
std::string becomeNobody(const std::string& folder, const std::string& file)
{
    if (::geteuid() != 0) return "";
    constexpr uid_t kNobody = 65534;
    if (::chown(folder.c_str(), kNobody, kNobody) != 0 || ::chown(file.c_str(), kNobody, kNobody) != 0 ||
        ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        return std::string(kSkip) + "cannot become an unprivileged user: " + std::strerror(errno);
    return "";
}

class AsUser : public PathsTest {
protected:
    // The write, as a user the permissions apply to: this process, or under root a child process
    // that has become "nobody". Returns whether the write reported success, with its error.
    bool writeAsUser(const std::string& path, const std::string& text, std::string& error)
    {
        if (::geteuid() != 0) return rt::writeFileAtomically(path, text, &error);
        const std::string report = reportFromChild([&]() -> std::string {
            if (std::string why = becomeNobody(dir_.string(), path); !why.empty()) return why;
            return rt::writeFileAtomically(path, text) ? "" : "refused";
        });
        if (report.starts_with(kSkip)) {
            error = "cannot run the write as an unprivileged user";
            skipped_ = true;
            return false;
        }
        error = report;
        return report.empty();
    }
    bool skipped_ = false;
};

class Overwrite : public AsUser, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(Overwrite, KeepsModeAndRefusesReadOnlyFiles)
{
    const OverwriteCase& c = GetParam();
    const std::string path = (dir_ / "doc.rlm").string();
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string(50, 'o')));
    ::chmod(path.c_str(), c.fileMode);
    struct stat before{};
    ::stat(path.c_str(), &before);
    ::chmod(dir_.c_str(), c.folderMode);
    std::string error;
    const bool written = writeAsUser(path, "new", error);
    ::chmod(dir_.c_str(), 0755);
    if (skipped_) GTEST_SKIP() << "runs as root and " << error;
    EXPECT_EQ(written, c.written) << error;
    if (!c.written && ::geteuid() != 0) {
        EXPECT_NE(error.find("cannot open " + path + " for writing"), std::string::npos) << error;
    }
    const auto data = rt::readWholeFile(path);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(std::string(data->begin(), data->end()), c.written ? "new" : std::string(50, 'o'));
    struct stat after{};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, c.fileMode);
    EXPECT_EQ(after.st_ino == before.st_ino, c.sameInode);
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 2) << "no temporary file is left behind";
}

// A folder that refuses new files never has a link at the name rewritten in place: what the link reaches keeps its
// bytes.
TEST_F(AsUser, ALinkInAFolderThatRefusesNewFilesIsNotWrittenThrough)
{
    const std::string target = (dir_ / "target.rlm").string(), link = (dir_ / "doc.rlm").string();
    ASSERT_TRUE(rt::writeFileAtomically(target, std::string("the target's bytes")));
    ::chmod(target.c_str(), 0666);
    ASSERT_EQ(::symlink("target.rlm", link.c_str()), 0);
    ::chmod(dir_.c_str(), 0555);
    std::string error;
    const bool written = writeAsUser(link, "new", error);
    ::chmod(dir_.c_str(), 0755);
    if (skipped_) GTEST_SKIP() << "runs as root and " << error;
    EXPECT_FALSE(written);
    EXPECT_EQ(qxtest::fileText(target), "the target's bytes");
    EXPECT_TRUE(fs::is_symlink(link));
}

INSTANTIATE_TEST_SUITE_P(Modes, Overwrite, ::testing::ValuesIn(kOverwriteCases),
                         [](const auto& param) { return std::string(param.param.name); });

// What is no regular file at the name is refused, never opened, and left as it was; a link is replaced by the new
// file and what it reaches keeps its bytes and inode.
TEST_F(PathsTest, WhatIsNoRegularFileAtTheNameIsRefusedAndALinkIsReplacedNotWrittenThrough)
{
    for (const qxtest::AtName what : qxtest::kEveryTarget) {
        SCOPED_TRACE(qxtest::describe(what));
        const std::string path = (dir_ / ("at" + std::to_string(int(what)))).string();
        const qxtest::Placed placed = qxtest::place(what, path);
        if (!qxtest::madeOrSkipped(placed)) continue;
        std::string error;
        const auto outcome = qxtest::watchedWrite(path, [&] {
            return rt::writeFileAtomically(path, std::string("new"), &error) ? std::string() : error;
        });
        qxtest::expectRefusedOrReplaced(placed, outcome);
        if (qxtest::isLink(what)) {
            EXPECT_EQ(qxtest::fileText(path), "new");
        } else {
            EXPECT_EQ(error, path + " is not a regular file");
        }
    }
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    for (const std::string& name : names) EXPECT_NE(name.front(), '.') << "a temporary file is left: " << name;
}

// A FIFO or folder put at the name while the file was written is not replaced by the commit either.
TEST_F(PathsTest, WhatIsSwappedInBeforeTheCommitIsNotReplaced)
{
    const std::string path = (dir_ / "swapped.bin").string();
    for (const qxtest::AtName what : {qxtest::AtName::Fifo, qxtest::AtName::Folder}) {
        ASSERT_TRUE(rt::writeFileAtomically(path, std::string("old")));
        rt::AtomicFile file(path);
        ASSERT_TRUE(file.isOpen());
        ASSERT_TRUE(file.write(std::string_view("new")));
        fs::remove(path);
        const qxtest::Placed placed = qxtest::place(what, path);
        ASSERT_TRUE(placed.made) << placed.why;
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.error(), path + " is not a regular file");
        EXPECT_TRUE(qxtest::leftAsPlaced(placed));
        fs::remove(path);
    }
}

// A file whose name is as long as a name can be is replaced too: its temporary file's name is cut to fit.
TEST_F(PathsTest, AFileOfTheLongestNameIsWritten)
{
    const std::string path = (dir_ / std::string(NAME_MAX, 'n')).string();
    std::string error;
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string("first"), &error)) << error;
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string("second"), &error)) << error;
    EXPECT_EQ(qxtest::fileText(path), "second");
}

TEST_F(PathsTest, ReadOnlyFileIsRefusedWhoeverWrites)
{
    // No write bit at all: refused with the cannot-open reason even where the process could write it.
    const std::string path = (dir_ / "locked.map").string();
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string("kept")));
    ::chmod(path.c_str(), 0444);
    std::string error;
    EXPECT_FALSE(rt::writeFileAtomically(path, std::string("lost"), &error));
    EXPECT_EQ(error, "cannot open " + path + " for writing: Permission denied");
    const auto data = rt::readWholeFile(path);
    EXPECT_EQ(std::string(data->begin(), data->end()), "kept");
}

TEST_F(PathsTest, ReplacementKeepsOwnerGroupAndModeSetIdBitsIncluded)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a test file another owner";
    // The set-id bits are those a write clears when its writer may not keep them: written by a root without the
    // right to keep them (as in many containers).
    const auto writeWithoutKeepingSetIdBits = [](const std::string& path) {
        const pid_t child = ::fork();
        if (child == 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct caps[2] = {};
            if (::syscall(SYS_capget, &header, caps) != 0) ::_exit(3);
            caps[0].effective &= ~(1u << CAP_FSETID);
            caps[0].permitted &= ~(1u << CAP_FSETID);
            if (::syscall(SYS_capset, &header, caps) != 0) ::_exit(3);
            ::_exit(rt::writeFileAtomically(path, std::string(5000, 'n')) ? 0 : 1);
        }
        int status = -1;
        if (child > 0) ::waitpid(child, &status, 0);
        return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 3;
    };
    // (A set-group-ID bit of a group the writer is not in is the system's to clear, whatever the order.)
    for (const mode_t mode : {mode_t(0640), mode_t(04755), mode_t(04711)}) {
        const std::string path = (dir_ / "theirs.ini").string();
        ASSERT_TRUE(rt::writeFileAtomically(path, std::string("old")));
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const int written = writeWithoutKeepingSetIdBits(path);
        if (written == 3) GTEST_SKIP() << "cannot drop the right to keep set-id bits";
        ASSERT_EQ(written, 0);
        struct stat st{};
        ::stat(path.c_str(), &st);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        ::unlink(path.c_str());
    }
}

// While its data is written the new file has no name where the file system allows it: an exit or a kill at
// that moment leaves nothing beside the file.
TEST_F(PathsTest, AFileBeingWrittenLeavesNothingBesideItsTarget)
{
    const int probe = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0) GTEST_SKIP() << "the test folder's file system makes no nameless files";
    ::close(probe);
    const std::string path = (dir_ / "terrain.dat").string();
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string("old")));
    const auto namesInFolder = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = namesInFolder();
    {
        rt::AtomicFile file(path);
        ASSERT_TRUE(file.isOpen()) << file.error();
        ASSERT_TRUE(file.write(std::string(70000, 'd')));
        EXPECT_EQ(namesInFolder(), before);
        ASSERT_TRUE(file.commit()) << file.error();
    }
    EXPECT_EQ(namesInFolder(), before);
    const auto data = rt::readWholeFile(path);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->size(), 70000u);
    // An abandoned write leaves nothing either, and the old file as it was.
    {
        rt::AtomicFile file(path);
        ASSERT_TRUE(file.write(std::string("partial")));
    }
    EXPECT_EQ(namesInFolder(), before);
    EXPECT_EQ(rt::readWholeFile(path)->size(), 70000u);
}

TEST_F(PathsTest, ANewFileHasWhatTheUmaskLeavesOf0666AndAReplacedFileKeepsItsMode)
{
    for (const qxtest::UmaskCase& c : qxtest::kUmaskCases) {
        SCOPED_TRACE("umask " + qxtest::octal(c.umask));
        const std::string path = (dir_ / ("made" + qxtest::octal(c.umask) + ".ter")).string();
        {
            const qxtest::ScopedUmask mask(c.umask);
            ASSERT_TRUE(rt::writeFileAtomically(path, std::string("first")));
        }
        EXPECT_EQ(qxtest::modeOf(path), qxtest::octal(c.newFile));
        ASSERT_EQ(::chmod(path.c_str(), qxtest::kReplacedMode), 0);
        {
            const qxtest::ScopedUmask mask(c.umask);
            ASSERT_TRUE(rt::writeFileAtomically(path, std::string("second")));
        }
        EXPECT_EQ(qxtest::modeOf(path), qxtest::octal(qxtest::kReplacedMode));
        EXPECT_EQ(qxtest::fileText(path), "second");
    }
}

// Where the first byte differs, for a report.
std::string howTheyDiffer(const std::string& now, const std::string& expected)
{
    const auto at = std::mismatch(now.begin(), now.end(), expected.begin(), expected.end());
    return std::to_string(now.size()) + " bytes (expected " + std::to_string(expected.size()) +
           "), the first wrong one at " + std::to_string(at.first - now.begin());
}

// A file rewritten in place (its folder refuses new files) when the room runs out before the new contents fit: the
// call fails and the old file is whole, whatever kind of room it is.
struct RoomCase {
    const char* name;
    bool fullFileSystem; // the folder is a small file system, filled to its last page
    bool oldHasAHole;    // the old file's second page was never written (it takes room only once written)
    rlim_t sizeLimit;    // the process's file size limit
    int error;           // why the write fails (0: it is written)
};

// The new contents are 9,000 bytes; the old file 5,000 (10,000 with a hole, so that even the shorter new file
// needs a page more).
const RoomCase kRoomCases[] = {
    {"FullFileSystem", true, false, RLIM_INFINITY, ENOSPC},
    {"FullFileSystemOldFileWithAHole", true, true, RLIM_INFINITY, ENOSPC},
    {"FileSizeLimit", false, false, 6000, EFBIG},
    {"RoomEnough", false, false, RLIM_INFINITY, 0},
    {"RoomEnoughOldFileWithAHole", false, true, RLIM_INFINITY, 0},
};

void PrintTo(const RoomCase& c, std::ostream* out) { *out << c.name; }

constexpr size_t kPage = 4096;

// Writes the file's pages that hold a byte other than zero; the others stay holes.
std::string writeLeavingHoles(const std::string& file, const std::string& bytes)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = fd >= 0 && ::ftruncate(fd, off_t(bytes.size())) == 0;
    for (size_t at = 0; written && at < bytes.size(); at += kPage) {
        const std::string_view page = std::string_view(bytes).substr(at, kPage);
        if (page.find_first_not_of('\0') != std::string_view::npos)
            written = ::pwrite(fd, page.data(), page.size(), off_t(at)) == ssize_t(page.size());
    }
    if (fd >= 0) ::close(fd);
    return written ? "" : std::string("the old file was not written: ") + std::strerror(errno);
}

class InPlaceRoom : public PathsTest, public ::testing::WithParamInterface<RoomCase> {
protected:
    // Mounts a file system of four pages at `folder`, in a mount namespace of this (child) process alone.
    static std::string mountSmallFileSystem(const std::string& folder)
    {
        if (::geteuid() != 0) return std::string(kSkip) + "mounting a file system needs root";
        if (!qxtest::ownMounts() || ::mount("qxsmall", folder.c_str(), "tmpfs", 0, "size=16k,mode=0755") != 0)
            return std::string(kSkip) + "mounting is not permitted here: " + std::strerror(errno);
        return "";
    }

    // Fills the file system of `folder` to its last byte.
    static std::string fill(const std::string& folder)
    {
        const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const std::string page(kPage, 'f');
        while (fd >= 0 && ::write(fd, page.data(), page.size()) > 0) {
        }
        const int reason = errno;
        if (fd >= 0) ::close(fd);
        return reason == ENOSPC ? "" : std::string("the file system was not filled: ") + std::strerror(reason);
    }

    // The old file, the room taken away, and the rewrite as a user the folder refuses new files to.
    std::string rewrite(const RoomCase& c, const std::string& oldBytes, const std::string& newBytes)
    {
        const std::string folder = (dir_ / "box").string(), file = folder + "/doc.rlm";
        fs::create_directories(folder);
        if (c.fullFileSystem) {
            if (std::string why = mountSmallFileSystem(folder); !why.empty()) return why;
        }
        if (std::string why = writeLeavingHoles(file, oldBytes); !why.empty()) return why;
        if (c.fullFileSystem) {
            if (std::string why = fill(folder); !why.empty()) return why;
        }
        ::chmod(folder.c_str(), 0555);
        if (std::string why = becomeNobody(folder, file); !why.empty()) return why;
        const rlimit limit{c.sizeLimit, c.sizeLimit};
        ::signal(SIGXFSZ, SIG_IGN);
        if (c.sizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string(kSkip) + "cannot set a file size limit";
        std::string error;
        const bool written = rt::writeFileAtomically(file, newBytes, &error);
        const std::string expected = c.error == 0 ? "" : "cannot write " + file + ": " + std::strerror(c.error);
        if (written != (c.error == 0) || error != expected) return "the write said \"" + error + "\"";
        const std::string now = qxtest::fileText(file);
        const std::string& meant = c.error == 0 ? newBytes : oldBytes;
        return now == meant ? "" : "the file holds " + howTheyDiffer(now, meant);
    }
};

TEST_P(InPlaceRoom, ARewriteIsWholeOrFailsWithTheOldFileWhole)
{
    const RoomCase& c = GetParam();
    std::string oldBytes(c.oldHasAHole ? 10000 : 5000, '\0'), newBytes(9000, '\0');
    for (size_t i = 0; i < oldBytes.size(); ++i) oldBytes[i] = char('a' + i % 23);
    if (c.oldHasAHole) std::fill_n(oldBytes.begin() + kPage, kPage, '\0');
    for (size_t i = 0; i < newBytes.size(); ++i) newBytes[i] = char('A' + i % 19);
    const std::string report = reportFromChild([&] { return rewrite(c, oldBytes, newBytes); });
    ::chmod((dir_ / "box").c_str(), 0755);
    if (report.starts_with(kSkip)) GTEST_SKIP() << report.substr(kSkip.size());
    EXPECT_EQ(report, "");
}

INSTANTIATE_TEST_SUITE_P(Rooms, InPlaceRoom, ::testing::ValuesIn(kRoomCases),
                         [](const auto& param) { return std::string(param.param.name); });

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kAuditArch = 0;
#endif

// Makes every linkat of this process fail with EPERM from now on, as it does without /proc for a process that may
// not link a file by its descriptor. False when the filter cannot be installed.
bool refuseLinks()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return kAuditArch != 0 && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// Where the nameless temporary file cannot be given a name, its bytes are still written: a new file with the mode
// the umask leaves, a replaced one with the mode it had, and nothing left beside it.
TEST_F(PathsTest, ANamelessTemporaryThatCannotBeNamedIsStillWritten)
{
    const int probe = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0) GTEST_SKIP() << "the test folder's file system makes no nameless files";
    ::close(probe);
    std::string bytes(150000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 251);
    const struct {
        const char* name;
        bool replaced; // a file of that mode is there before
        mode_t mode;   // under umask 027
    } rows[] = {{"new.ter", false, 0640}, {"replaced.ter", true, 0604}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = (dir_ / row.name).string();
        if (row.replaced) {
            ASSERT_TRUE(rt::writeFileAtomically(path, std::string("old")));
            ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
        }
        const std::string report = reportFromChild([&]() -> std::string {
            // Where it may be hidden, /proc is: nothing of the write may need it.
            static_cast<void>(qxtest::hideProc());
            ::umask(027);
            if (!refuseLinks()) return std::string(kSkip) + "cannot filter the system's calls";
            if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, (path + ".link").c_str(), 0) == 0 || errno != EPERM)
                return std::string(kSkip) + "links are not refused";
            std::string error;
            return rt::writeFileAtomically(path, bytes, &error) ? "" : error;
        });
        if (report.starts_with(kSkip)) GTEST_SKIP() << report.substr(kSkip.size());
        EXPECT_EQ(report, "");
        const std::string now = qxtest::fileText(path);
        EXPECT_TRUE(now == bytes) << howTheyDiffer(now, bytes);
        EXPECT_EQ(qxtest::modeOf(path), qxtest::octal(row.mode));
    }
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Sky", "new.ter", "replaced.ter"})) << "a temporary file is left";
}

TEST_F(PathsTest, ReadWholeFileRefusesOversizeAndFolders)
{
    const std::string path = (dir_ / "big.bin").string();
    ASSERT_TRUE(rt::writeFileAtomically(path, std::string(100, 'x')));
    EXPECT_FALSE(rt::readWholeFile(path, 99).has_value());
    EXPECT_TRUE(rt::readWholeFile(path, 100).has_value());
    EXPECT_FALSE(rt::readWholeFile(dir_.string()).has_value());
    EXPECT_FALSE(rt::readWholeFile((dir_ / "none").string()).has_value());
}

TEST_F(PathsTest, ProgramFolderOverrideAndUserFolder)
{
    rt::setProgramFolder("/opt/ridgeloft/");
    EXPECT_EQ(rt::programFolder(), "/opt/ridgeloft");
    rt::setProgramFolder("");
    EXPECT_TRUE(fs::is_directory(rt::programFolder()));
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdgtest", 1);
    EXPECT_EQ(rt::userConfigFolder("Quillmaren8"), "/tmp/xdgtest/Quillmaren8");
}

// The start of a file: whole files, files longer than asked, and the texts of the failures.
TEST_F(PathsTest, FileStartReadsTheWholeFileOrItsStart)
{
    const std::string path = (dir_ / "bytes.bin").string();
    std::string text;
    for (int i = 0; i < 70000; ++i) text.push_back(static_cast<char>(i * 31));
    std::ofstream(path, std::ios::binary) << text;
    std::string error;
    for (uint64_t limit : {uint64_t{1} << 20, uint64_t{70000}, uint64_t{12345}, uint64_t{0}}) {
        const auto file = rt::FileStart::read(path, limit, error);
        ASSERT_TRUE(file.has_value()) << limit;
        const size_t expected = std::min<uint64_t>(limit, text.size());
        ASSERT_EQ(file->size(), expected);
        EXPECT_EQ(std::memcmp(file->bytes().data(), text.data(), expected), 0) << limit;
    }
    std::ofstream(dir_ / "empty.bin");
    const auto empty = rt::FileStart::read((dir_ / "empty.bin").string(), 100, error);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->size(), 0u);
}

TEST_F(PathsTest, FileStartFailuresGiveTheirReason)
{
    std::string error;
    EXPECT_FALSE(rt::FileStart::read(dir_.string(), 100, error).has_value());
    EXPECT_EQ(error, "it is not a file");
    EXPECT_FALSE(rt::FileStart::read((dir_ / "none").string(), 100, error).has_value());
    EXPECT_EQ(error, std::strerror(ENOENT));
}

} // namespace
