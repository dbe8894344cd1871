// A client that ends its process with exit() while it draws a lit, textured mesh offscreen ends with its own
// status and no sanitizer report: from a second thread at any moment of its first start or of a frame, from a
// signal handler in a frame, with its engine, scene, lights and mesh in globals and statics that exit()
// releases, with an exit handler that stops and joins the thread that draws or only asks it to stop, with the
// exit begun before the engine's first use; a child forked while a thread draws exits at once.
#include "ExitTestSupport.h"

#include "tests/engine/core/CoreTestSupport.h"
#include "tests/support/FileBytes.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace exittest;

namespace {

class ClientExitOffscreen : public ::testing::Test {
protected:
    coretest::WorkFolder work;
};

// `count` moments `step` microseconds apart, from the first frame's shader compiles on to later frames.
std::vector<long> spreadMoments(long step, int count)
{
    std::vector<long> out;
    for (int i = 0; i < count; ++i)
        out.push_back(i * step);
    return out;
}

TEST_F(ClientExitOffscreen, ExitFromASecondThreadWhileALitTexturedMeshDraws)
{
    // Twenty moments each way. Without the exit gate, Mesa's LLVM objects went while the main thread compiled
    // a shader: one run in five crashed (a segmentation fault, a double free).
    expectCleanEnds(work.path(), "thread", spreadMoments(4000, 20), 7);
}

TEST_F(ClientExitOffscreen, ExitFromASecondThreadDuringTheFirstStart)
{
    // Processor time from before the engine object is made: the display's and the driver's start (Mesa and
    // LLVM load and register their exit handlers), the probes, the device, the first compiles (where LLVM
    // registers more) and later frames. With the gate's handler registered only after the driver's first
    // compile, 9 of 61 moments 2.5 ms apart crashed or aborted (10 with llvmpipe's threads).
    std::vector<long> moments;
    for (long m = 1; m <= 112501; m += 7500)
        moments.push_back(m);
    expectCleanEnds(work.path(), "start", moments, 8);
}

TEST_F(ClientExitOffscreen, AnExitBeforeAnyHandlerOfTheClientsFromItsStartThroughTheFirstStart)
{
    // A client with no exit handler of its own (qx_first_use_exit_client): the dynamic linker's finalisers,
    // which the C library registers after the engine loaded, ran before the gate's handler, so Mesa's and
    // LLVM's finalisers went while the main thread started the driver (63 of 120 runs between 0 and 20 ms
    // aborted: a double free in LLVM's pass registry). Moments by the clock from the start of main, each
    // with llvmpipe's own threads and with none.
    std::vector<exittest::Run> runs;
    for (const char* lp : {"", "0"})
        for (long moment = 0; moment <= 20000; moment += 1000)
            runs.push_back({{std::to_string(moment)}, lp, {"QX_HEADLESS=1"}, "qx_first_use_exit_client"});
    const std::vector<Ending> endings = runClients(work.path(), runs);
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(endedCleanly(endings[i], 8)) << describe(runs[i]) << ": " << describe(endings[i]);
}

TEST_F(ClientExitOffscreen, ExitFromASignalHandlerDuringAFrame)
{
    // Processor time after the scene is built: in the first frames' compiles and in later frames. Most land
    // inside a driver call, where the exit must end the process at once: waiting there for the thread to leave
    // the driver waits for itself, and the run makes no progress until the exit's patience ends it.
    expectCleanEnds(work.path(), "signal", {1000, 3000, 7000, 15000, 31000, 63000, 127000, 255000}, 11);
}

TEST_F(ClientExitOffscreen, ExitFromASignalHandlerWhileTheDriverRegistersAnExitHandler)
{
    // LLVM registers exit handlers as llvmpipe compiles in a frame. A signal that came while the C library held its
    // lock on the exit handlers for such a registration, whose handler called exit(), waited on that lock for ever
    // before any handler could run (seen in a frame: the signal tests hung now and then; here most runs hung).
    expectCleanEnds(work.path(), "signal-registering", {500, 1000, 2000, 4000, 8000, 16000}, 23);
}

TEST(ExitHangs, AnExitWaitingOnTheInterruptedAllocatorIsToldFromOneWaitingOnAnEngineLock)
{
    // A signal exit whose run hung where the signal interrupted the allocator is run again; one waiting on the
    // engine's or Xlib's locks must stay a failure.
    const std::string allocator = "stacks when judged hung:\n"
        "Thread 2 (Thread 0x7f53a252d6c0 (LWP 15630) \"qx_exit_client\"):\n"
        "#0  0x00007f53b74d251e in __sanitizer::FutexWait (p=0x640000001208, cmp=0) at sanitizer_linux.cpp:672\n"
        "#1  0x00007f53b74b767f in __interceptor_free (ptr=0x6030000a5400) at asan_malloc_linux.cpp:53\n"
        "#2  0x00007f53b53029b4 in _XReply () from /lib/x86_64-linux-gnu/libX11.so.6\n"
        "Thread 1 (Thread 0x7f53b343bf80 (LWP 15618) \"qx_exit_client\"):\n"
        "#0  0x00007f53b74d251e in __sanitizer::FutexWait (p=0x640000001208, cmp=0) at sanitizer_linux.cpp:672\n"
        "#1  0x00007f53b74d4e0b in __sanitizer::Semaphore::Wait (this=0x640000001208) at sanitizer_mutex.cpp:35\n"
        "#2  __asan::Allocator::QuarantineChunk (this=0x7f53b753bdc0) at asan_allocator.cpp:665\n"
        "#3  0x00007f53b74b767f in __interceptor_free (ptr=0x603000000d90) at asan_malloc_linux.cpp:53\n"
        "#4  0x00007f53b465c244 in __GI___call_tls_dtors () at ./stdlib/cxa_thread_atexit_impl.c:166\n"
        "#5  0x00007f53b465c656 in __run_exit_handlers (status=12, listp=0x7f53b47f1820) at exit.c:113\n";
    const std::string glibc = "stacks when judged hung:\n"
        "Thread 1 (Thread 0x7f0 (LWP 7) \"qx_exit_client\"):\n"
        "#0  0x00007f1 in __lll_lock_wait_private (futex=0x7f2) at ./nptl/lowlevellock.c:34\n"
        "#1  0x00007f3 in _int_free (av=0x7f4, p=0x5f5, have_lock=0) at ./malloc/malloc.c:4596\n"
        "#2  0x00007f5 in __libc_free (mem=<optimized out>) at ./malloc/malloc.c:3385\n"
        "#3  0x00007f6 in qx::Quillmaren8::~Quillmaren8 (this=0x5f7) at engine/core/Quillmaren8.cpp:40\n"
        "#4  0x00007f8 in __run_exit_handlers (status=12, listp=0x7f9) at ./stdlib/exit.c:113\n";
    const std::string xlib = "stacks when judged hung:\n"
        "Thread 1 (Thread 0x7f0 (LWP 7) \"qx_exit_client\"):\n"
        "#0  futex_wait (private=0, expected=2, futex_word=0x5f1) at ../sysdeps/nptl/futex-internal.h:146\n"
        "#1  __GI___lll_lock_wait (futex=0x5f1, private=0) at ./nptl/lowlevellock.c:49\n"
        "#2  0x00007f2 in ___pthread_mutex_lock (mutex=0x5f1) at ./nptl/pthread_mutex_lock.c:93\n"
        "#3  0x00007f3 in _XLockDisplay () from /lib/x86_64-linux-gnu/libX11.so.6\n"
        "#4  0x00007f4 in XSetIOErrorExitHandler () from /lib/x86_64-linux-gnu/libX11.so.6\n"
        "#5  0x00007f5 in qx::gfx::OwnXErrors::OwnXErrors (this=0x7ff) at engine/platform/gfx/OwnXErrors.cpp:60\n"
        "#6  0x00007f6 in free (mem=0x5f6) at ./malloc/malloc.c:3385\n"
        "#7  0x00007f8 in __run_exit_handlers (status=12, listp=0x7f9) at ./stdlib/exit.c:113\n";
    const std::string engineLock = "stacks when judged hung:\n"
        "Thread 1 (Thread 0x7f0 (LWP 7) \"qx_exit_client\"):\n"
        "#0  futex_wait (private=0, expected=2, futex_word=0x5f1) at ../sysdeps/nptl/futex-internal.h:146\n"
        "#1  __GI___lll_lock_wait (futex=0x5f1, private=0) at ./nptl/lowlevellock.c:49\n"
        "#2  0x00007f2 in ___pthread_mutex_lock (mutex=0x5f1) at ./nptl/pthread_mutex_lock.c:93\n"
        "#3  0x00007f3 in qx::Quillmaren8::~Quillmaren8 (this=0x5f7) at engine/core/Quillmaren8.cpp:40\n"
        "#4  0x00007f8 in __run_exit_handlers (status=12, listp=0x7f9) at ./stdlib/exit.c:113\n";
    const std::string allocatorNotExiting = "stacks when judged hung:\n"
        "Thread 1 (Thread 0x7f0 (LWP 7) \"qx_exit_client\"):\n"
        "#0  0x00007f1 in __lll_lock_wait_private (futex=0x7f2) at ./nptl/lowlevellock.c:34\n"
        "#1  0x00007f3 in _int_free (av=0x7f4, p=0x5f5, have_lock=0) at ./malloc/malloc.c:4596\n"
        "#2  0x00007f6 in qx::gfx::GlDevice::Present (this=0x5f7) at engine/platform/gfx/GlDevice.cpp:900\n";
    // A forked child waiting on a lock its parent's thread held at the fork is forked again only when the lock
    // is the sanitizer's (whose allocator has no fork handlers); the C library's has them.
    const struct {
        const char* name;
        const std::string& stacks;
        bool hung;
        bool allocator;
        bool sanitizers;
    } cases[] = {
        {"sanitizer's allocator in the exit", allocator, true, true, true},
        {"C library's allocator in the exit", glibc, true, true, false},
        {"Xlib's display lock in the exit", xlib, true, false, false},
        {"an engine lock in the exit", engineLock, true, false, false},
        {"the allocator outside any exit", allocatorNotExiting, true, false, false},
        {"not hung", allocator, false, false, true},
    };
    for (const auto& c : cases) {
        Ending e;
        e.hung = c.hung;
        e.errors = "some output\n" + c.stacks;
        EXPECT_EQ(hungInTheAllocator(e), c.allocator) << c.name;
        EXPECT_EQ(exitWaitsOnAnAllocatorLock(c.stacks, AllocatorLock::Sanitizers), c.sanitizers) << c.name;
    }
}

TEST_F(ClientExitOffscreen, AnExitHandlerThatJoinsTheDrawingThreadEndsAtOnce)
{
    // An exit handler registered before the engine started, and a global std::jthread, stop and join the
    // thread that draws. The gate closed first and held that thread at its next driver call until the end of
    // the process: the join waited a minute.
    struct Way {
        const char* how;
        int status;
    };
    for (const Way way : {Way{"join", 9}, Way{"jthread", 10}})
        expectCleanEnds(work.path(), way.how, {0, 15000, 60000}, way.status);
}

TEST_F(ClientExitOffscreen, ALibraryThatJoinsTheDrawingThreadInItsFinaliserEndsWithTheClientsStatus)
{
    // A library of the client's, linked after the engine and not to it, stops and joins the thread that draws as
    // its finaliser runs, after the engine's: the thread's end was held until the process ended, and the join
    // waited for ever (every run hung). Where the library's finaliser comes before those of the driver's
    // libraries, after the engine's, after the engine's runtime library (as README links a client: the process
    // ended at once there, the line after the join never written) or after another library of the client's, the
    // thread ends as usual and the finaliser goes on; as what another library of the client's needs it comes after
    // them, and the process ends with the client's status at once.
    const std::vector<exittest::Run> runs = libraryJoinRuns({}, {"", "0"});
    const std::vector<Ending> endings = runClients(work.path(), runs);
    expectLibraryJoinsEndCleanly(work.path(), runs, endings);
}

TEST_F(ClientExitOffscreen, ALibraryThatWaitsForTheDrawingThreadAnyWayGoesOnPastItsWait)
{
    // The library's global object's destructor stops the thread and waits for it by each way a program has: only
    // an exit sleeping in pthread_join on that very thread let it end, so a polled try, a manager thread's join, a
    // condition or promise set at thread exit waited for ever, and the joins ended the process at once (the
    // engine's runtime library had been finalised), the finaliser's work after its wait lost.
    const std::vector<exittest::LibraryJoin> ways = waysToWait();
    const std::vector<exittest::Run> runs = libraryJoinRuns(ways, {}, {"", "0"});
    const std::vector<Ending> endings = runClients(work.path(), runs);
    expectLibraryJoinsEndCleanly(work.path(), ways, runs, endings);
}

TEST_F(ClientExitOffscreen, ALibraryWaitsPastTheNotificationOfAThreadWhoseFirstStartTheExitRefused)
{
    // The exit comes during the drawing thread's first Initialize (the driver's start takes some 120 ms); the
    // thread ends once Initialize answers false, registering its notification (the process's first) as it does.
    // The C++ library's handler that deletes the key those notifications wait under came with that registration,
    // and the C library ran it next, before the thread's end: the library's finaliser waited for ever (18 and 19
    // of the 28 runs of the condition and the promise in two runs of this test, no join). Without the engine the
    // exit would have been waiting in the finaliser by then, and the handler runs after it.
    std::vector<exittest::LibraryJoin> ways;
    for (const char* way : {"notify", "promise", "join"}) {
        ways.push_back({"qx_library_exit_client_as_shown", "object", "exit", 24, true, way});
        ways.push_back({"qx_library_exit_client_as_shown", "object", "return", 23, true, way});
    }
    std::vector<exittest::Run> runs; // the ways in turn at each moment
    for (long at : {5000, 20000, 40000, 60000, 80000, 100000, 130000})
        for (const exittest::Run& r : libraryJoinRuns(ways, {"at=" + std::to_string(at)}, {"0"}))
            runs.push_back(r);
    const std::vector<Ending> endings = runClients(work.path(), runs);
    expectLibraryJoinsEndCleanly(work.path(), ways, runs, endings);
}

TEST_F(ClientExitOffscreen, AWaitTheGateCannotSeeEndsWithTheClientsStatusAfterItsPatience)
{
    // A destructor function runs outside __cxa_finalize, so the gate cannot tell it from a driver library's
    // finaliser: a thread it waits for by polling stays held, and the process ends with the client's status once
    // the exit has finished no finaliser for the gate's patience (30 s) instead of waiting for ever. The poll spins,
    // so the run is seen to make progress meanwhile.
    const std::vector<exittest::LibraryJoin> spin{
        {"qx_library_exit_client_as_shown", "function", "exit", 24, false, "spintryjoin"}};
    const std::vector<exittest::Run> runs = libraryJoinRuns(spin, {}, {"0"});
    const std::vector<Ending> endings = runClients(work.path(), runs);
    expectLibraryJoinsEndCleanly(work.path(), spin, runs, endings);
}

TEST_F(ClientExitOffscreen, ALibraryThatJoinsTheDrawingThreadEndsWithTheClientsStatusWithoutProc)
{
    // Without /proc the held thread cannot read what the exiting thread waits on: an exit that uses no processor
    // time stands for one that waits to join it. A wait in the finaliser of the client's library needs no /proc.
    std::vector<exittest::LibraryJoin> joins(std::begin(kLibraryJoins), std::end(kLibraryJoins));
    for (const exittest::LibraryJoin& way : waysToWait())
        if (std::string(way.ending) == "exit") joins.push_back(way);
    const std::vector<exittest::Run> runs = libraryJoinRuns(joins, {}, {"0"}, true);
    const std::vector<Ending> endings = runClients(work.path(), runs);
    if (endings[0].exited && endings[0].status == kNoProcHidden) GTEST_SKIP() << "cannot hide /proc here";
    expectLibraryJoinsEndCleanly(work.path(), joins, runs, endings);
}

TEST_F(ClientExitOffscreen, ADrawingThreadAskedToStopAndNotJoinedEndsAsTheProcessExits)
{
    // An exit handler asks the drawing thread to stop and does not join it: the thread ends while the exit goes
    // on, with its engine objects left to its thread-end release or released as it ends. Each moment holds the
    // thread's end until the exit reaches the libraries' finalisers, then that much of its own processor time
    // (-1: no hold). libglvnd's key destructors freed the thread's EGL and dispatch state while libglvnd's
    // finalisers freed it too: "double free or corruption" or a failed assertion of libGLdispatch in 8 of 27
    // runs of "stop" (a malloc abort that the release of the thread's vertex buffers then met).
    const std::vector<long> moments{-1, 0, 10, 20, 30, 40, 60, 80, 120, 160, 320};
    expectCleanEnds(work.path(), "stop", moments, 14);
    expectCleanEnds(work.path(), "stop-release", moments, 15);
}

TEST_F(ClientExitOffscreen, AnExitBeforeTheEnginesFirstUseRefusesItsStart)
{
    // The exit began on a second thread before the engine object was made; an exit handler holds it while main
    // calls Initialize. Before, the gate's handler came with the first display, after the exit had passed:
    // Initialize started the driver inside an exit (and, unheld, opened the display after libX11's finaliser).
    const Ending e = runClient({work.path(), "before-start", "0"}, "0");
    ASSERT_TRUE(endedCleanly(e, 20)) << describe(e);
    const std::vector<std::string> lines = coretest::readLines(work.file("debug.txt"));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("the process is ending"), std::string::npos) << lines.back();
}

