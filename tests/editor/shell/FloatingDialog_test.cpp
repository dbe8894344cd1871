// The floating-dialog protocol: opening stops the loop after one more iteration; OK, Cancel, Escape
// and the close box close the dialog once and restart the loop when a map exists.
#include "ShellTestSupport.h"

#include "editor/shell/FloatingDialog.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/terrain/ModReset.h"

#include <QMainWindow>
#include <QTest>

namespace {

using shelltest::pump;

// Dialog that counts its constructions, destructions and calls of the two hooks. The counters are
// static so they can still be read after the dialog is deleted, and SetUp zeroes them for each
// test.
class CountingDialog : public FloatingDialog {
public:
    explicit CountingDialog(QWidget* owner) : FloatingDialog(owner) { ++created; }
    ~CountingDialog() override { ++destroyed; }

    static inline int created = 0;
    static inline int destroyed = 0;
    static inline int loads = 0;
    static inline int applies = 0;
    // When refuse is true, applySettings reports failure, which is how the tests show that OK
    // keeps the dialog open.
    static inline bool refuse = false;

protected:
    void loadSettings() override { ++loads; }
    // The result tells the base class whether the values were accepted; false means the dialog
    // must stay open.
    bool applySettings() override
    {
        ++applies;
        return !refuse;
    }
};

// A second dialog type with no overrides, so opening it gives an instance separate from
// CountingDialog's.
class OtherDialog : public FloatingDialog {
public:
    using FloatingDialog::FloatingDialog;
};

class FloatingDialogTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        CountingDialog::created = CountingDialog::destroyed = CountingDialog::loads = CountingDialog::applies = 0;
        CountingDialog::refuse = false;
        // Each loop iteration now only increments `frames`, so the tests can tell whether the loop
        // is still running by counting.
        ModMainLoop::Engine.RenderToScreen = [this] { ++frames; };
        owner = std::make_unique<QMainWindow>();
        owner->show();
    }
    void TearDown() override
    {
        // The owner is destroyed first, which deletes any child dialogs before the base teardown
        // runs.
        owner.reset();
        ShellTest::TearDown();
    }

    // A map exists and the loop runs, as after a document was loaded.
    void editing()
    {
        ModReset::MapExists = true;
        ModMainLoop::LoopRunning = true;
        // With both flags set, MainLoop starts iterating, and pumping events lets it draw frames.
        ModMainLoop::MainLoop();
        pump(20);
    }

    // Opens the dialog from inside the loop's yield; the loop then draws one more frame.
    CountingDialog* openWhileRunning()
    {
        // SelectedBlock is set nonzero so the test can check that opening a dialog clears it.
        ModMovement::SelectedBlock = 12;
        // Opening clears LoopRunning at once, yet the loop still draws exactly one more frame
        // before it stops.
        CountingDialog* dialog = FloatingDialog::open<CountingDialog>(owner.get());
        EXPECT_FALSE(ModMainLoop::LoopRunning);
        EXPECT_EQ(ModMovement::SelectedBlock, 0);
        const int atOpen = frames;
        // waitFor polls until that last frame arrives. pump(40) then proves no further frame
        // follows, so the loop really stopped.
        EXPECT_TRUE(qttest::waitFor([&] { return frames > atOpen; })) << "no frame after the dialog opened";
        pump(40);
        EXPECT_EQ(frames, atOpen + 1);
        EXPECT_TRUE(dialog->isVisible());
        return dialog;
    }

    // The check requires at least two frames after framesBefore. A single stray frame would not
    // prove the loop iterates again.
    void expectRunningAgain(int framesBefore)
    {
        EXPECT_TRUE(ModMainLoop::LoopRunning);
        EXPECT_TRUE(qttest::waitFor([&] { return frames > framesBefore + 1; })) << "the loop does not run again";
    }

    std::unique_ptr<QMainWindow> owner;
    int frames = 0;
};

