// TextureFont: a font rasterised once into a texture and drawn as textured quadrilaterals.
#pragma once

#include "engine/platform/gfx/Device.h"
#include "engine/platform/text/TextureFontAtlas.h"

#include <array>
#include <cstdint>
#include <string>

namespace qx {

class TextureFont {
public:
    TextureFont() = default;
    ~TextureFont();
    TextureFont(const TextureFont&) = delete;
    TextureFont& operator=(const TextureFont&) = delete;

    // Stores the face for the next InitDevice.
    void CreateFontTexture(const std::string& faceName, int32_t size, bool bold, bool italic, bool underline);
    // Draws bytes of text from (X, Y): code 13 starts a new line, codes without a glyph are skipped
    // without moving. Leaves the states it sets in force.
    void DrawText(float X, float Y, int32_t Color, const std::string& Text);
    // Builds the glyph texture and the vertex buffer; a failure is logged and leaves the font unusable.
    void InitDevice();
    void Restore();
    static gfx::FontVertex MakeFontVertex(float x, float y, float z, float rhw, uint32_t color, float u, float v);
    void ReleaseDeviceObjects();

    const text::TextureFontAtlas& atlas() const { return atlas_; }
    const std::string& faceName() const { return faceName_; }
    int32_t size() const { return size_; }
    // Pixel height of one line (the space glyph's cell).
    float lineHeight() const;

private:
    void flush(gfx::Device& d, int32_t triangles);

    std::string faceName_;
    int32_t size_ = 0;
    bool bold_ = false, italic_ = false, underline_ = false;
    text::TextureFontAtlas atlas_;
    gfx::VertexBufferPtr vertexBuffer_;
    std::array<gfx::FontVertex, 300> vertices_{};
};

} // namespace qx
