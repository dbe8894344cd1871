// One game controller: opening and configuring its device, its state records, change events and force feedback.
#pragma once

#include "engine/core/ForceFeedEffect8.h"
#include "engine/platform/input/EffectRecord.h"
#include "engine/platform/input/JoystickAxis.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx {

// Only declared here: the header holds these through shared pointers and const references, so
// their definitions are not needed.
class ForceFeedEffects8;
class HapticEffect;
class SdlJoystickDevice;
class SdlJoysticks;
struct JoystickInstance;

// The two data formats: DataFormat stores one, and readState is given one as its kind.
enum CONST_QX_JOYSTICK_DATAFORMAT : int32_t { eDIJoyStick1 = 3, eDIJoyStick2 = 4 };

struct QX_JOYSTATE {
    int32_t X = 0, Y = 0, Z = 0;
    int32_t RotationX = 0, RotationY = 0, RotationZ = 0;
    int32_t Slider0 = 0, Slider1 = 0;
    int32_t PointOfView0 = 0, PointOfView1 = 0, PointOfView2 = 0, PointOfView3 = 0;
    std::array<uint8_t, 32> Buttons{};
};

// Starts with the same fields in the same order as QX_JOYSTATE, then adds the torque, force,
// angular-velocity and further per-axis fields; every field starts at zero.
struct QX_JOYSTATE2 {
    int32_t X = 0, Y = 0, Z = 0;
    int32_t RotationX = 0, RotationY = 0, RotationZ = 0;
    int32_t Slider0 = 0, Slider1 = 0;
    int32_t PointOfView0 = 0, PointOfView1 = 0, PointOfView2 = 0, PointOfView3 = 0;
    std::array<uint8_t, 32> Buttons{};
    int32_t TorqueX = 0, TorqueY = 0, TorqueZ = 0;
    int32_t ForceX = 0, ForceY = 0, ForceZ = 0;
    int32_t AngularVelocityX = 0, AngularVelocityY = 0, AngularVelocityZ = 0;
    int32_t vx = 0, vy = 0, vz = 0;
    int32_t vslider0 = 0, vslider1 = 0;
    int32_t fslider0 = 0, fslider1 = 0;
    int32_t ax = 0, ay = 0, az = 0;
    int32_t arx = 0, ary = 0, arz = 0;
    int32_t aslider0 = 0, aslider1 = 0;
};

// The device capabilities record.
struct QX_DEVCAPS {
    // Capabilities returns this record by value, and its Buttons field is what GetButtonCount
    // reports.
    int32_t Size = 0, Flags = 0, DevType = 0, Axes = 0, Buttons = 0, POVs = 0;
    int32_t FFSamplePeriod = 0, FFMinTimeResolution = 0, FirmwareRevision = 0, HardwareRevision = 0,
            FFDriverVersion = 0;
};

// Outside code cannot construct one directly, because the public constructor needs a Token that
// only members can make; callers go through Create, and enable_shared_from_this lets the object
// hand out shared pointers to itself.
class GameController8 : public std::enable_shared_from_this<GameController8> {
    struct Token {};

public:
    // A listed controller with its effect collection; the device is opened by Initialize.
    static std::shared_ptr<GameController8> Create();
    explicit GameController8(Token) {}
    ~GameController8();
    GameController8(const GameController8&) = delete;
    GameController8& operator=(const GameController8&) = delete;

