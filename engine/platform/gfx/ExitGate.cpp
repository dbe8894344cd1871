// The exit gate: an atomic count of the threads inside the driver, the handler that closes the gate, the hold on
// threads that end among the libraries' finalisers, and the trampoline every exit handler of the process runs
// behind.
#include "engine/platform/gfx/ExitGate.h"

#include "engine/platform/gfx/EngineLibraries.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <thread>

extern "C" {
extern void* __dso_handle; // this library's, as the C library knows it
void __cxa_finalize(void* dso); // this library's own, at the end of this file
}

namespace qx::gfx {

namespace {

std::atomic<int> threadsInDriver{0};
std::atomic<bool> gateClosed{false};
std::atomic<int> exitStatus{0};
// Set as the exit reaches this library's finaliser, which runs before those of the libraries it uses.
std::atomic<bool> librariesFinishing{false};
// One of the driver's libraries has been finalised since this library's: its destructor functions run before its
// __cxa_finalize (below), so this is set as that begins.
std::atomic<bool> driverFinalised{false};
// The exit runs the __cxa_finalize of a library of the client's (one the engine does not use: its C++ statics and
// atexit handlers) while none of the driver's libraries has been finalised: a thread may end as usual meanwhile.
std::atomic<bool> clientFinaliserRuns{false};
// Finalisers run to their end since this library's: the exit goes on while this grows.
std::atomic<int> finalisersEnded{0};
// The thread that runs the exit (its handlers, then the libraries' finalisers), as the kernel and pthreads know it.
std::atomic<pid_t> exitingThreadId{0};
std::atomic<pthread_t> exitingThread{};
// Threads between the start of their end and the end of their pthread key destructors (see ThreadEnd).
std::atomic<int> threadsEnding{0};
// Calls nest (a device call releasing a texture): only the outermost one counts.
thread_local int driverDepth = 0;
// This thread has been inside the driver: its end is watched.
thread_local bool endWatched = false;
// This thread's end is counted in threadsEnding.
thread_local bool endingCounted = false;
// Inside the C library's __cxa_finalize: a library is being unloaded, the process is not exiting.
thread_local bool unloading = false;
// The process registers its exit handlers through this library (see __cxa_atexit below).
bool interposing = false;

// How long the exit waits for another thread to leave the driver or to end: past it, the process ends with the
// client's status rather than hang (a frame stuck on a dead server).
constexpr auto kPatience = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(1);
// How often a held thread looks whether the exit waits to join it: seldom enough that a process whose exit waits
// for something else uses next to no processor time.
constexpr auto kHeldPoll = std::chrono::milliseconds(10);

[[noreturn]] void endNow(int status)
{
    std::fflush(nullptr);
    _exit(status);
}

void waitUntilNone(const std::atomic<int>& threads, int status)
{
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (threads.load() > 0) {
        if (std::chrono::steady_clock::now() > giveUp) endNow(status);
        std::this_thread::sleep_for(kPoll);
    }
}

void closeGate(int status)
{
    // The exiting thread counted its end as its thread_local objects went, at the start of the exit; it never
    // ends as a thread.
    if (endingCounted) {
        endingCounted = false;
        threadsEnding.fetch_sub(1);
    }
    if (gateClosed.exchange(true)) return;
    exitStatus.store(status);
    exitingThreadId.store(static_cast<pid_t>(::syscall(SYS_gettid)));
    exitingThread.store(pthread_self());
    // This thread cannot wait for itself to leave the driver, and nothing of the driver may run on it.
    if (driverDepth > 0) endNow(status);
    waitUntilNone(threadsInDriver, status);
}

// Run first by every exit handler: past the exit's first handler two loads are all it costs (the thread_local
// flags live in this library's dynamic TLS, each read a call).
void closeGateFromHandler(int status)
{
    if (gateClosed.load(std::memory_order_relaxed) && threadsEnding.load(std::memory_order_relaxed) == 0) return;
    if (!unloading) closeGate(status);
}

// The gate's own entry among the exit handlers.
void closeGateEntry(void*, int status) { closeGateFromHandler(status); }

// The end of a thread that has been inside the driver. Its destructor runs as the thread's thread_local
// objects go, before any pthread key destructor: libglvnd's free the thread's EGL and dispatch state there,
// which libglvnd's finalisers free for every thread as the process ends, so a thread ending among them frees
// it twice (a malloc abort). Before the exit reaches this library's finaliser, the end is counted until its key
// destructors are done (the end key's destructor comes back once, after all of the first round), and that
// finaliser waits for it. After, the thread is held at its end while the exit runs, unless the exit waits to
// join it (see holdWhileTheExitRuns).
pthread_key_t endKey{};
bool endKeyMade = false;
char firstRound = 0, secondRound = 0; // the end key's values

void afterTheKeyDestructors(void* value)
{
    if (value == &firstRound && pthread_setspecific(endKey, &secondRound) == 0) return;
    endingCounted = false;
    threadsEnding.fetch_sub(1);
}

// What the kernel says the thread is doing: "<syscall number> <first argument> ...", or "running"; empty when
// it cannot be read (no /proc).
std::string_view syscallOf(pid_t tid, char (&text)[128])
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(tid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return {};
    text[n] = '\0';
    return {text, static_cast<size_t>(n)};
}

// The processor time the exiting thread has used, in nanoseconds; -1 when it cannot be read.
long long exitingThreadTime()
{
    clockid_t clock{};
    timespec used{};
    if (pthread_getcpuclockid(exitingThread.load(), &clock) != 0 || clock_gettime(clock, &used) != 0) return -1;
    return static_cast<long long>(used.tv_sec) * 1000000000LL + used.tv_nsec;
}

// Whether the exit waits to join this thread: the exiting thread sleeps on a futex word inside this thread's
// descriptor (pthread_join waits on its thread id there). Without /proc, an exiting thread that has used no
// processor time for a second stands for it.
class JoinWatch {
public:
    bool exitJoinsThisThread()
    {
        char text[128];
        const std::string_view call = syscallOf(exitingThreadId.load(), text);
        if (!call.empty()) return sleepsOnThisThread(call);
        const long long used = exitingThreadTime();
        const auto now = std::chrono::steady_clock::now();
        if (used != lastUsed_) {
            lastUsed_ = used;
            since_ = now;
        }
        return used >= 0 && now - since_ > kStillExit;
    }

private:
    static bool sleepsOnThisThread(std::string_view call)
    {
        char* end = nullptr;
        const long number = std::strtol(call.data(), &end, 10);
        if (end == call.data() || number != SYS_futex) return false;
        const uintptr_t word = std::strtoull(end, nullptr, 16);
        const auto self = static_cast<uintptr_t>(pthread_self());
        return word >= self && word < self + kDescriptorBytes;
    }

