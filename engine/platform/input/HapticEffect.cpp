// A force-feedback effect created on a controller: the client starts, stops and changes it.
#include "engine/platform/input/HapticEffect.h"

#include "engine/core/Error.h"
#include "engine/platform/input/InputBackend.h"

#include <SDL.h>

namespace qx {

HapticEffect::HapticEffect(std::shared_ptr<HapticDevice> device, int id, const EffectKind& kind,
                           const SDL_HapticEffect& record, std::vector<uint16_t> samples)
    : device_(std::move(device)), id_(id), kind_(kind), record_(record), samples_(std::move(samples))
{
    // `samples` has just been moved into the member, so the custom record is re-pointed at the
    // member's buffer instead of the caller's.
    if (record_.type == SDL_HAPTIC_CUSTOM) record_.custom.data = samples_.data();
}

HapticEffect::~HapticEffect()
{
    // The shared device outlives its controller's unload; Destroy then does nothing because the
    // device is closed.
    if (device_) device_->Destroy(id_);
}

void HapticEffect::check(int32_t code, const char* method) const
{
    if (code != QX_INPUT_OK) throw Error(code, method, inputResultText(code));
}

void HapticEffect::Start(int32_t iterations)
{
    // Any negative count, such as -1, plays the effect without end.
    const Uint32 count = iterations < 0 ? SDL_HAPTIC_INFINITY : static_cast<Uint32>(iterations);
    check(device_->Run(id_, count), "Start");
}

void HapticEffect::Stop()
{
    check(device_->Stop(id_), "Stop");
}

void HapticEffect::SetParameters(const QX_EFFECT& info)
{
    SDL_HapticEffect changed = record_;
    // A custom force copies the current record, so its sample pointer into samples_ is kept. Every
    // other kind is rebuilt entirely from `info`.
    if (kind_.Type == 5) {
        HapticDevice::ApplyCustomTiming(changed, info);
    } else {
        changed = HapticDevice::BuildEffect(kind_, info);
    }
    check(device_->Update(id_, changed), "SetParameters");
    // Reached only when the update succeeded, because check throws first.
    record_ = changed;
}

} // namespace qx
