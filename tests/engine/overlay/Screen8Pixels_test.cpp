// Screen8 drawn offscreen: boxes, gradient corners, lines, textured rectangles, text, projection.
#include "OverlayTestSupport.h"

#include "engine/core/Error.h"
#include "engine/overlay/Screen8.h"
#include "engine/overlay/TextureFont.h"
#include "engine/platform/gfx/BmpImage.h"

#include <cmath>

using namespace overlaytest;
using qx::Screen8;

namespace {

// SetUp clears to black and begins a scene; frame() ends that scene and reads back the result, so
// a test that draws twice must clear and call BeginScene again in between.
class Screen8Pixels : public OverlayTest {
protected:
    void SetUp() override
    {
        useGl();
        clear(0xFF000000u);
        device->BeginScene();
    }
    SurfaceData frame()
    {
        device->EndScene();
        return device->ReadBackBuffer();
    }
    Screen8 screen;
};

TEST_F(Screen8Pixels, FilledBoxCoversItsCornersOnly)
{
    screen.DrawFilledBox(30, 20, 10, 10, static_cast<int32_t>(0xFFFF0000u)); // corners in any order
    EXPECT_EQ(screen.In2D(), 0);
    const auto f = frame();
    // The box spans 10,10 to 30,20, so (20,15) and the corner (10,10) are red, while (5,5),
    // (31,15) and (20,21) lie just outside it.
    EXPECT_EQ(rgb(f, 20, 15), 0xFF0000u);
    EXPECT_EQ(rgb(f, 10, 10), 0xFF0000u);
    EXPECT_EQ(rgb(f, 5, 5), 0u);
    EXPECT_EQ(rgb(f, 31, 15), 0u);
    EXPECT_EQ(rgb(f, 20, 21), 0u);
}

TEST_F(Screen8Pixels, GradientBoxTakesEachCornerColour)
{
    // The four colours land top-left, top-right, bottom-left and bottom-right, as the reads at the
    // corners of the 128 by 96 frame show; a tolerance of 8 allows for blending across the corner
    // pixels.
    screen.DrawFilledColorBox(0, 0, 128, 96, static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFF00FF00u),
                              static_cast<int32_t>(0xFF0000FFu), static_cast<int32_t>(0xFFFFFFFFu));
    const auto f = frame();
    EXPECT_TRUE(near(rgb(f, 0, 0), 0xFF0000u, 8)) << hex(rgb(f, 0, 0));
    EXPECT_TRUE(near(rgb(f, 127, 0), 0x00FF00u, 8)) << hex(rgb(f, 127, 0));
    EXPECT_TRUE(near(rgb(f, 0, 95), 0x0000FFu, 8)) << hex(rgb(f, 0, 95));
    EXPECT_TRUE(near(rgb(f, 127, 95), 0xFFFFFFu, 8)) << hex(rgb(f, 127, 95));
}

TEST_F(Screen8Pixels, LineLightsItsRowOnly)
{
    screen.DrawLine(10, 30, 60, 30, -1);
    const auto f = frame();
    // Samples run from x 12 to 57 in steps of 5, away from the ends; row 32 and x 70, past the end
    // at 60, stay dark.
    for (int x = 12; x < 58; x += 5) EXPECT_EQ(rgb(f, x, 30), 0xFFFFFFu) << x;
    EXPECT_EQ(rgb(f, 30, 32), 0u);
    EXPECT_EQ(rgb(f, 70, 30), 0u);
}

TEST_F(Screen8Pixels, OutlineBoxLeavesItsInsideEmpty)
{
    screen.DrawBox(10, 10, 40, 30, static_cast<int32_t>(0xFF00FF00u));
    const auto f = frame();
    // (25,10) is on the top edge and (10,20) on the left edge, while (25,20) is inside and must
    // stay black.
    EXPECT_EQ(rgb(f, 25, 10), 0x00FF00u);
    EXPECT_EQ(rgb(f, 10, 20), 0x00FF00u);
    EXPECT_EQ(rgb(f, 25, 20), 0u);
}

TEST_F(Screen8Pixels, TexturedRectangleKeepsTheTextureOrientation)
{
    // The four texels are red, green, blue and yellow in row order; stretched to 64 by 64, each
    // covers a 32 by 32 quadrant, and the samples at 8 and 56 fall in the middle of each one.
    const auto t = texture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u});
    screen.DrawTexture(t, 0, 0, 64, 64);
    const auto f = frame();
    EXPECT_EQ(rgb(f, 8, 8), 0xFF0000u);
    EXPECT_EQ(rgb(f, 56, 8), 0x00FF00u);
    EXPECT_EQ(rgb(f, 8, 56), 0x0000FFu);
    EXPECT_EQ(rgb(f, 56, 56), 0xFFFF00u);
    EXPECT_EQ(rgb(f, 80, 30), 0u);
}

