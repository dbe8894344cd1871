// Text in a rectangle through a glyph atlas: layout, clipping and drawing as pre-transformed quads.
#include "engine/platform/text/Font.h"

#include "engine/core/Error.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qx::text {

using namespace qx::gfx;

namespace {

// Its texels are opaque white. Underline quads sample from inside this block, so they come out in
// the plain draw colour.
constexpr int32_t whiteBlock = 2; // a white corner of the atlas for underlines

bool isBreak(char32_t c)
{
    return c == U'\n' || c == U'\r';
}

} // namespace

// Only a weak reference is captured. Once the device is gone the source yields nullptr, and
// device() throws.
Font::Font(DevicePtr device, FontDesc desc)
    : Font([weak = std::weak_ptr<Device>(device)] { return weak.lock(); }, std::move(desc))
{
}

Font::Font(DeviceSource source, FontDesc desc)
    : source_(std::move(source)), desc_(std::move(desc)), face_(desc_.FaceName, desc_.Height, desc_.Weight, desc_.Italic)
{
    // The atlas is square and sized from the smaller texture limit. For example, 4096x2048 gives
    // 512, 256 stays 256, and 32 is raised to 64.
    const Caps caps = device("CreateFont")->GetDeviceCaps();
    atlasSize_ = std::clamp(std::min(caps.MaxTextureWidth, caps.MaxTextureHeight), 64, 512);
    resetAtlas();
}

Font::~Font() = default;

// Asks the source afresh on each call. The method name is passed into the thrown qx::Error.
DevicePtr Font::device(const char* method) const
{
    DevicePtr d = source_ ? source_() : nullptr;
    if (!d) throw Error(QX_ERR_OBJECT_MISSING, method, "no device");
    return d;
}

void Font::resetAtlas()
{
    // Every texel is white with alpha 0, so unused space draws as transparent.
    atlas_.assign(static_cast<size_t>(atlasSize_) * static_cast<size_t>(atlasSize_), 0x00FFFFFFu);
    for (int32_t y = 0; y < whiteBlock; ++y)
        for (int32_t x = 0; x < whiteBlock; ++x)
            atlas_[static_cast<size_t>(y) * static_cast<size_t>(atlasSize_) + static_cast<size_t>(x)] = 0xFFFFFFFFu;
    glyphs_.clear();
    // Shelf packing starts right of the white block plus a 1-texel gap. Because shelfHeight_ is 2,
    // the first new shelf begins at y = 3.
    shelfX_ = whiteBlock + 1;
    shelfY_ = 0;
    shelfHeight_ = whiteBlock;
    atlasDirty_ = true;
}

// Glyphs are packed left to right in shelves, with a 1-texel gap after each glyph and between
// shelves. Returns false when the glyph fits in no atlas, or when the rest of this atlas is full.
bool Font::place(CachedGlyph& g)
{
    const int32_t w = g.glyph.width, h = g.glyph.height;
    // The gap needs one texel, so a glyph wider or taller than atlasSize_ - 1 can never be placed.
    if (w > atlasSize_ - 1 || h > atlasSize_ - 1) return false;
    // For example, with a 512 atlas, shelfX_ 500 and width 12, 500 + 12 + 1 = 513 > 512. The glyph
    // therefore starts a new shelf below the tallest glyph of the current one.
    if (shelfX_ + w + 1 > atlasSize_) {
        shelfX_ = 0;
        shelfY_ += shelfHeight_ + 1;
        shelfHeight_ = 0;
    }
    if (shelfY_ + h + 1 > atlasSize_) return false;
    g.x = shelfX_;
    g.y = shelfY_;
    for (int32_t row = 0; row < h; ++row)
        for (int32_t col = 0; col < w; ++col) {
            const uint32_t a =
                g.glyph.coverage[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)];
            // The colour stays white and coverage goes to alpha. For example, a coverage of 0x80
            // becomes 0x80FFFFFF.
            atlas_[static_cast<size_t>(g.y + row) * static_cast<size_t>(atlasSize_) + static_cast<size_t>(g.x + col)] =
                (a << 24) | 0x00FFFFFFu;
        }
    shelfX_ += w + 1;
    shelfHeight_ = std::max(shelfHeight_, h);
    // The atlas now holds the pixels. After a reset the glyph is rendered again from the face,
    // because glyphs_ is cleared.
    g.glyph.coverage.clear();
    g.glyph.coverage.shrink_to_fit();
    g.stored = true;
    atlasDirty_ = true;
    return true;
}

