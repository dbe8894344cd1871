// Mounts of this process alone (a mount namespace of its own), for a child process about to run what is tested:
// a small file system to fill, or /proc covered as where it is not mounted.
#pragma once

#include <sched.h>
#include <sys/mount.h>

namespace qxtest {

// This process's mounts made its own: what it mounts from now on no other process sees. False (errno) when it may
// not (no root, or a sandbox that refuses namespaces).
inline bool ownMounts()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// /proc covered by an empty file system for this process alone. False (errno) when it cannot be.
inline bool hideProc() { return ownMounts() && ::mount("qxnoproc", "/proc", "tmpfs", 0, "size=4k") == 0; }

} // namespace qxtest
