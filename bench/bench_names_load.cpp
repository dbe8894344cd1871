// One load per process of a file whose names reach into a large folder, through the engine's public
// API offscreen: wall and CPU time, the resident peak, the folders listed and what the load made.
//
//   bench_names_load <case> <folder> [log]   loads the case's file from <folder> (made with --make)
//   bench_names_load --make <case> <folder>  writes the case's files into <folder>
//   bench_names_load [--cases a,b,..] [--repetitions N] [--timeout S] [--strace]
//                                            makes the folders and fixtures under /tmp, runs every case
//                                            and its baseline as separate processes, prints medians and
//                                            ratios, and removes what it made; --strace adds one run of
//                                            each under strace, counting the reads of the folder to its end
#include "NameLoadFixtures.h"
#include "NameLoadProbe.h"

#include "engine/actors/Actor8.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8.h"
#include "engine/levels/BSPTree8.h"
#include "engine/levels/QspLevel.h"
#include "engine/scene/Scene8.h"
#include "engine/scene/TextureFactory8.h"
#include "runtime/LoadBudget.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace namesbench;

// ---- one load (the child) ----

struct Made {
    // Whether the load kept something, and a free-text note that becomes the detail field of the
    // result line.
    bool loaded = false;
    std::string detail;
};

Made loadLevel(const std::string& file)
{
    auto level = qx::BSPTree8::create();
    std::string name = file;
    // A load opened around the level's, with the allowance a QSP level's own load brings, which the level's
    // joins: the same bound as alone, and what the load charged, read after it.
    const rt::LoadBudget around("bench", 0, rt::ExpansionBound{0, qx::kQspBound.allowance});
    level->Load(name);
    const std::string charged = "charged " + std::to_string(around.used() >> 20) + " MB of a bound of " +
                                std::to_string(around.limit() >> 20) + " MB";
    // QSP levels report faces, textured records and the budget note; the other formats report only
    // whether entity text survived.
    if (level->LevelFormat == 2) {
        // A QSP level has no entities: it is kept when its faces are, and its textures are the records that
        // got a slot.
        const auto textured = std::count_if(level->Qsp.Textures.begin(), level->Qsp.Textures.end(),
                                            [](const qx::QspTexture& t) { return t.TextureIndex != 0; });
        return {!level->Qsp.Faces.empty(),
                std::to_string(level->Qsp.Faces.size()) + " faces, " + std::to_string(textured) + " of " +
                    std::to_string(level->Qsp.Textures.size()) + " records textured, " + charged};
    }
    // A refused load keeps nothing of the level, its entities included.
    return {!level->GetEntityText().empty(), ""};
}

// A model kind of 0 means nothing was loaded; for Half-Life MDL files the sequence count is added
// to the note.
Made loadActor(const std::string& file)
{
    auto actor = qx::Actor8::create();
    actor->Load(file);
    Made m{actor->ModelKind() != 0, "kind " + std::to_string(actor->ModelKind())};
    if (actor->ModelKind() == qx::QX_MODEL_HALFLIFE_MDL)
        m.detail += ", " + std::to_string(actor->GetModelInfo().NumSequences) + " sequences";
    return m;
}

Made loadTexture(const std::string& file)
{
    qx::TextureFactory8 textures;
    const qx::Texture8 t = textures.LoadTexture(file);
    // A failed load reports no size; a loaded one reports width by height, such as 256x128.
    if (t.isNothing()) return {false, ""};
    return {true, std::to_string(t.GetTextureWidth()) + "x" + std::to_string(t.GetTextureHeight())};
}

