// SIGPIPEs that are not the engine's, sent to a client's process while it draws (clients/foreign_pipe_signals.cc,
// run as a process of its own): each reaches the client as without the engine. The engine holds SIGPIPE on the
// drawing thread around its writes to the display server, and took back at the end of each hold whatever SIGPIPE
// was pending, the process's included: on an X server some three in four of 200 never reached the client's
// handler, and with the default disposition the process lived through several.
#pragma once

#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/device/ExitTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <ostream>
#include <string>

namespace pipetest {

struct Case {
    const char* name;
    const char* disposition; // the client's "handler" or "default"
    bool withoutProc;
};

inline const Case kCases[] = {
    {"EachReachesTheClientsHandler", "handler", false},
    {"EachReachesTheClientsHandlerWithoutProc", "handler", true},
    {"TheFirstEndsTheProcessByDefault", "default", false},
    {"TheFirstEndsTheProcessByDefaultWithoutProc", "default", true},
};

inline void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

inline std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// A signal the engine took back with the default disposition lets the process live on; one sent half way through
// a present met the engine's hold on a window in five of six runs: each such case runs a few times.
constexpr int kDefaultRuns = 3;

// Runs the client with QX_HEADLESS set to `headless` and checks how it ended.
inline void expectAsWithoutTheEngine(const Case& c, const std::string& headless)
{
    const bool counting = std::string(c.disposition) == "handler";
    for (int run = 0; run < (counting ? 1 : kDefaultRuns); ++run) {
        const coretest::WorkFolder work;
        const exittest::Ending e = exittest::runClient({work.path(), c.disposition}, "0", {"QX_HEADLESS=" + headless},
                                                       "qx_foreign_pipe_signals", c.withoutProc);
        if (c.withoutProc && e.exited && e.status == exittest::kNoProcHidden)
            GTEST_SKIP() << "/proc cannot be hidden here";
        if (counting) {
            EXPECT_TRUE(exittest::endedCleanly(e, 0)) << exittest::describe(e);
            continue;
        }
        EXPECT_TRUE(!e.hung && !e.exited && e.status == SIGPIPE) << "run " << run << ": " << exittest::describe(e);
        EXPECT_EQ(e.errors.find("sending 2"), std::string::npos) << "run " << run << " lived through the first";
    }
}

} // namespace pipetest
