// The main loop's run flag.
#include "editor/shell/ModMainLoop.h"

namespace ModMainLoop {

void ResetDefaults()
{
    LoopRunning = false;
}

} // namespace ModMainLoop
