// Interface panels: the list, inner rectangles, parent chains, drawing the border and background.
#include "OverlayTestSupport.h"

#include "engine/core/Error.h"
#include "engine/overlay/UserInterface8.h"

using namespace overlaytest;
using namespace qx;

namespace {

class Panels : public OverlayTest {
protected:
    UserInterface8 ui;
};

TEST_F(Panels, BorderUpRoundsAndInsetsItsRectangle)
{
    auto p = ui.CreateUserInterfaceObject("a", 10.5f, 20, 100, 50);
    p->BorderStyle = QX_BORDER_UP;
    const RECT v = p->VisibleArea(), c = p->ClientArea();
    EXPECT_EQ((std::array<int32_t, 4>{v.Left, v.Top, v.Right, v.Bottom}), (std::array<int32_t, 4>{10, 20, 110, 70}));
    // A raised border takes one pixel off each side of the client area: 10+1=11, 20+1=21,
    // 110-1=109, 70-1=69.
    EXPECT_EQ((std::array<int32_t, 4>{c.Left, c.Top, c.Right, c.Bottom}), (std::array<int32_t, 4>{11, 21, 109, 69}));
    p->BorderStyle = QX_BORDER_SHORT_DOWN;
    // The short sunken border takes two pixels off the left instead of one, so Left becomes
    // 10+2=12.
    EXPECT_EQ(p->ClientArea().Left, 12);
}

TEST_F(Panels, ListLookupIsCaseSensitiveAndDestroyShifts)
{
    ui.CreateUserInterfaceObject("Foo", 0, 0, 1, 1);
    ui.CreateUserInterfaceObject("Bar", 0, 0, 1, 1);
    ui.CreateUserInterfaceObject("Baz", 0, 0, 1, 1);
    // Lookup matches names case-sensitively, so "bar" finds nothing while "Bar" does.
    EXPECT_EQ(ui.GetUserInterfaceObject("bar"), nullptr);
    EXPECT_NE(ui.GetUserInterfaceObject("Bar"), nullptr);
    // Destroying by an empty or unknown name reports false; the size check below confirms only
    // "Bar" was removed.
    EXPECT_FALSE(ui.DestroyUserInterfaceObject(""));
    EXPECT_FALSE(ui.DestroyUserInterfaceObject("Nope"));
    EXPECT_TRUE(ui.DestroyUserInterfaceObject("Bar"));
    const auto& list = engineState().overlay.PanelList;
    ASSERT_EQ(list.size(), 2u);
    // Removing the middle entry shifts Baz from index 2 down to 1, so a panel's index can change
    // when an earlier panel is destroyed.
    EXPECT_EQ(list[0]->Name, "Foo");
    EXPECT_EQ(list[1]->Name, "Baz");
}

TEST_F(Panels, ColoursChangeOnlyForKnownKinds)
{
    // Kind 7 is not one SetColor acts on, so the back colour must still hold its starting value,
    // while the text kind does take the new value.
    ui.SetColor(7, 1);
    EXPECT_EQ(ui.BackColor(), static_cast<int32_t>(0x88550088u));
    ui.SetColor(QX_GUICOLOR_TEXT, 5);
    EXPECT_EQ(ui.TextColor(), 5);
}

TEST_F(Panels, ParentChainLeadingBackIsRefused)
{
    auto a = ui.CreateUserInterfaceObject("a", 0, 0, 10, 10);
    auto b = ui.CreateUserInterfaceObject("b", 0, 0, 10, 10);
    // b's parent is index 0, which is a.
    b->Parent(0);
    // Making b (index 1) a's parent would close the loop a->b->a, and index 0 would make a its own
    // parent; both throw and leave a with no parent, -1.
    EXPECT_THROW(a->Parent(1), Error);
    EXPECT_THROW(a->Parent(0), Error);
    EXPECT_EQ(a->Parent(), -1);
    a->Parent(5); // not in the list: refused when used
    EXPECT_THROW(a->GetParentInfo(), Error);
}

TEST_F(Panels, ChainMadeCircularByARemovalFailsInsteadOfLooping)
{
    ui.CreateUserInterfaceObject("x", 0, 0, 10, 10);
    auto b = ui.CreateUserInterfaceObject("b", 0, 0, 10, 10);
    b->Parent(0);
    auto c = ui.CreateUserInterfaceObject("c", 0, 0, 10, 10);
    c->Parent(1);
    ui.DestroyUserInterfaceObject("x"); // b moves to 0, c to 1 and its parent 1 is now itself
    // GetParentInfo must notice that c now points at itself and throw rather than walk the chain
    // forever.
    EXPECT_THROW(c->GetParentInfo(), Error);
}

TEST_F(Panels, PanelDrawsItsBackgroundAndBorder)
{
    // Offscreen 96x64 target; the texture hook hands back the same 1x1 blue texture whatever file
    // is asked for.
    useGl(96, 64);
    const Texture8 blue = texture(1, 1, {0xFF0000FFu});
    engineState().overlay.hooks.LoadTexture = [blue](const std::string&, const std::string&, int32_t) { return blue; };
    // The panel spans x 10..50 and y 10..40, so (30,25) is inside, the border falls on columns 10
    // and 50 and rows 10 and 40, and (60,25) is outside.
    auto p = ui.CreateUserInterfaceObject("p", 10, 10, 40, 30);
    p->LoadBackground("blue.bmp");
    p->BorderStyle = QX_BORDER_UP;
    p->LightBorderColor = static_cast<int32_t>(0xFFFFFFFFu);
    p->DarkBorderColor = static_cast<int32_t>(0xFFFF0000u);
    clear(0xFF000000u);
    device->BeginScene();
    ui.RenderAllUserInterfaceObjects(); // invisible: nothing
    EXPECT_EQ(rgb(device->ReadBackBuffer(), 30, 25), 0u);
    p->Visible = true;
    ui.RenderAllUserInterfaceObjects();
    device->EndScene();
    const auto f = device->ReadBackBuffer();
    EXPECT_EQ(rgb(f, 30, 25), 0x0000FFu);
    EXPECT_EQ(rgb(f, 10, 25), 0xFFFFFFu); // left edge light
    EXPECT_EQ(rgb(f, 30, 10), 0xFFFFFFu); // top edge light
    EXPECT_EQ(rgb(f, 50, 25), 0xFF0000u); // right edge dark
    EXPECT_EQ(rgb(f, 30, 40), 0xFF0000u); // bottom edge dark
    // Outside the panel the cleared black remains.
    EXPECT_EQ(rgb(f, 60, 25), 0u);
}

TEST_F(Panels, ChildLargerThanItsParentIsClippedNotSqueezed)
{
    useGl(96, 64);
    // Left half red, right half green.
    const Texture8 t = texture(2, 1, {0xFFFF0000u, 0xFF00FF00u});
    engineState().overlay.hooks.LoadTexture = [t](const std::string&, const std::string&, int32_t) { return t; };
    auto parent = ui.CreateUserInterfaceObject("parent", 0, 0, 40, 40);
    // The child is 80 wide inside a parent only 40 wide.
    auto child = ui.CreateUserInterfaceObject("child", 0, 0, 80, 20);
    child->Parent(0);
    child->LoadBackground("t.bmp");
    child->Visible = true;
    clear(0xFF000000u);
    device->BeginScene();
    child->RenderObject();
    device->EndScene();
    const auto f = device->ReadBackBuffer();
    // Stretched over its full 80 pixels the texture's red half covers x 0..40, so x 35 is red;
    // squeezed into 40 pixels it would already be green from x 20.
    EXPECT_EQ(rgb(f, 35, 10), 0xFF0000u); // still the left half of the texture
    EXPECT_EQ(rgb(f, 45, 10), 0u);        // cut off at the parent's edge
}

} // namespace
