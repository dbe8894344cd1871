// Keyboard and mouse state pushed by the client or a test, for an engine that runs without a display.
#pragma once

#include "engine/platform/input/AcquiringBackend.h"

namespace qx {

class FedInputBackend : public AcquiringBackend {
public:
    // Key `scanCode` (0..255) down or up; other codes are ignored.
    void SetKey(int32_t scanCode, bool down);
    void ReleaseAllKeys();
    // Relative movement, added to the accumulated raw position.
    void MoveMouse(int32_t dx, int32_t dy);
    // Wheel notches, 120 units each (positive away from the user).
    void TurnWheel(int32_t notches);
    // Button 0..3 pressed or released; other buttons are ignored.
    void SetButton(int32_t button, bool down);
    // Makes a later acquisition fail as if another program held the device.
    void SetAcquireRefused(bool keyboard, bool refused);
    void SetMouseConnected(bool connected) { connected_ = connected; }
    bool MouseConnected() override { return connected_; }

protected:
    bool SampleKeyboard(KeyRecord& keys) override;
    bool SampleMouse(MouseRecord& mouse) override;
    bool CanAcquire(bool keyboard, int32_t cooperativeLevel) override;

private:
    KeyRecord keys_{};
    MouseRecord mouse_;
    bool connected_ = true;
    bool keyboardRefused_ = false;
    bool mouseRefused_ = false;
};

} // namespace qx
