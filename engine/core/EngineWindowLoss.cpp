// EngineWindowLoss: telling the loss of the engine's own window once, and freeing its id for later windows.
#include "engine/core/EngineWindowLoss.h"

#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenGlobal.h"

namespace qx::EngineWindowLoss {

bool gone()
{
    DeviceState& dev = engineState().device;
    if (!dev.OnEngineWindow || !dev.Direct3D || !dev.Direct3D->engineWindowLost()) return false;
    // The server gives a later window the same id, so the window's serial tells them apart.
    const uint64_t serial = dev.Direct3D->engineWindowSerial();
    if (dev.GoneWindowSerial == serial) return true;
    dev.GoneWindowSerial = serial;
    QuillmarenGlobal::WriteLog(
        "FRAME : the engine's window is gone (its connection was closed); frames fail until Initialize");
    if (dev.Device3D) dev.Device3D->ReleaseWindowSurface();
    return true;
}

} // namespace qx::EngineWindowLoss
