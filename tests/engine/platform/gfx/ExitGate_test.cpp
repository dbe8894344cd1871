// The exit gate in a running process: a library's unload runs its exit handlers through the gate's trampoline
// without taking it for the exit.
#include "engine/platform/gfx/ExitGate.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ExitGate, ALibrarysUnloadRunsItsHandlersAndLeavesTheGateOpen)
{
    // The probe's static destructor runs behind the trampoline, from the unload's __cxa_finalize. Taken for
    // the exit, it closed the gate: every later driver call of the process did nothing.
    unsetenv("QX_UNLOAD_PROBE");
    const char* bin = std::getenv("QX_BUILD_BIN");
    ASSERT_NE(bin, nullptr);
    const std::string path = std::string(bin) + "/../lib/libqx_unload_probe.so";
    void* probe = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    ASSERT_EQ(dlclose(probe), 0) << dlerror();
    ASSERT_NE(std::getenv("QX_UNLOAD_PROBE"), nullptr) << "the static's destructor did not run";
    EXPECT_STREQ(std::getenv("QX_UNLOAD_PROBE"), "ran");
    EXPECT_FALSE(qx::gfx::ExitGate::closed());
    const qx::gfx::DriverCall call;
    EXPECT_TRUE(call) << "a driver call after the unload";
}

} // namespace
