// The hold takes back the SIGPIPE that writes of its thread raised while it was held, and no other: one sent to
// the process or to the thread meanwhile reaches the client's handler as the hold ends, or ends the process by
// default.
#include "engine/platform/gfx/PipeSignalHold.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ostream>

namespace {

std::atomic<int> delivered{0};

void countSignal(int) { delivered.fetch_add(1); }

struct Case {
    const char* name;
    bool write;      // a write of the holding thread to a connection whose other end is closed
    bool kill;       // kill() to the process
    bool toTheThread; // pthread_kill() to the holding thread
    int toTheClient; // SIGPIPEs the client gets
};

const Case kCases[] = {
    {"AWriteOfTheThreads", true, false, false, 0},
    {"AKillToTheProcess", false, true, false, 1},
    {"ASignalToTheThread", false, false, true, 1},
    {"AWriteAndAKill", true, true, false, 1},
    {"None", false, false, false, 0},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

void raiseInAHold(const Case& c)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::_Exit(90);
    close(ends[1]);
    {
        const qx::gfx::PipeSignalHold hold;
        const char byte = 'q';
        if (c.write && write(ends[0], &byte, 1) != -1) std::_Exit(91);
        if (c.kill) kill(getpid(), SIGPIPE);
        if (c.toTheThread) pthread_kill(pthread_self(), SIGPIPE);
    }
    close(ends[0]);
}

// In a process of its own (the signal's disposition is the process's): the count the handler saw as the status.
[[noreturn]] void countedByTheHandler(const Case& c)
{
    struct sigaction action {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
    raiseInAHold(c);
    std::_Exit(delivered.load());
}

[[noreturn]] void withTheDefault(const Case& c)
{
    signal(SIGPIPE, SIG_DFL);
    raiseInAHold(c);
    std::_Exit(0);
}

class PipeSignalHoldEnd : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(PipeSignalHoldEnd, TheClientsHandlerGetsWhatIsNotTheHeldWrites)
{
    EXPECT_EXIT(countedByTheHandler(GetParam()), ::testing::ExitedWithCode(GetParam().toTheClient), "");
}

TEST_P(PipeSignalHoldEnd, TheDefaultEndsTheProcessOnWhatIsNotTheHeldWrites)
{
    if (GetParam().toTheClient > 0)
        EXPECT_EXIT(withTheDefault(GetParam()), ::testing::KilledBySignal(SIGPIPE), "");
    else
        EXPECT_EXIT(withTheDefault(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(EachSource, PipeSignalHoldEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

} // namespace
