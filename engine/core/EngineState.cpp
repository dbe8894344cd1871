// The engine-wide state: one structure per thread.
#include "engine/core/EngineState.h"

namespace qx {

EngineState& engineState()
{
    thread_local EngineState state;
    return state;
}

} // namespace qx
