// The engine's own driver dialog: controls drawn with the graphics device, clicks mapped to the form.
#include "engine/core/DriverFormWindow.h"

#include "engine/core/EngineWindowLoss.h"
#include "engine/core/Error.h"
#include "engine/core/MessagePump.h"
#include "engine/platform/desktop/DialogWindow.h"
#include "engine/platform/gfx/ServerGone.h"
#include "engine/platform/text/Font.h"

#include <memory>
#include <optional>

namespace qx {

namespace {

// Packed ARGB colours, all fully opaque.
constexpr uint32_t kFace = 0xFFD4D0C8;   // dialog background
constexpr uint32_t kLight = 0xFFFFFFFF;  // lit edge of raised controls
constexpr uint32_t kShadow = 0xFF808080; // shaded edge
constexpr uint32_t kField = 0xFFFFFFFF;  // inside of lists and the check box
constexpr uint32_t kInk = 0xFF000000;
// The longest wait for window events between passes of the message pump.
constexpr int32_t kWaitMilliseconds = 20;

using Place = DriverFormWindow::Place;

// Labels of the form in their places.
struct Label {
    const char* caption;
    Place place;
};
// Each place is given as left, top, width and height in client pixels.
constexpr Label kLabels[] = {
    {"Adapter (3d card)", {240, 18, 145, 19}},
    {"Direct3D Device mode", {242, 69, 145, 19}},
    {"Video Modes", {243, 117, 145, 19}},
};
constexpr Place kImage1{12, 12, 212, 200};

// Pre-transformed vertices: x and y are pixels and rhw is 1, matching the FVF_XYZRHW | FVF_DIFFUSE
// layout set in fill().
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
};

// Draws boxes and text on the dialog's device.
class Painter {
public:
    explicit Painter(gfx::PlatformPtr platform, int32_t window)
    {
        // The dialog has its own windowed device whose back buffer is the size of the client area,
        // with no depth buffer.
        gfx::PresentParameters pp;
        pp.BackBufferWidth = DriverFormWindow::kClientWidth;
        pp.BackBufferHeight = DriverFormWindow::kClientHeight;
        pp.BackBufferFormat = gfx::FMT_X8R8G8B8;
        pp.DeviceWindow = window;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 0;
        device_ = platform->CreateDevice(0, gfx::DEVTYPE_HAL, window, gfx::CREATE_SOFTWARE_VERTEXPROCESSING, pp);
        text::FontDesc desc;
        // A negative height gives the character height in pixels: 8.25 points × 96 / 72 = 11.
        desc.Height = -11; // 8.25 points at 96 dots per inch
        desc.Weight = 700;
        font_ = std::make_unique<text::Font>(device_, desc);
    }

    void begin()
    {
        gfx::Device& d = *device_;
        d.Clear(gfx::CLEAR_TARGET, kFace, 1.0f, 0);
        d.BeginScene();
        // With depth, lighting, culling, blending and texture off, and stage 0 taking colour and
        // alpha from the vertex diffuse, each fill shows exactly its vertex colours.
        d.SetRenderState(gfx::RS_ZENABLE, 0);
        d.SetRenderState(gfx::RS_LIGHTING, 0);
        d.SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
        d.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
        d.SetTexture(0, nullptr);
        d.SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG2);
        d.SetTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_DIFFUSE);
        d.SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG2);
        d.SetTextureStageState(0, gfx::TSS_ALPHAARG2, gfx::TA_DIFFUSE);
    }

    void end()
    {
        device_->EndScene();
        device_->Present();
    }

    void fill(const Place& p, uint32_t top, uint32_t bottom)
    {
        const auto x0 = static_cast<float>(p.left), y0 = static_cast<float>(p.top);
        const auto x1 = static_cast<float>(p.left + p.width), y1 = static_cast<float>(p.top + p.height);
        // The two top vertices take `top` and the two bottom ones take `bottom`, so the strip
        // blends vertically, as in the picture's gradient.
        const ScreenVertex v[4] = {
            {x0, y0, 0, 1, top}, {x1, y0, 0, 1, top}, {x0, y1, 0, 1, bottom}, {x1, y1, 0, 1, bottom}};
        device_->SetVertexShader(gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE);
        device_->DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    }

    // A box with a one-pixel edge, raised (light above) or sunken (shade above).
    void box(const Place& p, uint32_t inside, bool raised)
    {
        // Three fills that each cover the last. For a raised box at 10,10 of size 20, light stays
        // on row and column 10, shadow on row and column 29, and the inside covers pixels 11 to
        // 28.
        fill(p, raised ? kLight : kShadow, raised ? kLight : kShadow);
        fill({p.left + 1, p.top + 1, p.width - 1, p.height - 1}, raised ? kShadow : kLight, raised ? kShadow : kLight);
        fill({p.left + 1, p.top + 1, p.width - 2, p.height - 2}, inside, inside);
    }

    void text(const std::string& caption, const Place& p, uint32_t format, uint32_t color = kInk)
    {
        text::Rect r{p.left, p.top, p.left + p.width, p.top + p.height};
        // The caption is drawn on one line, centred vertically in its place.
        font_->DrawText(caption, r, format | text::DT_VCENTER | text::DT_SINGLELINE, color);
    }

