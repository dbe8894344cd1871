// Text through FreeType and fontconfig: decoding, face matching, drawing into rectangles, glyph atlas.
#include "engine/platform/text/Font.h"
#include "engine/platform/text/TextureFontAtlas.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/Platform.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "tests/support/SurfacePixels.h"

#include <gtest/gtest.h>

using namespace qx::gfx;
using namespace qx::text;

namespace {

// The platform is created once and shared by every test through the static; each call builds a new
// software-vertex device of the given size.
DevicePtr device(int32_t w = 120, int32_t h = 60)
{
    static PlatformPtr platform = Platform::create(true);
    PresentParameters p;
    p.BackBufferWidth = w;
    p.BackBufferHeight = h;
    p.BackBufferFormat = FMT_X8R8G8B8;
    p.Windowed = 1;
    return platform->CreateDevice(0, DEVTYPE_HAL, 0, CREATE_SOFTWARE_VERTEXPROCESSING, p);
}

// Pixels brighter than the black background, and their bounding box.
struct Lit {
    int count = 0;
    // The minimums start huge and the maximums at -1, so the first lit pixel sets all four. A box
    // with nothing lit keeps maxX at -1.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};

// Counts lit pixels inside r when inside is true, or outside it otherwise. A pixel is dark when
// each of its first three bytes is below 40.
Lit litIn(const SurfaceData& s, const Rect& r, bool inside)
{
    Lit l;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            const uint8_t* p = qxtest::pixelBytes(s, x, y);
            // A null pixel pointer ends the scan and returns the count so far.
            if (p == nullptr) return l;
            if (in != inside || (p[0] < 40 && p[1] < 40 && p[2] < 40)) continue;
            ++l.count;
            l.minX = std::min(l.minX, x);
            l.maxX = std::max(l.maxX, x);
            l.minY = std::min(l.minY, y);
            l.maxY = std::max(l.maxY, y);
        }
    return l;
}

// This rectangle covers any test surface, so litIn counts the whole image with it.
const Rect everything{0, 0, 1 << 20, 1 << 20};

SurfaceData drawn(DevicePtr dev, Font& font, const std::string& text, Rect rect, uint32_t format,
                  uint32_t colour = 0xFFFFFFFFu)
{
    // Clearing to opaque black gives litIn its dark background; depth is cleared as well.
    dev->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    dev->BeginScene();
    font.DrawText(text, rect, format, colour);
    dev->EndScene();
    return dev->ReadBackBuffer();
}

TEST(DecodeText, Utf8WithLatin1ForInvalidBytes)
{
    EXPECT_EQ(decodeText("Ab"), U"Ab");
    // Valid multi-byte sequences decode as UTF-8.
    EXPECT_EQ(decodeText("\xC3\xA9t\xC3\xA9"), U"\u00E9t\u00E9");
    EXPECT_EQ(decodeText("caf\xE9"), U"caf\u00E9");               // a Latin-1 byte on its own
    // Malformed sequences, whether overlong, cut short or encoding a surrogate, are not replaced.
    // Instead each byte becomes the code point of the same value.
    EXPECT_EQ(decodeText("\xC0\x80"), U"\u00C0\u0080");           // overlong
    EXPECT_EQ(decodeText("\xE2\x82"), U"\u00E2\u0082");           // cut short
    EXPECT_EQ(decodeText("\xED\xA0\x80"), U"\u00ED\u00A0\u0080"); // surrogate
    EXPECT_EQ(decodeText("\xF0\x9F\x98\x80"), U"\U0001F600");
    // An embedded NUL is kept, because the length comes from the string and not from a terminator.
    EXPECT_EQ(decodeText(std::string("a\0b", 3)), std::u32string(U"a\0b", 3));
}

TEST(FontFace, PointsAndMatching)
{
    // Points become pixels at four thirds, rounded and with the sign kept: 8 × 4/3 = 10.67 gives
    // 11, and 12 gives 16.
    EXPECT_EQ(pointsToPixels(8), 11);
    EXPECT_EQ(pointsToPixels(9), 12);
    EXPECT_EQ(pointsToPixels(12), 16);
    EXPECT_EQ(pointsToPixels(-8), -11);
    // An unknown family falls back to DejaVu Sans.
    FontFace missing("No Such Font Family", -11, 400, false);
    EXPECT_EQ(missing.familyName(), "DejaVu Sans");
    FontFace serif("DejaVu Serif", -20, 700, true);
    EXPECT_EQ(serif.familyName(), "DejaVu Serif");
    EXPECT_GT(serif.ascent(), 10);
    EXPECT_GT(serif.lineHeight(), serif.ascent());
    const Glyph a = serif.render('A');
    EXPECT_GT(a.width, 5);
    // The coverage holds one value per pixel, width × height.
    EXPECT_EQ(a.coverage.size(), static_cast<size_t>(a.width * a.height));
    // A positive height asks for the cell height instead of the character height.
    FontFace cell("DejaVu Sans", 20, 400, false);
    EXPECT_NEAR(cell.cellHeight(), 20, 1);
}

TEST(Font, TextDrawnIntoARectangleShowsGlyphPixelsInsideItOnly)
{
    DevicePtr dev = device();
    Font font(dev, FontDesc{"DejaVu Sans", -14, 400, false, false});
    const Rect box{10, 10, 60, 30};
    const SurfaceData s = drawn(dev, font, "Hello World, a long line", box, DT_LEFT | DT_TOP);
    EXPECT_GT(litIn(s, box, true).count, 40);
    // By default drawing clips to the rectangle, so nothing is lit outside it.
    EXPECT_EQ(litIn(s, box, false).count, 0);
    // Without clipping the line runs on past the right side.
    const SurfaceData n = drawn(dev, font, "Hello World, a long line", box, DT_NOCLIP);
    EXPECT_GT(litIn(n, box, false).count, 40);
}

TEST(Font, AlignmentFlagsPlaceTheText)
{
    DevicePtr dev = device();
    Font font(dev, FontDesc{"DejaVu Sans", -12, 400, false, false});
    const Rect box{0, 0, 120, 60};
    const Lit left = litIn(drawn(dev, font, "Hi", box, DT_LEFT), everything, true);
    const Lit centre = litIn(drawn(dev, font, "Hi", box, DT_CENTER | DT_VCENTER | DT_SINGLELINE), everything, true);
    const Lit right = litIn(drawn(dev, font, "Hi", box, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE), everything, true);
    ASSERT_GT(left.count, 0);
    EXPECT_LT(left.minX, 4);
    EXPECT_LT(left.minY, 10);
    // The centred text's middle must lie within 3 px of the box centre across and 5 px down, since
    // glyphs sit unevenly about the line.
    EXPECT_NEAR((centre.minX + centre.maxX) / 2.0, 60.0, 3.0);
    EXPECT_NEAR((centre.minY + centre.maxY) / 2.0, 30.0, 5.0);
    EXPECT_GT(right.maxX, 113);
    EXPECT_GT(right.maxY, 50);
    // An equal pixel count shows that alignment only moves the same glyphs.
    EXPECT_EQ(left.count, right.count); // the same glyphs, moved
}

TEST(Font, WordBreakAndLineBreaks)
{
    DevicePtr dev = device();
    Font font(dev, FontDesc{"DejaVu Sans", -12, 400, false, false});
    Rect measure{0, 0, 50, 0};
    // DT_CALCRECT returns the text height without drawing. Without DT_WORDBREAK the text stays on
    // one line whatever the width.
    const int one = font.DrawText("alpha beta gamma", measure, DT_CALCRECT, 0xFFFFFFFFu);
    Rect wrapped{0, 0, 50, 0};
    const int several = font.DrawText("alpha beta gamma", wrapped, DT_CALCRECT | DT_WORDBREAK, 0xFFFFFFFFu);
    EXPECT_EQ(one, font.face().lineHeight());
    // At 50 px wide the three words wrap onto three lines, and the measured right edge stays
    // within 50.
    EXPECT_EQ(several, 3 * font.face().lineHeight());
    EXPECT_LE(wrapped.right, 50);
    Rect lines{0, 0, 0, 0};
    // Both "\r\n" and "\n" break the line, giving three lines.
    EXPECT_EQ(font.DrawText("a\r\nb\nc", lines, DT_CALCRECT, 0), 3 * font.face().lineHeight());
    Rect single{0, 0, 0, 0};
    // DT_SINGLELINE ignores the breaks and measures one line.
    EXPECT_EQ(font.DrawText("a\r\nb\nc", single, DT_CALCRECT | DT_SINGLELINE, 0), font.face().lineHeight());
    // Measuring draws nothing.
    const Lit none = litIn(drawn(dev, font, "text", Rect{0, 0, 100, 50}, DT_CALCRECT), everything, true);
    EXPECT_EQ(none.count, 0);
}

TEST(Font, EmptyRectangleDrawsFromItsCorner)
{
    // The frame counter's rectangle: left 10, top 10, right 0, bottom 0.
    DevicePtr dev = device();
    Font font(dev, FontDesc{"Tahoma", -11, 400, false, false});
    // The right and bottom edges lie before the left and top, yet the text is still drawn starting
    // at the corner.
    const Lit l = litIn(drawn(dev, font, "60 FPS", Rect{10, 10, 0, 0}, 0, 0xFFFF0000u), everything, true);
    ASSERT_GT(l.count, 10);
    EXPECT_GE(l.minX, 10);
    EXPECT_GE(l.minY, 10);
    // The text starts within 4 px of the corner's left edge.
    EXPECT_LT(l.minX, 14);
}

TEST(Font, DrawingPutsTheDeviceStatesBack)
{
    // The recording device wraps a real device and reports back the states set on it.
    auto rec = std::make_shared<RecordingDevice>(device());
    rec->SetRenderState(RS_ZENABLE, 1);
    rec->SetRenderState(RS_ALPHABLENDENABLE, 0);
    rec->SetTextureStageState(0, TSS_COLOROP, TOP_ADD);
    rec->SetVertexShader(FVF_NORMALVERTEX);
    // A default FontDesc is enough to draw with.
    Font font(rec, FontDesc{});
    Rect r{0, 0, 100, 40};
    font.DrawText("state", r, 0, 0xFFFFFFFFu);
    EXPECT_EQ(rec->GetRenderState(RS_ZENABLE), 1u);
    EXPECT_EQ(rec->GetRenderState(RS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(rec->GetTextureStageState(0, TSS_COLOROP), static_cast<uint32_t>(TOP_ADD));
    EXPECT_EQ(rec->GetVertexShader(), static_cast<uint32_t>(FVF_NORMALVERTEX));
    // No texture is left bound after drawing.
    EXPECT_EQ(rec->GetTexture(0), nullptr);
    // The whole string goes out in a single draw call rather than one call per glyph.
    EXPECT_EQ(rec->callsStartingWith("DrawPrimitiveUP(4, 10, 28)").size(), 1u); // five glyphs, two triangles each
}

TEST(Font, UnderlineAndItalicDrawMore)
{
    DevicePtr dev = device();
    Font plain(dev, FontDesc{"DejaVu Sans", -14, 400, false, false});
    Font under(dev, FontDesc{"DejaVu Sans", -14, 400, false, true});
    const Rect box{0, 0, 120, 60};
    const Lit a = litIn(drawn(dev, plain, "acne", box, 0), everything, true);
    const Lit b = litIn(drawn(dev, under, "acne", box, 0), everything, true);
    // The underline adds more than 20 lit pixels and reaches lower than the plain glyphs.
    EXPECT_GT(b.count, a.count + 20);
    EXPECT_GT(b.maxY, a.maxY);
}

TEST(TextureFontAtlas, TexelRuleAndSizes)
{
    // Zero coverage gives a zero texel. Otherwise the colour nibbles are all F and the alpha
    // nibble is the coverage's top four bits: 0x0F gives alpha 0, and 0x80 gives alpha 8.
    EXPECT_EQ(fontTexel(0), 0);
    EXPECT_EQ(fontTexel(0x0F), 0x0FFF);
    EXPECT_EQ(fontTexel(0x80), 0x8FFF);
    EXPECT_EQ(fontTexel(0xFF), 0xFFFF);
    RecordingDevice rec;
    // The texture width grows with the size: 8 gives 256, 21 gives 512 and 41 gives 1024.
    EXPECT_EQ(TextureFontAtlas::build(rec, "Tahoma", 8, false, false, false).TexWidth, 256);
    EXPECT_EQ(TextureFontAtlas::build(rec, "Tahoma", 21, false, false, false).TexWidth, 512);
    const TextureFontAtlas big = TextureFontAtlas::build(rec, "Tahoma", 41, true, true, false);
    EXPECT_EQ(big.TexWidth, 1024);
    EXPECT_EQ(big.TexScale, 1.0f);
}

TEST(TextureFontAtlas, GlyphsLieWhereTheirCoordinatesSay)
{
    DevicePtr dev = device();
    // An unknown face still builds a texture.
    const TextureFontAtlas a = TextureFontAtlas::build(*dev, "No Such Face", 8, false, false, false);
    ASSERT_TRUE(a.Texture);
    // The atlas uses A4R4G4B4, the format that fontTexel above fills.
    EXPECT_EQ(a.Texture->Format(), FMT_A4R4G4B4);
    // The glyph arrays are indexed from character 32, so index 0 is the space, placed at the
    // top-left.
    EXPECT_EQ(a.GlyphU1[0], 0.0f);
    EXPECT_EQ(a.GlyphV1[0], 0.0f);
    // Index 96 is character 128 and index 95 is character 127. Neither is placed, so their
    // coordinates stay at zero.
    EXPECT_EQ(a.GlyphU1[96], 0.0f); // 128 is never filled
    EXPECT_EQ(a.GlyphU1[95], 0.0f); // nor 127
    const size_t A = 'A' - 32;
    ASSERT_GT(a.GlyphU2[A], a.GlyphU1[A]);
    // The glyph's height in texels equals the cell height.
    EXPECT_NEAR((a.GlyphV2[A] - a.GlyphV1[A]) * static_cast<float>(a.TexHeight), static_cast<float>(a.CellHeight),
                0.01);
    // The cell of 'A' holds visible texels, the cell of the space none.
    const SurfaceData s = a.Texture->ReadLevel(0);
    // Sums the top four bits of byte 1 of each texel over the glyph's rectangle. In a
    // little-endian A4R4G4B4 texel, those bits are the alpha nibble.
    const auto alphaIn = [&](size_t i) {
        int sum = 0;
        const int x0 = static_cast<int>(a.GlyphU1[i] * static_cast<float>(a.TexWidth)),
                  x1 = static_cast<int>(a.GlyphU2[i] * static_cast<float>(a.TexWidth));
        const int y0 = static_cast<int>(a.GlyphV1[i] * static_cast<float>(a.TexHeight)),
                  y1 = static_cast<int>(a.GlyphV2[i] * static_cast<float>(a.TexHeight));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (const uint8_t* p = qxtest::pixelBytes(s, x, y)) sum += p[1] >> 4;
        return sum;
    };
    EXPECT_GT(alphaIn(A), 20);
    // The space has no coverage, so by the texel rule its cell is all zero.
    EXPECT_EQ(alphaIn(0), 0);
    // Rows follow one another one pixel apart.
    const size_t tilde = '~' - 32;
    // The tilde lies on a later row than the space, so its top is below zero.
    EXPECT_GT(a.GlyphV1[tilde], 0.0f);
}

} // namespace