TEST_F(Screen8Pixels, TextureOfNoSlotDrawsAPlainRectangle)
{
    // A Texture8 with no slot falls back to a rectangle filled with the given colour.
    screen.DrawTexture(qx::Texture8{}, 10, 10, 20, 20, static_cast<int32_t>(0xFF0080FFu));
    EXPECT_EQ(rgb(frame(), 15, 15), 0x0080FFu);
}

TEST_F(Screen8Pixels, RotatedTextureQuarterTurnSwapsItsExtent)
{
    // The 60 by 20 rectangle centred at 64,48 and turned by 90 spans 18 to 78 vertically and only
    // 54 to 74 horizontally, so (64,22) and (64,74) are lit and (90,48) is not.
    screen.DrawTextureRotated(qx::Texture8{}, 64, 48, 60, 20, 90, -1);
    const auto f = frame();
    EXPECT_EQ(rgb(f, 64, 22), 0xFFFFFFu); // 30 above the centre
    EXPECT_EQ(rgb(f, 64, 74), 0xFFFFFFu);
    EXPECT_EQ(rgb(f, 90, 48), 0u); // 26 to the right: outside the turned 20-wide rectangle
}

TEST_F(Screen8Pixels, PointLightsOnePixel)
{
    screen.DrawPoint(40, 40, -1);
    const auto f = frame();
    EXPECT_EQ(rgb(f, 40, 40), 0xFFFFFFu);
    EXPECT_EQ(rgb(f, 42, 40), 0u);
}

// Lit pixels of a frame inside and outside a rectangle.
std::pair<int, int> litInsideOutside(const SurfaceData& f, int l, int t, int r, int b, uint32_t background)
{
    int in = 0, out = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            // A pixel counts as lit only if it differs from the background by more than 40.
            if (near(rgb(f, x, y), background, 40)) continue;
            const bool inside = x >= l && x < r && y >= t && y < b;
            (inside ? in : out)++;
        }
    return {in, out};
}

TEST_F(Screen8Pixels, TextureTextStaysInsideItsBox)
{
    screen.CreateTextureFont("panel", "DejaVu Sans", 10);
    screen.DrawFilledBox(10, 10, 110, 40, static_cast<int32_t>(0xFF000080u));
    std::string name = "PANEL"; // names match without regard to case
    screen.DrawTextureText("Hello", 16, 16, -1, name);
    // A matching font leaves the name as it was; an unknown one would clear it.
    EXPECT_EQ(name, "PANEL");
    const auto f = frame();
    int glyph = 0, outside = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const uint32_t c = rgb(f, x, y);
            const bool inside = x >= 10 && x < 110 && y >= 10 && y < 40;
            // The box is dark blue with no red, so a red channel above 0x80 inside the box can
            // only come from the white glyphs.
            if (inside && (c & 0xFF0000u) > 0x800000u) ++glyph;
            if (!inside && c != 0) ++outside;
        }
    EXPECT_GT(glyph, 10);
    EXPECT_EQ(outside, 0);
}

TEST_F(Screen8Pixels, UserFontTextStaysNearItsOrigin)
{
    // The font is created with an empty name and then drawn under the name "userfont1"; the name
    // staying unchanged shows that lookup found it.
    screen.CreateUserFont("", "DejaVu Sans", 10, false, false, false);
    std::string name = "userfont1";
    screen.DrawText("Hello", 20, 20, -1, name);
    EXPECT_EQ(name, "userfont1");
    // The allowed box, x 20 to 80 and y 18 to 40, starts two rows above the text origin.
    const auto [in, out] = litInsideOutside(frame(), 20, 18, 80, 40, 0);
    EXPECT_GT(in, 10);
    EXPECT_EQ(out, 0);
}

TEST_F(Screen8Pixels, UserFontReadsInvalidUtf8AsLatin1)
{
    screen.CreateUserFont("u", "DejaVu Sans", 12, false, false, false);
    std::string name = "u";
    screen.DrawText("\xC9t\xE9", 10, 10, -1, name); // Latin-1 bytes: not valid UTF-8
    const auto latin1 = frame();
    clear(0xFF000000u);
    device->BeginScene();
    screen.DrawText("\xC3\x89t\xC3\xA9", 10, 10, -1, name); // the same letters in UTF-8
    const auto utf8 = frame();
    // Identical bytes show the invalid UTF-8 bytes were read as Latin-1 and gave the same glyphs
    // as their UTF-8 forms.
    EXPECT_EQ(latin1.bytes, utf8.bytes);
    EXPECT_GT(litInsideOutside(utf8, 0, 0, 128, 96, 0).first, 10);
}