private:
    gfx::DevicePtr device_;
    std::unique_ptr<text::Font> font_;
};

void drawList(Painter& paint, const DriverFormList& list, const Place& p)
{
    paint.box(p, kField, false);
    // A square button sits inside the right end of the list with a 2-pixel inset. For the place
    // {240, 18, 145, 21}, the button starts at x 366 and is 17 pixels on each side.
    const Place arrow{p.left + p.width - p.height + 2, p.top + 2, p.height - 4, p.height - 4};
    paint.box(arrow, kFace, true);
    paint.text("v", arrow, text::DT_CENTER);
    // Text is shown only when an entry is selected, and it stops short of the arrow button.
    if (list.ListIndex >= 0)
        paint.text(list.items[static_cast<size_t>(list.ListIndex)], {p.left + 4, p.top, p.width - p.height - 4, p.height},
                   text::DT_LEFT);
}

void drawForm(Painter& paint, const DriverForm& form)
{
    paint.begin();
    paint.fill(kImage1, 0xFF203A70, 0xFF6C8CC8);
    paint.text("Quillmaren3D", kImage1, text::DT_CENTER, 0xFFFFFFFF);
    for (const Label& label : kLabels) paint.text(label.caption, label.place, text::DT_LEFT);
    for (int16_t i = 0; i < 3; ++i) drawList(paint, form.Combo1(i), DriverFormWindow::kCombo1[i]);
    const Place& check = DriverFormWindow::kCheck1;
    // A 13-pixel box centred vertically in the check box's place. A tick draws a 7-pixel square
    // inset by 3 pixels.
    const Place tick{check.left, check.top + (check.height - 13) / 2, 13, 13};
    paint.box(tick, kField, false);
    if (form.Check1()) paint.fill({tick.left + 3, tick.top + 3, 7, 7}, kInk, kInk);
    paint.text("Use T&L", {check.left + 17, check.top, check.width - 17, check.height}, text::DT_LEFT);
    const char* captions[2] = {"OK", "Cancel"};
    for (int i = 0; i < 2; ++i) {
        paint.box(DriverFormWindow::kCommand1[i], kFace, true);
        paint.text(captions[i], DriverFormWindow::kCommand1[i], text::DT_CENTER);
    }
    paint.end();
}

// The dialog's drawing on its window, made on first use.
class Canvas {
public:
    // The painter is only made inside draw(), so a failure to create the device is handled there
    // like any other drawing failure.
    Canvas(gfx::PlatformPtr platform, desktop::DialogWindow& window) : platform_(std::move(platform)), window_(window)
    {
    }

