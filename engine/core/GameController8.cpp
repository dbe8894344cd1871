// One game controller: opening and configuring its device, its state records, change events and force feedback.
#include "engine/core/GameController8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/ForceFeedEffects8.h"
#include "engine/core/GameControllers8.h"
#include "engine/platform/input/HapticDevice.h"
#include "engine/platform/input/HapticEffect.h"
#include "engine/platform/input/InputBackend.h"
#include "engine/platform/input/SdlJoystickDevice.h"
#include "engine/platform/input/SdlJoysticks.h"

#include <SDL_joystick.h>

#include <algorithm>

namespace qx {

namespace {

// The Size that Capabilities writes into each capabilities record it fills.
constexpr int32_t kCapsSize = 44;
// Bits of the capabilities Flags: the first is set while the device is attached, the second while
// it has a haptic device.
constexpr int32_t kAttached = 0x1, kForceFeedback = 0x100;
// Device types: joystick, game pad, driving wheel, flight stick.
constexpr int32_t kJoystick = 0x14, kGamepad = 0x15, kDriving = 0x16, kFlight = 0x17;
// Force-feedback commands.
constexpr int32_t kReset = 0x1, kStopAll = 0x2, kPause = 0x4, kContinue = 0x8, kAllCommands = 0x3F;

// Maps SDL's joystick type to the code kept in DevType. Arcade sticks count as flight sticks, and
// every other type, unknown included, counts as a plain joystick.
int32_t deviceType(int32_t sdlType)
{
    switch (sdlType) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return kGamepad;
    case SDL_JOYSTICK_TYPE_WHEEL: return kDriving;
    case SDL_JOYSTICK_TYPE_ARCADE_STICK:
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return kFlight;
    default: return kJoystick;
    }
}

// Shared by both record kinds: raw axes 0 to 7 go in order to X, Y, Z, the three rotations and the
// two sliders, and raw hats 0 to 3 go to the four points of view.
template <typename State> void fillPositions(State& s, const auto& raw)
{
    s.X = raw.Axes[0];
    s.Y = raw.Axes[1];
    s.Z = raw.Axes[2];
    s.RotationX = raw.Axes[3];
    s.RotationY = raw.Axes[4];
    s.RotationZ = raw.Axes[5];
    s.Slider0 = raw.Axes[6];
    s.Slider1 = raw.Axes[7];
    s.PointOfView0 = raw.Povs[0];
    s.PointOfView1 = raw.Povs[1];
    s.PointOfView2 = raw.Povs[2];
    s.PointOfView3 = raw.Povs[3];
    // Buttons beyond the first 32 are dropped.
    for (size_t i = 0; i < s.Buttons.size(); ++i) s.Buttons[i] = raw.Buttons[i];
}

} // namespace

// The collection's link back is weak, so controller and collection do not keep each other alive.
// That link can only be set once the controller is owned by a shared_ptr, which is why the
// collection is made here.
std::shared_ptr<GameController8> GameController8::Create()
{
    auto controller = std::make_shared<GameController8>(Token{});
    controller->effects_ = std::make_shared<ForceFeedEffects8>();
    controller->effects_->Parent(controller);
    return controller;
}

GameController8::~GameController8()
{
    // UnloadController runs the UnInitialized handler, so an exception thrown by that handler
    // during destruction stops here instead of leaving the destructor.
    try {
        UnloadController();
    } catch (...) {
        // Teardown passes over failures.
    }
}

// Records which device to open; Initialize later opens it by the instance id kept here. The
// product and instance names both take the device's one name.
void GameController8::SetDeviceInfo(std::shared_ptr<SdlJoysticks> system, const JoystickInstance& instance)
{
    system_ = std::move(system);
    instanceId_ = instance.InstanceId;
    controllerType_ = deviceType(instance.Type);
    ffDriver_ = SdlJoysticks::GuidText({});
    guidInstance_ = SdlJoysticks::InstanceGuidText(instance);
    guidProduct_ = SdlJoysticks::GuidText(instance.ProductGuid);
    instanceName_ = instance.Name;
    productName_ = instance.Name;
    usagePage_ = 1; // generic desktop controls
    usage_ = controllerType_ == kGamepad ? 5 : 4;
}

QX_JOYSTATE GameController8::ConvertDIStateToQXState(const QX_JOYSTATE&) const
{
    return QX_JOYSTATE{};
}

// Failures are reported only through the OnError handler and are never thrown; with no handler
// set, the caller's return value is the only trace.
void GameController8::raiseError(int32_t code, const std::string& location)
{
    int32_t number = code;
    std::string description = code == QX_ERR_OBJECT_MISSING ? "Object variable or With block variable not set"
                                                            : inputResultText(code);
    std::string where = location;
    if (OnError) OnError(number, description, where);
}

