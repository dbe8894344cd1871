// Helpers of the 2D layer tests: an offscreen or recording device in the engine state, a small texture
// registry behind the texture hooks, and reading back pixels.
#pragma once

#include "engine/core/EngineState.h"
#include "engine/overlay/OverlayState.h"
#include "engine/core/Math3D.h"
#include "engine/platform/gfx/Platform.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "tests/support/SurfacePixels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace overlaytest {

using namespace qx::gfx;

inline PlatformPtr platform()
{
    static PlatformPtr p = Platform::create(true);
    return p;
}

// Textures the tests make, by slot, standing in for the texture table.
struct Textures {
    std::map<int16_t, TexturePtr> slots;
    int16_t next = 1;
    qx::Texture8 add(TexturePtr t)
    {
        slots[next] = std::move(t);
        return qx::Texture8{next++};
    }
};

// Puts a device of the given size into the engine state with the hooks wired to a test registry, and
// takes everything out again at the end.
class OverlayTest : public ::testing::Test {
protected:
    std::shared_ptr<Textures> textures = std::make_shared<Textures>();
    DevicePtr device;

    void useDevice(DevicePtr d, bool withPlatform)
    {
        auto& es = qx::engineState();
        device = d;
        es.device.Device3D = d;
        es.device.Direct3D = withPlatform ? platform() : nullptr;
        es.device.PresentParams = d->GetPresentParameters();
        const auto& pp = es.device.PresentParams;
        es.core.Viewport = qx::QX_VIEWPORT{0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0, 1};
        auto reg = textures;
        es.overlay.hooks.DeviceTexture = [reg](int16_t slot) -> TexturePtr {
            auto it = reg->slots.find(slot);
            return it == reg->slots.end() ? nullptr : it->second;
        };
        es.overlay.hooks.AllocateTextureSlot = [reg](TexturePtr t) { return reg->add(std::move(t)); };
    }

    void useGl(int32_t w = 128, int32_t h = 96, int32_t format = FMT_X8R8G8B8)
    {
        PresentParameters p;
        p.BackBufferWidth = w;
        p.BackBufferHeight = h;
        p.BackBufferFormat = format;
        p.Windowed = 1;
        p.AutoDepthStencilFormat = FMT_D24S8;
        useDevice(platform()->CreateDevice(0, DEVTYPE_HAL, 0, CREATE_SOFTWARE_VERTEXPROCESSING, p), true);
    }

    std::shared_ptr<RecordingDevice> useRecording()
    {
        auto rec = std::make_shared<RecordingDevice>();
        useDevice(rec, false);
        return rec;
    }

    void TearDown() override
    {
        auto& es = qx::engineState();
        es.core.CurrentScreen.reset();
        es.overlay.PanelList.clear();
        es.overlay.SpriteTable.assign(1, qx::SpriteSlot{});
        es.overlay.SpriteCount = 0;
        es.overlay.GUIFont.reset();
        es.overlay.DefaultFont.reset();
        es.overlay.BackgroundLoaded = false;
        es.overlay.BackgroundEnabled = false;
        es.overlay.GammaActive = false;
        es.overlay.GammaRamp = qx::OverlayState::identityRamp();
        es.overlay.ErrorHandlerInstance.reset();
        es.overlay.hooks = qx::OverlayHooks{};
        es.core.ScreenEffectState = {};
        es.core.FogEnabled = false;
        es.input.DirectInput.reset();
        es.device.Device3D.reset();
        es.device.Direct3D.reset();
        // The next test of the program may draw on a device of another size.
        es.device.PresentParams = {};
        es.core.Viewport = {};
    }

    // A texture of w x h A8R8G8B8 texels given row by row as ARGB.
    qx::Texture8 texture(int32_t w, int32_t h, const std::vector<uint32_t>& argb)
    {
        TexturePtr t = device->CreateTexture(w, h, 1, FMT_A8R8G8B8);
        int32_t pitch = 0;
        auto bytes = t->LockRect(0, &pitch);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t v = argb[static_cast<size_t>(y * w + x)];
                uint8_t* p = bytes.data() + y * pitch + x * 4;
                p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
                p[2] = static_cast<uint8_t>(v >> 16), p[3] = static_cast<uint8_t>(v >> 24);
            }
        t->UnlockRect(0);
        return textures->add(t);
    }

    void clear(uint32_t argb)
    {
        device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, argb, 1.0f, 0);
    }
};

// The pixel at (x, y) of a 32-bit frame as 0xRRGGBB.
inline uint32_t rgb(const SurfaceData& s, int x, int y) { return qxtest::rgb32(s, x, y); }

inline bool near(uint32_t a, uint32_t b, int tol = 12)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tol) return false;
    return true;
}

inline std::string hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", v);
    return buf;
}

} // namespace overlaytest
