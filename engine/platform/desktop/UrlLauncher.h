// Opening a web address or file URL in the user's browser: xdg-open with the address as its one argument.
#pragma once

#include "engine/platform/desktop/Spawn.h"

#include <string>

namespace qx::desktop {

enum class Launch {
    Started,  // running; its exit status is for the caller to collect
    Refused,  // not an http, https or file address
    NotFound, // no such program
    Failed,   // the program could not be started
};

// Only http, https and file addresses without blanks or control characters are opened.
bool IsOpenableUrl(const std::string& url);

// Starts command (a name looked up in PATH, or a path) with the arguments {command, url}.
Launch openUrl(const std::string& command, const std::string& url, pid_t& pid);

} // namespace qx::desktop
