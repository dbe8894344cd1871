// A force-feedback effect created on a controller: the client starts, stops and changes it.
#pragma once

#include "engine/platform/input/EffectRecord.h"
#include "engine/platform/input/HapticDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qx {

class HapticEffect {
public:
    // Takes over effect `id` of `device`, made from `record`; a custom force's record points into `samples`.
    HapticEffect(std::shared_ptr<HapticDevice> device, int id, const EffectKind& kind, const SDL_HapticEffect& record,
                 std::vector<uint16_t> samples);
    ~HapticEffect();
    HapticEffect(const HapticEffect&) = delete;
    HapticEffect& operator=(const HapticEffect&) = delete;

    // Plays the effect `iterations` times (-1 for ever). Each throws qx::Error when the device refuses,
    // also after its controller was unloaded.
    void Start(int32_t iterations = 1);
    void Stop();
    // Replaces the effect's parameters, also while it plays; a custom force keeps its samples.
    void SetParameters(const QX_EFFECT& info);
    const char* EffectGuid() const { return kind_.Guid; }

private:
    void check(int32_t code, const char* method) const;

    std::shared_ptr<HapticDevice> device_;
    int id_;
    EffectKind kind_;
    SDL_HapticEffect record_;
    std::vector<uint16_t> samples_;
};

} // namespace qx