// The most descriptors the process had open beyond those at its start, sampled every millisecond on a thread
// of its own while it lives.
class DescriptorWatch {
public:
    // Members start in declaration order, so base_, most_ and running_ are set before thread_
    // starts calling watch().
    DescriptorWatch() : base_(count()), thread_([this] { watch(); }) {}
    ~DescriptorWatch() { stop(); }
    // Safe to call twice, as the destructor does: the second join is skipped, and most_ is read
    // only after the thread has ended.
    int stop()
    {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        return most_;
    }

private:
    static int count()
    {
        int n = 0;
        // Each entry of /proc/self/fd is one open descriptor; the loop adds one per entry.
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += !entry.path().empty();
        return n - 1; // the listing's own
    }
    void watch()
    {
        while (running_) {
            // Keeps the largest rise over the starting count: base 5 and 12 open now give 7.
            most_ = std::max(most_, count() - base_);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    int base_;
    int most_ = 0;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// Counts the texture records marked in use; the difference before and after the load is the slots
// the load took.
int textureSlotsInUse()
{
    const auto& table = qx::engineState().scene.TextureTable;
    return int(std::count_if(table.begin(), table.end(), [](const qx::TextureRecord& r) { return r.InUse != 0; }));
}

// Returns 2 for an unknown case, a missing folder, no device or an exception outside the load, and
// 0 otherwise, including when the load itself failed or threw, which the result line reports
// instead.
int loadOne(const std::string& caseName, const std::string& folder, std::string logPath)
{
    const std::optional<Fixture> fixture = fixtureOf(caseName);
    if (!fixture) {
        std::fprintf(stderr, "no case %s\n", caseName.c_str());
        return 2;
    }
    // The default log sits beside the folder, not in it: files-0 gives files-0.log.
    if (logPath.empty()) logPath = folder + ".log";
    // Working inside the folder makes the relative names the load opens resolve against the large
    // folder.
    if (::chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "no folder %s\n", folder.c_str());
        return 2;
    }
    ::setenv("QX_HEADLESS", "1", 1);
    std::string error;
    Made made;
    ProbeSnapshot before, after;
    int slotsBefore = 0, slotsAfter = 0;
    int64_t bytesBefore = 0, bytesAfter = 0;
    std::streamoff logStart = 0;
    LogCounts log;
    try {
        qx::Quillmaren8 engine;
        engine.SetDebugFile(logPath);
        if (!engine.Initialize(0)) {
            std::fprintf(stderr, "no device: see %s\n", logPath.c_str());
            return 2;
        }
        auto scene = qx::Scene8::create();
        qx::TextureFactory8 textures;
        slotsBefore = textureSlotsInUse();
        bytesBefore = textures.GetUsedTextureMemory();
        {
            std::error_code ec;
            // The log's size before the load, so countLog counts only the lines this load wrote; a
            // log that does not exist yet starts at 0.
            logStart = std::streamoff(std::filesystem::file_size(logPath, ec));
            if (ec) logStart = 0;
        }
        // A level naming thousands of existing files loads under the soft limit most systems give.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // Only q3-existing lowers the soft limit, to 1024 or the hard limit when that is lower;
        // the limit is read for every case so the before figure is always reported.
        if (caseName == "q3-existing") {
            limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        // Started just before the load, so descriptors the engine already holds are in its base
        // and not counted.
        DescriptorWatch descriptors;
        resetPeak();
        before = snapshot();
        try {
            // The fixture's loader chooses the path; anything but Level or Actor goes through the
            // texture factory.
            made = fixture->loader == Loader::Level   ? loadLevel(fixture->file)
                   : fixture->loader == Loader::Actor ? loadActor(fixture->file)
                                                      : loadTexture(fixture->file);
        } catch (const qx::Error& e) {
            error = std::string("qx::Error: ") + e.what();
        } catch (const std::exception& e) {
            error = std::string("other exception: ") + e.what();
        }
        after = snapshot();
        // Stopped after the second snapshot, so the count covers the whole load.
        const int mostOpen = descriptors.stop();
        rlimit now{};
        ::getrlimit(RLIMIT_NOFILE, &now);
        // Appended after the loader's own note, with ", " only when there is one.
        made.detail += (made.detail.empty() ? "" : ", ") + std::string("descriptors at most ") + std::to_string(mostOpen) +
                       " more, soft limit " + std::to_string(limit.rlim_cur) + " before, " +
                       std::to_string(now.rlim_cur) + " after";
        slotsAfter = textureSlotsInUse();
        bytesAfter = textures.GetUsedTextureMemory();
        // Reads the log from logStart on, so older runs sharing the log are not counted.
        log = countLog(logPath, logStart);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine: %s\n", e.what());
        return 2;
    }
    const double wall = std::chrono::duration<double>(after.wall - before.wall).count();
    // One line of key=value fields, with detail and error last because they may hold spaces;
    // parseResult depends on that order, and empty values print as "-".
    std::printf("result loaded=%d wall_s=%.4f user_s=%.4f sys_s=%.4f peak_MB=%.1f growth_MB=%.1f kept_MB=%.1f "
                "listings=%llu slots=%d tex_KB=%lld actors=%d log_lines=%llu log_missing=%llu detail=%s error=%s\n",
                made.loaded ? 1 : 0, wall, after.userSeconds - before.userSeconds,
                after.systemSeconds - before.systemSeconds, after.peakMB, after.peakMB - before.residentMB,
                after.residentMB - before.residentMB,
                static_cast<unsigned long long>(after.listings - before.listings), slotsAfter - slotsBefore,
                static_cast<long long>((bytesAfter - bytesBefore) / 1024), int(qx::engineState().actors.ActorCount),
                static_cast<unsigned long long>(log.lines), static_cast<unsigned long long>(log.notFound),
                made.detail.empty() ? "-" : made.detail.c_str(), error.empty() ? "-" : error.c_str());
    return 0;
}

// ---- the folders ----

// A folder of `count` empty files, made with openat in a loop.
void fillFolder(const std::string& folder, int count)
{
    // O_EXCL with EEXIST tolerated lets a folder made earlier be filled again, keeping its files
    // and adding the missing ones; openat on the open folder avoids resolving the folder's path
    // for every file.
    std::filesystem::create_directories(folder);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0) throw std::runtime_error("cannot open " + folder);
    for (int i = 0; i < count; ++i) {
        const int fd = ::openat(dir, numbered("fill", 6, i, ".dat").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // Any failure other than an existing file stops the fill, closing the folder first.
        if (fd < 0 && errno != EEXIST) {
            ::close(dir);
            throw std::runtime_error("cannot fill " + folder);
        }
        if (fd >= 0) ::close(fd);
    }
    ::close(dir);
}

void removeFolder(const std::string& folder)
{
    // Collects every name before unlinking any, so the folder is not changed while readdir walks
    // it; closedir also closes the descriptor fdopendir took over.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0) return;
    if (DIR* d = ::fdopendir(dir)) {
        std::vector<std::string> names;
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        for (const std::string& n : names) ::unlinkat(dir, n.c_str(), 0);
        ::closedir(d);
    }
    ::rmdir(folder.c_str());
}

// ---- the suite (the parent) ----

struct Run {
    // The fields of one result line, keyed by name.
    std::map<std::string, std::string> fields;
    bool timedOut = false;
    bool failed = false;

    // A missing key and a value such as "-" both read as 0.
    double number(const std::string& key) const
    {
        const auto it = fields.find(key);
        return it == fields.end() ? 0.0 : std::atof(it->second.c_str());
    }
    std::string text(const std::string& key) const
    {
        const auto it = fields.find(key);
        return it == fields.end() ? "" : it->second;
    }
};

// Finds the result line anywhere in the child's output; with none the run counts as failed. Error
// is cut off first, then detail, since both may hold spaces, and what is left splits on whitespace
// into key=value pairs.
Run parseResult(const std::string& out)
{
    Run r;
    const size_t at = out.find("result ");
    if (at == std::string::npos) {
        r.failed = true;
        return r;
    }
    // Skips the seven characters of "result ".
    std::string line = out.substr(at + 7);
    line = line.substr(0, line.find('\n'));
    // "error=" is last and may hold spaces.
    const size_t err = line.find(" error=");
    if (err != std::string::npos) {
        r.fields["error"] = line.substr(err + 7);
        line.resize(err);
    }
    const size_t detail = line.find(" detail=");
    if (detail != std::string::npos) {
        r.fields["detail"] = line.substr(detail + 8);
        line.resize(detail);
    }
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
        const size_t eq = w.find('=');
        if (eq != std::string::npos) r.fields[w.substr(0, eq)] = w.substr(eq + 1);
    }
    return r;
}

// Set by SIGINT, SIGTERM or SIGHUP: the running load is killed and the suite removes what it made.
volatile sig_atomic_t stopAsked = 0;
// Read by the signal handler, which kills the load in progress.
volatile pid_t runningChild = 0;

// Only sets the flag and calls kill, both usable inside a signal handler; the suite loop sees the
// flag and stops.
void askStop(int)
{
    stopAsked = 1;
    if (runningChild > 0) ::kill(runningChild, SIGKILL);
}

// This program's own file (a traced child is strace's, whose /proc/self/exe is strace).
std::string selfPath()
{
    std::error_code ec;
    // On failure the literal /proc/self/exe is used, resolved in the parent before any strace is
    // involved.
    const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("/proc/self/exe") : p.string();
}

// Times the folder was read to its end in a trace of getdents64 calls (strace -y names each descriptor).
uint64_t foldersReadToEnd(const std::string& trace, const std::string& folder)
{
    std::ifstream in(trace);
    uint64_t n = 0;
    const std::string tag = "<" + folder + ">";
    for (std::string line; std::getline(in, line);)
        if (line.find(tag) != std::string::npos && line.size() >= 4 && line.compare(line.size() - 4, 4, " = 0") == 0) ++n;
    return n;
}

// Runs this program on one case in a process of its own, killed after `timeout` seconds; with a trace
// file, under strace, recording the folder reads.
Run runChild(const std::string& caseName, const std::string& folder, const std::string& log, double timeout,
             const std::string& trace = "")
{
    // Resolved before fork so the child execs the same file.
    const std::string self = selfPath();
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("no pipe");
    const pid_t pid = ::fork();
    // In the child, stdout goes to the pipe while stderr stays the parent's; exit code 127 means
    // the exec failed.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        if (!trace.empty()) {
            // -f follows forked processes, -y names each descriptor's path and -o keeps the trace
            // out of the pipe, so the result line is still all that stdout carries.
            const char* args[] = {"strace", "-f", "-qq", "-y", "-e", "trace=getdents64", "-o", trace.c_str(),
                                  self.c_str(), caseName.c_str(), folder.c_str(), log.c_str(), nullptr};
            ::execvp("strace", const_cast<char* const*>(args));
            ::_exit(127);
        }
        const char* args[] = {"bench_names_load", caseName.c_str(), folder.c_str(), log.c_str(), nullptr};
        ::execv(self.c_str(), const_cast<char* const*>(args));
        ::_exit(127);
    }
    // Checked again after the store: a stop signal that came between fork and this line would
    // otherwise leave the child running.
    runningChild = pid;
    if (stopAsked) ::kill(pid, SIGKILL);
    ::close(out[1]);
    std::string text;
    // Poll waits at most a second at a time, so the deadline is checked at least once a second; a
    // poll that times out or is interrupted loops back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, int(std::min<int64_t>(left.count(), 1000))) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        // End of file: the child and any process it started have closed stdout.
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    // Retried on EINTR, since the handlers are installed without SA_RESTART and a signal can
    // interrupt the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    runningChild = 0;
    Run r = parseResult(text);
    r.timedOut = timedOut;
    if (!trace.empty()) {
        r.fields["folder_reads"] = std::to_string(foldersReadToEnd(trace, folder));
        ::unlink(trace.c_str());
    }
    // Timeout, death by signal or a non-zero exit marks the run failed, while any fields already
    // parsed are kept.
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) r.failed = true;
    return r;
}

