// The force-feedback side of one opened controller, over SDL haptics: the effects it offers and plays.
#include "engine/platform/input/HapticDevice.h"

#include "engine/platform/input/InputBackend.h"
#include "engine/platform/input/SdlJoysticks.h"
#include "runtime/TextCase.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

// Parameter flags.
constexpr int32_t kDuration = 0x1, kSamplePeriod = 0x2, kAxes = 0x20, kDirection = 0x40, kEnvelope = 0x80,
                  kTypeSpecific = 0x100, kStartDelay = 0x200;
constexpr int32_t kCommon = kDuration | kAxes | kDirection | kTypeSpecific | kStartDelay;

// State flags.
constexpr int32_t kEmpty = 0x1, kStopped = 0x2, kPaused = 0x4, kActuatorsOn = 0x10, kPowerOn = 0x40;

Sint16 level(int32_t value)
{
    // Clamps to -10000..10000, then scales so 10000 gives 32767 and -10000 gives -32767. For
    // example, 5000 gives 16383.5, which the default round-to-nearest-even mode turns into 16384.
    const double scaled = std::clamp(value, -10000, 10000) * 32767.0 / 10000.0;
    return static_cast<Sint16>(std::nearbyint(scaled));
}

Uint16 positiveLevel(int32_t value)
{
    // Negative values clamp to 0, so the unsigned fields this fills get 0..65535. For example,
    // 5000 gives 32767.5, which rounds to 32768.
    const double scaled = std::clamp(value, 0, 10000) * 65535.0 / 10000.0;
    return static_cast<Uint16>(std::nearbyint(scaled));
}

// Microseconds to the device's milliseconds, saturated to what the field holds.
Uint16 shortTime(int32_t microseconds)
{
    // Integer division truncates, so 1500 µs becomes 1 ms and 999 µs becomes 0. Negative times
    // give 0, and anything beyond 65535 ms saturates.
    return static_cast<Uint16>(std::clamp(microseconds / 1000, 0, 65535));
}

Uint32 length(int32_t microseconds)
{
    // The infinite marker must be tested before dividing, because -1 / 1000 would be 0, a
    // zero-length effect. Any other negative duration also gives 0.
    if (microseconds == QX_EFFECT::kInfinite) return SDL_HAPTIC_INFINITY;
    return static_cast<Uint32>(std::max(microseconds / 1000, 0));
}

SDL_HapticDirection direction(const QX_EFFECT& info)
{
    // Value-initialised, so the third Cartesian component stays 0 and the force lies in the X/Y
    // plane.
    SDL_HapticDirection d{};
    d.type = SDL_HAPTIC_CARTESIAN;
    d.dir[0] = info.DirectionX;
    d.dir[1] = info.DirectionY;
    return d;
}

template <typename Effect> void envelope(Effect& e, const QX_EFFECT& info)
{
    // Without an envelope the fields keep whatever the caller left in `e`: zero from BuildEffect's
    // `e{}`, or the explicit reset in ApplyCustomTiming.
    if (!info.UseEnvelope) return;
    e.attack_length = shortTime(info.Envelope.AttackTime);
    e.attack_level = positiveLevel(info.Envelope.AttackLevel);
    e.fade_length = shortTime(info.Envelope.FadeTime);
    e.fade_level = positiveLevel(info.Envelope.FadeLevel);
}

template <typename Effect> void timing(Effect& e, const QX_EFFECT& info)
{
    e.direction = direction(info);
    e.length = length(info.Duration);
    e.delay = shortTime(info.StartDelay);
}

void condition(SDL_HapticCondition& c, int axis, const QX_CONDITION& in)
{
    // Saturations and the dead band use the unsigned 0..65535 scale; coefficients and the centre
    // use the signed scale.
    c.right_sat[axis] = positiveLevel(in.PositiveSaturation);
    c.left_sat[axis] = positiveLevel(in.NegativeSaturation);
    c.right_coeff[axis] = level(in.PositiveCoefficient);
    c.left_coeff[axis] = level(in.NegativeCoefficient);
    c.deadband[axis] = positiveLevel(in.DeadBand);
    c.center[axis] = level(in.Offset);
}

