// Texts of the input devices' result codes.
#include "engine/platform/input/InputBackend.h"

namespace qx {

std::string inputResultText(int32_t code)
{
    // QX_INPUT_GENERIC has no case of its own, so it shares the default text with every unknown
    // code.
    switch (code) {
    case QX_INPUT_OK: return "The operation completed successfully.";
    case QX_INPUT_NOTFOUND: return "The requested object does not exist.";
    case QX_INPUT_NOTACQUIRED: return "The operation cannot be performed unless the device is acquired.";
    case QX_INPUT_NOTINITIALIZED: return "This object has not been initialized.";
    case QX_INPUT_INPUTLOST: return "Access to the input device has been lost. It must be reacquired.";
    case QX_INPUT_INVALIDPARAM: return "An invalid parameter was passed to the returning function.";
    case QX_INPUT_UNSUPPORTED: return "The function called is not supported at this time.";
    case QX_INPUT_DEVICENOTREG: return "The device or device instance is not registered.";
    case QX_INPUT_OTHERAPPHASPRIO: return "Another application has a higher priority level, preventing this call from succeeding.";
    default: return "An undetermined error occurred.";
    }
}

} // namespace qx
