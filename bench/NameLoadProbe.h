// What one load costs the process: wall and CPU time, the resident peak, folder listings, log lines.
#pragma once

#include "runtime/Paths.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace namesbench {

struct ProbeSnapshot {
    std::chrono::steady_clock::time_point wall;
    double userSeconds = 0, systemSeconds = 0;
    double peakMB = 0;     // ru_maxrss: the resident high-water mark since the last reset
    double residentMB = 0; // VmRSS
    uint64_t listings = 0;
};

inline double residentMB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Brings the high-water mark down to what is resident now, so the peak after a load is the load's own
// (Linux 4.0 on; where refused, the peak also holds what came before the load).
inline bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

inline ProbeSnapshot snapshot()
{
    ProbeSnapshot s;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    s.wall = std::chrono::steady_clock::now();
    s.userSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6;
    s.systemSeconds = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
    s.peakMB = double(usage.ru_maxrss) / 1024.0;
    s.residentMB = residentMB();
    s.listings = rt::folderListings();
    return s;
}

// Lines of the log from `offset` on, and how many of them name a missing file.
struct LogCounts {
    uint64_t lines = 0, notFound = 0;
};

inline LogCounts countLog(const std::string& path, std::streamoff offset)
{
    LogCounts c;
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    std::string line;
    while (std::getline(in, line)) {
        ++c.lines;
        for (char& ch : line) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        for (const char* word : {"not found", "no found", "missing"})
            if (line.find(word) != std::string::npos) {
                ++c.notFound;
                break;
            }
    }
    return c;
}

} // namespace namesbench
