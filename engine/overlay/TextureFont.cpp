// TextureFont: a font rasterised once into a texture and drawn as textured quadrilaterals.
#include "engine/overlay/TextureFont.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/overlay/OverlayAccess.h"

#include <cstring>
#include <exception>

namespace qx {

using namespace gfx;

namespace {
// Triangles per flush: 100 triangles are 300 vertices, exactly the length of vertices_, so one
// batch never runs past the staging array.
constexpr int32_t kBatchTriangles = 100;
}

TextureFont::~TextureFont()
{
    // Drops only the vertex buffer; the atlas is held by value and goes with the object.
    ReleaseDeviceObjects();
}

void TextureFont::CreateFontTexture(const std::string& faceName, int32_t size, bool bold, bool italic, bool underline)
{
    // Only records the face and style; nothing is built until InitDevice, so a call made after
    // InitDevice leaves the current atlas as it is.
    faceName_ = faceName;
    size_ = size;
    bold_ = bold;
    italic_ = italic;
    underline_ = underline;
}

void TextureFont::InitDevice()
{
    try {
        // The atlas is built first and Restore runs only if that succeeds; when build throws,
        // atlas_ is not replaced and Restore is skipped.
        atlas_ = text::TextureFontAtlas::build(OverlayAccess::device("TextureFont.InitDevice"), faceName_, size_,
                                               bold_, italic_, underline_);
        Restore();
    } catch (const Error& e) {
        QuillmarenGlobal::WriteLog("TEXTURE FONT : Managed font error " + std::to_string(e.code()) + " " +
                                   e.description());
    } catch (const std::exception& e) {
        // Exceptions that are not engine errors are logged under the invalid-call code.
        QuillmarenGlobal::WriteLog("TEXTURE FONT : Managed font error " + std::to_string(QX_ERR_INVALID_CALL) + " " +
                                   e.what());
    }
}

void TextureFont::Restore()
{
    // Sized for the whole staging array (300 vertices), the most one flush copies.
    vertexBuffer_ = OverlayAccess::device("TextureFont.Restore")
                        .CreateVertexBuffer(static_cast<int32_t>(vertices_.size() * sizeof(FontVertex)), FVF_FONTVERTEX);
}

FontVertex TextureFont::MakeFontVertex(float x, float y, float z, float rhw, uint32_t color, float u, float v)
{
    return FontVertex{x, y, z, rhw, color, u, v};
}

void TextureFont::ReleaseDeviceObjects()
{
    vertexBuffer_.reset();
}

float TextureFont::lineHeight() const
{
    // Height of glyph 0, the space (code 32): its V span times the texture height. Example: V from
    // 0.10 to 0.15 on a 256-high texture gives 12.8 pixels.
    return (atlas_.GlyphV2[0] - atlas_.GlyphV1[0]) * static_cast<float>(atlas_.TexHeight);
}

void TextureFont::flush(Device& d, int32_t triangles)
{
    // Three vertices per triangle; the lock covers only the vertices filled in this batch.
    const size_t bytes = static_cast<size_t>(triangles) * 3 * sizeof(FontVertex);
    auto span = vertexBuffer_->Lock(0, static_cast<int32_t>(bytes));
    std::memcpy(span.data(), vertices_.data(), bytes);
    vertexBuffer_->Unlock();
    // Draws from vertex 0, since each batch overwrites the buffer from its start.
    d.DrawPrimitive(PT_TRIANGLELIST, 0, triangles);
}

void TextureFont::DrawText(float X, float Y, int32_t Color, const std::string& Text)
{
    Device& d = OverlayAccess::device("TextureFont.DrawText");
    if (!atlas_.Texture || !vertexBuffer_)
        throw Error(QX_ERR_OBJECT_MISSING, "TextureFont.DrawText", "The font was not built.");
    d.SetTexture(0, atlas_.Texture);
    d.SetRenderState(RS_CULLMODE, CULL_CCW);
    d.SetRenderState(RS_ALPHABLENDENABLE, 1);
    d.SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    d.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    d.SetVertexShader(FVF_FONTVERTEX);
    d.SetMaterial(Material{{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0});
    d.SetRenderState(RS_LIGHTING, 0);
    d.SetStreamSource(0, vertexBuffer_, sizeof(FontVertex));

    // The colour bits pass through unchanged: -1 becomes 0xFFFFFFFF.
    const auto color = static_cast<uint32_t>(Color);
    const float texW = static_cast<float>(atlas_.TexWidth), texH = static_cast<float>(atlas_.TexHeight);
    float x = X, y = Y;
    int32_t triangles = 0;
    for (const char ch : Text) {
        const auto c = static_cast<unsigned char>(ch);
        // Carriage return goes back to X and down one line; line feed (10) is not special and
        // falls under the skip below.
        if (c == 13) {
            x = X;
            y += lineHeight();
            continue;
        }
        // Codes below the space and codes the texture holds no glyph for draw nothing and do not move.
        if (c < 32 || c > 126) continue;
        const size_t g = c - 32u;
        const float u1 = atlas_.GlyphU1[g], v1 = atlas_.GlyphV1[g], u2 = atlas_.GlyphU2[g], v2 = atlas_.GlyphV2[g];
        // Glyph size in pixels: the texture span divided by TexScale. Example: a U span of 0.05 on
        // a 512-wide texture with scale 2 gives 12.8.
        const float w = (u2 - u1) * texW / atlas_.TexScale;
        const float h = (v2 - v1) * texH / atlas_.TexScale;
        FontVertex* v = &vertices_[static_cast<size_t>(triangles) * 3];
        // Two triangles per glyph, (bottom-left, top-left, bottom-right) and (top-right,
        // bottom-right, top-left), each corner shifted by half a pixel.
        v[0] = MakeFontVertex(x - 0.5f, y + h - 0.5f, 0, 0.5f, color, u1, v2);
        v[1] = MakeFontVertex(x - 0.5f, y - 0.5f, 0, 0.5f, color, u1, v1);
        v[2] = MakeFontVertex(x + w - 0.5f, y + h - 0.5f, 0, 0.5f, color, u2, v2);
        v[3] = MakeFontVertex(x + w - 0.5f, y - 0.5f, 0, 0.5f, color, u2, v1);
        v[4] = MakeFontVertex(x + w - 0.5f, y + h - 0.5f, 0, 0.5f, color, u2, v2);
        v[5] = MakeFontVertex(x - 0.5f, y - 0.5f, 0, 0.5f, color, u1, v1);
        // The next glyph starts at this one's right edge, with no extra spacing.
        x += w;
        triangles += 2;
        // At 100 triangles the staging array is full, so it is sent and refilled from its start.
        if (triangles == kBatchTriangles) {
            flush(d, triangles);
            triangles = 0;
        }
    }
    // Sends the last partial batch; text that draws nothing still leaves every state set above in
    // force.
    if (triangles > 0) flush(d, triangles);
}

} // namespace qx