int32_t sdlFailure()
{
    // Every SDL failure reports this one generic code, so SDL's own error text is not passed on.
    return QX_INPUT_GENERIC;
}

} // namespace

const std::vector<EffectKind>& HapticDevice::Kinds()
{
    // Built once on first use. References and KindByGuid pointers into it stay valid for the rest
    // of the program. The four periodic kinds share Type 3, and the four conditions share Type 4.
    static const std::vector<EffectKind> kinds = {
        {"{13541C20-8E33-11D0-9AD0-00A0C9A06E35}", "Constant Force", 1, kCommon | kEnvelope, kCommon | kEnvelope,
         SDL_HAPTIC_CONSTANT},
        {"{13541C21-8E33-11D0-9AD0-00A0C9A06E35}", "Ramp Force", 2, kCommon | kEnvelope, kCommon | kEnvelope,
         SDL_HAPTIC_RAMP},
        {"{13541C23-8E33-11D0-9AD0-00A0C9A06E35}", "Sine", 3, kCommon | kEnvelope, kCommon | kEnvelope, SDL_HAPTIC_SINE},
        {"{13541C24-8E33-11D0-9AD0-00A0C9A06E35}", "Triangle", 3, kCommon | kEnvelope, kCommon | kEnvelope,
         SDL_HAPTIC_TRIANGLE},
        {"{13541C25-8E33-11D0-9AD0-00A0C9A06E35}", "Sawtooth Up", 3, kCommon | kEnvelope, kCommon | kEnvelope,
         SDL_HAPTIC_SAWTOOTHUP},
        {"{13541C26-8E33-11D0-9AD0-00A0C9A06E35}", "Sawtooth Down", 3, kCommon | kEnvelope, kCommon | kEnvelope,
         SDL_HAPTIC_SAWTOOTHDOWN},
        {"{13541C27-8E33-11D0-9AD0-00A0C9A06E35}", "Spring", 4, kCommon, kCommon, SDL_HAPTIC_SPRING},
        {"{13541C28-8E33-11D0-9AD0-00A0C9A06E35}", "Damper", 4, kCommon, kCommon, SDL_HAPTIC_DAMPER},
        {"{13541C29-8E33-11D0-9AD0-00A0C9A06E35}", "Inertia", 4, kCommon, kCommon, SDL_HAPTIC_INERTIA},
        {"{13541C2A-8E33-11D0-9AD0-00A0C9A06E35}", "Friction", 4, kCommon, kCommon, SDL_HAPTIC_FRICTION},
        {"{13541C2B-8E33-11D0-9AD0-00A0C9A06E35}", "Custom Force", 5, kCommon | kEnvelope | kSamplePeriod,
         kCommon | kEnvelope | kSamplePeriod, SDL_HAPTIC_CUSTOM},
    };
    return kinds;
}

const EffectKind* HapticDevice::KindByGuid(const std::string& guid)
{
    for (const EffectKind& kind : Kinds()) {
        if (rt::equalNoCase(kind.Guid, guid)) return &kind;
    }
    return nullptr;
}

SDL_HapticEffect HapticDevice::BuildEffect(const EffectKind& kind, const QX_EFFECT& info)
{
    SDL_HapticEffect e{};
    e.type = kind.SdlType;
    // Type 5 (custom) falls to default and gets only its SDL type here, because its samples come
    // from BuildCustomEffect.
    switch (kind.Type) {
    case 1:
        timing(e.constant, info);
        e.constant.level = level(info.ConstantMagnitude);
        envelope(e.constant, info);
        break;
    case 2:
        timing(e.ramp, info);
        e.ramp.start = level(info.RampStart);
        e.ramp.end = level(info.RampEnd);
        envelope(e.ramp, info);
        break;
    case 3:
        timing(e.periodic, info);
        e.periodic.period = shortTime(info.PeriodicPeriod);
        e.periodic.magnitude = level(info.PeriodicMagnitude);
        e.periodic.offset = level(info.PeriodicOffset);
        // Folds any phase, including negative ones, into 0..35999. For example, -9000 gives -9000
        // + 36000 = 27000, and 45000 gives 9000.
        e.periodic.phase = static_cast<Uint16>(((info.PeriodicPhase % 36000) + 36000) % 36000);
        envelope(e.periodic, info);
        break;
    case 4:
        timing(e.condition, info);
        condition(e.condition, 0, info.ConditionX);
        condition(e.condition, 1, info.ConditionY);
        break;
    default:
        break;
    }
    return e;
}

