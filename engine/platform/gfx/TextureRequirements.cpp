// The nearest texture the device supports for a wanted one.
#include "engine/platform/gfx/TextureRequirements.h"

#include "engine/core/Error.h"

#include <algorithm>
#include <array>

namespace qx::gfx {

namespace {

// True for the four formats here that carry an alpha channel; it decides whether the fallback
// formats keep alpha.
bool hasAlpha(int32_t format)
{
    return format == FMT_A8R8G8B8 || format == FMT_A1R5G5B5 || format == FMT_A4R4G4B4 || format == FMT_A8;
}

} // namespace

void CheckTextureRequirements(Platform& platform, int32_t deviceType, int32_t& width, int32_t& height, int32_t& levels,
                              int32_t& format)
{
    const Caps caps = platform.GetDeviceCaps(0, deviceType);
    // A cap of 0 or less still allows size 1, so the clamp bounds below never cross.
    const int32_t maxW = std::max(1, caps.MaxTextureWidth), maxH = std::max(1, caps.MaxTextureHeight);
    width = std::clamp(width <= 0 ? 256 : width, 1, maxW);
    height = std::clamp(height <= 0 ? 256 : height, 1, maxH);
    // Counts mip levels down to 1x1: 256x64 halves as 128x32, 64x16 and so on, with the height
    // staying at 1 once reached, ending at 1x1 after 9 levels.
    int32_t chain = 1;
    for (int32_t w = width, h = height; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2))
        ++chain;
    if (levels <= 0 || levels > chain) levels = chain;
    const auto supported = [&](int32_t f) {
        return platform.CheckDeviceFormat(0, deviceType, FMT_X8R8G8B8, 0, RTYPE_TEXTURE, f);
    };
    // The support check is for adapter 0 against an X8R8G8B8 display format.
    if (supported(format)) return;
    const int32_t sixteen = hasAlpha(format) ? FMT_A4R4G4B4 : FMT_R5G6B5;
    const int32_t thirtyTwo = hasAlpha(format) ? FMT_A8R8G8B8 : FMT_X8R8G8B8;
    const bool small = formatBytes(format) == 2;
    const std::array<int32_t, 3> order = small ? std::array<int32_t, 3>{sixteen, thirtyTwo, FMT_A8R8G8B8}
                                               : std::array<int32_t, 3>{thirtyTwo, FMT_A8R8G8B8, sixteen};
    for (int32_t candidate : order) {
        if (supported(candidate)) {
            format = candidate;
            return;
        }
    }
    // Reached only when all three candidates are refused; the arguments keep their adjusted size
    // and levels.
    throw Error(QX_ERR_DEVICE, "CheckTextureRequirements", "no texture format is supported");
}

} // namespace qx::gfx
