// UserInterfaceObject: one interface panel: a rectangle with a background image and a border.
#include "engine/overlay/UserInterfaceObject.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/overlay/OverlayAccess.h"
#include "engine/overlay/RenderSurface8.h"
#include "engine/overlay/Screen8.h"
#include "engine/platform/gfx/BmpImage.h"

#include <algorithm>
#include <cstddef>

namespace qx {

namespace {

// The panel at a list position; an index outside the list is an error.
const UserInterfaceObject& panelAt(int32_t index, const char* method)
{
    const auto& list = engineState().overlay.PanelList;
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        throw Error(QX_ERR_SUBSCRIPT, method, "Subscript out of range");
    // Both this and leadsTo read the list afresh on each call, so they see removals made since the
    // parent was set.
    return *list[static_cast<size_t>(index)];
}

// Whether following parents from `start` meets `self` (or loops) before reaching a root.
bool leadsTo(int32_t start, const UserInterfaceObject* self)
{
    const auto& list = engineState().overlay.PanelList;
    int32_t index = start;
    for (size_t steps = 0; index != -1; ++steps) {
        // An index off the list ends the walk as if a root were reached; GetParentInfo then fails
        // in panelAt with a subscript error.
        if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
        const UserInterfaceObject* p = list[static_cast<size_t>(index)].get();
        // More steps than panels means some panel repeated, a loop that does not pass through
        // self; it counts as leading back. Example: three panels with 1 and 2 naming each other,
        // start 1: the check trips at step 4.
        if (p == self || steps > list.size()) return true;
        index = p->Parent();
    }
    return false;
}

} // namespace

UserInterfaceObject::UserInterfaceObject() = default;
UserInterfaceObject::~UserInterfaceObject() = default;

void UserInterfaceObject::Parent(int32_t value)
{
    // -1 clears the parent without a check. Naming the panel's own position is refused at the
    // first step, where p == this.
    if (value != -1 && leadsTo(value, this))
        throw Error(QX_ERR_INVALID_CALL, "UserInterfaceObject.Parent", "The parent chain would lead back to this panel.");
    parent_ = value;
}

RECT UserInterfaceObject::GetParentInfo() const
{
    // Without a parent the bound is so large that clipping changes nothing.
    if (parent_ == -1) return RECT{0, 0, 1000000, 1000000};
    // A chain that became circular after panels were removed is refused rather than followed forever.
    if (leadsTo(parent_, this))
        throw Error(QX_ERR_INVALID_CALL, "UserInterfaceObject.GetParentInfo", "The parent chain leads back to this panel.");
    // The parent's ClientArea calls its own GetParentInfo, so each nesting level is one level of
    // recursion; the loop check above keeps it finite.
    return panelAt(parent_, "UserInterfaceObject.GetParentInfo").ClientArea();
}

int32_t UserInterfaceObject::borderWidth(int32_t style)
{
    // 0 for none, 1 pixel for UP and DOWN, 2 for the short styles, which drawBorder gives two
    // rings.
    if (style <= QX_BORDER_NONE) return 0;
    return style <= QX_BORDER_DOWN ? 1 : 2;
}

RECT UserInterfaceObject::VisibleArea() const
{
    const RECT p = GetParentInfo();
    const char* method = "UserInterfaceObject.ClientArea";
    // Right and bottom are summed in double before rounding to whole pixels.
    RECT r{OverlayAccess::roundToInt32(Left, method), OverlayAccess::roundToInt32(Top, method),
           OverlayAccess::roundToInt32(static_cast<double>(Left) + Width, method),
           OverlayAccess::roundToInt32(static_cast<double>(Top) + Height, method)};
    // Example: a panel spanning x 10 to 110 in a parent area from 20 to 100 gives 20 to 100. A
    // panel wholly outside ends with Right below Left.
    r.Right = std::min(r.Right, p.Right);
    r.Bottom = std::min(r.Bottom, p.Bottom);
    r.Left = std::max(r.Left, p.Left);
    r.Top = std::max(r.Top, p.Top);
    return r;
}

RECT UserInterfaceObject::ClientArea() const
{
    const RECT r = VisibleArea();
    const int32_t o = borderWidth(BorderStyle);
    // Example: visible (20, 20, 100, 60) with a short style gives (22, 22, 98, 58).
    return RECT{r.Left + o, r.Top + o, r.Right - o, r.Bottom - o};
}

void UserInterfaceObject::Move(int32_t X, int32_t Y)
{
    // Only this panel moves; children keep their own screen coordinates and are only clipped
    // differently.
    Left += static_cast<float>(X);
    Top += static_cast<float>(Y);
}

void UserInterfaceObject::RenderObject()
{
    // A hidden panel draws neither image nor border; its children, drawn from the list on their
    // own, still draw.
    if (!Visible) return;
    const RECT p = GetParentInfo();
    Screen8& screen = *Screen8::current();
    const float right = Left + static_cast<float>(Width), bottom = Top + static_cast<float>(Height);
    const bool inside = Left >= static_cast<float>(p.Left) && Top >= static_cast<float>(p.Top) &&
                        right <= static_cast<float>(p.Right) && bottom <= static_cast<float>(p.Bottom);
    if (inside) {
        // Wholly inside: the whole texture is stretched over the panel's unclipped rectangle.
        screen.DrawTexture(background_, Left, Top, right, bottom, -1, AlphaBlended);
    } else if (Width > 0 && Height > 0) {
        // Only the part inside the parent's inner area, the texture cut off rather than squeezed.
        const RECT inner = ClientArea();
        const RECT c{std::max(p.Left, inner.Left), std::max(p.Top, inner.Top), std::min(p.Right, inner.Right),
                     std::min(p.Bottom, inner.Bottom)};
        if (c.Right > c.Left && c.Bottom > c.Top) {
            // Maps a screen edge back to a texture coordinate across the unclipped panel. Example:
            // Left 10, Width 100, clipped left edge 20 gives u 0.1.
            const auto u = [&](int32_t x) { return (static_cast<float>(x) - Left) / static_cast<float>(Width); };
            const auto v = [&](int32_t y) { return (static_cast<float>(y) - Top) / static_cast<float>(Height); };
            screen.DrawPartTexture(background_, static_cast<float>(c.Left), static_cast<float>(c.Top),
                                   static_cast<float>(c.Right), static_cast<float>(c.Bottom), u(c.Left), v(c.Top),
                                   u(c.Right), v(c.Bottom), -1, AlphaBlended);
        }
    }
    // The border follows the image so it lies on top, and it runs around the clipped rectangle
    // rather than the full one.
    drawBorder(VisibleArea());
}

void UserInterfaceObject::drawBorder(const RECT& rect) const
{
    if (BorderStyle <= QX_BORDER_NONE) return;
    Screen8& s = *Screen8::current();
    const auto L = static_cast<float>(rect.Left), T = static_cast<float>(rect.Top);
    const auto R = static_cast<float>(rect.Right), B = static_cast<float>(rect.Bottom);
    // UP and SHORT_UP put the light colour top and left, the dark colour bottom and right; the
    // DOWN styles swap them.
    const bool up = BorderStyle == QX_BORDER_UP || BorderStyle == QX_BORDER_SHORT_UP;
    const int32_t outerLT = up ? LightBorderColor : DarkBorderColor;
    const int32_t outerRB = up ? DarkBorderColor : LightBorderColor;
    s.DrawLine(L, T, L, B, outerLT);
    s.DrawLine(L, T, R, T, outerLT);
    s.DrawLine(R, T, R, B, outerRB);
    s.DrawLine(L, B, R, B, outerRB);
    // Only the short styles (3 and 4) get a second ring one pixel inside the first.
    if (BorderStyle < QX_BORDER_SHORT_UP) return;
    // The inner ring takes the opposite colours.
    s.DrawLine(L + 1, T + 1, L + 1, B - 1, outerRB);
    s.DrawLine(L + 1, T + 1, R - 1, T + 1, outerRB);
    s.DrawLine(R - 1, T + 1, R - 1, B - 1, outerLT);
    s.DrawLine(L + 1, B - 1, R - 1, B - 1, outerLT);
}

void UserInterfaceObject::LoadBackground(const std::string& Filename)
{
    const auto& load = engineState().overlay.hooks.LoadTexture;
    // Without a loader hook the background becomes an empty Texture8.
    background_ = load ? load(Filename, "", 0) : Texture8{};
}

void UserInterfaceObject::SaveBackGround(const std::string& Filename)
{
    const gfx::TexturePtr t = OverlayAccess::slotTexture(background_.GetIndex());
    if (!t) throw Error(QX_ERR_OBJECT_MISSING, "UserInterfaceObject.SaveBackGround", "The panel has no background image.");
    // Writes mip level 0 as a BMP file.
    gfx::BmpImage::write(Filename, t->ReadLevel(0));
}

void UserInterfaceObject::BACK_StartRender(bool KeepOld)
{
    // The surface is set up at the panel's current size; an unchanged size keeps the one texture slot.
    // The size asked for is kept, not the surface's, which the device may have changed.
    if (!renderSurface_ || surfaceWidth_ != Width || surfaceHeight_ != Height) {
        auto surface = std::make_shared<RenderSurface8>();
        int32_t w = Width, h = Height;
        surface->InitSurface(w, h, true, false);
        renderSurface_ = std::move(surface);
        surfaceWidth_ = Width;
        surfaceHeight_ = Height;
    }
    // Kept over the surface's own picture, the picture is already in place: clearing the texture would
    // wipe the very picture it is then drawn from.
    const bool ownPicture = KeepOld && OverlayAccess::slotTexture(background_.GetIndex()) == renderSurface_->texture();
    // The surface is cleared unless it already holds the panel's own picture.
    renderSurface_->StartRender(!ownPicture);
    if (ownPicture) {
        // Only depth is cleared, so the kept colour stays while depth tests start again from 1.0.
        OverlayAccess::device("UserInterfaceObject.BACK_StartRender").Clear(gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
    } else if (KeepOld) {
        Screen8& s = *Screen8::current();
        s.Begin2D();
        // The old background, another texture, is copied over the whole new surface without
        // blending, and drawing then continues over it.
        s.DrawTexture(background_, 0, 0, static_cast<float>(renderSurface_->Width()),
                      static_cast<float>(renderSurface_->Height()), -1, false);
        s.End2D();
    }
}

void UserInterfaceObject::BACK_EndRender()
{
    // Only a panel that never had a surface is caught here.
    if (!renderSurface_)
        throw Error(QX_ERR_OBJECT_MISSING, "UserInterfaceObject.BACK_EndRender", "BACK_StartRender was not called.");
    renderSurface_->EndRender();
    // The background becomes the surface's texture, so the next BACK_StartRender(true) finds its
    // own picture and keeps it in place.
    background_ = renderSurface_->GetTexture();
}

} // namespace qx