struct Case {
    std::string letter, work, base;
    std::vector<int> workFolders; // file counts of the folders the work runs beside
};

// Letter, work case, baseline case and folder sizes; with {0} the work runs in the same empty
// folder as the baseline, the difference being the file.
const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {"a", "q3-shaders", "q3-shaders", {20000}},
        {"b", "q3-names", "q3-names", {20000}},
        {"c", "hl-textures", "hl-textures", {20000}},
        {"d", "mdl-groups", "mdl-groups", {20000, 40000}},
        {"e", "md3-skin", "md3-skin", {50000, 500000}},
        {"f", "png-tail", "png-plain", {0}},
        {"g", "png-text", "png-one", {0}},
        {"h", "q3-existing", "q3-names", {0}},
        {"i", "qsp-existing", "qsp-names", {0}},
        {"j", "qsp-jpegs", "qsp-jpeg-names", {0}},
    };
    return all;
}

// Takes a copy to sort; an even count averages the middle two: {1, 4, 2, 3} gives 2.5, and an
// empty list gives 0.
double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Summary {
    std::string label;
    int files = 0;
    std::vector<Run> runs;
    std::string folderReads = "-"; // from one run under strace, when asked

    // Runs without the key count as 0 in the median.
    double med(const std::string& key) const
    {
        std::vector<double> v;
        for (const Run& r : runs) v.push_back(r.number(key));
        return median(v);
    }
    // User and system time are added per run before the median, rather than taking two medians and
    // adding them.
    double cpu() const
    {
        std::vector<double> v;
        for (const Run& r : runs) v.push_back(r.number("user_s") + r.number("sys_s"));
        return median(v);
    }
    // Timeouts are reported apart; any other failure, whether a non-zero exit or no result line,
    // counts as crashed: "2/3 loaded, 1 timed out".
    std::string outcome() const
    {
        int loaded = 0, timeouts = 0, failures = 0;
        for (const Run& r : runs) {
            loaded += r.number("loaded") != 0;
            timeouts += r.timedOut;
            failures += r.failed && !r.timedOut;
        }
        std::string s = std::to_string(loaded) + "/" + std::to_string(runs.size()) + " loaded";
        if (timeouts) s += ", " + std::to_string(timeouts) + " timed out";
        if (failures) s += ", " + std::to_string(failures) + " crashed";
        return s;
    }
};

