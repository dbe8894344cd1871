// The processor time the test's process has used, all its threads together.
#pragma once

#include <time.h>

namespace qxtest {

// Seconds of processor time: a wait costs none, a spin costs its length, however busy the machine is.
inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace qxtest
