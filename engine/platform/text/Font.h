// A font that draws text into a rectangle on the device, as the D3DX font does: format flags, colour.
#pragma once

#include "engine/platform/gfx/Device.h"
#include "engine/platform/text/FontFace.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qx::text {

// Format flags of DrawText, by their Windows values.
enum DrawTextFormat : uint32_t {
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_EXPANDTABS = 0x40,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What the font is made from, as a Windows logical font gives it.
struct FontDesc {
    std::string FaceName = "Tahoma";
    int32_t Height = -11; // pixels: negative the character height, positive the cell height
    int32_t Weight = 400; // 700 bold
    bool Italic = false;
    bool Underline = false;
};

class Font {
public:
    // Where the font draws, asked at each drawing; nullptr when there is no device.
    using DeviceSource = std::function<gfx::DevicePtr()>;

    // Opens the face (DejaVu Sans when the name is not installed). Throws qx::Error when no font exists or
    // there is no device. The font draws on the device while it lives and keeps none of it alive.
    Font(gfx::DevicePtr device, FontDesc desc);
    // The same, drawing on the device the source gives each time (an engine's current one): a font made before
    // the engine started again draws on the new device, its glyphs sent to it again.
    Font(DeviceSource source, FontDesc desc);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const FontDesc& desc() const { return desc_; }
    FontFace& face() { return face_; }

    // Draws UTF-8 text (other bytes as Latin-1) in rect with the format flags and a packed ARGB colour;
    // returns the height of the text in pixels. A rectangle side with no extent (right <= left, or
    // bottom <= top) places the text from left or top and leaves that direction unclipped. DT_CALCRECT
    // only measures: rect's right and bottom receive the extent of the text, nothing is drawn. The
    // device states the drawing changes are put back afterwards.
    // Throws qx::Error when there is nothing to draw on any more.
    int32_t DrawText(std::string_view text, Rect& rect, uint32_t format, uint32_t argb);

private:
    struct CachedGlyph {
        int32_t x = 0, y = 0; // place in the atlas
        Glyph glyph;          // metrics; coverage dropped once stored in the atlas
        bool stored = false;
    };
    struct Line {
        std::u32string text;
        int32_t width = 0;
    };
    struct Quad {
        float x0, y0, x1, y1; // screen pixels
        float u0, v0, u1, v1;
    };

    std::vector<Line> layout(const std::u32string& text, const Rect& rect, uint32_t format);
    int32_t advanceOf(char32_t c, uint32_t format);
    CachedGlyph& glyph(char32_t c);
    bool place(CachedGlyph& g);
    void resetAtlas();
    void upload(const gfx::DevicePtr& device);
    void emit(std::vector<gfx::FontVertex>& out, Quad q, const Rect& clip, bool clipX, bool clipY, uint32_t argb) const;
    void drawQuads(gfx::Device& device, const std::vector<gfx::FontVertex>& vertices);
    gfx::DevicePtr device(const char* method) const;

    DeviceSource source_;
    std::weak_ptr<gfx::Device> atlasDevice_; // the device texture_ was made on
    FontDesc desc_;
    FontFace face_;
    gfx::TexturePtr texture_;
    int32_t atlasSize_ = 512;
    std::vector<uint32_t> atlas_; // A8R8G8B8 texels: white, coverage in alpha
    bool atlasDirty_ = true;
    int32_t shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    std::unordered_map<char32_t, CachedGlyph> glyphs_;
};

} // namespace qx::text
