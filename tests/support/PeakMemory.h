// The peak resident memory of the test process over a stretch of a test, for loads that must stay small.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace qxtest {

// Linux keeps the process's peak resident size (VmHWM) and lets the process reset it through clear_refs,
// so the peak of one load can be told apart from what earlier tests of the program reached.
class PeakMemory {
public:
    PeakMemory() : usable_(reset()), start_(current()) {}

    // False where the peak cannot be reset (then growth() says nothing about this stretch).
    bool usable() const { return usable_; }
    // Bytes the peak rose above the resident size at the start.
    uint64_t growth() const
    {
        const uint64_t peak = read("VmHWM:");
        return peak > start_ ? peak - start_ : 0;
    }

private:
    static bool reset()
    {
        std::ofstream out("/proc/self/clear_refs");
        out << "5";
        out.flush();
        return bool(out);
    }
    static uint64_t current() { return read("VmRSS:"); }
    static uint64_t read(const std::string& field)
    {
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size())) * 1024;
        }
        return 0;
    }

    bool usable_;
    uint64_t start_;
};

} // namespace qxtest
