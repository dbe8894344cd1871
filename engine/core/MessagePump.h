// One pass of the message loop where the engine waits: the client's pump, or the engine's own events.
#pragma once

#include <functional>

namespace qx::MessagePump {

// Runs core.MessagePump when the client installed one, else defaultPass().
void runOnce();

// The engine's own pass: controller events, the events of the engine's X11 window, and a resize of
// that window handed to the engine object that owns the device.
void defaultPass();

} // namespace qx::MessagePump