// Cached glyphs are returned directly. A glyph with no width (for example a space) is cached but
// never placed. A glyph that fails to place even in a fresh atlas stays cached with stored false.
Font::CachedGlyph& Font::glyph(char32_t c)
{
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) return it->second;
    CachedGlyph g;
    g.glyph = face_.render(c);
    // A reset clears glyphs_, so references taken to other glyphs before this call no longer refer
    // to cached entries.
    if (g.glyph.width > 0 && !place(g)) {
        // The atlas is full: start it again; glyphs already laid out for this call are placed anew.
        resetAtlas();
        place(g);
    }
    return glyphs_.emplace(c, std::move(g)).first->second;
}

int32_t Font::advanceOf(char32_t c, uint32_t format)
{
    // A tab advances like a space, or like 8 spaces under DT_EXPANDTABS. With a space advance of
    // 4, that is 32.
    if (c == U'\t') return glyph(U' ').glyph.advance * ((format & DT_EXPANDTABS) ? 8 : 1);
    return glyph(c).glyph.advance;
}

// Always returns at least one line. An empty text gives one empty line, and each break adds one.
std::vector<Font::Line> Font::layout(const std::u32string& text, const Rect& rect, uint32_t format)
{
    std::vector<Line> lines(1);
    const bool single = (format & DT_SINGLELINE) != 0;
    const int32_t limit = rect.right - rect.left;
    // Wrapping needs DT_WORDBREAK, more than one line allowed, and a positive rectangle width.
    const bool wrap = (format & DT_WORDBREAK) && !single && limit > 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (isBreak(c)) {
            if (single) continue;
            // A CR LF pair counts as one break. In single-line mode breaks are dropped without a
            // space in their place.
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            lines.emplace_back();
            continue;
        }
        Line& line = lines.back();
        const int32_t adv = advanceOf(c, format);
        // Only a non-space character can start a wrap, so spaces may hang past the limit. For
        // example, with a limit of 50, "ab cd" at width 45 and 'e' of advance 8: 53 > 50, the line
        // becomes "ab", and "cd" moves down so that "cde" follows.
        if (wrap && line.width + adv > limit && c != U' ' && !line.text.empty()) {
            // Move the word being written to a new line when the line holds an earlier break.
            const size_t space = line.text.find_last_of(U' ');
            // A word with no earlier space on its line is not split; it runs past the limit. The
            // space at the break is dropped, and both widths are summed again.
            if (space != std::u32string::npos) {
                Line next;
                next.text = line.text.substr(space + 1);
                line.text.erase(space);
                line.width = 0;
                for (char32_t k : line.text)
                    line.width += advanceOf(k, format);
                for (char32_t k : next.text)
                    next.width += advanceOf(k, format);
                lines.push_back(std::move(next));
            }
        }
        lines.back().text.push_back(c);
        lines.back().width += adv;
    }
    return lines;
}

// Each quad becomes two triangles, six vertices in all. DrawPrimitiveUP later counts them as
// vertices / 3.
void Font::emit(std::vector<FontVertex>& out, Quad q, const Rect& clip, bool clipX, bool clipY, uint32_t argb) const
{
    // Clip in pixel space and move the texture coordinates with the edges.
    const auto cut = [](float& a0, float& a1, float& t0, float& t1, float lo, float hi) {
        if (a1 <= lo || a0 >= hi) return false;
        const float span = a1 - a0, tspan = t1 - t0;
        if (a0 < lo) {
            t0 += tspan * (lo - a0) / span;
            a0 = lo;
        }
        if (a1 > hi) {
            t1 -= tspan * (a1 - hi) / span;
            a1 = hi;
        }
        return true;
    };
    // A quad wholly outside the clip on either axis adds nothing. A quad partly outside is cut,
    // with u or v moved in proportion. For example, x 8..20 with u 0.1..0.2 cut at 10 gives u0 =
    // 0.1 + 0.1 * 2 / 12, about 0.117.
    if (clipX && !cut(q.x0, q.x1, q.u0, q.u1, static_cast<float>(clip.left), static_cast<float>(clip.right))) return;
    if (clipY && !cut(q.y0, q.y1, q.v0, q.v1, static_cast<float>(clip.top), static_cast<float>(clip.bottom))) return;
    // Half a pixel up and left puts pixel centres on texel centres.
    const float x0 = q.x0 - 0.5f, y0 = q.y0 - 0.5f, x1 = q.x1 - 0.5f, y1 = q.y1 - 0.5f;
    const FontVertex tl{x0, y0, 0, 1, argb, q.u0, q.v0}, tr{x1, y0, 0, 1, argb, q.u1, q.v0};
    const FontVertex bl{x0, y1, 0, 1, argb, q.u0, q.v1}, br{x1, y1, 0, 1, argb, q.u1, q.v1};
    out.insert(out.end(), {tl, tr, bl, bl, tr, br});
}