TEST_F(Screen8Pixels, ScaledSpriteCoversTwiceItsSizeFromItsCorner)
{
    const auto t = texture(4, 4, std::vector<uint32_t>(16, 0xFFFF8000u));
    // The hook hands back the 4 by 4 orange texture for any file name, so no file is read.
    qx::engineState().overlay.hooks.LoadTexture = [t](const std::string&, const std::string&, int32_t) { return t; };
    const int16_t s = screen.LoadSprite("orange.bmp");
    screen.ScaleSprite(s, 2, 2);
    screen.DrawSprite(s, 20, 10);
    const auto f = frame();
    EXPECT_EQ(rgb(f, 20, 10), 0xFF8000u);
    // Scaled by 2 the sprite covers 8 by 8 from (20,10): (27,17) is its last pixel, (28,12) is one
    // column to the right and (19,12) one column to the left.
    EXPECT_EQ(rgb(f, 27, 17), 0xFF8000u);
    EXPECT_EQ(rgb(f, 28, 12), 0u);
    EXPECT_EQ(rgb(f, 19, 12), 0u);
}

TEST_F(Screen8Pixels, TextureTextSkipsCodesWithoutGlyphWithoutMoving)
{
    screen.CreateTextureFont("f", "DejaVu Sans", 10);
    std::string name = "f";
    // The string is split after \x7F so that B is not read as another hex digit; 0xC9 and 0x7F
    // have no glyph, and the identical frame below shows they also do not move the pen.
    screen.DrawTextureText("A\xC9\x7F" "B", 10, 10, -1, name);
    const auto skipped = frame();
    clear(0xFF000000u);
    device->BeginScene();
    screen.DrawTextureText("AB", 10, 10, -1, name);
    const auto plain = frame();
    EXPECT_EQ(skipped.bytes, plain.bytes);
}

TEST_F(Screen8Pixels, CarriageReturnStartsALineOneSpaceHeightLower)
{
    screen.CreateTextureFont("f", "DejaVu Sans", 10);
    std::string name = "f";
    screen.DrawTextureText("A\r\nC", 10, 10, -1, name);
    const auto f = frame();
    // The font created in this test is read from entry 1 of the list.
    const auto& font = *qx::engineState().overlay.TextureFontList[1].Font;
    // The second line must start one line height below the first, at row 10 plus lineHeight, and
    // the scan covers one line height from there.
    const int lineTop = 10 + static_cast<int>(font.lineHeight());
    int below = 0;
    for (int y = lineTop; y < lineTop + static_cast<int>(font.lineHeight()); ++y)
        for (int x = 8; x < 20; ++x) below += rgb(f, x, y) != 0;
    EXPECT_GT(below, 5);
}

TEST_F(Screen8Pixels, StraightAheadProjectsToTheViewCentre)
{
    auto& core = qx::engineState().core;
    core.ViewMatrix = qx::Math3D::MatrixLookAtLH({0, 5, 0}, {0, 5, 10}, {0, 1, 0});
    // The aspect of 128 by 96 matches the frame, so a point straight ahead of the eye at (0,5,0)
    // must land on the centre 64,48.
    core.ProjectionMatrix = qx::Math3D::MatrixPerspectiveFovLH(0.8f, 128.0f / 96.0f, 1, 1000);
    float x = 0, y = 0;
    screen.Project3DPoint({0, 5, 50}, x, y);
    EXPECT_NEAR(x, 64.0f, 1e-3f);
    EXPECT_NEAR(y, 48.0f, 1e-3f);
    screen.Project3DPoint({0, 5, -50}, x, y); // behind the camera still gives coordinates
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    // frame() ends the scene opened in SetUp.
    frame();
}

TEST_F(Screen8Pixels, BackgroundReplacesTheClearColour)
{
    const std::string path = ::testing::TempDir() + "overlay_background.bmp";
    SurfaceData img;
    img.width = 2, img.height = 1, img.format = FMT_X8R8G8B8, img.pitch = 8;
    // The bytes are stored blue, green, red, padding for each pixel, so the left pixel is red and
    // the right one blue.
    img.bytes = {0, 0, 255, 255, 255, 0, 0, 255}; // red, blue
    qx::gfx::BmpImage::write(path, img);
    screen.LoadBackground(path);
    screen.DrawBackground(); // not enabled yet
    // Reading mid-scene before the background is enabled still shows the black clear.
    EXPECT_EQ(rgb(device->ReadBackBuffer(), 5, 5), 0u);
    screen.EnableBackground(true);
    screen.DrawBackground();
    const auto f = frame();
    // The 2-pixel image is stretched over the whole frame, so x 2 falls in the red half and x 125
    // in the blue half.
    EXPECT_TRUE(near(rgb(f, 2, 50), 0xFF0000u, 8)) << hex(rgb(f, 2, 50));
    EXPECT_TRUE(near(rgb(f, 125, 50), 0x0000FFu, 8)) << hex(rgb(f, 125, 50));
    EXPECT_THROW(screen.LoadBackground(path + ".missing"), qx::Error);
    // The failed load throws and leaves the earlier image loaded.
    EXPECT_TRUE(qx::engineState().overlay.BackgroundLoaded); // the old image stays
}

} // namespace
