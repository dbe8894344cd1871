// Keyboard and mouse state pushed by the client or a test, for an engine that runs without a display.
#include "engine/platform/input/FedInputBackend.h"

namespace qx {

void FedInputBackend::SetKey(int32_t scanCode, bool down)
{
    if (scanCode < 0 || scanCode > 255) return;
    keys_[static_cast<size_t>(scanCode)] = down ? 128 : 0;
}

void FedInputBackend::ReleaseAllKeys()
{
    keys_.fill(0);
}

void FedInputBackend::MoveMouse(int32_t dx, int32_t dy)
{
    mouse_.X = wrappingAdd(mouse_.X, dx);
    mouse_.Y = wrappingAdd(mouse_.Y, dy);
}

void FedInputBackend::TurnWheel(int32_t notches)
{
    mouse_.Z = wrappingAdd(mouse_.Z, int64_t{notches} * 120);
}

void FedInputBackend::SetButton(int32_t button, bool down)
{
    if (button < 0 || button > 3) return;
    mouse_.Buttons[static_cast<size_t>(button)] = down ? 128 : 0;
}

void FedInputBackend::SetAcquireRefused(bool keyboard, bool refused)
{
    (keyboard ? keyboardRefused_ : mouseRefused_) = refused;
}

bool FedInputBackend::SampleKeyboard(KeyRecord& keys)
{
    keys = keys_;
    return true;
}

bool FedInputBackend::SampleMouse(MouseRecord& mouse)
{
    mouse = mouse_;
    return true;
}

bool FedInputBackend::CanAcquire(bool keyboard, int32_t)
{
    // A refusal applies whatever the level: another program may hold the device or the focus.
    return !(keyboard ? keyboardRefused_ : mouseRefused_);
}

} // namespace qx
