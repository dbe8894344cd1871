// 100,000 exit handlers registered and run, by a program without the engine and by the same program with the
// engine linked and started (its __cxa_atexit takes every registration): the time of the registrations, the
// heap they take and the time of the exit, side by side in one run.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr long kHandlers = 100000;

struct Measured {
    double registeredNs = 0, heapBytes = 0, exitNs = 0;
    long ran = -1;
};

std::string besideThisProgram(const std::string& name)
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// A folder for the started engine's log and settings, removed with it.
struct Folder {
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-exit-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~Folder()
    {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string path;
};

// Runs the program and reads the line its last exit handler writes; with a folder, the engine starts first.
Measured runOnce(const std::string& program, const char* kind, const std::string& folder)
{
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string count = std::to_string(kHandlers);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(kind),
                            const_cast<char*>(count.c_str())};
    if (!folder.empty()) argv.push_back(const_cast<char*>(folder.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    std::array<char, 256> buffer{};
    for (ssize_t n = 0; spawned == 0 && (n = read(out[0], buffer.data(), buffer.size())) > 0;)
        text.append(buffer.data(), static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    Measured m;
    long long registered = 0, exitNs = 0;
    size_t heap = 0;
    if (std::sscanf(text.c_str(), "registered %lld heap %zu exit %lld ran %ld", &registered, &heap, &exitNs, &m.ran) != 4)
        m.ran = -1;
    m.registeredNs = static_cast<double>(registered);
    m.heapBytes = static_cast<double>(heap);
    m.exitNs = static_cast<double>(exitNs);
    return m;
}

// The time is the exit's (manual); the registrations' time and their heap are counters.
void exitHandlers(benchmark::State& state, const char* kind, bool engine)
{
    const std::string path = besideThisProgram(engine ? "qx_exit_registrations_engine" : "qx_exit_registrations");
    const Folder folder;
    double registeredNs = 0, heapBytes = 0;
    for (auto _ : state) {
        const Measured m = runOnce(path, kind, engine ? folder.path : std::string());
        // Every handler ran, and the one that reports after them: the work really happened.
        if (m.ran != kHandlers) {
            state.SkipWithError("the program did not run every handler");
            return;
        }
        state.SetIterationTime(m.exitNs / 1e9);
        registeredNs += m.registeredNs;
        heapBytes += m.heapBytes;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["register_ms"] = registeredNs / n / 1e6;
    state.counters["heap_MB"] = heapBytes / n / 1e6;
}

} // namespace

// atexit's handlers, and handlers with an argument (as a C++ static's destructor is registered).
BENCHMARK_CAPTURE(exitHandlers, atexit_without_engine, "atexit", false)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK_CAPTURE(exitHandlers, atexit_with_engine, "atexit", true)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK_CAPTURE(exitHandlers, argument_without_engine, "argument", false)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK_CAPTURE(exitHandlers, argument_with_engine, "argument", true)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
