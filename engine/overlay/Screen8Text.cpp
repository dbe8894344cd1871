// Screen8: named user fonts and texture fonts, text drawing, and the release of the font lists.
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/overlay/OverlayAccess.h"
#include "engine/overlay/Screen8.h"
#include "engine/overlay/TextureFont.h"
#include "engine/platform/text/Font.h"
#include "runtime/TextCase.h"

#include <limits>

namespace qx {

namespace {

// The fonts of the lists draw on the device of the engine's latest start, so they outlive a new Initialize.
gfx::DevicePtr currentDevice() { return engineState().device.Device3D; }

// Lowest index from 1 whose name matches ignoring case; 0 when none.
template <typename List>
size_t findFont(const List& list, int32_t count, const std::string& name)
{
    // Starts at 1 because entry 0 of each list is a placeholder. Both the count and the real list
    // size bound the loop. With duplicate names, the earliest entry wins.
    for (size_t i = 1; i <= static_cast<size_t>(count) && i < list.size(); ++i)
        if (rt::equalNoCase(list[i].Name, name)) return i;
    // 0 works as "not found" because entry 0 is never searched.
    return 0;
}

// A font list counts its entries in 32 bits: one more than it can count is refused before anything is made.
void refuseFullList(int32_t count, const char* method)
{
    // Checked before the increment, so count + 1 never overflows.
    if (count == std::numeric_limits<int32_t>::max()) throw Error(QX_ERR_OVERFLOW, method, "Overflow");
}

void sceneText(const std::string& text, int32_t x, int32_t y, int32_t color)
{
    auto& overlay = engineState().overlay;
    // A scene text hook, when present, takes over completely and no default font is made.
    if (overlay.hooks.SceneDrawText) {
        overlay.hooks.SceneDrawText(text, x, y, color);
        return;
    }
    // Built once, at 8 points, on the first fallback draw without a hook, then reused from
    // overlay.DefaultFont.
    if (!overlay.DefaultFont) {
        OverlayAccess::device("Scene8.DrawText");
        text::FontDesc desc;
        desc.Height = -text::pointsToPixels(8);
        // It is handed the currentDevice function, not a device.
        overlay.DefaultFont = std::make_shared<text::Font>(currentDevice, desc);
    }
    text::Rect r{x, y, 0, 0};
    overlay.DefaultFont->DrawText(text, r, 0, static_cast<uint32_t>(color));
}

} // namespace

int32_t OverlayAccess::defaultTextWidth(const std::string& text)
{
    EngineState& es = engineState();
    // With a hook it measures with the system font; otherwise it uses DefaultFont, which gives 0
    // until sceneText has first created it.
    const std::shared_ptr<text::Font>& font = es.overlay.hooks.SceneDrawText ? es.device.SystemFont : es.overlay.DefaultFont;
    if (!font) return 0;
    text::Rect r{0, 0, 0, 0};
    // DT_CALCRECT fills the rectangle without drawing, so the width is right - left.
    font->DrawText(text, r, text::DT_CALCRECT, 0);
    return r.right - r.left;
}

void Screen8::CreateUserFont(const std::string& UserName, const std::string& FontName, int32_t FontSize, bool FontBold,
                             bool FontItalic, bool FontUnderline)
{
    auto device = engineState().device.Device3D;
    // Checks for the device first, then for a full list, and builds the font before the count or
    // list changes. A throw at any of these steps leaves the list untouched.
    if (!device) throw Error(QX_ERR_OBJECT_MISSING, "Screen8.CreateUserFont", "The graphics device has not been created.");
    refuseFullList(engineState().overlay.UserFontCount, "Screen8.CreateUserFont");
    text::FontDesc desc;
    desc.FaceName = FontName;
    // The size is in points, converted to pixels and negated for the font description.
    desc.Height = -text::pointsToPixels(FontSize);
    desc.Weight = FontBold ? 700 : 400;
    desc.Italic = FontItalic;
    desc.Underline = FontUnderline;
    auto font = std::make_shared<text::Font>(currentDevice, desc);
    auto& overlay = engineState().overlay;
    overlay.UserFontCount += 1;
    // Resizing to count + 1 keeps the placeholder at 0, so the new entry at back() has index
    // UserFontCount.
    overlay.UserFontList.resize(static_cast<size_t>(overlay.UserFontCount) + 1);
    UserFontEntry& entry = overlay.UserFontList.back();
    entry.Font = std::move(font);
    // An unnamed third font becomes "UserFont3". Names are not checked for duplicates.
    entry.Name = UserName.empty() ? "UserFont" + std::to_string(overlay.UserFontCount) : UserName;
}

void Screen8::CreateTextureFont(const std::string& UserName, const std::string& FontName, int32_t Size, bool Bold,
                                bool Italic, bool Underline)
{
    auto& overlay = engineState().overlay;
    refuseFullList(overlay.TextureFontCount, "Screen8.CreateTextureFont");
    // Unlike CreateUserFont, the list grows before the font is made, so if CreateFontTexture or
    // InitDevice throws, the named entry stays. The default name also counts per list.
    overlay.TextureFontCount += 1;
    overlay.TextureFontList.resize(static_cast<size_t>(overlay.TextureFontCount) + 1);
    TextureFontEntry& entry = overlay.TextureFontList.back();
    entry.Name = UserName.empty() ? "UserFont" + std::to_string(overlay.TextureFontCount) : UserName;
    entry.Font = std::make_shared<TextureFont>();
    entry.Font->CreateFontTexture(FontName, Size, Bold, Italic, Underline);
    entry.Font->InitDevice();
}

void Screen8::DrawText(const std::string& Text, int32_t X, int32_t Y, int32_t Color, std::string& UserFont)
{
    auto& overlay = engineState().overlay;
    const size_t i = findFont(overlay.UserFontList, overlay.UserFontCount, UserFont);
    // An unmatched name, compared without case, clears the caller's string and falls back to scene
    // text.
    if (i == 0) {
        UserFont.clear();
        sceneText(Text, X, Y, Color);
        return;
    }
    text::Rect r{X, Y, 0, 0};
    overlay.UserFontList[i].Font->DrawText(Text, r, 0, static_cast<uint32_t>(Color));
}

void Screen8::DrawText(const std::string& Text, int32_t X, int32_t Y, int32_t Color)
{
    // A local name absorbs the clearing done by the other overload.
    std::string none;
    DrawText(Text, X, Y, Color, none);
}

void Screen8::DrawTextureText(const std::string& Text, int32_t X, int32_t Y, int32_t Color, std::string& UserFont)
{
    auto& overlay = engineState().overlay;
    const size_t i = findFont(overlay.TextureFontList, overlay.TextureFontCount, UserFont);
    if (i == 0) {
        UserFont.clear();
        sceneText(Text, X, Y, Color);
    } else {
        // Keep the font alive even if the text drawing were to release the lists.
        const auto font = overlay.TextureFontList[i].Font;
        font->DrawText(static_cast<float>(X), static_cast<float>(Y), Color, Text);
    }
    // The font drawing may change device states, so an open block gets its 2D states and texture
    // cache restored. This happens after either branch.
    if (in2D_ == 1) Begin2D();
}

void Screen8::DrawTextureText(const std::string& Text, int32_t X, int32_t Y, int32_t Color)
{
    std::string none;
    DrawTextureText(Text, X, Y, Color, none);
}

void Screen8::releaseFonts() noexcept
{
    try {
        QuillmarenGlobal::WriteLog("SCREEN MANAGER : Desallocate memory from fonts and sprites...");
        auto& overlay = engineState().overlay;
        // Each list goes back to one placeholder, so index 0 stays reserved for findFont.
        // DefaultFont and the sprite table are not touched.
        overlay.UserFontList.assign(1, UserFontEntry{});
        overlay.TextureFontList.assign(1, TextureFontEntry{});
        overlay.UserFontCount = 0;
        overlay.TextureFontCount = 0;
        // Any exception is swallowed because the function is noexcept and runs from the
        // destructor.
        QuillmarenGlobal::WriteLog("SCREEN MANAGER : Closed");
    } catch (...) {
        // Releasing never fails the caller.
    }
}

} // namespace qx
