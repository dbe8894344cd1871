// The offscreen adapter: probes answered by the context, window handles, texture requirements, faults.
#include "GfxTestSupport.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/FaultHook.h"
#include "engine/platform/gfx/TextureRequirements.h"

using namespace gfxtest;

namespace {

// An offscreen platform reports exactly one adapter, whose display mode is X8R8G8B8 with a nonzero
// width and whose identifier has a description.
TEST(Platform, OffscreenCountsAsAnX8R8G8B8Desktop)
{
    PlatformPtr p = offscreenPlatform();
    EXPECT_TRUE(p->offscreen());
    EXPECT_EQ(p->GetAdapterCount(), 1);
    const DisplayMode mode = p->GetAdapterDisplayMode(0);
    EXPECT_EQ(mode.Format, FMT_X8R8G8B8);
    EXPECT_GT(mode.Width, 0);
    EXPECT_FALSE(p->GetAdapterIdentifier(0).Description.empty());
    // Index 1 is past the single adapter, so asking for its identifier throws rather than
    // returning an empty record.
    EXPECT_THROW(p->GetAdapterIdentifier(1), qx::Error);
    // Every handle draws offscreen when there is no display.
    for (int32_t hwnd : {0, -1, 12345}) {
        // Handles 0, -1 and 12345 all resolve to window 0, so any value a caller passes still
        // lands on the offscreen target.
        const WindowTarget t = p->resolveWindow(hwnd);
        EXPECT_EQ(t.window, 0);
    }
    // Handle 0 reports a client size of 800 by 600.
    EXPECT_EQ(p->clientSize(0), std::make_pair(800, 600));
}

TEST(Platform, ProbesAnswerFromTheContext)
{
    PlatformPtr p = offscreenPlatform();
    for (int32_t fmt : {FMT_R5G6B5, FMT_X8R8G8B8, FMT_A8R8G8B8})
        EXPECT_TRUE(p->CheckDeviceType(0, DEVTYPE_HAL, FMT_X8R8G8B8, fmt, true)) << fmt;
    // The back buffer formats R5G6B5, X8R8G8B8 and A8R8G8B8 are accepted on an X8R8G8B8 display,
    // but R8G8B8 is refused as the display format.
    EXPECT_FALSE(p->CheckDeviceType(0, DEVTYPE_HAL, FMT_R8G8B8, FMT_X8R8G8B8, true));
    for (int32_t depth : {FMT_D16, FMT_D24S8})
        EXPECT_TRUE(p->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, depth));
    // D16 and D24S8 pass as depth-stencil formats, while the colour format R5G6B5 is refused in
    // that role.
    EXPECT_FALSE(p->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, FMT_R5G6B5));
    EXPECT_TRUE(p->CheckDepthStencilMatch(0, DEVTYPE_HAL, FMT_R5G6B5, FMT_R5G6B5, FMT_D16));
    EXPECT_TRUE(p->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, 0, RTYPE_TEXTURE, FMT_A4R4G4B4));
    EXPECT_FALSE(p->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, 0, RTYPE_TEXTURE, 77));
    const Caps caps = p->GetDeviceCaps(0, DEVTYPE_HAL);
    EXPECT_TRUE(caps.DevCaps & DEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_FALSE(caps.DevCaps & DEVCAPS_PUREDEVICE);
    EXPECT_TRUE(caps.TextureOpCaps & TEXOPCAPS_ADDSIGNED);
    EXPECT_GT(caps.MaxPointSize, 1.0f);
    // The mode list holds twelve entries, indices 0 to 11: index 2 is 800 wide, and index 12, one
    // past the end, throws.
    EXPECT_EQ(p->GetAdapterModeCount(0), 12);
    EXPECT_EQ(p->EnumAdapterModes(0, 2).Width, 800);
    EXPECT_THROW(p->EnumAdapterModes(0, 12), qx::Error);
}

