// Tests of the debug log: banner, entry lines, and the log never failing its caller.
#include "CoreTestSupport.h"

#include "engine/core/EngineState.h"
#include "engine/core/Quillmaren8.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/names/LoadNames.h"
#include "runtime/Paths.h"
#include "runtime/TextCase.h"
#include "tests/support/CurrentFolder.h"
#include "tests/support/FilesAsNobody.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <filesystem>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using namespace qx;
namespace QG = qx::QuillmarenGlobal;

namespace {

class DebugLog : public ::testing::Test {
protected:
    void TearDown() override { engineState().core.DebugFileName = ""; }
    coretest::WorkFolder work;
};

} // namespace

TEST_F(DebugLog, HeaderRecreatesTheFileWithItsBanner)
{
    const std::string log = work.file("debug.txt");
    coretest::writeText(log, "old contents\r\n");
    engineState().core.DebugFileName = log;
    QG::WriteLog("not written", true);
    const std::vector<std::string> lines = coretest::readLines(log);
    ASSERT_EQ(lines.size(), 13u);
    const std::string hashes(51, '#');
    for (int i : {0, 3, 4, 6, 7, 9}) EXPECT_EQ(lines[static_cast<size_t>(i)], hashes) << i;
    EXPECT_EQ(lines[1], "#           Quillmaren3D Log file                 #");
    for (int i : {2, 5}) {
        EXPECT_EQ(lines[static_cast<size_t>(i)].size(), 51u);
        EXPECT_EQ(lines[static_cast<size_t>(i)].front(), '#');
        EXPECT_EQ(lines[static_cast<size_t>(i)].back(), '#');
    }
    EXPECT_EQ(lines[5].rfind("# Please report bug : ", 0), 0u);
    EXPECT_EQ(lines[8].rfind("            Engine Version : ", 0), 0u);
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11].rfind("    Engine started at ", 0), 0u);
    EXPECT_TRUE(coretest::isDateTime(lines[11].substr(22)));
    EXPECT_EQ(lines[12], "");
    QG::WriteLog("DEVICE INIT : Set RenderStates");
    EXPECT_EQ(coretest::readLines(log).size(), 14u);
    // A second start-up truncates the log again.
    QG::WriteLog("", true);
    EXPECT_EQ(coretest::readLines(log).size(), 13u);
}

TEST_F(DebugLog, EntryLinesAppendWithTheirStamp)
{
    const std::string log = work.file("entries.txt");
    engineState().core.DebugFileName = log;
    QG::WriteLog("PAK MANAGER : Pak Closed.");
    QG::WriteLog("");
    QG::WriteLog("UTF-8 \xC3\xA9 passes");
    EXPECT_EQ(coretest::logTexts(log), (std::vector<std::string>{"PAK MANAGER : Pak Closed.", "", "UTF-8 \xC3\xA9 passes"}));
    EXPECT_EQ(coretest::readLines(log)[1].substr(19), " | ");
}

TEST_F(DebugLog, WindowsStylePathsAreMapped)
{
    std::filesystem::create_directory(work.file("Logs"));
    engineState().core.DebugFileName = "c:\\logs\\Run.txt";
    QG::WriteLog("MAPPED : yes");
    EXPECT_EQ(coretest::logTexts(work.file("Logs/Run.txt")), std::vector<std::string>{"MAPPED : yes"});
}

TEST_F(DebugLog, UnwritableLogsLoseTheLineAndNeverThrow)
{
    for (const std::string& name : {work.file("missing/folder/log.txt"), std::string(""), work.path()}) {
        engineState().core.DebugFileName = name;
        EXPECT_NO_THROW(QG::WriteLog("lost"));
        EXPECT_NO_THROW(QG::WriteLog("lost", true));
    }
    EXPECT_FALSE(std::filesystem::exists(work.file("missing")));
}

