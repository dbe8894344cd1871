// LandscapeFailure: the landscape's "go on with the next step" error handling and its log lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qx::LandscapeFailure {

// What a failed step reports: the run-time error number and its description.
struct Failure {
    int32_t number = 0;
    std::string description;
};

// The failure being handled; call only inside a catch block.
Failure current();

// The graphics helper's text for an error number, as the creators' error lines show it.
std::string helperText(int32_t number);

// Runs step; a failure is written to the debug log as prefix, the number, a blank and the description,
// and the caller goes on. Returns false after a failure.
bool logged(const std::string& prefix, const std::function<void()>& step);

} // namespace qx::LandscapeFailure