// A new texture is made when there is none, or when the device it was made on differs or is gone;
// a gone device locks to nullptr. The whole atlas is then copied into it.
void Font::upload(const DevicePtr& device)
{
    // The atlas kept here is sent again to a device that has not had it.
    if (!texture_ || atlasDevice_.lock() != device) {
        // The old texture is released before its replacement is created.
        texture_.reset();
        texture_ = device->CreateTexture(atlasSize_, atlasSize_, 1, FMT_A8R8G8B8);
        atlasDevice_ = device;
        atlasDirty_ = true;
    }
    if (!atlasDirty_) return;
    int32_t pitch = 0;
    // Rows are copied one by one at the locked pitch, which may be wider than atlasSize_ * 4
    // bytes.
    std::span<uint8_t> bytes = texture_->LockRect(0, &pitch);
    const size_t rowBytes = static_cast<size_t>(atlasSize_) * 4;
    for (int32_t y = 0; y < atlasSize_; ++y)
        std::memcpy(bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                    atlas_.data() + static_cast<size_t>(y) * static_cast<size_t>(atlasSize_), rowBytes);
    texture_->UnlockRect(0);
    atlasDirty_ = false;
}

// Saves every state it changes, draws, then puts each state back. Blending uses source alpha, and
// the texture is modulated by the vertex colour, so the white atlas takes on argb. Point filtering
// keeps texels unblended.
void Font::drawQuads(Device& d, const std::vector<FontVertex>& vertices)
{
    const std::array<uint32_t, 10> states = {RS_ALPHABLENDENABLE, RS_SRCBLEND,    RS_DESTBLEND, RS_ALPHATESTENABLE,
                                             RS_ZENABLE,          RS_CULLMODE,    RS_FILLMODE,  RS_FOGENABLE,
                                             RS_LIGHTING,         RS_ZWRITEENABLE};
    const std::array<uint32_t, 9> stageStates = {TSS_COLOROP,   TSS_COLORARG1, TSS_COLORARG2,
                                                 TSS_ALPHAOP,   TSS_ALPHAARG1, TSS_ALPHAARG2,
                                                 TSS_MINFILTER, TSS_MAGFILTER, TSS_TEXCOORDINDEX};
    std::array<uint32_t, states.size()> savedStates{};
    std::array<uint32_t, stageStates.size()> savedStage{};
    for (size_t i = 0; i < states.size(); ++i)
        savedStates[i] = d.GetRenderState(states[i]);
    for (size_t i = 0; i < stageStates.size(); ++i)
        savedStage[i] = d.GetTextureStageState(0, stageStates[i]);
    // Stage 1 is turned off during the draw, so only stage 0 shapes the result.
    const uint32_t savedStage1 = d.GetTextureStageState(1, TSS_COLOROP);
    const TexturePtr savedTexture = d.GetTexture(0);
    const uint32_t savedFvf = d.GetVertexShader();

    const std::array<std::pair<uint32_t, uint32_t>, 10> set = {{{RS_ALPHABLENDENABLE, 1},
                                                                {RS_SRCBLEND, BLEND_SRCALPHA},
                                                                {RS_DESTBLEND, BLEND_INVSRCALPHA},
                                                                {RS_ALPHATESTENABLE, 0},
                                                                {RS_ZENABLE, 0},
                                                                {RS_CULLMODE, CULL_NONE},
                                                                {RS_FILLMODE, FILL_SOLID},
                                                                {RS_FOGENABLE, 0},
                                                                {RS_LIGHTING, 0},
                                                                {RS_ZWRITEENABLE, 0}}};
    for (const auto& [s, v] : set)
        d.SetRenderState(s, v);
    const std::array<std::pair<uint32_t, uint32_t>, 9> stage = {{{TSS_COLOROP, TOP_MODULATE},
                                                                 {TSS_COLORARG1, TA_TEXTURE},
                                                                 {TSS_COLORARG2, TA_DIFFUSE},
                                                                 {TSS_ALPHAOP, TOP_MODULATE},
                                                                 {TSS_ALPHAARG1, TA_TEXTURE},
                                                                 {TSS_ALPHAARG2, TA_DIFFUSE},
                                                                 {TSS_MINFILTER, TEXF_POINT},
                                                                 {TSS_MAGFILTER, TEXF_POINT},
                                                                 {TSS_TEXCOORDINDEX, 0}}};
    for (const auto& [s, v] : stage)
        d.SetTextureStageState(0, s, v);
    d.SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    d.SetTexture(0, texture_);
    d.SetVertexShader(FVF_FONTVERTEX);
    d.DrawPrimitiveUP(PT_TRIANGLELIST, static_cast<int32_t>(vertices.size() / 3), vertices.data(), sizeof(FontVertex));

    for (size_t i = 0; i < states.size(); ++i)
        d.SetRenderState(states[i], savedStates[i]);
    for (size_t i = 0; i < stageStates.size(); ++i)
        d.SetTextureStageState(0, stageStates[i], savedStage[i]);
    d.SetTextureStageState(1, TSS_COLOROP, savedStage1);
    d.SetTexture(0, savedTexture);
    // A saved vertex shader of 0 is not set back.
    if (savedFvf != 0) d.SetVertexShader(savedFvf);
}