int32_t HapticDevice::BuildCustomEffect(const QX_EFFECT& info, int32_t channels, int32_t samplePeriod,
                                        int32_t nSamples, const std::vector<int32_t>& data,
                                        std::vector<uint16_t>& storage, SDL_HapticEffect& effect)
{
    // The total sample count must divide evenly among the channels. For example, 2 channels and 6
    // samples give 3 frames.
    if (channels < 1 || channels > 255 || nSamples < 1 || nSamples % channels != 0) return QX_INPUT_INVALIDPARAM;
    // `data` may hold more than `nSamples`; the extra values are ignored. The frame limit matches
    // the 16-bit `samples` field.
    if (static_cast<size_t>(nSamples) > data.size() || nSamples / channels > 65535) return QX_INPUT_INVALIDPARAM;
    storage.resize(static_cast<size_t>(nSamples));
    // Each value is scaled like any signed level and stored as the 16-bit pattern of that Sint16.
    for (size_t i = 0; i < storage.size(); ++i) storage[i] = static_cast<uint16_t>(level(data[i]));
    effect = SDL_HapticEffect{};
    effect.type = SDL_HAPTIC_CUSTOM;
    effect.custom.channels = static_cast<Uint8>(channels);
    effect.custom.samples = static_cast<Uint16>(nSamples / channels);
    // The effect points into `storage`, so `storage` must stay alive and unresized for as long as
    // the record is used.
    effect.custom.data = storage.data();
    QX_EFFECT timed = info;
    // The explicit sample period overrides the one in `info`.
    timed.SamplePeriod = samplePeriod;
    ApplyCustomTiming(effect, timed);
    return QX_INPUT_OK;
}

void HapticDevice::ApplyCustomTiming(SDL_HapticEffect& effect, const QX_EFFECT& info)
{
    timing(effect.custom, info);
    effect.custom.period = shortTime(info.SamplePeriod);
    // Cleared first so that an envelope from an earlier record does not survive when `info` turns
    // the envelope off.
    effect.custom.attack_length = effect.custom.fade_length = 0;
    effect.custom.attack_level = effect.custom.fade_level = 0;
    envelope(effect.custom, info);
}

std::shared_ptr<HapticDevice> HapticDevice::FromJoystick(_SDL_Joystick* joystick, std::shared_ptr<SdlJoysticks> system)
{
    // Each check returns nullptr rather than failing, so callers treat the controller as having no
    // force feedback.
    if (joystick == nullptr || !system || !system->HapticAvailable()) return nullptr;
    if (SDL_JoystickIsHaptic(joystick) != SDL_TRUE) return nullptr;
    SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(joystick);
    if (haptic == nullptr) return nullptr;
    // The constructor is private, so the object is made with `new` here. It holds a reference to
    // `system` for its whole life.
    return std::shared_ptr<HapticDevice>(new HapticDevice(haptic, std::move(system)));
}

HapticDevice::HapticDevice(SDL_Haptic* haptic, std::shared_ptr<SdlJoysticks> system)
    : haptic_(haptic), system_(std::move(system))
{
}

HapticDevice::~HapticDevice()
{
    Close();
}

std::vector<EffectKind> HapticDevice::Offered(int32_t type) const
{
    std::vector<EffectKind> list;
    if (haptic_ == nullptr) return list;
    // SDL_HapticQuery returns a bit mask of supported effect kinds, and each SdlType is one of
    // those bits. A closed device lists nothing.
    const unsigned supported = SDL_HapticQuery(haptic_);
    for (const EffectKind& kind : Kinds()) {
        if ((supported & kind.SdlType) != 0 && (type == 0 || type == kind.Type)) list.push_back(kind);
    }
    return list;
}

