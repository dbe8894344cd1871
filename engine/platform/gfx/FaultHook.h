// A per-thread hook that makes chosen device steps fail, so tests can drive the start-up fallbacks.
#pragma once

#include <cstdint>
#include <functional>

namespace qx::gfx {

enum class FaultPoint {
    AdapterIdentifier,
    DisplayMode,
    CheckDeviceFormat,
    CheckDepthStencilMatch,
    CheckDeviceType,
    AdapterCaps,
    CreateDevice,
    Reset,
    CreateTexture,
    CreateBuffer,
    Present,
    ReadBack,
};

// What the step is about: the device type and the format it concerns (0 when none).
struct FaultQuery {
    FaultPoint point;
    int32_t deviceType = 0;
    int32_t format = 0;
};

// True from the hook makes the step fail as the driver would refuse it.
using FaultHookFn = std::function<bool(const FaultQuery&)>;

// Installs the hook for the calling thread (empty: no faults); returns the previous one.
FaultHookFn setFaultHook(FaultHookFn hook);

// Whether the installed hook fails this step.
bool faultInjected(FaultPoint point, int32_t deviceType = 0, int32_t format = 0);

// Installs a hook for the lifetime of the object and restores the previous one afterwards.
class ScopedFaultHook {
public:
    explicit ScopedFaultHook(FaultHookFn hook) : previous_(setFaultHook(std::move(hook))) {}
    ~ScopedFaultHook() { setFaultHook(std::move(previous_)); }
    ScopedFaultHook(const ScopedFaultHook&) = delete;
    ScopedFaultHook& operator=(const ScopedFaultHook&) = delete;

private:
    FaultHookFn previous_;
};

} // namespace qx::gfx
