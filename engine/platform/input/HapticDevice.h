// The force-feedback side of one opened controller, over SDL haptics: the effects it offers and plays.
#pragma once

#include "engine/platform/input/EffectRecord.h"

#include <SDL2/SDL_haptic.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _SDL_Joystick;

namespace qx {

class SdlJoysticks;

// One kind of effect as a device lists it.
struct EffectKind {
    const char* Guid;
    const char* Name;
    int32_t Type;          // effect type: 1 constant, 2 ramp, 3 periodic, 4 condition, 5 custom
    int32_t StaticParams;  // parameter flags the effect supports
    int32_t DynamicParams; // parameter flags that can change while it plays
    uint16_t SdlType;
};

class HapticDevice {
public:
    // The force feedback of `joystick`; nullptr when it has none.
    static std::shared_ptr<HapticDevice> FromJoystick(_SDL_Joystick* joystick, std::shared_ptr<SdlJoysticks> system);
    ~HapticDevice();
    HapticDevice(const HapticDevice&) = delete;
    HapticDevice& operator=(const HapticDevice&) = delete;

    // Every effect kind the engine knows, and the one with GUID text `guid` (any case), or nullptr.
    static const std::vector<EffectKind>& Kinds();
    static const EffectKind* KindByGuid(const std::string& guid);
    // The kinds this device plays whose type is `type` (0 for all).
    std::vector<EffectKind> Offered(int32_t type) const;

    // `info` as the device record of an effect of `kind`.
    static SDL_HapticEffect BuildEffect(const EffectKind& kind, const QX_EFFECT& info);
    // A custom force of `channels` interleaved channels; `nSamples` counts all samples. Fails with
    // invalid-parameter when the counts are out of range or `data` holds fewer samples than declared.
    static int32_t BuildCustomEffect(const QX_EFFECT& info, int32_t channels, int32_t samplePeriod, int32_t nSamples,
                                     const std::vector<int32_t>& data, std::vector<uint16_t>& storage,
                                     SDL_HapticEffect& effect);

    // Takes the timing, direction and envelope of `info` into the custom force `effect`; its samples stay.
    static void ApplyCustomTiming(SDL_HapticEffect& effect, const QX_EFFECT& info);

    bool IsOpen() const { return haptic_ != nullptr; }
    // Each returns 0 or a failure code.
    int32_t Create(SDL_HapticEffect& effect, int& id);
    int32_t Run(int id, uint32_t iterations);
    int32_t Stop(int id);
    int32_t Update(int id, SDL_HapticEffect& effect);
    void Destroy(int id);
    int32_t StopAll();
    int32_t Pause(bool paused);
    // Force-feedback state flags: empty, stopped, paused, actuators and power.
    int32_t State() const;
    // Ends every effect; later calls fail as not initialised.
    void Close();

private:
    HapticDevice(SDL_Haptic* haptic, std::shared_ptr<SdlJoysticks> system);

    SDL_Haptic* haptic_;
    std::shared_ptr<SdlJoysticks> system_;
    std::vector<int> effects_;
    bool paused_ = false;
};

} // namespace qx
