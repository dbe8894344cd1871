// Starting a desktop program with an argument vector, never through a shell.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace qx::desktop {

enum class SpawnResult {
    Started,  // running; the caller collects its exit status
    NotFound, // no such program
    Failed,   // the program could not be started
};

// Starts argv[0] (looked up in PATH unless it holds a "/") with the arguments argv, reading nothing
// from our standard input and with no signal blocked. With output, the program's standard output
// goes into a pipe whose reading end (close-on-exec) is returned there.
SpawnResult spawnProgram(const std::vector<std::string>& argv, pid_t& pid, int* output = nullptr);

} // namespace qx::desktop
