// The device bookkeeping every input backend shares: which devices exist and which are acquired.
#pragma once

#include "engine/platform/input/InputBackend.h"

namespace qx {

// Implements opening, acquiring and reading; a backend supplies only the sampling of the current state.
class AcquiringBackend : public InputBackend {
public:
    int32_t OpenKeyboard(int32_t cooperativeLevel) override;
    int32_t OpenMouse(int32_t cooperativeLevel) override;
    bool HasKeyboard() const override { return keyboard_.exists; }
    bool HasMouse() const override { return mouse_.exists; }
    int32_t AcquireKeyboard() override;
    int32_t AcquireMouse() override;
    int32_t UnacquireKeyboard() override;
    int32_t UnacquireMouse() override;
    int32_t PollKeyboard() override;
    int32_t PollMouse() override;
    int32_t ReadKeyboard(KeyRecord& keys) override;
    int32_t ReadMouse(MouseRecord& mouse) override;
    void CloseDevices() override;

    bool KeyboardAcquired() const { return keyboard_.acquired; }
    bool MouseAcquired() const { return mouse_.acquired; }

protected:
    // The state of the whole keyboard and mouse now; false when it cannot be read.
    virtual bool SampleKeyboard(KeyRecord& keys) = 0;
    virtual bool SampleMouse(MouseRecord& mouse) = 0;
    // Whether an exclusive acquisition is possible now (another program may hold the device).
    virtual bool CanAcquire(bool keyboard, int32_t cooperativeLevel);

private:
    struct Device {
        bool exists = false;
        bool acquired = false;
        int32_t level = 0;
    };
    static int32_t checkLevel(int32_t level);
    int32_t acquire(Device& device, bool keyboard);
    static int32_t usable(const Device& device);

    Device keyboard_;
    Device mouse_;
};

} // namespace qx
