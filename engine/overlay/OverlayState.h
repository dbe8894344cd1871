// Engine-wide state of one area: the 2D layer's background, sprites, fonts, panels, gamma and hooks.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/core/SlotIndex.h"
#include "engine/overlay/OverlayHooks.h"
#include "engine/platform/gfx/GfxTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx::text {
class Font;
}

namespace qx {

class TextureFont;
class UserInterfaceObject;
class ErrorHandler8;

// One loaded sprite; slots are never freed.
struct SpriteSlot {
    int16_t TextureIndex = 0;
    int32_t Color = -1;
    QX_VECTOR2 Scale{1, 1};
    QX_VECTOR2 RotationCenter;
    float Angle = 0; // radians
    bool InUse = false;
    std::string Name;
};

struct UserFontEntry {
    std::shared_ptr<text::Font> Font;
    std::string Name;
};

struct TextureFontEntry {
    std::shared_ptr<TextureFont> Font;
    std::string Name;
};

struct OverlayState {
    OverlayState();
    ~OverlayState();
    OverlayState(const OverlayState&) = delete;
    OverlayState& operator=(const OverlayState&) = delete;

    // The background image, already in the back buffer's size and format when it was loaded.
    gfx::SurfaceData BackgroundSurface;
    bool BackgroundLoaded = false;
    bool BackgroundEnabled = false;

    // Index 0 of these lists exists and is never used.
    std::vector<SpriteSlot> SpriteTable{1};
    int16_t SpriteCount = 0;
    SlotIndex SpriteSlots; // free slots of 1..SpriteCount
    std::vector<UserFontEntry> UserFontList{1};
    int32_t UserFontCount = 0;
    std::vector<TextureFontEntry> TextureFontList{1};
    int32_t TextureFontCount = 0;

    // The engine's own texture font for its message box.
    std::shared_ptr<TextureFont> GUIFont;
    // Font of text drawn without a known font name, made on first use when the scene gives none.
    std::shared_ptr<text::Font> DefaultFont;

    // Interface panels in creation order; a panel's position is the number children use as Parent.
    std::vector<std::shared_ptr<UserInterfaceObject>> PanelList;

    // Gamma ramp applied to our own frame at its end (red, green, blue); identity until first set.
    std::array<std::array<uint16_t, 256>, 3> GammaRamp = identityRamp();
    bool GammaActive = false;

    std::shared_ptr<ErrorHandler8> ErrorHandlerInstance;
    // How long the message box waits for Space when the keyboard cannot tell (milliseconds).
    int32_t SpaceWaitTimeout = 5000;

    OverlayHooks hooks;

    static std::array<std::array<uint16_t, 256>, 3> identityRamp()
    {
        std::array<std::array<uint16_t, 256>, 3> r{};
        for (auto& ch : r)
            for (size_t i = 0; i < 256; ++i) ch[i] = static_cast<uint16_t>(i * 257);
        return r;
    }
};

} // namespace qx
