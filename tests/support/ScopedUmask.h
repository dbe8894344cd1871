// A umask set while the object lives (the one before put back after), the umasks a writer's new files are made
// under in the tests with the modes they leave, and a file's permission bits.
#pragma once

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace qxtest {

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// A private umask, and a shared folder's where the group writes too: neither leaves the 0644 of the usual 022.
struct UmaskCase {
    mode_t umask;
    mode_t newFile; // what it leaves of 0666
};

inline constexpr UmaskCase kUmaskCases[] = {{077, 0600}, {002, 0664}};

// A mode none of the umasks gives a new file, for a file that is replaced.
inline constexpr mode_t kReplacedMode = 0640;

// Permission bits as they are written: "0640".
inline std::string octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "0%03o", unsigned(mode & 07777));
    return text;
}

// The permission bits of the file at `path` (a link not followed) in octal, or "nothing" when nothing is there.
inline std::string modeOf(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? octal(st.st_mode) : "nothing";
}

} // namespace qxtest