TEST(FaultHook, MakesChosenStepsFailUntilRemoved)
{
    PlatformPtr p = offscreenPlatform();
    {
        // Refuse X8R8G8B8 devices of the hardware type only, as a start-up fallback test would.
        ScopedFaultHook hook([](const FaultQuery& q) {
            return q.point == FaultPoint::CreateDevice && q.deviceType == DEVTYPE_HAL && q.format == FMT_X8R8G8B8;
        });
        // The hook matches only hardware devices in X8R8G8B8, so changing either the format or the
        // device type lets creation through.
        EXPECT_THROW(p->CreateDevice(0, DEVTYPE_HAL, 0, 0x20, params(8, 8, FMT_X8R8G8B8)), qx::Error);
        EXPECT_NO_THROW(p->CreateDevice(0, DEVTYPE_HAL, 0, 0x20, params(8, 8, FMT_X1R5G5B5)));
        EXPECT_NO_THROW(p->CreateDevice(0, DEVTYPE_REF, 0, 0x20, params(8, 8, FMT_X8R8G8B8)));
    }
    // Once the hook's scope ends the same call succeeds, which shows the hook is removed when it
    // is destroyed.
    EXPECT_NO_THROW(p->CreateDevice(0, DEVTYPE_HAL, 0, 0x20, params(8, 8, FMT_X8R8G8B8)));
    {
        ScopedFaultHook hook(
            [](const FaultQuery& q) { return q.point == FaultPoint::CheckDeviceFormat && q.format == FMT_D32; });
        // At the format probe the hook turns only the D32 answer false and leaves D16 true.
        EXPECT_FALSE(p->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, FMT_D32));
        EXPECT_TRUE(p->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, FMT_D16));
    }
    DevicePtr dev = offscreenDevice(8, 8);
    // This hook lives until the test ends, so every later Reset, CreateTexture and Present on the
    // device throws.
    ScopedFaultHook hook([](const FaultQuery& q) {
        return q.point == FaultPoint::Reset || q.point == FaultPoint::CreateTexture || q.point == FaultPoint::Present;
    });
    EXPECT_THROW(dev->Reset(dev->GetPresentParameters()), qx::Error);
    EXPECT_THROW(dev->CreateTexture(4, 4, 1, FMT_A8R8G8B8), qx::Error);
    EXPECT_THROW(dev->Present(), qx::Error);
    // The refused calls leave the device usable: a red clear reads back as red at pixel (1, 1).
    dev->Clear(CLEAR_TARGET, 0xFFFF0000u, 1.0f, 0); // the device still works
    EXPECT_TRUE(near(pixel(dev->ReadBackBuffer(), 1, 1), 0xFFFF0000u));
}

TEST(TextureRequirements, SupportedFormatsStayAndOthersFallBack)
{
    PlatformPtr p = offscreenPlatform();
    // A supported format at a supported size leaves the format and the level count unchanged.
    int32_t w = 256, h = 256, levels = 1, fmt = FMT_R5G6B5;
    CheckTextureRequirements(*p, DEVTYPE_HAL, w, h, levels, fmt);
    EXPECT_EQ(fmt, FMT_R5G6B5);
    EXPECT_EQ(levels, 1);
    // Width 0 comes back as 256, height 1 << 20 is clamped to MaxTextureHeight, level count 0
    // becomes more than one, and 77 falls back to X8R8G8B8.
    w = 0, h = 1 << 20, levels = 0, fmt = 77;
    CheckTextureRequirements(*p, DEVTYPE_HAL, w, h, levels, fmt);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, p->GetDeviceCaps(0, DEVTYPE_HAL).MaxTextureHeight);
    EXPECT_GT(levels, 1);
    EXPECT_EQ(fmt, FMT_X8R8G8B8);
    // A refused 16-bit alpha format falls back by its alpha.
    ScopedFaultHook hook(
        [](const FaultQuery& q) { return q.point == FaultPoint::CheckDeviceFormat && q.format == FMT_A4R4G4B4; });
    // With A4R4G4B4 refused, the fallback keeps the alpha channel and picks A8R8G8B8 instead of
    // X8R8G8B8.
    w = h = 64, levels = 1, fmt = FMT_A4R4G4B4;
    CheckTextureRequirements(*p, DEVTYPE_HAL, w, h, levels, fmt);
    EXPECT_EQ(fmt, FMT_A8R8G8B8);
}

} // namespace
