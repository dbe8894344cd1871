// One opened controller over SDL: its counts, its current state and its force feedback.
#include "engine/platform/input/SdlJoystickDevice.h"

#include "engine/platform/input/HapticDevice.h"
#include "engine/platform/input/SdlJoysticks.h"

#include <SDL.h>

#include <algorithm>

namespace qx {

// SDL opens a controller by device index, so the index whose instance id matches is looked up
// first. When none matches, or SDL cannot open it, the result is nullptr.
std::shared_ptr<SdlJoystickDevice> SdlJoystickDevice::Open(std::shared_ptr<SdlJoysticks> system, int32_t instanceId)
{
    // The device keeps `system` in system_, so the joystick subsystem stays started for as long as
    // any opened device lives.
    if (!system) return nullptr;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) != instanceId) continue;
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        if (joystick == nullptr) return nullptr;
        return std::shared_ptr<SdlJoystickDevice>(new SdlJoystickDevice(joystick, std::move(system)));
    }
    return nullptr;
}

SdlJoystickDevice::SdlJoystickDevice(_SDL_Joystick* joystick, std::shared_ptr<SdlJoysticks> system)
    : joystick_(joystick), system_(std::move(system))
{
}

// The force feedback was opened from joystick_, so it is closed and released before the joystick
// itself is closed.
SdlJoystickDevice::~SdlJoystickDevice()
{
    if (haptic_) haptic_->Close();
    haptic_.reset();
    SDL_JoystickClose(joystick_);
}

int32_t SdlJoystickDevice::AxisCount() const
{
    // SDL reports a failure as a negative count. Clamping it to 0 makes the loops in Read run no
    // times.
    return std::max(SDL_JoystickNumAxes(joystick_), 0);
}

int32_t SdlJoystickDevice::ButtonCount() const
{
    return std::max(SDL_JoystickNumButtons(joystick_), 0);
}

int32_t SdlJoystickDevice::HatCount() const
{
    return std::max(SDL_JoystickNumHats(joystick_), 0);
}

bool SdlJoystickDevice::Attached() const
{
    return SDL_JoystickGetAttached(joystick_) == SDL_TRUE;
}

// Maps the SDL hat bits to hundredths of a degree, clockwise from up. For example, SDL_HAT_RIGHTUP
// gives 4500, which is 45 degrees. Centred, and any combination not listed, gives -1.
int32_t SdlJoystickDevice::PovFromHat(uint8_t hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
    }
}

// Reads no new data itself: the values are those SDL last took in, for example through
// SdlJoysticks::Update. Each count is cut to the size of its array, so a controller with 12 axes
// fills only Axes[0..7]. Slots past the device's own counts keep their defaults of 0 or -1.
JoystickSample SdlJoystickDevice::Read() const
{
    JoystickSample sample;
    const int axes = std::min<int>(AxisCount(), static_cast<int>(sample.Axes.size()));
    for (int i = 0; i < axes; ++i) sample.Axes[static_cast<size_t>(i)] = SDL_JoystickGetAxis(joystick_, i);
    const int buttons = std::min<int>(ButtonCount(), static_cast<int>(sample.Buttons.size()));
    for (int i = 0; i < buttons; ++i) {
        sample.Buttons[static_cast<size_t>(i)] = SDL_JoystickGetButton(joystick_, i) != 0 ? 128 : 0;
    }
    const int hats = std::min<int>(HatCount(), static_cast<int>(sample.Povs.size()));
    for (int i = 0; i < hats; ++i) sample.Povs[static_cast<size_t>(i)] = PovFromHat(SDL_JoystickGetHat(joystick_, i));
    return sample;
}

// The open is attempted only once. A failed attempt leaves haptic_ null and is not retried; every
// later call returns the same pointer.
std::shared_ptr<HapticDevice> SdlJoystickDevice::Haptic()
{
    if (!hapticTried_) {
        hapticTried_ = true;
        haptic_ = HapticDevice::FromJoystick(joystick_, system_);
    }
    return haptic_;
}

} // namespace qx