// Returns whether Initialize may go on. On failure it also marks the controller not in use and
// reports the code with the location "Initialize Method".
bool GameController8::initStep(int32_t code)
{
    // A property for an axis the device lacks is skipped; anything else ends Initialize.
    if (code == QX_INPUT_OK || code == QX_INPUT_NOTFOUND) return true;
    inUse_ = false;
    raiseError(code, "Initialize Method");
    return false;
}

// Offsets are in bytes, four per axis: offset 0 is axis 0 and offset 4 is axis 1. An axis past the
// device's count or past the eighth gives NOTFOUND, which initStep treats as a skip; field picks
// which setting is written.
int32_t GameController8::setAxisProperty(int32_t offset, int32_t JoystickAxis::*field, int32_t value)
{
    const int32_t axis = offset / 4;
    if (!device_ || axis >= device_->AxisCount() || axis >= 8) return QX_INPUT_NOTFOUND;
    axisSettings_[static_cast<size_t>(axis)].*field = value;
    return QX_INPUT_OK;
}

// Only the first min(axis count, 8) axes are marked present; readState reports 0 for every other
// axis.
void GameController8::EnumAxes()
{
    axes_.fill(false);
    if (!device_) return;
    const int32_t count = std::min(device_->AxisCount(), 8);
    for (int32_t i = 0; i < count; ++i) axes_[static_cast<size_t>(i)] = true;
}

void GameController8::Initialize()
{
    device_ = SdlJoystickDevice::Open(system_, instanceId_);
    // A device that cannot be opened stops Initialize as not registered, before any other step
    // runs.
    if (!initStep(device_ ? QX_INPUT_OK : QX_INPUT_DEVICENOTREG)) return;
    const bool knownFormat = dataFormat_ == eDIJoyStick1 || dataFormat_ == eDIJoyStick2;
    if (!initStep(knownFormat ? QX_INPUT_OK : QX_INPUT_INVALIDPARAM)) return;
    (void)Capabilities();
    EnumAxes();
    // Handles come from a counter in the calling thread's engine state: the first controller
    // initialized on a thread gets 1, and each later one gets the next number.
    eventHandle_ = ++engineState().input.NextEventHandle;
    // Only axes 0 and 1 get the dead zone and, below, the saturation; a single-axis device skips
    // the second through NOTFOUND.
    for (int32_t offset : {0, 4}) {
        if (!initStep(setAxisProperty(offset, &JoystickAxis::DeadZone, 1000))) return;
    }
    for (int32_t offset : {0, 4}) {
        if (!initStep(setAxisProperty(offset, &JoystickAxis::Saturation, 9500))) return;
    }
    // The 0 to 10000 range is set on all eight axis settings, whether the axis is present or not.
    for (JoystickAxis& axis : axisSettings_) {
        axis.Min = 0;
        axis.Max = 10000;
    }
    if (!initStep(device_->Attached() ? QX_INPUT_OK : QX_INPUT_INPUTLOST)) return;
    acquired_ = true;
    try {
        // An Error thrown here, such as the object-missing one when the effects collection is
        // gone, becomes an Initialize failure that carries its code.
        RefreshForceFeedEffects(qx_ALL);
    } catch (const Error& e) {
        initStep(e.code());
        return;
    }
    // Clearing first makes the current sample the baseline, so the first TakeNewData after
    // Initialize reports only later changes.
    lastSignalled_.clear();
    (void)TakeNewData();
    inUse_ = true;
    if (Initialized) Initialized();
}

// The checks run in order: no device, not acquired, detached, then wrong record kind. On any
// failure into is left untouched, so the last good record stays.
int32_t GameController8::readState(CONST_QX_JOYSTICK_DATAFORMAT kind, RawState& into) const
{
    if (!device_) return QX_INPUT_NOTINITIALIZED;
    if (!acquired_) return QX_INPUT_NOTACQUIRED;
    if (!device_->Attached()) return QX_INPUT_INPUTLOST;
    // A record of the other kind than the data format does not match the device.
    if (kind != dataFormat_) return QX_INPUT_INVALIDPARAM;
    const JoystickSample sample = device_->Read();
    RawState state;
    // Absent axes read 0; present ones pass through their axis settings.
    for (size_t i = 0; i < state.Axes.size(); ++i) {
        state.Axes[i] = axes_[i] ? axisSettings_[i].Scale(sample.Axes[i]) : 0;
    }
    state.Povs = sample.Povs;
    state.Buttons = sample.Buttons;
    into = state;
    return QX_INPUT_OK;
}

