// Building the glyph texture of a texture font with FreeType, in the layout of a text raster.
#include "engine/platform/text/TextureFontAtlas.h"

#include "engine/platform/text/FontFace.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qx::text {

using namespace qx::gfx;

uint16_t fontTexel(uint8_t red)
{
    // The top four bits of the coverage become the alpha nibble and the colour nibbles are all
    // set. For example, 0xB7 gives 0xBFFF, and 0 stays fully transparent.
    return red == 0 ? 0 : static_cast<uint16_t>(((red >> 4) << 12) | 0x0FFF);
}

namespace {

// A coverage raster the size of the texture; drawing outside it is dropped.
struct Raster {
    int32_t w, h;
    std::vector<uint8_t> px;
    void put(int32_t x, int32_t y, uint8_t v)
    {
        // Writes outside the texture are dropped, and overlapping writes keep the larger coverage,
        // so underlines and neighbouring glyph edges merge rather than overwrite.
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                std::max(px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)], v);
    }
};

} // namespace

TextureFontAtlas TextureFontAtlas::build(Device& device, const std::string& faceName, int32_t size, bool bold,
                                         bool italic, bool underline)
{
    TextureFontAtlas a;
    const int32_t side = size > 40 ? 1024 : size > 20 ? 512 : 256;
    a.TexWidth = a.TexHeight = side;
    const Caps caps = device.GetDeviceCaps();
    // When the device is smaller, the layout keeps full-size glyphs in the smaller texture and
    // TexScale records the ratio.
    if (caps.MaxTextureWidth > 0 && caps.MaxTextureWidth < a.TexWidth) {
        a.TexScale = static_cast<float>(caps.MaxTextureWidth) / static_cast<float>(a.TexWidth);
        a.TexWidth = caps.MaxTextureWidth;
        a.TexHeight = caps.MaxTextureHeight;
    }
    a.Texture = device.CreateTexture(a.TexWidth, a.TexHeight, 1, FMT_A4R4G4B4);
    // A negative height asks for the point size as an em height in pixels.
    FontFace face(faceName, -pointsToPixels(size), bold ? 700 : 400, italic);
    a.CellHeight = face.cellHeight();
    Raster r{a.TexWidth, a.TexHeight,
             std::vector<uint8_t>(static_cast<size_t>(a.TexWidth) * static_cast<size_t>(a.TexHeight), 0)};
    const float tw = static_cast<float>(a.TexWidth), th = static_cast<float>(a.TexHeight);
    int32_t x = 0, y = 0;
    // Only printable ASCII is laid out, at index c - 32 (0 to 94).
    for (uint32_t c = 32; c <= 126; ++c) {
        const Glyph g = face.render(c);
        const int32_t cx = g.advance, cy = face.cellHeight();
        // When a cell plus its 1-pixel gap would pass the right edge, layout moves to a new row
        // one cell height plus 1 lower.
        if (a.TexWidth < x + cx + 1) {
            x = 0;
            y += cy + 1;
        }
        const int32_t baseline = y + face.ascent();
        for (int32_t row = 0; row < g.height; ++row)
            for (int32_t col = 0; col < g.width; ++col)
                r.put(x + g.left + col, baseline - g.top + row,
                      g.coverage[static_cast<size_t>(row) * static_cast<size_t>(g.width) + static_cast<size_t>(col)]);
        // The underline spans the whole advance width, starting underlinePosition below the
        // baseline.
        if (underline)
            for (int32_t t = 0; t < face.underlineThickness(); ++t)
                for (int32_t col = 0; col < cx; ++col)
                    r.put(x + col, baseline + face.underlinePosition() + t, 255);
        const size_t i = c - 32;
        // Texture coordinates are fractions of the texture size and bound the whole cell, not just
        // the inked pixels.
        a.GlyphU1[i] = static_cast<float>(x) / tw;
        a.GlyphV1[i] = static_cast<float>(y) / th;
        a.GlyphU2[i] = static_cast<float>(x + cx) / tw;
        a.GlyphV2[i] = static_cast<float>(y + cy) / th;
        x += cx + 1;
    }
    int32_t pitch = 0;
    // The locked pitch may exceed two bytes per texel, so rows are addressed by pitch rather than
    // by width.
    std::span<uint8_t> bytes = a.Texture->LockRect(0, &pitch);
    for (int32_t row = 0; row < a.TexHeight; ++row)
        for (int32_t col = 0; col < a.TexWidth; ++col) {
            const uint16_t t =
                fontTexel(r.px[static_cast<size_t>(row) * static_cast<size_t>(a.TexWidth) + static_cast<size_t>(col)]);
            uint8_t* p =
                bytes.data() + static_cast<size_t>(row) * static_cast<size_t>(pitch) + static_cast<size_t>(col) * 2;
            // Each 16-bit texel is stored low byte first.
            p[0] = static_cast<uint8_t>(t & 0xFF);
            p[1] = static_cast<uint8_t>(t >> 8);
        }
    a.Texture->UnlockRect(0);
    return a;
}

} // namespace qx::text