namespace {

// What the calls write on standard error while the object lives.
class StandardError {
public:
    StandardError() : file_(std::tmpfile()), saved_(::dup(2))
    {
        std::fflush(stderr);
        ::dup2(::fileno(file_), 2);
    }
    ~StandardError() { restore(); }
    std::string text()
    {
        restore();
        std::string out;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) out += char(c);
        return out;
    }

private:
    void restore()
    {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Opens the FIFO for reading, and keeps draining it, once the test has waited past the time limit: a log that
// waits for a reader goes on, and the test fails instead of hanging.
class FifoRescue {
public:
    explicit FifoRescue(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
    ~FifoRescue()
    {
        stop_ = true;
        thread_.join();
    }
    bool fired() const { return fired_; }

private:
    void run()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop_ && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (stop_) return;
        fired_ = true;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char buffer[4096];
        while (!stop_) {
            while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd >= 0) ::close(fd);
    }

    std::string path_;
    std::atomic<bool> stop_{false}, fired_{false};
    std::thread thread_;
};

// A start-up's banner and a few lines.
void startAndLog()
{
    QG::WriteLog("", true);
    for (int i = 0; i < 3; ++i) QG::WriteLog("DEVICE INIT : line " + std::to_string(i));
}

} // namespace

// A FIFO at the log's name (a downloaded game folder may hold one) is never waited on nor written into: the log
// says once on standard error why it takes no line, and the engine goes on.
TEST_F(DebugLog, AFifoAtTheLogsNameIsNeverWaitedOnNorWrittenInto)
{
    ASSERT_EQ(::mkfifo(work.file("debug8.txt").c_str(), 0600), 0);
    engineState().core.DebugFileName = "c:\\debug8.txt";
    StandardError errors;
    {
        // No reader: an open that waits for one would hang the start-up for good.
        const FifoRescue rescue(work.file("debug8.txt"));
        startAndLog();
        EXPECT_FALSE(rescue.fired()) << "the log waited for a reader";
    }
    // A reader waiting on it: nothing is written into it.
    const int reader = ::open(work.file("debug8.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    startAndLog();
    char buffer[4096];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "lines were written into the FIFO";
    ::close(reader);
    const std::string said = errors.text();
    EXPECT_EQ(count(said, "debug8.txt is a FIFO, not a regular file"), 1u) << said;
    struct stat st{};
    ASSERT_EQ(::lstat(work.file("debug8.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

TEST_F(DebugLog, WhatIsNoRegularFileAtTheNameALinkIncludedIsRefusedOnce)
{
    coretest::writeText(work.file("target.txt"), "old\r\n");
    std::filesystem::create_symlink(work.file("target.txt"), work.file("link.txt"));
    std::filesystem::create_symlink("/dev/null", work.file("null.txt"));
    std::filesystem::create_directory(work.file("folder.txt"));
    const bool root = ::geteuid() == 0;
    if (root) {
        EXPECT_EQ(::mknod(work.file("device.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    const struct {
        const char* name;
        const char* said; // on standard error, once
    } cases[] = {
        {"link.txt", "link.txt is a symbolic link, not a regular file"},
        {"null.txt", "null.txt is a symbolic link, not a regular file"},
        {"folder.txt", "folder.txt is a folder, not a regular file"},
        {"device.txt", "device.txt is a device, not a regular file"},
        {"missing/log.txt", "missing/log.txt cannot be"},
    };
    for (const auto& c : cases) {
        if (!root && std::string(c.name) == "device.txt") {
            std::cout << "[ SKIPPED  ] a device node at the log's name: making one needs root\n";
            continue;
        }
        engineState().core.DebugFileName = c.name;
        StandardError errors;
        for (int i = 0; i < 3; ++i) QG::WriteLog("LINE : " + std::to_string(i));
        QG::WriteLog("", true);
        QG::WriteLog("LINE : after");
        const std::string said = errors.text();
        EXPECT_EQ(count(said, c.said), 1u) << c.name << ": " << said;
    }
    // The link still links to its file, which holds what it held.
    EXPECT_TRUE(std::filesystem::is_symlink(work.file("link.txt")));
    EXPECT_EQ(coretest::readText(work.file("target.txt")), "old\r\n");
    struct stat st{};
    if (root) {
        ASSERT_EQ(::lstat(work.file("device.txt").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

// A log whose name (as spelt, or matched by case) is a link to a user's file never writes into that file nor
// replaces it, whatever a file loaded since gives the engine to log.
TEST_F(DebugLog, ALinkAtTheLogsNameKeepsTheFileItReachesAsItWas)
{
    for (const char* linkName : {"debug8.txt", "DEBUG8.TXT"}) {
        SCOPED_TRACE(linkName);
        const std::filesystem::path home = std::filesystem::path(work.path()) / "home";
        std::filesystem::create_directories(home);
        coretest::writeText((home / "bashrc").string(), "alias ls='ls -F'\n");
        struct stat before{};
        ASSERT_EQ(::stat((home / "bashrc").c_str(), &before), 0);
        std::filesystem::create_symlink(home / "bashrc", work.file(linkName));
        engineState().core.DebugFileName = "c:\\debug8.txt";
        engineState().core.DebugFileRefused.clear();
        StandardError errors;
        startAndLog();
        {
            // A name a file gives, refused and logged.
            const LoadNames scope;
            EXPECT_FALSE(findNamedFile("..\\$(touch PWNED)\nrm -rf ~.tga").found());
        }
        startAndLog();
        const std::string said = errors.text();
        EXPECT_EQ(count(said, "the debug log c:\\debug8.txt is a symbolic link, not a regular file"), 1u) << said;
        struct stat after{};
        ASSERT_EQ(::stat((home / "bashrc").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(coretest::readText((home / "bashrc").string()), "alias ls='ls -F'\n");
        EXPECT_TRUE(std::filesystem::is_symlink(work.file(linkName)));
        std::filesystem::remove(work.file(linkName));
        std::filesystem::remove_all(home);
    }
}

// The banner is written into the log itself: no other file is made beside it, so an exit at any moment leaves
// none behind.
TEST_F(DebugLog, TheBannerMakesNoFileBesideTheLog)
{
    engineState().core.DebugFileName = "c:\\debug8.txt";
    coretest::writeText(work.file("debug8.txt"), "an older run\r\n");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, work.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
    startAndLog();
    QG::WriteLog("", true);
    alignas(inotify_event) char buffer[4096];
    std::vector<std::string> made;
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            made.emplace_back(e->len > 0 ? e->name : "");
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    ::close(watch);
    EXPECT_EQ(made, std::vector<std::string>{}) << "files made beside the log";
    EXPECT_EQ(coretest::readLines(work.file("debug8.txt")).size(), 13u);
}

TEST_F(DebugLog, TheBannerReplacesTheLogWholeKeepingItsModeAndARefusalIsToldAgainAfterTheLogWorked)
{
    const std::string log = work.file("debug.txt");
    coretest::writeText(log, "old contents\r\n");
    ASSERT_EQ(::chmod(log.c_str(), 0640), 0);
    engineState().core.DebugFileName = log;
    StandardError errors;
    QG::WriteLog("", true);
    struct stat st{};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(coretest::readLines(log).size(), 13u);
    // Read-only: refused, and said once for every line.
    ASSERT_EQ(::chmod(log.c_str(), 0444), 0);
    QG::WriteLog("", true);
    QG::WriteLog("", true);
    ASSERT_EQ(::chmod(log.c_str(), 0640), 0);
    QG::WriteLog("", true);
    ASSERT_EQ(::chmod(log.c_str(), 0444), 0);
    QG::WriteLog("", true);
    std::string said = errors.text();
    for (char& c : said) c = rt::upperAscii(c);
    EXPECT_EQ(count(said, "PERMISSION DENIED"), 2u) << said;
    ::chmod(log.c_str(), 0640);
}

// A log the user made read-only keeps its bytes through lines as through banners, also in a process that could write
// it (root), and the refusal said on standard error is true: the lines are lost.
TEST_F(DebugLog, AReadOnlyLogTakesNoLineAndSaysSoOnce)
{
    const std::string log = work.file("debug.txt");
    coretest::writeText(log, "kept\r\n");
    ASSERT_EQ(::chmod(log.c_str(), 0444), 0);
    engineState().core.DebugFileName = log;
    StandardError errors;
    QG::WriteLog("", true);
    QG::WriteLog("TEXTURE FACTORY : a line");
    QG::WriteLog("TEXTURE FACTORY : another line");
    std::string said = errors.text();
    ::chmod(log.c_str(), 0640);
    EXPECT_EQ(coretest::readLines(log), std::vector<std::string>{"kept"});
    for (char& c : said)
        c = rt::upperAscii(c);
    EXPECT_EQ(count(said, "PERMISSION DENIED"), 1u) << said;
}

// A log whose name is one of a file's several names (a hard link to a user's file) is refused as a link is: the
// banner does not empty that file and no line is appended to it, whether the banner or a line comes first.
TEST_F(DebugLog, AFileWithOtherNamesAtTheLogsNameKeepsItsBytes)
{
    const struct {
        const char* folder;
        const char* at; // the log's name as spelt, or matched by case
        bool bannerFirst;
    } cases[] = {{"spelt", "debug8.txt", true}, {"bycase", "DEBUG8.TXT", false}, {"lines", "debug8.txt", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = work.file(c.folder);
        std::filesystem::create_directory(folder);
        const std::string notes = work.file(std::string(c.folder) + "-notes.txt");
        coretest::writeText(notes, "the user's own notes\n");
        ASSERT_EQ(::link(notes.c_str(), (folder + "/" + c.at).c_str()), 0);
        struct stat before{};
        ASSERT_EQ(::stat(notes.c_str(), &before), 0);
        const qxtest::CurrentFolder here(folder);
        engineState().core.DebugFileName = "c:\\debug8.txt";
        engineState().core.DebugFileRefused.clear();
        StandardError errors;
        if (c.bannerFirst) QG::WriteLog("", true);
        for (int i = 0; i < 3; ++i) QG::WriteLog("TEXTURE FACTORY : line " + std::to_string(i));
        QG::WriteLog("", true);
        QG::WriteLog("TEXTURE FACTORY : after the banner");
        const std::string said = errors.text();
        EXPECT_EQ(count(said, "the debug log c:\\debug8.txt has other names (a hard link)"), 1u) << said;
        EXPECT_EQ(coretest::readText(notes), "the user's own notes\n");
        struct stat after{};
        ASSERT_EQ(::stat((folder + "/" + c.at).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
    }
}

namespace {

// A folder below the work folder holding `entries` empty files, with the given permission bits.
std::string folderOf(const coretest::WorkFolder& work, const std::string& name, int entries, mode_t mode)
{
    const std::string folder = work.file(name);
    std::filesystem::create_directory(folder);
    for (int i = 0; i < entries; ++i) coretest::writeText(folder + "/entry" + std::to_string(i) + ".tga", "");
    ::chmod(folder.c_str(), mode);
    return folder;
}

} // namespace

// The log's name is ruled once, not for every line: a log its folder refuses (a game run from a folder the user
// may not write) or a log matched by case costs no listing of the folder per line. A refused log is tried again,
// its name ruled again, at most once a second.
TEST_F(DebugLog, LinesCostNoFolderListingEach)
{
    ASSERT_EQ(::chmod(work.path().c_str(), 0755), 0);
    const struct {
        const char* folder;
        const char* log; // a file there before the lines, named by case only
    } cases[] = {{"readonly", nullptr}, {"bycase", "DEBUG8.TXT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = folderOf(work, c.folder, 300, 0755);
        if (c.log != nullptr) {
            coretest::writeText(folder + "/" + c.log, "");
            ::chmod((folder + "/" + c.log).c_str(), 0666);
        }
        ::chmod(folder.c_str(), 0555);
        const qxtest::CurrentFolder here(folder);
        engineState().core.DebugFileName = "c:\\debug8.txt";
        engineState().core.DebugFileRefused.clear();
        StandardError errors;
        uint64_t listed = 0;
        long long seconds = 0;
        {
            const qxtest::FilesAsNobody nobody;
            QG::WriteLog("TEXTURE FACTORY : first");
            const uint64_t before = rt::folderListings();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 2000; ++i) QG::WriteLog("TEXTURE FACTORY : texture_" + std::to_string(i) + ".tga not found");
            listed = rt::folderListings() - before;
            seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        }
        EXPECT_LE(listed, uint64_t(seconds) + 1) << "listings in 2,000 lines";
        const std::string said = errors.text();
        if (c.log != nullptr) {
            EXPECT_EQ(coretest::logTexts(folder + "/" + c.log).size(), 2001u);
            EXPECT_EQ(said, "");
        } else {
            EXPECT_FALSE(std::filesystem::exists(folder + "/debug8.txt"));
            EXPECT_EQ(count(said, "c:\\debug8.txt cannot be written (permission denied)"), 1u) << said;
        }
    }
}

// A log refused by its folder is told once and its lines are lost; once the folder takes files its lines land
// again, with nothing more asked of the client.
TEST_F(DebugLog, ARefusedLogIsToldOnceAndTakesLinesAgainOnceItsFolderTakesThem)
{
    ASSERT_EQ(::chmod(work.path().c_str(), 0755), 0);
    const std::string folder = folderOf(work, "game", 20, 0555);
    const qxtest::CurrentFolder here(folder);
    engineState().core.DebugFileName = "c:\\debug8.txt";
    engineState().core.DebugFileRefused.clear();
    StandardError errors;
    {
        const qxtest::FilesAsNobody nobody;
        for (int i = 0; i < 100; ++i) QG::WriteLog("TEXTURE FACTORY : lost " + std::to_string(i));
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/debug8.txt"));
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    bool landed = false;
    {
        const qxtest::FilesAsNobody nobody;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; !landed && std::chrono::steady_clock::now() < limit; ++i) {
            QG::WriteLog("TEXTURE FACTORY : kept " + std::to_string(i));
            landed = std::filesystem::exists(folder + "/debug8.txt");
            if (!landed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_TRUE(landed) << "no line landed once the folder took files";
    const std::vector<std::string> texts = coretest::logTexts(folder + "/debug8.txt");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("TEXTURE FACTORY : kept ", 0), 0u) << texts[0];
    const std::string said = errors.text();
    EXPECT_EQ(count(said, "the debug log c:\\debug8.txt cannot be written (permission denied)"), 1u) << said;
}

// A refused log is tried again at once when SetDebugFile names it and when Initialize writes its banner.
TEST_F(DebugLog, SetDebugFileAndTheBannerTryARefusedLogAtOnce)
{
    const std::string log = work.file("debug.txt");
    const auto engine = std::make_shared<Quillmaren8>();
    engine->SetDebugFile(log);
    QG::WriteLog("", true);
    QG::WriteLog("KEPT : before the banner");
    ASSERT_EQ(coretest::readLines(log).size(), 14u);
    StandardError errors;
    ASSERT_EQ(::chmod(log.c_str(), 0444), 0);
    QG::WriteLog("LOST : before the banner");
    ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
    QG::WriteLog("", true);
    EXPECT_EQ(coretest::readLines(log).size(), 13u) << "the banner was not written";
    ASSERT_EQ(::chmod(log.c_str(), 0444), 0);
    QG::WriteLog("LOST : before SetDebugFile");
    ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
    engine->SetDebugFile(log);
    QG::WriteLog("KEPT : after SetDebugFile");
    const std::vector<std::string> lines = coretest::readLines(log);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines.back().substr(19), " | KEPT : after SetDebugFile");
    engine->SetDebugFile("");
}

// The log's name is taken from the current folder at each line: a client that changes folder logs into the
// log of the folder it is in.
TEST_F(DebugLog, ALogNamedFromTheCurrentFolderFollowsIt)
{
    const std::string a = work.file("a"), b = work.file("b");
    std::filesystem::create_directory(a);
    std::filesystem::create_directory(b);
    engineState().core.DebugFileName = "c:\\debug8.txt";
    for (const auto& [folder, text] : {std::pair{a, "IN : a"}, {b, "IN : b"}, {a, "IN : a again"}}) {
        const qxtest::CurrentFolder here(folder);
        QG::WriteLog(text);
    }
    EXPECT_EQ(coretest::logTexts(a + "/debug8.txt"), (std::vector<std::string>{"IN : a", "IN : a again"}));
    EXPECT_EQ(coretest::logTexts(b + "/debug8.txt"), std::vector<std::string>{"IN : b"});
}

// The log's folder removed and made again between two lines: the next line lands in the new folder, with
// nothing told on standard error.
TEST_F(DebugLog, ALogWhoseFolderIsMadeAgainTakesTheNextLine)
{
    const std::string logs = work.file("logs");
    std::filesystem::create_directory(logs);
    engineState().core.DebugFileName = logs + "/run.txt";
    StandardError errors;
    QG::WriteLog("RUN : first");
    std::filesystem::remove_all(logs);
    std::filesystem::create_directory(logs);
    QG::WriteLog("RUN : second");
    EXPECT_EQ(coretest::logTexts(logs + "/run.txt"), std::vector<std::string>{"RUN : second"});
    EXPECT_EQ(errors.text(), "");
}

// A link swapped in at the log's name while lines are written (between the look at the name and the open) is
// never followed: the file it reaches gets no byte. SetDebugFile before each line has every line tried: a
// refused log is otherwise left alone for a second.
TEST_F(DebugLog, ALinkSwappedInWhileLinesAreWrittenGetsNoByte)
{
    const std::string mine = work.file("mine.txt");
    coretest::writeText(mine, "the test's own file\n");
    const auto engine = std::make_shared<Quillmaren8>();
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        const std::string log = work.file("debug8.txt"), link = work.file("swap.lnk");
        while (!stop) {
            ::symlink("mine.txt", link.c_str());
            ::rename(link.c_str(), log.c_str());
            ::unlink(log.c_str());
            ++swaps;
        }
    });
    {
        StandardError errors; // each refusal said there
        for (int i = 0; i < 20000; ++i) {
            engine->SetDebugFile("c:\\debug8.txt");
            QG::WriteLog("TEXTURE FACTORY : line " + std::to_string(i));
        }
    }
    stop = true;
    swapper.join();
    engine->SetDebugFile("");
    EXPECT_GT(swaps.load(), 0);
    const std::string now = coretest::readText(mine);
    EXPECT_TRUE(now == "the test's own file\n") << now.size() << " bytes in the linked file, beginning "
                                                 << now.substr(0, 120);
}
