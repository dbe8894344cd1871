// The View menu through the main window: render modes with their scene state, the check-mark
// toggles, the dependent items, and the selection dropped when the pointer leaves the 3D view.
#include "ViewportFixture.h"

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/View3D.h"
#include "editor/terrain/ModVariables.h"
#include "engine/core/EngineState.h"
#include "engine/platform/gfx/GfxTypes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QToolBar>

using namespace viewporttest;

namespace {

// Adds three readers on top of the shared fixture: the menu model singleton, the device's current
// fill-mode render state, and the core background colour with only its low 24 bits kept.
class ViewMenuTest : public ViewportTest {
protected:
    MenuModel& menu() { return MenuModel::instance(); }
    // Reads the render state from the device itself, so the test checks what a click really set on
    // the device and not only the menu's check mark.
    uint32_t fillMode() { return qx::engineState().device.Device3D->GetRenderState(qx::gfx::RS_FILLMODE); }
    // The mask keeps the three low bytes, which are the only ones near() compares.
    uint32_t background() { return static_cast<uint32_t>(qx::engineState().core.BackgroundColor) & 0xFFFFFFu; }
};

// No newTerrain call here, so no map exists yet.
TEST_F(ViewMenuTest, EveryViewItemIsGreyedOutBeforeAMapExists)
{
    for (const char* item : {"cmdSolid", "cmdPoints", "cmdFPS", "cmdSky", "cmdInfo", "cmdHighlight"}) {
        EXPECT_FALSE(menu().enabled(item)) << item;
    }
    // The click goes through the window even though the View items are greyed out, and cmdFPS is
    // expected to be checked afterwards.
    window().clickItem("cmdFPS");
    EXPECT_TRUE(menu().checked("cmdFPS"));
}

TEST_F(ViewMenuTest, RenderModesCheckOneItemAndSetModeAndBackground)
{
    newTerrain(3, 3, 64);
    struct Case {
        const char* item;
        uint32_t mode;
        uint32_t background;
    };
    // The cases run in order. cmdPoints comes twice, so going back to it from cmdSolidWire must
    // restore its mode and background. cmdSolid and cmdSolidWire expect the same mode 3 and the
    // same background, so only their check marks tell them apart.
    const Case cases[] = {{"cmdPoints", 1, 0x000000u},
                          {"cmdWireframe", 2, 0x808033u},
                          {"cmdSolidWire", 3, 0x808033u},
                          {"cmdPoints", 1, 0x000000u},
                          {"cmdSolid", 3, 0x808033u}};
    for (const Case& c : cases) {
        window().clickItem(c.item);
        // After each click, exactly one of the four render items is checked: the one just clicked.
        for (const char* item : {"cmdSolid", "cmdSolidWire", "cmdWireframe", "cmdPoints"}) {
            EXPECT_EQ(menu().checked(item), std::string(item) == c.item) << c.item << " " << item;
        }
        EXPECT_EQ(fillMode(), c.mode) << c.item;
        // A tolerance of 1 per channel is allowed, and hex() shows the background that was
        // actually read when the check fails.
        EXPECT_TRUE(near(background(), c.background, 1)) << c.item << " " << hex(background());
    }
}

TEST_F(ViewMenuTest, TogglesInvertTheirOwnMarkOnly)
{
    newTerrain(3, 3, 64);
    // Each toggle is clicked twice and compared with its own starting mark, so the test holds
    // whatever the default marks are.
    const char* toggles[] = {"cmdFPS", "cmdSky", "cmdMip", "cmdInfo", "cmdHighlightEffected", "cmdPointInfo"};
    // cmdPointInfo is enabled by hand first. The next test shows it as the dependent item of
    // cmdShowLocked.
    menu().setEnabled("cmdPointInfo", true);
    for (const char* item : toggles) {
        const bool was = menu().checked(item);
        window().clickItem(item);
        EXPECT_EQ(menu().checked(item), !was) << item;
        window().clickItem(item);
        EXPECT_EQ(menu().checked(item), was) << item;
    }
}

TEST_F(ViewMenuTest, DependentItemsFollowTheirToggleButKeepTheirMark)
{
    newTerrain(3, 3, 64);
    struct Case {
        const char* item;
        const char* dependent;
    };
    // Each case starts with the toggle and its dependent both checked and the dependent enabled.
    // Turning the toggle off only greys the dependent out, and turning it back on enables it
    // again; the dependent's mark stays set throughout.
    for (const Case& c : {Case{"cmdHighlight", "cmdHighlightEffected"}, Case{"cmdShowLocked", "cmdPointInfo"}}) {
        menu().setChecked(c.item, true);
        menu().setEnabled(c.dependent, true);
        menu().setChecked(c.dependent, true);
        window().clickItem(c.item);
        EXPECT_FALSE(menu().checked(c.item)) << c.item;
        EXPECT_FALSE(menu().enabled(c.dependent)) << c.item;
        EXPECT_TRUE(menu().checked(c.dependent)) << c.item;
        window().clickItem(c.item);
        EXPECT_TRUE(menu().checked(c.item)) << c.item;
        EXPECT_TRUE(menu().enabled(c.dependent)) << c.item;
        EXPECT_TRUE(menu().checked(c.dependent)) << c.item;
    }
}

TEST_F(ViewMenuTest, LeavingTheViewDropsTheSelectionWhileTheLoopRuns)
{
    newTerrain(3, 3, 64);
    std::vector<int32_t> unhighlighted;
    // The hook records every block passed for unhighlighting, so the test can see the highlight
    // being taken off without drawing a frame.
    ModMovement::UnhighlightBlockHook = [&](int32_t block) { unhighlighted.push_back(block); };
    struct Case {
        const char* what;
        bool loop;
        bool dropped;
    };
    // A move over the view itself, button held or not, keeps the selection (a stroke works on it).
    const Case cases[] = {{"leave", true, true}, {"toolbar", true, true}, {"form", true, true},
                          {"leave", false, false}, {"view", true, false}, {"view held", true, false}};
    // Each case sets SelectedBlock back to 3 and sets the loop flag. The selection is dropped only
    // while the loop runs and the pointer leaves pic3D or moves over the toolbar or the central
    // widget.
    for (const Case& c : cases) {
        unhighlighted.clear();
        ModMainLoop::LoopRunning = c.loop;
        ModMovement::SelectedBlock = 3;
        if (std::string(c.what) == "leave") {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(window().pic3D, &leave);
        } else {
            const std::string what = c.what;
            // rfind(…, 0) == 0 is a prefix test, so both "view" and "view held" target pic3D;
            // "form" falls through to the central widget.
            QWidget* target = what == "toolbar" ? static_cast<QWidget*>(window().tBar)
                              : what.rfind("view", 0) == 0 ? static_cast<QWidget*>(window().pic3D)
                                                           : window().centralWidget();
            // Only "view held" carries the left button in the held-buttons state. The event's own
            // button stays NoButton, as in a move made during a drag.
            const Qt::MouseButtons held = what == "view held" ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                             held, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
        }
        // A dropped selection must unhighlight block 3 exactly once; a kept one must unhighlight
        // nothing.
        EXPECT_EQ(ModMovement::SelectedBlock, c.dropped ? 0 : 3) << c.what << " " << c.loop;
        EXPECT_EQ(unhighlighted, c.dropped ? std::vector<int32_t>{3} : std::vector<int32_t>{}) << c.what;
    }
    // Both are static globals, so they are put back here or they would carry over into later
    // tests.
    ModMainLoop::LoopRunning = false;
    ModMovement::UnhighlightBlockHook = nullptr;
}

TEST_F(ViewMenuTest, ToolbarClickDropsTheSelectionAndItsHighlight)
{
    newTerrain(3, 3, 64);
    std::vector<int32_t> unhighlighted;
    ModMovement::UnhighlightBlockHook = [&](int32_t block) { unhighlighted.push_back(block); };
    ModMovement::SelectedBlock = 2;
    // A toolbar click drops selection 2 and takes its highlight off exactly once.
    window().clickItem("tbGrid");
    EXPECT_EQ(ModMovement::SelectedBlock, 0);
    EXPECT_EQ(unhighlighted, std::vector<int32_t>{2});
    ModMovement::UnhighlightBlockHook = nullptr;
}

} // namespace
