// What a hung process waits on, from its threads' stacks as gdb prints them: the exit tests and the exit client
// tell a wait on the memory allocator's lock (no part of the engine) from one on the engine's or Xlib's.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace exittest {

// The function a frame line of gdb's backtrace names ("#3  0x... in free (p=...) at ..." or "#4  free (...)").
inline std::string frameFunction(const std::string& line)
{
    size_t from = line.find(" in ");
    from = from == std::string::npos ? line.find_first_not_of(' ', line.find(' ')) : from + 4;
    if (from == std::string::npos) return {};
    const size_t to = line.find(" (", from);
    return line.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The stacks of a hung process's threads, when gdb is there to read them; what it waits on tells which lock.
inline std::string stacksOf(pid_t pid)
{
    const std::string command = "gdb -q -batch -p " + std::to_string(pid) + " -ex 'thread apply all bt 25' 2>/dev/null";
    std::FILE* gdb = ::popen(command.c_str(), "r");
    if (gdb == nullptr) return {};
    std::string text;
    char line[512];
    while (std::fgets(line, sizeof line, gdb) != nullptr)
        if (line[0] == '#' || std::strncmp(line, "Thread", 6) == 0) text += line;
    ::pclose(gdb);
    return text;
}

// Whose allocator's lock counts: either's, or only the sanitizer's.
enum class AllocatorLock { Any, Sanitizers };

// Whether a thread of `stacks` is inside exit() and waits on a lock of the memory allocator (the C library's or
// the sanitizer's, by their own functions' names), and not on Xlib's.
inline bool exitWaitsOnAnAllocatorLock(const std::string& stacks, AllocatorLock whose)
{
    std::vector<std::string> frames; // of one thread, innermost first
    const auto exitingOnAllocatorLock = [&frames, whose] {
        const auto exitFrame = std::find_if(frames.begin(), frames.end(), [](const std::string& f) {
            const std::string fn = frameFunction(f);
            return fn.find("__run_exit_handlers") != std::string::npos ||
                   fn.find("call_tls_dtors") != std::string::npos || fn == "exit" || fn == "__GI_exit";
        });
        if (frames.empty() || exitFrame == frames.end()) return false;
        const std::string top = frameFunction(frames.front());
        const bool waits = top.find("lll_lock_wait_private") != std::string::npos ||
                           top.find("FutexWait") != std::string::npos || top.find("futex_wait") != std::string::npos;
        const auto inAllocator = [whose](const std::string& f) {
            const std::string fn = frameFunction(f);
            for (const char* a : {"__asan::", "__sanitizer::"})
                if (fn.find(a) != std::string::npos) return true;
            if (whose == AllocatorLock::Sanitizers) return false;
            for (const char* a : {"malloc", "free", "calloc", "realloc", "__libc_malloc", "__libc_free", "cfree"})
                if (fn == a) return true;
            for (const char* a : {"_int_malloc", "_int_free", "__interceptor_", "tcache", "arena_get"})
                if (fn.find(a) != std::string::npos) return true;
            return false;
        };
        const bool inXlib = std::any_of(frames.begin(), exitFrame, [](const std::string& f) {
            return f.find("libX11") != std::string::npos || frameFunction(f).find("XLockDisplay") != std::string::npos;
        });
        return waits && std::any_of(frames.begin(), exitFrame, inAllocator) && !inXlib;
    };
    std::istringstream text(stacks);
    bool found = false;
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("Thread", 0) == 0) {
            found = found || exitingOnAllocatorLock();
            frames.clear();
        } else if (line.rfind("#", 0) == 0) {
            frames.push_back(line);
        }
    }
    return found || exitingOnAllocatorLock();
}

} // namespace exittest
