// ErrorHandler8: an object whose OnError event the engine's error report raises before it shows its box.
#include "engine/overlay/ErrorHandler8.h"

#include "engine/core/EngineState.h"

namespace qx {

void ErrorHandler8::Register()
{
    engineState().overlay.ErrorHandlerInstance = shared_from_this();
}

void ErrorHandler8::Unregister()
{
    auto& slot = engineState().overlay.ErrorHandlerInstance;
    if (slot.get() == this) slot.reset();
}

bool ErrorHandler8::RaiseOnError(const std::string& Place, const std::string& Description, int32_t number)
{
    bool cancel = false;
    if (!OnError) return cancel;
    std::string place = Place, description = Description;
    OnError(number, place, description, cancel);
    return cancel;
}

} // namespace qx