int32_t HapticDevice::Create(SDL_HapticEffect& effect, int& id)
{
    if (haptic_ == nullptr) return QX_INPUT_NOTINITIALIZED;
    // The kind is checked against the device before SDL is asked to create the effect.
    if ((SDL_HapticQuery(haptic_) & effect.type) == 0) return QX_INPUT_UNSUPPORTED;
    // `id` is written even when SDL fails, and is then negative.
    id = SDL_HapticNewEffect(haptic_, &effect);
    if (id < 0) return sdlFailure();
    // Recorded so that State can poll the effect and Close can forget it.
    effects_.push_back(id);
    return QX_INPUT_OK;
}

int32_t HapticDevice::Run(int id, uint32_t iterations)
{
    if (haptic_ == nullptr) return QX_INPUT_NOTINITIALIZED;
    return SDL_HapticRunEffect(haptic_, id, iterations) == 0 ? QX_INPUT_OK : sdlFailure();
}

int32_t HapticDevice::Stop(int id)
{
    if (haptic_ == nullptr) return QX_INPUT_NOTINITIALIZED;
    return SDL_HapticStopEffect(haptic_, id) == 0 ? QX_INPUT_OK : sdlFailure();
}

int32_t HapticDevice::Update(int id, SDL_HapticEffect& effect)
{
    if (haptic_ == nullptr) return QX_INPUT_NOTINITIALIZED;
    return SDL_HapticUpdateEffect(haptic_, id, &effect) == 0 ? QX_INPUT_OK : sdlFailure();
}

void HapticDevice::Destroy(int id)
{
    if (haptic_ == nullptr) return;
    SDL_HapticDestroyEffect(haptic_, id);
    // Removes every entry equal to `id`; an unknown id changes nothing. After Close this returns
    // before touching SDL.
    effects_.erase(std::remove(effects_.begin(), effects_.end(), id), effects_.end());
}

int32_t HapticDevice::StopAll()
{
    if (haptic_ == nullptr) return QX_INPUT_NOTINITIALIZED;
    return SDL_HapticStopAll(haptic_) == 0 ? QX_INPUT_OK : sdlFailure();
}

int32_t HapticDevice::Pause(bool paused)
{
    if (haptic_ == nullptr) return QX_INPUT_NOTINITIALIZED;
    if ((SDL_HapticQuery(haptic_) & SDL_HAPTIC_PAUSE) == 0) return QX_INPUT_UNSUPPORTED;
    const int rc = paused ? SDL_HapticPause(haptic_) : SDL_HapticUnpause(haptic_);
    if (rc != 0) return sdlFailure();
    // Updated only after SDL succeeds, so State never reports a pause that failed.
    paused_ = paused;
    return QX_INPUT_OK;
}

int32_t HapticDevice::State() const
{
    // A closed device reports no flags at all.
    if (haptic_ == nullptr) return 0;
    // Actuators and power are always reported while the device is open.
    int32_t flags = kActuatorsOn | kPowerOn;
    if (effects_.empty()) flags |= kEmpty;
    if (paused_) flags |= kPaused;
    bool playing = false;
    // Without status support no effect counts as playing, so the device always reads as stopped.
    // For example, with effects 3 and 5 where 5 is playing: 0x10 | 0x40 = 0x50, or 0x54 if paused.
    if ((SDL_HapticQuery(haptic_) & SDL_HAPTIC_STATUS) != 0) {
        for (int id : effects_) playing = playing || SDL_HapticGetEffectStatus(haptic_, id) == 1;
    }
    if (!playing) flags |= kStopped;
    return flags;
}

void HapticDevice::Close()
{
    // Safe to call twice; the destructor calls it again after any explicit Close.
    if (haptic_ == nullptr) return;
    SDL_HapticClose(haptic_);
    // Nulled so every later call returns not-initialised or does nothing. The id list is cleared
    // so State and Destroy no longer refer to old effects.
    haptic_ = nullptr;
    effects_.clear();
}

} // namespace qx
