// The controller subsystem of SDL for the engine: start-up and shut-down, the list of attached controllers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

// One attached controller as the enumeration reports it.
struct JoystickInstance {
    int32_t InstanceId = -1;            // unique for the run, also between identical controllers
    std::array<uint8_t, 16> ProductGuid{}; // the same for identical controllers
    std::string Name;
    int32_t Type = 0; // SDL joystick type
};

class SdlJoysticks {
public:
    // The running subsystem, started on first use and stopped when the last user drops it; nullptr
    // when SDL cannot start its joystick support.
    static std::shared_ptr<SdlJoysticks> Acquire();
    ~SdlJoysticks();
    SdlJoysticks(const SdlJoysticks&) = delete;
    SdlJoysticks& operator=(const SdlJoysticks&) = delete;

    std::vector<JoystickInstance> Enumerate() const;
    // Takes in new data of every open controller.
    void Update() const;
    bool HapticAvailable() const { return haptic_; }

    // GUID text in braces: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
    static std::string GuidText(const std::array<uint8_t, 16>& guid);
    // The instance GUID: the product GUID with the instance id in its first four bytes.
    static std::string InstanceGuidText(const JoystickInstance& instance);

private:
    explicit SdlJoysticks(bool haptic) : haptic_(haptic) {}
    bool haptic_;
};

} // namespace qx
