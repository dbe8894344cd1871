// System fonts through fontconfig and FreeType.
#include "engine/platform/text/FontFace.h"

#include "engine/core/Error.h"
#include "runtime/TextCase.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qx::text {

namespace {

// FreeType is initialised once, on the first call, and a failed start stays as a null handle that
// every later call returns too. The constructor checks for that null and throws, so no code opens
// a face on a library that did not start.
FT_Library library()
{
    // One FreeType library for the process; it lives until the process ends.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

struct Match {
    std::string file;
    int index = 0;
    std::string family;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// The requested weight is reduced to two fontconfig classes, so 600 and above asks for bold and
// anything lighter asks for regular. The substitution calls fill in the configured and default
// properties, which the pattern needs before it can be matched.
bool matchFont(const std::string& family, int weight, bool italic, Match& out)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The best match is returned even when no installed font has the asked family, which is why
    // the caller checks the family afterwards.
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return false;
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    // The strings are owned by `found`, so they are copied into `out` before it is destroyed. A
    // missing index, weight or slant leaves the value `out` already held.
    bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        out.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(found, FC_INDEX, 0, &out.index);
        if (FcPatternGetString(found, FC_FAMILY, 0, &fam) == FcResultMatch)
            out.family = reinterpret_cast<const char*>(fam);
        FcPatternGetInteger(found, FC_WEIGHT, 0, &out.weight);
        FcPatternGetInteger(found, FC_SLANT, 0, &out.slant);
    }
    FcPatternDestroy(found);
    return ok;
}

// Whether the face fontconfig chose is the family asked for (it substitutes freely otherwise).
bool sameFamily(const std::string& wanted, const std::string& got)
{
    // An empty wanted family never counts as found, so an empty name always ends on the fallback
    // font.
    return !wanted.empty() && rt::equalNoCase(wanted, got);
}

// Rounds a 26.6 fixed-point value (64ths of a pixel) up to whole pixels. For example, 640 gives 10
// and 641 gives 11.
int32_t ceil26(FT_Pos v)
{
    return static_cast<int32_t>((v + 63) >> 6);
}

// Rounds 26.6 fixed point to the nearest pixel, with halves going up. For example, 96 (1.5 px)
// gives 2.
int32_t round26(FT_Pos v)
{
    return static_cast<int32_t>((v + 32) >> 6);
}

} // namespace

FontFace::FontFace(std::string_view family, int32_t heightPixels, int32_t weight, bool italic)
{
    if (!FcInit() || !library()) throw Error(QX_ERR_FILE_NOT_FOUND, "CreateFont", "fonts are not available");
    Match m;
    const std::string wanted(family);
    if (!matchFont(wanted, weight, italic, m) || !sameFamily(wanted, m.family)) {
        // The fallback's family is not checked, so whatever fontconfig returns for it is used.
        if (!matchFont("DejaVu Sans", weight, italic, m))
            throw Error(QX_ERR_FILE_NOT_FOUND, "CreateFont", "no font named " + wanted + " nor DejaVu Sans");
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library(), m.file.c_str(), m.index, &face) != 0)
        throw Error(QX_ERR_FILE_NOT_FOUND, "CreateFont", "cannot open " + m.file);
    face_ = face;
    file_ = m.file;
    family_ = m.family;
    // Bold or slant is drawn synthetically only when the asked style is missing from the matched
    // file.
    synthBold_ = weight >= 600 && m.weight < FC_WEIGHT_DEMIBOLD;
    synthItalic_ = italic && m.slant == FC_SLANT_ROMAN;
    // A height of 0 means a 12-pixel em, and any other height is clamped to ±1024.
    const int32_t h = std::clamp(heightPixels == 0 ? -12 : heightPixels, -1024, 1024);
    // A cell height is turned into the em size that gives that cell.
    int32_t em = h < 0 ? -h : h;
    // A positive height scales the em by units_per_EM over the face's ascender-to-descender span.
    // For example, a height of 20 with 2048 units and an ascender/descender of 1900/-500 gives
    // lround(20·2048/2400) = 17.
    if (h > 0 && face->units_per_EM > 0 && face->ascender - face->descender > 0)
        em = std::max<int32_t>(1, static_cast<int32_t>(std::lround(static_cast<double>(h) * face->units_per_EM /
                                                                   (face->ascender - face->descender))));
    // The destructor does not run when the constructor throws, so the face is released here.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) {
        FT_Done_Face(face);
        face_ = nullptr;
        throw Error(QX_ERR_INVALID_CALL, "CreateFont", "font size not available");
    }
    ascent_ = ceil26(face->size->metrics.ascender);
    descent_ = ceil26(-face->size->metrics.descender);
    // The line height is never less than the cell (ascent plus descent), even when the face's own
    // line gap is smaller.
    lineHeight_ = std::max(ascent_ + descent_, round26(face->size->metrics.height));
    if (face->units_per_EM > 0) {
        const double scale = static_cast<double>(em) / face->units_per_EM;
        // The font's underline position is negative below the baseline, so it is negated to a
        // downward distance. Both values are floored at 1 pixel.
        underlinePos_ = std::max(1, static_cast<int32_t>(std::lround(-face->underline_position * scale)));
        underlineThickness_ = std::max(1, static_cast<int32_t>(std::lround(face->underline_thickness * scale)));
    }
}