void GameController8::UpdateState()
{
    if (!device_) return;
    int32_t lastFailure = QX_INPUT_OK;
    // Both record kinds are read, but only the one matching dataFormat_ can succeed. For example,
    // with eDIJoyStick1 on an attached device, the first read succeeds and the second gives
    // INVALIDPARAM, so Change still fires. When the device is unplugged, both reads give INPUTLOST
    // and Change does not fire.
    if (int32_t hr = readState(eDIJoyStick1, joyStateRaw_); hr != QX_INPUT_OK) lastFailure = hr;
    if (int32_t hr = readState(eDIJoyStick2, joyState2Raw_); hr != QX_INPUT_OK) lastFailure = hr;
    if (lastFailure == QX_INPUT_NOTACQUIRED || lastFailure == QX_INPUT_INPUTLOST) {
        // No Change event is raised this time. Acquisition follows the attached state, so a device
        // plugged back in is read again on a later update.
        acquired_ = device_->Attached();
        return;
    }
    // The record of the other kind keeps whatever was last stored in it.
    QX_JOYSTATE state = ControllerState();
    QX_JOYSTATE2 advanced = ControllerStateAdvanced();
    if (Change) Change(state, advanced);
}

// Flattens the unscaled axes, hats and buttons plus an attached flag into one list and compares it
// with the last list signalled. It returns true and keeps the new list only when some value
// differs, so a detach or re-attach alone counts as new data.
bool GameController8::TakeNewData()
{
    if (!device_) return false;
    const JoystickSample sample = device_->Read();
    std::vector<int32_t> now(sample.Axes.begin(), sample.Axes.end());
    now.insert(now.end(), sample.Povs.begin(), sample.Povs.end());
    now.insert(now.end(), sample.Buttons.begin(), sample.Buttons.end());
    now.push_back(device_->Attached() ? 1 : 0);
    if (now == lastSignalled_) return false;
    lastSignalled_ = std::move(now);
    return true;
}

// Built from the last stored record with no device read, so it reflects the latest UpdateState.
QX_JOYSTATE GameController8::ControllerState() const
{
    QX_JOYSTATE state;
    fillPositions(state, joyStateRaw_);
    return state;
}

QX_JOYSTATE2 GameController8::ControllerStateAdvanced() const
{
    // Velocities, accelerations and forces are not reported by these devices and stay 0.
    QX_JOYSTATE2 state;
    fillPositions(state, joyState2Raw_);
    return state;
}

// Refreshes the kept caps_ and returns a copy. Without a device it returns an empty record and
// leaves caps_ as it was.
QX_DEVCAPS GameController8::Capabilities()
{
    if (!device_) return QX_DEVCAPS{};
    caps_ = QX_DEVCAPS{};
    caps_.Size = kCapsSize;
    caps_.Flags = (device_->Attached() ? kAttached : 0) | (device_->Haptic() ? kForceFeedback : 0);
    caps_.DevType = controllerType_;
    caps_.Axes = device_->AxisCount();
    caps_.Buttons = device_->ButtonCount();
    caps_.POVs = device_->HatCount();
    return caps_;
}

void GameController8::Poll()
{
    if (!device_) return;
    // One pass of the engine's own events: pending controller data reach their controllers.
    GameControllers8::PumpEvents();
}

// Asks the system for its current list on every call and looks for this instance id; it gives
// false before SetDeviceInfo.
bool GameController8::IsConnected() const
{
    if (!system_) return false;
    for (const JoystickInstance& listed : system_->Enumerate()) {
        if (listed.InstanceId == instanceId_) return true;
    }
    return false;
}

// Fires UnInitialized on every call, including when nothing was loaded and when called from the
// destructor.
void GameController8::UnloadController()
{
    // The event handle needs no unregistering: events are delivered by the engine's own pump.
    acquired_ = false;
    device_.reset();
    effects_.reset();
    if (UnInitialized) UnInitialized();
}

// Each offered kind is stored under its GUID, used as both key and collection key; with no haptic
// device the list stays empty after clearing.
void GameController8::RefreshForceFeedEffects(CONST_QX_EFFECT_TYPE eEffectType)
{
    if (!device_) return;
    if (!effects_) throw Error(QX_ERR_OBJECT_MISSING, "RefreshForceFeedEffects", "Object variable or With block variable not set");
    effects_->Clear();
    const std::shared_ptr<HapticDevice> haptic = device_->Haptic();
    if (!haptic) return;
    for (const EffectKind& kind : haptic->Offered(eEffectType)) {
        effects_->Add(kind.Guid, kind.DynamicParams, kind.Guid, kind.Name, kind.StaticParams, kind.Type, kind.Guid);
    }
}