// DT_CALCRECT returns before the device is asked for, so measuring works without one. Layout still
// renders and caches the glyphs it measures.
int32_t Font::DrawText(std::string_view text, Rect& rect, uint32_t format, uint32_t argb)
{
    const std::u32string codes = decodeText(text);
    const std::vector<Line> lines = layout(codes, rect, format);
    const int32_t lineHeight = face_.lineHeight();
    // For example, 3 lines at a line height of 13 give 39.
    const int32_t blockHeight = lineHeight * static_cast<int32_t>(lines.size());
    int32_t widest = 0;
    for (const Line& l : lines)
        widest = std::max(widest, l.width);
    if (format & DT_CALCRECT) {
        rect.right = rect.left + widest;
        rect.bottom = rect.top + blockHeight;
        return blockHeight;
    }
    const bool hasWidth = rect.right > rect.left, hasHeight = rect.bottom > rect.top;
    const bool clip = !(format & DT_NOCLIP);
    int32_t y = rect.top;
    // Vertical centring uses integer division. With top 0, bottom 100 and a block of 39, y = 30.
    // When both flags are set, DT_VCENTER wins over DT_BOTTOM; likewise DT_CENTER wins over
    // DT_RIGHT below.
    if (hasHeight && (format & DT_VCENTER))
        y = rect.top + (rect.bottom - rect.top - blockHeight) / 2;
    else if (hasHeight && (format & DT_BOTTOM))
        y = rect.bottom - blockHeight;
    // Every glyph is in the atlas before any coordinate is taken from it (a reset moves them).
    for (const Line& l : lines)
        for (char32_t c : l.text)
            glyph(c);
    // Calling glyph(c) here renders again any glyph a reset dropped. If a glyph with width is
    // still not stored, nothing is drawn, but the height is returned.
    for (const Line& l : lines)
        for (char32_t c : l.text)
            if (!glyph(c).stored && glyph(c).glyph.width > 0) return blockHeight; // more glyphs than one atlas holds
    // Texture coordinates are atlas texels divided by the atlas size.
    const float inv = 1.0f / static_cast<float>(atlasSize_);
    std::vector<FontVertex> vertices;
    for (const Line& l : lines) {
        int32_t x = rect.left;
        if (hasWidth && (format & DT_CENTER))
            x = rect.left + (rect.right - rect.left - l.width) / 2;
        else if (hasWidth && (format & DT_RIGHT))
            x = rect.right - l.width;
        // The baseline sits one ascent below the line top. Each glyph's top edge is its bearing
        // above the baseline.
        const int32_t lineStart = x, baseline = y + face_.ascent();
        for (char32_t c : l.text) {
            const CachedGlyph& g = glyph(c);
            if (g.stored) {
                const float gx = static_cast<float>(x + g.glyph.left), gy = static_cast<float>(baseline - g.glyph.top);
                emit(vertices,
                     {gx, gy, gx + static_cast<float>(g.glyph.width), gy + static_cast<float>(g.glyph.height),
                      static_cast<float>(g.x) * inv, static_cast<float>(g.y) * inv,
                      static_cast<float>(g.x + g.glyph.width) * inv, static_cast<float>(g.y + g.glyph.height) * inv},
                     rect, clip && hasWidth, clip && hasHeight, argb);
            }
            x += advanceOf(c, format);
        }
        // The underline runs from the line start to the final pen position, tabs included. An
        // empty line gets none.
        if (desc_.Underline && x > lineStart) {
            const float uy = static_cast<float>(baseline + face_.underlinePosition());
            // The coordinates 0.25 to 1.75 texels stay inside the 2x2 white block, so sampling it
            // yields white.
            emit(vertices,
                 {static_cast<float>(lineStart), uy, static_cast<float>(x),
                  uy + static_cast<float>(face_.underlineThickness()), 0.25f * inv, 0.25f * inv, 1.75f * inv,
                  1.75f * inv},
                 rect, clip && hasWidth, clip && hasHeight, argb);
        }
        y += lineHeight;
    }
    // When nothing is visible, the device is not asked for, so empty or fully clipped text does
    // not throw.
    if (vertices.empty()) return blockHeight;
    const DevicePtr d = device("DrawText");
    upload(d);
    drawQuads(*d, vertices);
    return blockHeight;
}

} // namespace qx::text