TEST_F(ClientExitOffscreen, AForkedChildsExitDoesNotWaitForTheParentsDrawingThread)
{
    // Six children forked while a second thread draws call exit() at once. The gate's count of threads inside
    // the driver was copied into the child, where no thread brings it down: the child waited out the gate's
    // patience, making no progress.
    expectCleanEnds(work.path(), "fork", {6}, 16);
}

TEST_F(ClientExitOffscreen, ATextureLoadAfterTheExitDestroyedTheStaticsEndsWithTheClientsStatus)
{
    // Main loads a texture once the exit has destroyed the statics and reached the libraries' finalisers, as a
    // thread that goes on past the gate may. The names door read the folder list of its one-name scope, a
    // static the exit had destroyed (heap-use-after-free under the sanitizers; the "start" runs met it when
    // the exit came while the scene was built).
    const Ending e = runClient({work.path(), "load-after-exit", "0"}, "0");
    EXPECT_TRUE(endedCleanly(e, 22)) << describe(e);
}

TEST_F(ClientExitOffscreen, EngineCallsPastTheExitGateDoNothingAndReadBlank)
{
    // An exit handler registered once the frames run comes after the gate closed (the engine's registration
    // follows every later one): it draws a frame with a sphere and a texture it makes then, and takes a
    // screenshot. The calls return at once: the screenshot is a 24-bit BMP of the back buffer's 800 x 600,
    // every pixel zero, where the sphere would show. Before, the exiting thread's calls threw, or the handler
    // ran before the gate (after the sixteenth present) and drew.
    for (long frames : {1L, 20L}) {
        const Ending e = runClient({work.path(), "after-exit", std::to_string(frames)}, "0");
        ASSERT_TRUE(endedCleanly(e, 13)) << frames << " frames: " << describe(e);
        const std::string bmp = qxtest::fileBytes(work.file("after.bmp"));
        ASSERT_EQ(bmp.size(), 54u + 800u * 600u * 3u) << frames << " frames";
        const auto field = [&bmp](size_t at) {
            return static_cast<uint32_t>(static_cast<uint8_t>(bmp[at]) | static_cast<uint8_t>(bmp[at + 1]) << 8 |
                                         static_cast<uint8_t>(bmp[at + 2]) << 16 |
                                         static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 3])) << 24);
        };
        EXPECT_EQ(field(18), 800u);
        EXPECT_EQ(field(22), 600u);
        EXPECT_EQ(bmp.find_first_not_of('\0', 54), std::string::npos) << frames << " frames: a picture was read";
        std::filesystem::remove(work.file("after.bmp"));
    }
}

TEST_F(ClientExitOffscreen, ExitReleasesAnEngineKeptInGlobals)
{
    for (long frames : {1L, 4L}) {
        const Ending e = runClient({work.path(), "globals", std::to_string(frames)}, "0");
        EXPECT_TRUE(endedCleanly(e, 5)) << frames << " frames: " << describe(e);
        // The engine's teardown ran at exit, as a release at the end of main would have.
        const std::vector<std::string> lines = coretest::readLines(work.file("debug.txt"));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("| Unload finished"), std::string::npos) << frames << " frames: " << lines.back();
    }
}

TEST_F(ClientExitOffscreen, ExitFromASecondThreadWithTheEngineInGlobals)
{
    expectCleanEnds(work.path(), "globals-thread", spreadMoments(9000, 6), 6);
}

} // namespace
