// Engine-wide state of one area: log, settings, object slots and timing.
#pragma once

#include <string>

namespace qx {

struct CoreState {
    // Path of the debug log, mapped through the runtime's path rules at every write.
    std::string DebugFileName = "c:\\debug8.txt";
};

} // namespace qx