void printRun(const std::string& letter, const std::string& caseName, int files, const Run& r)
{
    std::printf("run %s %s files=%d", letter.c_str(), caseName.c_str(), files);
    for (const auto& [k, v] : r.fields) std::printf(" %s=%s", k.c_str(), v.c_str());
    if (r.timedOut) std::printf(" timed_out=1");
    else if (r.failed) std::printf(" failed=1");
    std::printf("\n");
    // Flushed after each run so progress shows even when stdout is a pipe.
    std::fflush(stdout);
}

// Three significant digits, without an exponent.
std::string figure(double v)
{
    char text[32];
    // At 1000 or more no decimals are kept, so 1234.6 prints as 1235; below it %.3g gives 0.012345
    // as 0.0123.
    if (v >= 1000) std::snprintf(text, sizeof text, "%.0f", v);
    else std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

std::string loadAverage()
{
    // The first three fields of /proc/loadavg, the 1, 5 and 15 minute load averages.
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

int runSuite(const std::vector<std::string>& chosen, int repetitions, double timeout, bool traced)
{
    char pattern[] = "/tmp/qx-names-XXXXXX";
    // mkdtemp fills in the Xs in place, so pattern holds the folder's name afterwards.
    if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
    const std::string root = pattern;
    std::printf("folders under %s; load average before: %s\n", root.c_str(), loadAverage().c_str());
    std::map<int, std::string> folders;
    // Each file count gets one folder, made and timed the first time it is asked for and reused
    // afterwards; a count of 0 gives an empty folder.
    const auto folderOf = [&](int files) {
        if (const auto it = folders.find(files); it != folders.end()) return it->second;
        const std::string f = root + "/files-" + std::to_string(files);
        const auto start = std::chrono::steady_clock::now();
        fillFolder(f, files);
        std::printf("made %s (%d files) in %.1f s\n", f.c_str(), files,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        folders[files] = f;
        return f;
    };
    std::vector<std::pair<Case, std::vector<Summary>>> results;
    struct sigaction stop{};
    stop.sa_handler = askStop;
    // Installed with no flags, so interrupted system calls return EINTR rather than restarting.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &stop, nullptr);
    for (const Case& c : cases()) {
        if (stopAsked) break;
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), c.letter) == chosen.end()) continue;
        // The baseline: the same file in an empty folder (for pictures, the picture alone).
        Summary base{c.base + " (baseline)", 0, {}};
        std::vector<Summary> works;
        for (int files : c.workFolders) works.push_back({c.work, files, {}});
        std::vector<std::pair<std::string, Fixture>> made;
        made.emplace_back(folderOf(0), makeFixture(c.base, folderOf(0)));
        // A work fixture is not made twice: with 0 files and the same case as the baseline it
        // would be the same file in the same folder.
        for (int files : c.workFolders)
            if (files != 0 || c.work != c.base) made.emplace_back(folderOf(files), makeFixture(c.work, folderOf(files)));
        // Baseline and work runs alternate within each repetition, so a change in machine load
        // falls on both alike.
        for (int rep = 0; rep < repetitions && !stopAsked; ++rep) {
            base.runs.push_back(runChild(c.base, folderOf(0), root + "/load.log", timeout));
            printRun(c.letter, c.base, 0, base.runs.back());
            for (Summary& w : works) {
                w.runs.push_back(runChild(c.work, folderOf(w.files), root + "/load.log", timeout));
                printRun(c.letter, c.work, w.files, w.runs.back());
            }
        }
        if (traced && !stopAsked) {
            // One more run of each, under strace: how often the loads read the folder to its end.
            const std::string trace = root + "/trace.txt";
            // The traced runs add only their folder_reads figure; their timings are not mixed into
            // the medians.
            base.folderReads = runChild(c.base, folderOf(0), root + "/load.log", timeout, trace).text("folder_reads");
            for (Summary& w : works)
                w.folderReads = runChild(c.work, folderOf(w.files), root + "/load.log", timeout, trace).text("folder_reads");
        }
        // The fixture files go after each case, while the filled folders stay for later cases with
        // the same count until the end.
        for (const auto& [folder, fixture] : made)
            for (const std::string& f : fixture.files) ::unlink((folder + "/" + f).c_str());
        std::vector<Summary> all{base};
        all.insert(all.end(), works.begin(), works.end());
        results.emplace_back(c, all);
    }
    std::printf("load average after: %s\n", loadAverage().c_str());
    if (stopAsked) std::printf("stopped: the folders are removed, the figures left out\n");
    // Folders are removed on a stop too, before the early return.
    for (const auto& [files, folder] : folders) removeFolder(folder);
    ::unlink((root + "/load.log").c_str());
    ::rmdir(root.c_str());
    // A stopped suite prints no table, so every summary below has at least one run.
    if (stopAsked) return 1;

    std::printf("\n%d repetition(s), medians; ratios against the baseline of the same case in this run\n\n",
                repetitions);
    std::printf("| case | file | folder files | outcome | wall s | CPU s | peak MB | growth MB | kept MB | listings | "
                "folder reads (strace) | texture slots, KB | log lines (missing) | detail | wall ratio | CPU ratio |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& [c, sums] : results) {
        const Summary& base = sums.front();
        for (const Summary& s : sums) {
            // Detail and error come from the first run only; an error other than "-" is shown in
            // place of the detail.
            const Run& first = s.runs.front();
            const std::string error = first.text("error");
            const std::string what = error.empty() || error == "-" ? first.text("detail") : error;
            std::printf(
                "| %s | %s | %d | %s | %s | %s | %.0f | %.0f | %.0f | %.0f | %s | %.0f, %.0f | %.0f (%.0f) | %s | "
                "%s | %s |\n",
                c.letter.c_str(), s.label.c_str(), s.files, s.outcome().c_str(), figure(s.med("wall_s")).c_str(),
                figure(s.cpu()).c_str(), s.med("peak_MB"), s.med("growth_MB"), s.med("kept_MB"), s.med("listings"),
                s.folderReads.c_str(), s.med("slots"), s.med("tex_KB"), s.med("log_lines"), s.med("log_missing"),
                what.c_str(), figure(base.med("wall_s") > 0 ? s.med("wall_s") / base.med("wall_s") : 0.0).c_str(),
                figure(base.cpu() > 0 ? s.cpu() / base.cpu() : 0.0).c_str());
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i) {
            // scripts/bench hands every program Google Benchmark's flags: they mean nothing here.
            if (std::string(argv[i]).rfind("--benchmark", 0) == 0) continue;
            args.emplace_back(argv[i]);
        }
        // Prints the names of the files it made, one per line.
        if (args.size() == 3 && args[0] == "--make") {
            for (const std::string& f : makeFixture(args[1], args[2]).files) std::printf("%s\n", f.c_str());
            return 0;
        }
        // A first argument not starting with -- is a case name, which is how runChild starts each
        // load.
        if (!args.empty() && args[0].rfind("--", 0) != 0) {
            if (args.size() < 2) {
                std::fprintf(stderr, "usage: %s <case> <folder> [log]\n", argv[0]);
                return 2;
            }
            return loadOne(args[0], args[1], args.size() > 2 ? args[2] : "");
        }
        std::vector<std::string> chosen;
        int repetitions = 3;
        double timeout = 900;
        bool traced = false;
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--strace") {
                traced = true;
                continue;
            }
            // An option that needs a value but comes last ends the parsing; an unknown option also
            // skips the argument after it.
            if (i + 1 >= args.size()) break;
            if (args[i] == "--cases") {
                std::stringstream list(args[i + 1]);
                for (std::string c; std::getline(list, c, ',');) chosen.push_back(c);
            } else if (args[i] == "--repetitions") {
                // At least one repetition: a missing or non-numeric count reads as 0 and becomes
                // 1.
                repetitions = std::max(1, std::atoi(args[i + 1].c_str()));
            } else if (args[i] == "--timeout") {
                timeout = std::atof(args[i + 1].c_str());
            }
            ++i;
        }
        return runSuite(chosen, repetitions, timeout, traced);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
