// Starting a desktop program with posix_spawnp and an argument vector.
#include "engine/platform/desktop/Spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

// Passed to posix_spawnp as the child's environment, so the program sees the same variables as the
// caller.
extern char** environ;

namespace qx::desktop {

SpawnResult spawnProgram(const std::vector<std::string>& argv, pid_t& pid, int* output)
{
    // An empty vector or an empty program name is reported as NotFound without any attempt to
    // start a process.
    if (argv.empty() || argv[0].empty()) return SpawnResult::NotFound;
    int pipeFds[2] = {-1, -1};
    // Both pipe ends are close-on-exec; the dup2 action gives the child a new descriptor 1 without
    // that flag, so only standard output survives the exec.
    if (output && ::pipe2(pipeFds, O_CLOEXEC) != 0) return SpawnResult::Failed;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // An empty mask with POSIX_SPAWN_SETSIGMASK unblocks every signal in the child, whatever the
    // calling thread blocks.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    // A mutable copy, because the argument vector must be char* pointers and data() of a non-const
    // string provides them.
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const int rc = ::posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, pointers.data(), environ);

    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's writing end is closed in every case, so a reader sees end-of-file once the
    // child's copy closes; on failure *output is left untouched.
    if (output) {
        ::close(pipeFds[1]);
        if (rc == 0)
            *output = pipeFds[0];
        else
            ::close(pipeFds[0]);
    }
    if (rc == 0) return SpawnResult::Started;
    // posix_spawnp returns the error number instead of setting errno.
    return rc == ENOENT || rc == ENOTDIR ? SpawnResult::NotFound : SpawnResult::Failed;
}

} // namespace qx::desktop
