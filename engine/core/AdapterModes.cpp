// The driver dialog's lists read from the graphics platform.
#include "engine/core/AdapterModes.h"

namespace qx {

namespace {

// Serves the driver dialog's adapter and mode lists from a graphics platform handle: each override
// passes its adapter and mode numbers unchanged to the platform and returns its answer, except the
// description, which is read from the adapter identifier.
class PlatformAdapterModes final : public AdapterModes {
public:
    explicit PlatformAdapterModes(gfx::PlatformPtr platform) : platform_(std::move(platform)) {}

    int32_t GetAdapterCount() override { return platform_->GetAdapterCount(); }
    std::string GetAdapterDescription(int32_t adapter) override
    {
        return platform_->GetAdapterIdentifier(adapter).Description;
    }
    int32_t GetAdapterModeCount(int32_t adapter) override { return platform_->GetAdapterModeCount(adapter); }
    gfx::DisplayMode EnumAdapterModes(int32_t adapter, int32_t mode) override
    {
        return platform_->EnumAdapterModes(adapter, mode);
    }

private:
    gfx::PlatformPtr platform_;
};

} // namespace

// The returned object takes over the handle and keeps the platform alive for as long as it lives.
std::unique_ptr<AdapterModes> platformAdapterModes(gfx::PlatformPtr platform)
{
    return std::make_unique<PlatformAdapterModes>(std::move(platform));
}

} // namespace qx