    // glibc's thread descriptor (struct pthread) is some 2.3 KB from the address pthread_self gives.
    static constexpr uintptr_t kDescriptorBytes = 4096;
    static constexpr auto kStillExit = std::chrono::seconds(1);
    long long lastUsed_ = -2;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

// Whether this thread's end may go on as usual now: while the exit runs a finaliser of the client's and none of the
// driver's libraries has been finalised. Counted first, so that the end of that finaliser either waits for this end
// or this end sees the finaliser over.
bool endMayGoOn()
{
    threadsEnding.fetch_add(1);
    if (clientFinaliserRuns.load() && !driverFinalised.load()) return true;
    threadsEnding.fetch_sub(1);
    return false;
}

// A thread at its end once the exit has reached this library's finaliser: held while the exit runs, so that its
// end never meets the finalisers of the driver's libraries (libglvnd's and Mesa's), which free every thread's state
// of theirs. It ends as usual while the exit runs a finaliser of the client's own libraries (however the client
// waits for it there: a join, a polled try, another thread's join, a promise or condition set at thread exit), or
// when the exit waits to join it (a destructor function, which runs outside __cxa_finalize), as long as none of the
// driver's libraries has been finalised (the end is counted, so that the next finaliser waits for it). Joined after
// that, its end may free again what they freed: the process ends at once with the client's status. Where the exit
// waits for it some other way that cannot be seen, the process ends with the client's status once the exit has
// finished no finaliser for the gate's patience. Returns when it ends as usual.
void holdWhileTheExitRuns()
{
    JoinWatch watch;
    int ended = finalisersEnded.load();
    auto giveUp = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        if (endMayGoOn()) return;
        if (watch.exitJoinsThisThread()) {
            threadsEnding.fetch_add(1);
            if (interposing && !driverFinalised.load()) return;
            threadsEnding.fetch_sub(1);
            endNow(exitStatus.load());
        }
        const auto now = std::chrono::steady_clock::now();
        if (finalisersEnded.load() != ended) {
            ended = finalisersEnded.load();
            giveUp = now + kPatience;
        }
        if (now > giveUp) endNow(exitStatus.load());
        std::this_thread::sleep_for(kHeldPoll);
    }
}

struct ThreadEnd {
    ThreadEnd() = default;
    ThreadEnd(const ThreadEnd&) = delete;
    ThreadEnd& operator=(const ThreadEnd&) = delete;
    ~ThreadEnd()
    {
        if (!endKeyMade) return;
        // Counted first, so that the finaliser either waits for this end or this end sees the finalisers.
        threadsEnding.fetch_add(1);
        if (librariesFinishing.load()) {
            threadsEnding.fetch_sub(1);
            holdWhileTheExitRuns(); // counts the end again when it returns
        }
        if (pthread_setspecific(endKey, &firstRound) != 0) {
            threadsEnding.fetch_sub(1);
            return;
        }
        endingCounted = true;
    }
};

void watchThreadEnd()
{
    if (endWatched) return;
    endWatched = true;
    static thread_local ThreadEnd end;
    static_cast<void>(end);
}

// Enters the driver unless the gate is closed; the count goes up first, so that the exit either sees this
// thread inside or this thread sees the gate closed.
bool enterDriver()
{
    if (driverDepth > 0) {
        ++driverDepth;
        return true;
    }
    threadsInDriver.fetch_add(1);
    if (gateClosed.load()) {
        threadsInDriver.fetch_sub(1);
        return false;
    }
    driverDepth = 1;
    return true;
}

void leaveDriver()
{
    if (driverDepth > 1) {
        --driverDepth;
        return;
    }
    driverDepth = 0;
    threadsInDriver.fetch_sub(1);
    // After the call: the driver's own thread_local objects made in it go after this thread's end is counted.
    watchThreadEnd();
}

// Holds the thread's signals while it registers an exit handler inside a driver call (the driver's compiler
// registers some in the middle of a frame): a handler of a signal that came while the C library held its lock on
// the exit handlers, calling exit(), waited on that lock for ever. The signal comes once the registration is in,
// still inside the call, where the gate ends the process at once.
class SignalsHeldInTheDriver {
public:
    SignalsHeldInTheDriver() : held_(driverDepth > 0)
    {
        sigset_t all;
        sigfillset(&all);
        if (held_) pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsHeldInTheDriver()
    {
        if (held_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SignalsHeldInTheDriver(const SignalsHeldInTheDriver&) = delete;
    SignalsHeldInTheDriver& operator=(const SignalsHeldInTheDriver&) = delete;

private:
    bool held_;
    sigset_t previous_{};
};

using CxaAtexit = int (*)(void (*)(void*), void*, void*);
using CxaFinalize = void (*)(void*);
// glibc calls an entry's function with its argument and the exit status (0 from __cxa_finalize).
using EntryFunction = void (*)(void*, int);

// The C library's functions, behind this library's own (below).
CxaAtexit libraryAtexit()
{
    static const auto next = reinterpret_cast<CxaAtexit>(dlsym(RTLD_NEXT, "__cxa_atexit"));
    return next;
}

CxaFinalize libraryFinalize()
{
    static const auto next = reinterpret_cast<CxaFinalize>(dlsym(RTLD_NEXT, "__cxa_finalize"));
    return next;
}

// Registered as the one-argument handler the interface names; called, as every entry is, with two.
void (*asHandler(EntryFunction f))(void*)
{
    return reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(f));
}

int registerGate()
{
    const CxaAtexit next = libraryAtexit();
    return next != nullptr ? next(asHandler(closeGateEntry), nullptr, &__dso_handle) : -1;
}

// The function and argument of a registration, where the C library's entry holds the trampoline and the record.
// Records live in blocks that are never freed, so that the exit reads them without a lock; a library's unload
// gives its records back for later registrations.
struct Registration {
    void (*fn)(void*);
    void* arg; // the next free record, on the free list
};

constexpr size_t kRecordsPerBlock = 255;

struct RecordBlock {
    RecordBlock* next;
    size_t used;
    Registration records[kRecordsPerBlock];
};

std::atomic_flag recordsBusy = ATOMIC_FLAG_INIT;
RecordBlock* newestBlock = nullptr;
Registration* freeRecords = nullptr;

class RecordsLock {
public:
    RecordsLock()
    {
        while (recordsBusy.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~RecordsLock() { recordsBusy.clear(std::memory_order_release); }
    RecordsLock(const RecordsLock&) = delete;
    RecordsLock& operator=(const RecordsLock&) = delete;
};

Registration* takeRecord(void (*fn)(void*), void* arg)
{
    const RecordsLock lock;
    Registration* r = freeRecords;
    if (r != nullptr) {
        freeRecords = static_cast<Registration*>(r->arg);
    } else {
        if (newestBlock == nullptr || newestBlock->used == kRecordsPerBlock) {
            auto* block = static_cast<RecordBlock*>(std::malloc(sizeof(RecordBlock)));
            if (block == nullptr) return nullptr;
            block->next = newestBlock;
            block->used = 0;
            newestBlock = block;
        }
        r = &newestBlock->records[newestBlock->used++];
    }
    r->fn = fn;
    r->arg = arg;
    return r;
}

void giveBack(Registration* r)
{
    const RecordsLock lock;
    r->fn = nullptr;
    r->arg = freeRecords;
    freeRecords = r;
}

// Exit handlers that other threads register while the exit runs the process's handlers, kept back until it reaches
// the libraries' finalisers. The C library would run such a one next, whatever the thread still had to do: the C++
// library's first std::notify_all_at_thread_exit or set_value_at_thread_exit registers the handler that deletes the
// key its notifications wait under, and a drawing thread that registers its first one as Initialize answers false
// (the gate held the exit until the driver's start let the thread go) lost it before its end, so that a library's
// finaliser waiting for it waited for ever. Without the engine the exit would have been waiting there by then.
struct LateRegistration {
    LateRegistration* next;
    void (*fn)(void*);
    void* arg;
    void* dso;
};

// Newest first; once the exit has reached the libraries' finalisers, the end mark (no lock: the exit takes none).
std::atomic<LateRegistration*> lateRegistrations{nullptr};
LateRegistration keptNoMore{};

bool keptForTheFinalisers(void (*fn)(void*), void* arg, void* dso)
{
    if (!gateClosed.load() || exitingThreadId.load() == static_cast<pid_t>(::syscall(SYS_gettid))) return false;
    auto* late = static_cast<LateRegistration*>(std::malloc(sizeof(LateRegistration)));
    if (late == nullptr) return false;
    *late = {lateRegistrations.load(), fn, arg, dso};
    while (late->next != &keptNoMore)
        if (lateRegistrations.compare_exchange_weak(late->next, late)) return true;
    std::free(late);
    return false;
}

// As the exit reaches this library's finaliser: one of a library this one needs goes on to the C library and runs
// with that library's finaliser (the C++ library's after those of the libraries that use it, the client's among
// them); any other runs now, before the finalisers of the libraries still to come, as the C library would have
// run it before them all. The gate is closed: no trampoline is needed, and nothing is freed (the exit takes no
// lock; the process is ending).
void passOnTheLateRegistrations()
{
    LateRegistration* newestFirst = lateRegistrations.exchange(&keptNoMore);
    if (newestFirst == &keptNoMore) return;
    LateRegistration* oldestFirst = nullptr;
    while (newestFirst != nullptr) {
        LateRegistration* late = newestFirst;
        newestFirst = late->next;
        if (EngineLibraries::needs(late->dso)) {
            late->next = oldestFirst;
            oldestFirst = late;
        } else {
            late->fn(late->arg);
        }
    }
    const CxaAtexit next = libraryAtexit();
    for (; oldestFirst != nullptr && next != nullptr; oldestFirst = oldestFirst->next)
        next(oldestFirst->fn, oldestFirst->arg, oldestFirst->dso);
}

// The trampolines: the gate closes before the client's function runs, unless a library's unload runs it.
void runRegistration(void* record, int status)
{
    auto* r = static_cast<Registration*>(record);
    closeGateFromHandler(status);
    r->fn(r->arg);
    // The exit's path takes no lock: only an unload in a running process gives the record back.
    if (!gateClosed.load(std::memory_order_relaxed) && unloading) giveBack(r);
}

void runRegistrationWithoutArgument(void* fn, int status)
{
    closeGateFromHandler(status);
    reinterpret_cast<void (*)(void*)>(fn)(nullptr);
}

void startAfreshInTheChild()
{
    // The parent's threads are not here: only this one may be inside a driver call.
    threadsInDriver.store(driverDepth > 0 ? 1 : 0);
    threadsEnding.store(0);
    endingCounted = false;
    gateClosed.store(false);
    librariesFinishing.store(false);
    driverFinalised.store(false);
    clientFinaliserRuns.store(false);
    finalisersEnded.store(0);
    recordsBusy.clear();
    lateRegistrations.store(nullptr); // the parent's exit's, which it passes on itself
}

// As the library loads: the gate's handler goes before every exit handler registered from now on, and before
// the libraries' finalisers whatever the moment of the exit.
__attribute__((constructor)) void startTheGate()
{
    endKeyMade = pthread_key_create(&endKey, afterTheKeyDestructors) == 0;
    EngineLibraries::noteTheStart();
    libraryFinalize();
    interposing = dlsym(RTLD_DEFAULT, "__cxa_finalize") == reinterpret_cast<void*>(&__cxa_finalize);
    registerGate();
    pthread_atfork(nullptr, nullptr, startAfreshInTheChild);
}

// In _dl_fini, before the finalisers of the libraries this one uses (libglvnd's, libX11's, Mesa's): threads that
// come to their end from now on are held there; those whose end is under way are waited for. An unload by
// dlclose in a running process (the gate open) has none of either.
__attribute__((destructor)) void waitForTheEndsUnderWay()
{
    // An exit that began before the gate's registration at the engine's first use runs the dynamic linker's
    // finalisers ahead of the gate's handler (the C library registers them after this library loaded): the
    // gate closes here, before libX11's. A linked engine is never unloaded, so this is the exit.
    if (interposing && !gateClosed.load()) closeGate(exitStatus.load());
    if (!gateClosed.load()) return;
    EngineLibraries::workOut();
    passOnTheLateRegistrations();
    librariesFinishing.store(true);
    waitUntilNone(threadsEnding, exitStatus.load());
}

// A library's __cxa_finalize begins during the exit, past this library's own finaliser: its destructor functions
// have run. One of the driver's marks the driver finalised; one of the client's own lets threads end meanwhile.
void libraryFinalising(void* dso)
{
    if (!librariesFinishing.load() || dso == nullptr || dso == &__dso_handle) return;
    if (EngineLibraries::holdsDriver(dso))
        driverFinalised.store(true);
    else if (!EngineLibraries::holds(dso) && !driverFinalised.load())
        clientFinaliserRuns.store(true);
}

// A library's finaliser has run to its end (its __cxa_finalize). During the exit, past this library's own: the next
// library's finaliser begins only when the thread ends let go meanwhile are done.
void libraryFinished(void* dso)
{
    if (!librariesFinishing.load() || dso == &__dso_handle) return;
    clientFinaliserRuns.store(false);
    finalisersEnded.fetch_add(1);
    waitUntilNone(threadsEnding, exitStatus.load());
}

} // namespace

void ExitGate::watch()
{
    if (gateClosed.load()) return;
    // Where registrations pass through this library, once: the gate's handler made at the library's load runs
    // after the dynamic linker's finalisers, which the C library registered later (Mesa's and LLVM's among them).
    static std::atomic<bool> registeredOnce{false};
    if (interposing && registeredOnce.exchange(true)) return;
    registerGate();
}

bool ExitGate::closed() { return gateClosed.load(); }

DriverCall::DriverCall() : open_(enterDriver()) {}

DriverCall::~DriverCall()
{
    if (open_) leaveDriver();
}

} // namespace qx::gfx

// Every exit handler of the process is registered through here (C++ statics, atexit) and runs behind a
// trampoline that closes the gate first: one entry of the C library's per registration, as without the engine.
// A registration without an argument (atexit) hands the trampoline its function; one with an argument keeps
// both in a record of 16 bytes. The dso handle goes on unchanged, so that __cxa_finalize still runs a library's
// handlers as it unloads. This takes effect where the engine is linked into the program, so that the dynamic
// linker finds these definitions before the C library's.
extern "C" __attribute__((visibility("default"))) int __cxa_atexit(void (*fn)(void*), void* arg, void* dso) noexcept
{
    using namespace qx::gfx;
    const CxaAtexit next = libraryAtexit();
    if (next == nullptr) return -1;
    const SignalsHeldInTheDriver held;
    if (fn == nullptr) return next(fn, arg, dso);
    if (interposing && keptForTheFinalisers(fn, arg, dso)) return 0;
    if (arg == nullptr) return next(asHandler(runRegistrationWithoutArgument), reinterpret_cast<void*>(fn), dso);
    Registration* r = takeRecord(fn, arg);
    if (r == nullptr) {
        // No memory for a record: the handler as it came, and the gate's handler behind it.
        const int result = next(fn, arg, dso);
        registerGate();
        return result;
    }
    const int result = next(asHandler(runRegistration), r, dso);
    if (result != 0) giveBack(r);
    return result;
}

// A library's unload runs its exit handlers through the trampolines: they must not take it for the exit. Each
// library's finaliser ends here (its C++ statics and atexit handlers go here, after its destructor functions): once
// the exit has passed this library's finaliser, the engine sees here which library's statics run, and the next
// library's finaliser begins only when the thread ends let go meanwhile are done.
extern "C" __attribute__((visibility("default"))) void __cxa_finalize(void* dso)
{
    using namespace qx::gfx;
    const CxaFinalize next = libraryFinalize();
    if (next == nullptr) return;
    const bool outer = !unloading;
    if (outer) libraryFinalising(dso);
    unloading = true;
    next(dso);
    if (outer) unloading = false;
    if (outer) libraryFinished(dso);
}