TEST_F(FloatingDialogTest, OkAppliesClosesAndRestartsTheLoop)
{
    editing();
    CountingDialog* dialog = openWhileRunning();
    EXPECT_EQ(CountingDialog::loads, 1);
    const int before = frames;
    // OK calls applySettings once, hides the dialog and restarts the loop. By the time the loop
    // has run again, the dialog has been destroyed.
    dialog->okClicked();
    EXPECT_EQ(CountingDialog::applies, 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(ModRender::ClosingDialog);
    expectRunningAgain(before);
    EXPECT_EQ(CountingDialog::destroyed, 1);
}

TEST_F(FloatingDialogTest, ARefusedValueKeepsTheDialogOpen)
{
    editing();
    CountingDialog* dialog = openWhileRunning();
    CountingDialog::refuse = true;
    // With applySettings refusing, OK neither hides the dialog nor restarts the loop.
    dialog->okClicked();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(ModMainLoop::LoopRunning);
}

TEST_F(FloatingDialogTest, CancelEscapeAndTheCloseBoxCloseOnceWithoutApplying)
{
    enum Way { CancelButton, Escape, CloseBox };
    // Each way of closing is tried on a fresh dialog. StopLoop at the end of each pass stops the
    // loop, so the next pass's editing() starts it cleanly.
    for (Way way : {CancelButton, Escape, CloseBox}) {
        editing();
        CountingDialog* dialog = openWhileRunning();
        const int before = frames;
        const int destroyedBefore = CountingDialog::destroyed;
        if (way == CancelButton) dialog->cancelClicked();
        // Escape closes like Cancel: the dialog is hidden and nothing is applied.
        if (way == Escape) QTest::keyClick(dialog, Qt::Key_Escape);
        if (way == CloseBox) dialog->close();
        EXPECT_FALSE(dialog->isVisible()) << way;
        EXPECT_EQ(CountingDialog::applies, 0) << way;
        expectRunningAgain(before);
        EXPECT_EQ(CountingDialog::destroyed, destroyedBefore + 1) << way;
        ModRender::StopLoop();
        pump(20);
    }
}

TEST_F(FloatingDialogTest, BeforeAnyMapClosingStartsNoLoop)
{
    // editing() is not called here, so no map flag is set, and neither opening nor OK may start
    // the loop or draw a frame.
    CountingDialog* dialog = FloatingDialog::open<CountingDialog>(owner.get());
    pump(20);
    EXPECT_EQ(frames, 0);
    dialog->okClicked();
    pump(40);
    EXPECT_FALSE(ModMainLoop::LoopRunning);
    EXPECT_EQ(frames, 0);
}

TEST_F(FloatingDialogTest, OneInstanceWhileOpenAndANewOneAfterClosing)
{
    editing();
    CountingDialog* first = openWhileRunning();
    // Opening the same type while it is open returns the existing instance, without creating
    // another or loading settings again.
    EXPECT_EQ(FloatingDialog::open<CountingDialog>(owner.get()), first);
    EXPECT_EQ(CountingDialog::created, 1);
    EXPECT_EQ(CountingDialog::loads, 1);
    first->cancelClicked();
    // Closed but not yet deleted: opening again gives a fresh dialog that loads its settings.
    CountingDialog* second = FloatingDialog::instance<CountingDialog>(owner.get());
    EXPECT_NE(second, first);
    second->openFloating();
    EXPECT_EQ(CountingDialog::loads, 2);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->parentWidget(), owner.get());
}

TEST_F(FloatingDialogTest, ClosingEitherOfTwoDialogsRestartsTheLoop)
{
    editing();
    CountingDialog* first = openWhileRunning();
    // Two dialog types can be open at once. Closing either one restarts the loop, even while the
    // other stays visible.
    OtherDialog* second = FloatingDialog::open<OtherDialog>(owner.get());
    pump(20);
    const int before = frames;
    second->okClicked();
    expectRunningAgain(before);
    EXPECT_TRUE(first->isVisible());
    ModRender::StopLoop();
    pump(20);
    const int later = frames;
    first->cancelClicked();
    EXPECT_FALSE(first->isVisible());
    expectRunningAgain(later);
}

TEST_F(FloatingDialogTest, AnEndingProgramRunsNoCancelAndStartsNoLoop)
{
    editing();
    CountingDialog* dialog = openWhileRunning();
    // ProgramEnding plus Halt put the program in its ending state. Every close path afterwards
    // (close box, Escape, Cancel, CloseDialog) must draw nothing, leave the loop stopped and
    // delete nothing.
    ModRender::ProgramEnding = true;
    ModMainLoop::Halt();
    const int before = frames;
    dialog->close();
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->cancelClicked();
    ModRender::CloseDialog(nullptr);
    pump(40);
    EXPECT_EQ(frames, before);
    EXPECT_FALSE(ModMainLoop::LoopRunning);
    EXPECT_EQ(CountingDialog::destroyed, 0);
}

TEST_F(FloatingDialogTest, CloseDialogWithoutADialogOnlyRestarts)
{
    editing();
    ModRender::StopLoop();
    pump(20);
    const int before = frames;
    // With no dialog to close, CloseDialog only restarts the loop.
    ModRender::CloseDialog(nullptr);
    expectRunningAgain(before);
}

} // namespace
