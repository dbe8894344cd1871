// Whether a process makes progress: what it writes and the processor time it uses, judged over a window, so
// that a run waiting on a lock or a held thread is told from one that works however busy the machine is.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace exittest {

// A run is hung when, over this long, it wrote nothing and used less processor time than kLeastProgress: a
// run that waits on a held thread or a lock uses none, one that works gets a share of a core however busy the
// machine is (a fifth of one at a load of 40 on 8 cores). The exit's own waits poll every millisecond, far
// below the bar; its patience (30 s) is longer than the window, so a run that waits it out is judged hung.
constexpr auto kIdleWindow = std::chrono::seconds(15);
constexpr double kLeastProgress = 0.75; // seconds of processor time within the window
// Only a guard against a run that spins forever: a run that passes takes seconds even under the sanitizers.
constexpr auto kRunLimit = std::chrono::minutes(10);

// Processor time a live process has used, all its threads together; negative once it has gone.
inline double ownProcessorSeconds(pid_t pid)
{
    std::string text;
    try {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return -1; // the read of a process that ends meanwhile fails (ESRCH), and the stream throws
    }
    const size_t end = text.rfind(')'); // the command name may hold blanks
    if (end == std::string::npos) return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double ticks = 0;
    // state is field 3; utime and stime are 14 and 15
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::strtod(field.c_str(), nullptr);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The same with the processes it started that are still running (the leak checker's tracer works in one while
// the run waits for it).
inline double processorSeconds(pid_t pid)
{
    double used = ownProcessorSeconds(pid);
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child = 0; children >> child;)
        used += std::max(0.0, ownProcessorSeconds(child));
    return used;
}

// Watches a run for progress: new output or processor time.
class ProgressWatch {
public:
    explicit ProgressWatch(pid_t pid) : pid_(pid) { mark(processorSeconds(pid)); }

    // True when the run made no progress over the whole window.
    bool stalled(size_t outputBytes)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - lookedAt_ < std::chrono::seconds(1)) return false;
        lookedAt_ = now;
        const double used = processorSeconds(pid_);
        if (outputBytes != outputBytes_ || used - markedUsed_ >= kLeastProgress) {
            outputBytes_ = outputBytes;
            mark(used);
            return false;
        }
        return now - markedAt_ > kIdleWindow;
    }

private:
    void mark(double used)
    {
        markedUsed_ = used;
        markedAt_ = std::chrono::steady_clock::now();
    }

    pid_t pid_;
    size_t outputBytes_ = 0;
    double markedUsed_ = 0;
    std::chrono::steady_clock::time_point markedAt_, lookedAt_;
};

} // namespace exittest
