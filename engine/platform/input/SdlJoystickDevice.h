// One opened controller over SDL: its counts, its current state and its force feedback.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

struct _SDL_Joystick;

namespace qx {

class HapticDevice;
class SdlJoysticks;

// The controller's state now: raw axes (-32768..32767), buttons (128 pressed), hats as angles in
// hundredths of a degree clockwise from forward, -1 when centred or absent.
struct JoystickSample {
    std::array<int32_t, 8> Axes{};
    std::array<uint8_t, 128> Buttons{};
    std::array<int32_t, 4> Povs{-1, -1, -1, -1};
};

class SdlJoystickDevice {
public:
    // Opens the controller with instance id `instanceId`; nullptr when it is no longer attached.
    static std::shared_ptr<SdlJoystickDevice> Open(std::shared_ptr<SdlJoysticks> system, int32_t instanceId);
    ~SdlJoystickDevice();
    SdlJoystickDevice(const SdlJoystickDevice&) = delete;
    SdlJoystickDevice& operator=(const SdlJoystickDevice&) = delete;

    int32_t AxisCount() const;
    int32_t ButtonCount() const;
    int32_t HatCount() const;
    bool Attached() const;
    JoystickSample Read() const;
    // Its force feedback, opened on first use; nullptr when it has none.
    std::shared_ptr<HapticDevice> Haptic();

    // The angle of an SDL hat position.
    static int32_t PovFromHat(uint8_t hat);

private:
    SdlJoystickDevice(_SDL_Joystick* joystick, std::shared_ptr<SdlJoysticks> system);

    _SDL_Joystick* joystick_;
    std::shared_ptr<SdlJoysticks> system_;
    std::shared_ptr<HapticDevice> haptic_;
    bool hapticTried_ = false;
};

} // namespace qx