    // Draws the form; false once the window was killed by another program or its display server ended, at
    // whatever moment of the drawing.
    bool draw(const DriverForm& form)
    {
        try {
            if (!paint_) paint_.emplace(platform_, window_.id());
            drawForm(*paint_, form);
            return true;
        } catch (const Error&) {
            // Any other Error reaches the caller. Only the loss of the window or the display
            // server turns into a false result.
            if (!window_.lost() && !gfx::serverGone(platform_->x11Display())) throw;
            return false;
        }
    }

private:
    gfx::PlatformPtr platform_;
    desktop::DialogWindow& window_;
    std::optional<Painter> paint_;
};

} // namespace

DriverFormWindow::DriverFormWindow(DriverForm& form, gfx::PlatformPtr platform)
    : form_(form), platform_(std::move(platform))
{
}

void DriverFormWindow::runModal()
{
    std::optional<desktop::DialogWindow> window;
    try {
        // If the window cannot be made, the dialog ends as a cancel and nothing is drawn.
        window.emplace(kClientWidth, kClientHeight, DriverForm::kCaption);
    } catch (const Error&) {
        // The display server ended before the window was up.
        return form_.Command1_Click(DriverForm::CANCEL);
    }
    // The engine's own window killed before this one was made may have handed it its id: the surface the
    // engine's device holds there goes first, or none could be made on this window.
    EngineWindowLoss::gone();
    Canvas canvas(platform_, *window);
    // The first draw happens before any event arrives. If it fails, the dialog is cancelled.
    if (!canvas.draw(form_)) return form_.Command1_Click(DriverForm::CANCEL);
    // Each round takes every pending event, redraws at most once, runs one pass of the message
    // pump, then waits up to kWaitMilliseconds for more events.
    while (form_.Visible()) {
        bool redraw = false;
        for (desktop::DialogEvent ev = window->nextEvent(); ev.kind != desktop::DialogEvent::Nothing;
             ev = window->nextEvent()) {
            if (ev.kind == desktop::DialogEvent::Click) click(ev.x, ev.y, ev.button);
            if (ev.kind == desktop::DialogEvent::KeyDown && ev.key == desktop::DialogEvent::Enter)
                form_.Command1_Click(DriverForm::OK);
            // A window killed by another program ends the dialog as its close box does.
            if ((ev.kind == desktop::DialogEvent::KeyDown && ev.key == desktop::DialogEvent::Escape) ||
                ev.kind == desktop::DialogEvent::CloseBox || ev.kind == desktop::DialogEvent::Lost)
                form_.Command1_Click(DriverForm::CANCEL);
            // Any event triggers a redraw, including events that change nothing.
            redraw = true;
            // Once a button has hidden the form, any remaining events and the redraw are skipped.
            if (!form_.Visible()) return;
        }
        if (redraw && !canvas.draw(form_)) return form_.Command1_Click(DriverForm::CANCEL);
        MessagePump::runOnce();
        window->waitForEvents(kWaitMilliseconds);
    }
}

void DriverFormWindow::click(int32_t x, int32_t y, int32_t button)
{
    // The OK and Cancel buttons and the check box respond only to button 1.
    if (button == 1) {
        for (int16_t i = 0; i < 2; ++i)
            if (kCommand1[i].contains(x, y)) return form_.Command1_Click(i);
        if (kCheck1.contains(x, y)) return form_.SetCheck(!form_.Check1());
    }
    // Any mouse button works on a list: button 1 steps forward and any other button steps back.
    for (int16_t i = 0; i < 3; ++i)
        if (kCombo1[i].contains(x, y)) return step(i, button == 1 ? 1 : -1);
}

void DriverFormWindow::step(int16_t list, int32_t by)
{
    const DriverFormList& entries = form_.Combo1(list);
    const auto count = static_cast<int32_t>(entries.items.size());
    // An empty list ignores the click.
    if (count == 0) return;
    // With no selection, a step forward lands on entry 0 and a step back on the last entry. For
    // count 3 and by -1, ((0 - 1) % 3 + 3) % 3 = 2. The double modulo keeps C++'s negative
    // remainder inside the list.
    const int32_t from = entries.ListIndex < 0 ? (by > 0 ? -1 : 0) : entries.ListIndex;
    form_.SelectListItem(list, ((from + by) % count + count) % count);
}

} // namespace qx