    const std::string& Key() const { return key_; }
    void Key(const std::string& value) { key_ = value; }
    QX_JOYSTATE ConvertDIStateToQXState(const QX_JOYSTATE& QXJState) const;
    std::shared_ptr<HapticEffect> CreateForceFeedEffect(const std::string& EffectGuid, const QX_EFFECT& EffectInfo);
    int32_t GetForceFeedbackState();
    std::shared_ptr<HapticEffect> CreateCustomForceFeedEffect(const QX_EFFECT& EffectInfo, int32_t Channels,
                                                              int32_t SamplePeriod, int32_t nSamples,
                                                              const std::vector<int32_t>& SampleData);
    int32_t SendForceFeedbackCommand(const int32_t& Flags);
    QX_JOYSTATE ControllerState() const;
    QX_JOYSTATE2 ControllerStateAdvanced() const;
    CONST_QX_JOYSTICK_DATAFORMAT DataFormat() const { return dataFormat_; }
    void DataFormat(CONST_QX_JOYSTICK_DATAFORMAT value) { dataFormat_ = value; }
    QX_DEVCAPS Capabilities();
    // Returns a copy of the eight flags, in the same slot order as axisSettings_ and
    // RawState::Axes.
    std::array<bool, 8> GetAxis() const { return axes_; } // X, Y, Z, RotationX..Z, Slider0, Slider1
    // This is only as current as caps_, and it is not read from the device here.
    int32_t GetButtonCount() const { return caps_.Buttons; }
    void Poll();
    void RefreshForceFeedEffects(CONST_QX_EFFECT_TYPE eEffectType = qx_ALL);
    void UnloadController();
    int16_t UsagePage() const { return usagePage_; }
    int16_t Usage() const { return usage_; }
    const std::string& ProductName() const { return productName_; }
    const std::string& InstanceName() const { return instanceName_; }
    const std::string& GuidProduct() const { return guidProduct_; }
    const std::string& GuidInstance() const { return guidInstance_; }
    const std::string& FFDriver() const { return ffDriver_; }
    int32_t ControllerType() const { return controllerType_; }
    bool IsConnected() const;
    void Initialize();
    // The caller shares ownership, so the device stays alive while the returned pointer is held.
    std::shared_ptr<SdlJoystickDevice> DirectInputDevice() const { return device_; }
    bool InUse() const { return inUse_; }
    std::shared_ptr<ForceFeedEffects8> Effects() const { return effects_; }

    // Events.
    std::function<void(QX_JOYSTATE& JoyState, QX_JOYSTATE2& JoyStateAdvanced)> Change;
    std::function<void()> Initialized;
    // Handlers receive the number, description and location by non-const reference.
    std::function<void(int32_t& ErrNum, std::string& ErrDescription, std::string& ErrLocation)> OnError;
    std::function<void()> UnInitialized;

    // Engine-internal.
    int32_t GetEventHandle() const { return eventHandle_; }
    // GameControllers8::RouteEvent calls this for an in-use controller whose event handle matches
    // the routed event.
    void UpdateState();
    // The listed device; the controller opens this very instance, so identical controllers stay apart.
    void SetDeviceInfo(std::shared_ptr<SdlJoysticks> system, const JoystickInstance& instance);
    void EnumAxes();
    // True when the device's state differs from the one last signalled; the pump then delivers its event.
    bool TakeNewData();

private:
    // The device state of one read: scaled axes, hats and buttons.
    struct RawState {
        // There are eight axis slots, in the order of axes_. Povs has room for four hats, like
        // PointOfView0..3, and Buttons holds 128 entries, more than the 32 in QX_JOYSTATE.
        std::array<int32_t, 8> Axes{};
        std::array<int32_t, 4> Povs{};
        std::array<uint8_t, 128> Buttons{};
    };
    bool initStep(int32_t code);
    int32_t readState(CONST_QX_JOYSTICK_DATAFORMAT kind, RawState& into) const;
    void raiseError(int32_t code, const std::string& location);
    // field is a pointer to a JoystickAxis member, so this one routine can set whichever per-axis
    // setting the caller names.
    int32_t setAxisProperty(int32_t offset, int32_t JoystickAxis::*field, int32_t value);

    // GameControllers8::Add sets this to the product GUID text, a bar and the 1-based listing
    // position, so two identical controllers get different keys.
    std::string key_;
    std::shared_ptr<SdlJoysticks> system_;
    int32_t instanceId_ = -1;
    std::shared_ptr<SdlJoystickDevice> device_;
    bool acquired_ = false;
    // GameControllers8::RouteEvent matches on this, and PumpEvents passes it to
    // InputEngine8::RouteInputEvent; it starts at 0.
    int32_t eventHandle_ = 0;
    int32_t controllerType_ = 0;
    std::string ffDriver_, guidInstance_, guidProduct_, instanceName_, productName_;
    int16_t usage_ = 0, usagePage_ = 0;
    QX_DEVCAPS caps_;
    // A new controller uses eDIJoyStick1 until DataFormat sets another format.
    CONST_QX_JOYSTICK_DATAFORMAT dataFormat_ = eDIJoyStick1;
    std::array<bool, 8> axes_{};
    std::array<JoystickAxis, 8> axisSettings_{};
    RawState joyStateRaw_;
    RawState joyState2Raw_;
    std::shared_ptr<ForceFeedEffects8> effects_;
    // GameControllers8 routes events and pumps new data only for controllers where this is set.
    bool inUse_ = false;
    std::vector<int32_t> lastSignalled_;
};

} // namespace qx
