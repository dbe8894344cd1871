// A system font opened with fontconfig and FreeType at a pixel size: metrics and rendered glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx::text {

// One rendered glyph: an 8-bit coverage bitmap placed relative to the pen on the baseline.
struct Glyph {
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;              // from the pen to the bitmap's left edge
    int32_t top = 0;               // from the baseline up to the bitmap's top row
    int32_t advance = 0;           // pen movement in whole pixels
    std::vector<uint8_t> coverage; // rows top to bottom, width bytes each
};

class FontFace {
public:
    // Opens the installed font that best fits the family, weight (400 normal, 700 bold) and slant; a
    // family that is not installed gives DejaVu Sans. heightPixels follows the Windows font rule:
    // negative is the character height (em size), positive the cell height (ascent plus descent).
    // Throws qx::Error when no font can be opened at all.
    FontFace(std::string_view family, int32_t heightPixels, int32_t weight, bool italic);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& familyName() const { return family_; }
    const std::string& fileName() const { return file_; }
    int32_t ascent() const { return ascent_; }
    int32_t descent() const { return descent_; } // positive, below the baseline
    int32_t cellHeight() const { return ascent_ + descent_; }
    int32_t lineHeight() const { return lineHeight_; }
    // Where the underline goes, below the baseline, and how thick it is.
    int32_t underlinePosition() const { return underlinePos_; }
    int32_t underlineThickness() const { return underlineThickness_; }

    Glyph render(uint32_t codepoint);
    int32_t advance(uint32_t codepoint);

private:
    void* face_ = nullptr; // FT_Face
    std::string family_;
    std::string file_;
    bool synthBold_ = false;
    bool synthItalic_ = false;
    int32_t ascent_ = 0, descent_ = 0, lineHeight_ = 0;
    int32_t underlinePos_ = 1, underlineThickness_ = 1;
};

// Code points of text given as bytes: UTF-8 where it is valid, every other byte taken as Latin-1.
std::u32string decodeText(std::string_view bytes);

// Pixels of a size in points on a 96-dpi screen, rounded as the Windows MulDiv does (halves away from 0).
int32_t pointsToPixels(int32_t points);

} // namespace qx::text
