// The glyph texture of a texture font: characters 32 to 126 of a named font laid out row by row.
#pragma once

#include "engine/platform/gfx/Device.h"

#include <array>
#include <string>

namespace qx::text {

// The texture and where each glyph lies in it, indexed by character code - 32 (codes 32 to 128; only
// 32 to 126 are filled, the rest stay 0).
struct TextureFontAtlas {
    gfx::TexturePtr Texture; // A4R4G4B4, one level: white texels, glyph coverage in the alpha nibble
    int32_t TexWidth = 0;
    int32_t TexHeight = 0;
    float TexScale = 1.0f;
    int32_t CellHeight = 0; // height of every character cell in pixels
    std::array<float, 97> GlyphU1{}, GlyphV1{}, GlyphU2{}, GlyphV2{};

    // Builds the texture of a font: side 1024 when size > 40 points, 512 when > 20, else 256, shrunk to
    // the device's maximum; cells of each character's advance by the font's cell height, one pixel
    // apart, a new row when a cell would not fit. Rows past the texture's bottom are cut off rather
    // than written outside it. Unknown face names use DejaVu Sans. Throws qx::Error on device failure.
    static TextureFontAtlas build(gfx::Device& device, const std::string& faceName, int32_t size, bool bold,
                                  bool italic, bool underline);
};

// The texel of the font texture for a rendered pixel whose red byte (the coverage) is given.
uint16_t fontTexel(uint8_t red);

} // namespace qx::text
