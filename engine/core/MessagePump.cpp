// One pass of the message loop where the engine waits.
#include "engine/core/MessagePump.h"

#include "engine/core/EngineState.h"
#include "engine/core/GameControllers8.h"
#include "engine/core/Quillmaren8.h"
#include "engine/platform/gfx/ExitGate.h"

namespace qx::MessagePump {

namespace {

// The engine's own window follows its new size; a client window is resized by its client.
void followEngineWindowSize()
{
    EngineState& es = engineState();
    DeviceState& dev = es.device;
    // Checked before the lock: most passes (a client's window, full screen, offscreen) end here.
    if (!dev.Device3D || !dev.Direct3D || dev.FullScreen || !dev.OnEngineWindow || dev.DeviceWindow == 0) return;
    Quillmaren8* owner = nullptr;
    {
        const EngineObjectsLock lock;
        owner = es.core.DeviceOwner;
    }
    // Past the exit gate the window's size cannot be asked: the answer would not be the window's.
    if (!owner || gfx::ExitGate::closed()) return;
    const auto [w, h] = dev.Direct3D->clientSize(dev.DeviceWindow);
    if (w < 1 || h < 1 || (w == dev.BackBufferWidth() && h == dev.BackBufferHeight())) return;
    owner->ResizeDevice();
}

} // namespace

void defaultPass()
{
    try {
        GameControllers8::PumpEvents();
    } catch (...) {
        // A controller that cannot be read is left for its own poll to report.
    }
    DeviceState& dev = engineState().device;
    if (!dev.Direct3D) return;
    dev.Direct3D->pumpEvents();
    try {
        followEngineWindowSize();
    } catch (...) {
        // The next pass tries again.
    }
}

void runOnce()
{
    CoreState& core = engineState().core;
    if (core.MessagePump) {
        const auto pump = core.MessagePump; // the client may replace it while it runs
        pump();
    } else {
        defaultPass();
    }
}

} // namespace qx::MessagePump
