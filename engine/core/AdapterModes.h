// Where the driver dialog's lists come from: the adapters and their display modes.
#pragma once

#include "engine/platform/gfx/Platform.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qx {

// Each call may throw qx::Error when the adapter or mode cannot be read.
class AdapterModes {
public:
    virtual ~AdapterModes() = default;
    virtual int32_t GetAdapterCount() = 0;
    // The adapter identifier's description text.
    virtual std::string GetAdapterDescription(int32_t adapter) = 0;
    virtual int32_t GetAdapterModeCount(int32_t adapter) = 0;
    virtual gfx::DisplayMode EnumAdapterModes(int32_t adapter, int32_t mode) = 0;
};

// The adapters of the graphics platform.
std::unique_ptr<AdapterModes> platformAdapterModes(gfx::PlatformPtr platform);

} // namespace qx