// The error code depends on the case: no haptic device gives UNSUPPORTED, an unknown GUID gives
// DEVICENOTREG, and a custom force gives INVALIDPARAM; otherwise the code is the result of
// creating the effect. Any failure is reported through OnError and nullptr is returned; without an
// open device, nullptr comes back unreported.
std::shared_ptr<HapticEffect> GameController8::CreateForceFeedEffect(const std::string& EffectGuid,
                                                                     const QX_EFFECT& EffectInfo)
{
    if (!device_) return nullptr;
    const std::shared_ptr<HapticDevice> haptic = device_->Haptic();
    const EffectKind* kind = HapticDevice::KindByGuid(EffectGuid);
    int32_t code = QX_INPUT_UNSUPPORTED;
    if (haptic && kind == nullptr) code = QX_INPUT_DEVICENOTREG;
    // A custom force needs its samples: CreateCustomForceFeedEffect makes it.
    if (haptic && kind != nullptr && kind->Type == qx_CUSTOMFORCE) code = QX_INPUT_INVALIDPARAM;
    if (haptic && kind != nullptr && kind->Type != qx_CUSTOMFORCE) {
        SDL_HapticEffect record = HapticDevice::BuildEffect(*kind, EffectInfo);
        int id = -1;
        code = haptic->Create(record, id);
        // The effect keeps a share of the haptic device and the record it was made from; ordinary
        // effects carry no samples.
        if (code == QX_INPUT_OK) return std::make_shared<HapticEffect>(haptic, id, *kind, record, std::vector<uint16_t>{});
    }
    raiseError(code, "CreateForceFeedEffect");
    return nullptr;
}

std::shared_ptr<HapticEffect> GameController8::CreateCustomForceFeedEffect(const QX_EFFECT& EffectInfo, int32_t Channels,
                                                                           int32_t SamplePeriod, int32_t nSamples,
                                                                           const std::vector<int32_t>& SampleData)
{
    if (!device_) return nullptr;
    std::vector<uint16_t> samples;
    SDL_HapticEffect record{};
    // A failed build is reported with its own code even when there is no haptic device; only a
    // good build goes on to look for one.
    int32_t code = HapticDevice::BuildCustomEffect(EffectInfo, Channels, SamplePeriod, nSamples, SampleData, samples, record);
    const std::shared_ptr<HapticDevice> haptic = code == QX_INPUT_OK ? device_->Haptic() : nullptr;
    if (code == QX_INPUT_OK && !haptic) code = QX_INPUT_UNSUPPORTED;
    if (haptic) {
        int id = -1;
        code = haptic->Create(record, id);
        const EffectKind* kind = HapticDevice::KindByGuid("{13541C2B-8E33-11D0-9AD0-00A0C9A06E35}");
        // The built samples move into the effect, which keeps them with its record.
        if (code == QX_INPUT_OK) return std::make_shared<HapticEffect>(haptic, id, *kind, record, std::move(samples));
    }
    raiseError(code, "CreateCustomForceFeedEffect");
    return nullptr;
}

// Without a device this gives 0; with no haptic device it reports UNSUPPORTED and returns that
// code; otherwise it returns the haptic device's own state.
int32_t GameController8::GetForceFeedbackState()
{
    if (!device_) return 0;
    const std::shared_ptr<HapticDevice> haptic = device_->Haptic();
    if (haptic) return haptic->State();
    raiseError(QX_INPUT_UNSUPPORTED, "GetForceFeedbackState");
    return QX_INPUT_UNSUPPORTED;
}

int32_t GameController8::SendForceFeedbackCommand(const int32_t& Flags)
{
    if (!device_) return 0;
    const std::shared_ptr<HapticDevice> haptic = device_->Haptic();
    int32_t code = haptic ? QX_INPUT_OK : QX_INPUT_UNSUPPORTED;
    // Flags must be non-zero and within the six command bits; for example, 0x40 is rejected as
    // invalid.
    if (code == QX_INPUT_OK && (Flags == 0 || (Flags & ~kAllCommands) != 0)) code = QX_INPUT_INVALIDPARAM;
    // Reset and stop-all both stop every effect. The steps run in order, so 0xC (pause and
    // continue) pauses and then resumes, ending unpaused; the first failing step ends the chain.
    if (code == QX_INPUT_OK && (Flags & (kReset | kStopAll)) != 0) code = haptic->StopAll();
    if (code == QX_INPUT_OK && (Flags & kPause) != 0) code = haptic->Pause(true);
    if (code == QX_INPUT_OK && (Flags & kContinue) != 0) code = haptic->Pause(false);
    // Switching the actuators has no counterpart here and is accepted as it is.
    if (code == QX_INPUT_OK) return 0;
    raiseError(code, "SendForceFeedbackCommand");
    return code;
}

} // namespace qx
