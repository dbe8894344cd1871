// Repainting a panel's background over its old picture: the picture stays under the new paint, in one
// texture slot however often it is repainted.
#include "OverlayTestSupport.h"

#include "engine/overlay/Screen8.h"
#include "engine/overlay/UserInterface8.h"

using namespace overlaytest;
using namespace qx;

namespace {

constexpr uint32_t kClearColour = 0x203040; // the surfaces' clear colour
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00;

struct PanelSize {
    int32_t width, height;
};
constexpr PanelSize kSizes[] = {{64, 64}, {100, 60}, {37, 83}};

class PanelRepaint : public OverlayTest {
protected:
    UserInterface8 ui;

    void SetUp() override
    {
        useGl(200, 120);
        engineState().overlay.hooks.BackgroundColor = [] { return 0xFF000000u | kClearColour; };
    }

    static void box(float x1, float y1, float x2, float y2, uint32_t rgb)
    {
        Screen8::current()->DrawFilledBox(x1, y1, x2, y2, static_cast<int32_t>(0xFF000000u | rgb));
    }

    // The panel's picture as its texture slot holds it.
    SurfaceData picture(const UserInterfaceObject& p)
    {
        const auto it = textures->slots.find(p.GetTextureObject().GetIndex());
        if (it == textures->slots.end()) {
            ADD_FAILURE() << "the panel's background is in no slot";
            return {};
        }
        return it->second->ReadLevel(0);
    }
};

TEST_F(PanelRepaint, KeptPictureStaysUnderTheNewPaint)
{
    for (const PanelSize size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const int32_t w = size.width, h = size.height;
        auto p = ui.CreateUserInterfaceObject("p", 30, 20, w, h);
        p->Visible = true;
        device->BeginScene();
        p->BACK_StartRender(false);
        box(0, 0, float(w / 2), float(h), kRed); // the left half
        p->BACK_EndRender();
        p->BACK_StartRender(true);
        box(0, float(h / 2), float(w), float(h), kGreen); // the bottom half
        p->BACK_EndRender();
        clear(0xFF000000u);
        ui.RenderAllUserInterfaceObjects();
        device->EndScene();
        const SurfaceData screen = device->ReadBackBuffer();
        const SurfaceData own = picture(*p);
        ASSERT_EQ(own.width, w);
        ASSERT_EQ(own.height, h);
        // Left of the middle: red above the green; right of it: the clear colour above the green.
        const int xl = w / 4, xr = w - w / 4, yt = h / 4, yb = h - h / 4;
        EXPECT_EQ(hex(rgb(own, xl, yt)), hex(kRed));
        EXPECT_EQ(hex(rgb(own, xl, yb)), hex(kGreen));
        EXPECT_EQ(hex(rgb(own, xr, yt)), hex(kClearColour));
        EXPECT_EQ(hex(rgb(own, xr, yb)), hex(kGreen));
        // On screen, a column of the red half: red down to the middle, green below it.
        int red = 0, green = 0;
        for (int y = 20; y < 20 + h; ++y) {
            const uint32_t c = rgb(screen, 30 + xl, y);
            red += c == kRed && y < 20 + h / 2;
            green += c == kGreen && y >= 20 + h / 2;
        }
        EXPECT_EQ(red, h / 2);
        EXPECT_EQ(green, h - h / 2);
        ui.DestroyUserInterfaceObject("p");
    }
}

TEST_F(PanelRepaint, RepaintsWithNothingDrawnLeaveThePictureInOneSlot)
{
    struct Case {
        PanelSize size;
        bool loaded; // the first picture loaded from a file, else painted
    };
    for (const Case c : {Case{{64, 64}, false}, Case{{100, 60}, false}, Case{{100, 60}, true}, Case{{37, 83}, true}}) {
        const int32_t w = c.size.width, h = c.size.height;
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + (c.loaded ? ", loaded" : ", painted"));
        auto p = ui.CreateUserInterfaceObject("p", 10, 10, w, h);
        device->BeginScene();
        if (c.loaded) {
            // Four quadrants of distinct colours, at the panel's size.
            std::vector<uint32_t> argb(static_cast<size_t>(w * h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    argb[static_cast<size_t>(y * w + x)] =
                        x < w / 3 ? (y < h / 2 ? 0xFFFF0000u : 0xFF0000FFu) : (y < h / 2 ? 0xFF00FF00u : 0xFFFFFF00u);
            const Texture8 image = texture(w, h, argb);
            engineState().overlay.hooks.LoadTexture = [image](const std::string&, const std::string&, int32_t) {
                return image;
            };
            p->LoadBackground("quadrants.bmp");
        } else {
            p->BACK_StartRender(false);
            box(0, 0, float(w / 3), float(h / 2), kRed);
            box(float(w / 3), float(h / 2), float(w), float(h), kGreen);
            p->BACK_EndRender();
        }
        const SurfaceData first = picture(*p);
        const size_t slotsBefore = textures->slots.size();
        for (int repaint = 1; repaint <= 6; ++repaint) {
            p->BACK_StartRender(true);
            p->BACK_EndRender();
            const SurfaceData now = picture(*p);
            ASSERT_EQ(now.width, first.width);
            ASSERT_EQ(now.height, first.height);
            int changed = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) changed += rgb(now, x, y) != rgb(first, x, y);
            EXPECT_EQ(changed, 0) << "after repaint " << repaint;
        }
        device->EndScene();
        // A painted panel repaints in its own slot; a loaded one takes one slot for its surface.
        EXPECT_EQ(textures->slots.size(), slotsBefore + (c.loaded ? 1 : 0));
        ui.DestroyUserInterfaceObject("p");
    }
}

} // namespace
