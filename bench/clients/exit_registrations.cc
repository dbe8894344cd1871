// Registers exit handlers and measures what they cost: run by bench_exit_handlers, built once without the
// engine and once with it linked (QX_WITH_ENGINE), so that the engine's __cxa_atexit takes the registrations.
//     qx_exit_registrations[_engine] <atexit|argument> <count> [<folder>]
// With a folder (engine build) it first starts the engine offscreen, its log and settings there. It registers
// <count> handlers (atexit's, or __cxa_atexit's with an argument, as a C++ static's destructor is),
// then calls exit(0); the first handler registered runs last and writes one line:
//     registered <ns> heap <bytes> exit <ns> ran <handlers run>
// (the time of the registrations, the heap they took, the time from exit() to that last handler).
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef QX_WITH_ENGINE
#include "engine/core/DriverSettings.h"
#include "engine/core/Quillmaren8.h"

#include <memory>
#endif

extern "C" {
int __cxa_atexit(void (*fn)(void*), void* arg, void* dso) noexcept;
extern void* __dso_handle;
}

namespace {

using Clock = std::chrono::steady_clock;

long handlersRun = 0;
long long registeredNs = 0;
size_t heapBytes = 0;
Clock::time_point exitCalled;

void countPlain() { ++handlersRun; }

void countWithArgument(void* counter) { ++*static_cast<long*>(counter); }

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void report()
{
    const auto exitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - exitCalled).count();
    char line[160];
    const int n = std::snprintf(line, sizeof line, "registered %lld heap %zu exit %lld ran %ld\n", registeredNs, heapBytes,
                                static_cast<long long>(exitNs), handlersRun);
    if (n > 0) static_cast<void>(write(1, line, static_cast<size_t>(n)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 64;
    // The exit frees the C library's blocks of entries as it goes; without this, where they lie next to the top
    // of the heap (no other allocations between them, as in the program without the engine) each run of them
    // shrinks the heap with a system call, and that, not the handlers, would be most of the exit's time.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const bool withArgument = std::strcmp(argv[1], "argument") == 0;
    const long count = std::atol(argv[2]);
#ifdef QX_WITH_ENGINE
    // Handlers registered once the driver has started are those a client registers as it runs.
    std::shared_ptr<qx::Quillmaren8> engine;
    if (argc > 3) {
        setenv("QX_HEADLESS", "1", 1);
        qx::DriverSettings::setFolder(argv[3]);
        engine = std::make_shared<qx::Quillmaren8>();
        engine->SetDebugFile(std::string(argv[3]) + "/debug.txt");
        if (!engine->Initialize(0)) return 65;
    }
#endif
    std::atexit(report);
    const size_t heapBefore = heapInUse();
    const Clock::time_point from = Clock::now();
    for (long i = 0; i < count; ++i) {
        if (withArgument)
            __cxa_atexit(countWithArgument, &handlersRun, &__dso_handle);
        else
            std::atexit(countPlain);
    }
    registeredNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - from).count();
    heapBytes = heapInUse() - heapBefore;
    exitCalled = Clock::now();
    std::exit(0);
}