FontFace::~FontFace()
{
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

Glyph FontFace::render(uint32_t codepoint)
{
    auto* face = static_cast<FT_Face>(face_);
    Glyph g;
    // A character that cannot be loaded yields an empty glyph with zero advance.
    if (FT_Load_Char(face, codepoint, FT_LOAD_DEFAULT) != 0) return g;
    // Emboldening and slanting act on the outline, so they must come before rendering.
    if (synthBold_) FT_GlyphSlot_Embolden(face->glyph);
    if (synthItalic_) FT_GlyphSlot_Oblique(face->glyph);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = face->glyph->bitmap;
    g.advance = round26(face->glyph->advance.x);
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    // A space, or a bitmap that is not 8-bit gray, keeps its advance and offsets but gets no
    // coverage.
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return g;
    g.width = static_cast<int32_t>(bm.width);
    g.height = static_cast<int32_t>(bm.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
    for (int32_t row = 0; row < g.height; ++row) {
        // A negative pitch stores rows bottom-up, so rows are read in reverse to keep the coverage
        // top-down. Only `width` bytes are copied, which drops any row padding.
        const unsigned char* src = bm.pitch >= 0 ? bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch
                                                 : bm.buffer + static_cast<ptrdiff_t>(g.height - 1 - row) * -bm.pitch;
        std::copy(src, src + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(row) * g.width);
    }
    return g;
}

int32_t FontFace::advance(uint32_t codepoint)
{
    auto* face = static_cast<FT_Face>(face_);
    if (FT_Load_Char(face, codepoint, FT_LOAD_DEFAULT) != 0) return 0;
    // Emboldening widens the advance, so it is applied here as in render() to make both agree.
    // Slanting does not change the advance.
    if (synthBold_) FT_GlyphSlot_Embolden(face->glyph);
    return round26(face->glyph->advance.x);
}

std::u32string decodeText(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The length comes from the lead byte. A continuation byte or a byte 0xF8 and up gives 0,
        // which marks it invalid.
        int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        // A sequence cut off by the end of the input is invalid.
        bool valid = len > 0 && i + static_cast<size_t>(len) <= s.size();
        for (int k = 1; valid && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            valid = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8 either.
        if (valid && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                      (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            valid = false;
        // For an invalid sequence, only its first byte is taken as Latin-1 and scanning resumes at
        // the next byte. For example, "\xC0\x80" is overlong and gives U+00C0 and U+0080, while
        // "\xC3\xA9" gives U+00E9.
        if (!valid) {
            out.push_back(b);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

int32_t pointsToPixels(int32_t points)
{
    const int64_t p = static_cast<int64_t>(points) * 96;
    // The conversion computes points·96/72 with 36 added to round. For example, 10 points gives
    // 960, and (960+36)/72 = 13.
    return static_cast<int32_t>(p >= 0 ? (p + 36) / 72 : -((-p + 36) / 72));
}

} // namespace qx::text
