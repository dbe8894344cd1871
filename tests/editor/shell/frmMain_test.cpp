// The main window: menus and toolbar in their initial states and bound to the menu model both ways,
// start-up from the defaults and the configuration file, the 3D view, layout, Close and its prompt,
// and errors in handlers.
#include "ShellTestSupport.h"

#include "editor/shell/MenuLayout.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModConfig.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/ModViewport.h"
#include "editor/shell/View3D.h"
#include "editor/shell/frmMain.h"
#include "editor/shell/frmSplash.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModVariables.h"
#include "engine/core/Error.h"
#include "runtime/Paths.h"
#include "tests/support/FileBytes.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QProgressBar>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <fstream>
#include <ostream>
#include <sstream>

// Edges and sizes as failure messages show them.
void PrintTo(const QRect& r, std::ostream* out)
{
    *out << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}
void PrintTo(const QSize& s, std::ostream* out) { *out << s.width() << "x" << s.height(); }

namespace {

using shelltest::pump;

// A main window whose save can be told how to end.
class TestMain : public frmMain {
public:
    // These static inline members are shared by every TestMain. The fixture's SetUp resets them
    // for each test.
    enum SaveOutcome { Saves, Cancelled, Fails };
    static inline SaveOutcome outcome = Saves;
    static inline int saves = 0;

    // The save only records itself. Fails throws as a failing save would, Saves marks the file
    // saved, and Cancelled leaves FileSaved false, as a dismissed Save As does.
    void cmdSave_Click() override
    {
        ++saves;
        if (outcome == Fails) throw qx::Error(75, "SaveMapFile", "Path/File access error");
        if (outcome == Saves) ModVariables::FileSaved = true;
    }
};

class frmMainTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        TestMain::outcome = TestMain::Saves;
        TestMain::saves = 0;
        // EndProgram only counts calls, so a close that ends the program leaves the test process
        // running.
        frmMain::EndProgram = [this] { ++ended; };
    }
    void TearDown() override
    {
        // The window is destroyed before the shared teardown halts the loop and clears the hooks
        // it may still call.
        window.reset();
        ShellTest::TearDown();
    }
    TestMain& make()
    {
        // Any earlier window is destroyed when it is replaced.
        window = std::make_unique<TestMain>();
        return *window;
    }
    // An unsaved new map, as the generation leaves it.
    void unsavedMap()
    {
        ModReset::MapExists = true;
        ModVariables::FileSaved = false;
        ModVariables::FileTitle = "newmap.rlm";
    }
    // Start-up already creates an empty file, so only non-empty contents show that a close wrote
    // the configuration.
    bool configWritten() const { return !qxtest::fileBytes(configPath()).empty(); }

    std::unique_ptr<TestMain> window;
    int ended = 0;
};

TEST_F(frmMainTest, EveryItemStartsInItsInitialState)
{
    frmMain& w = make();
    EXPECT_EQ(w.windowTitle(), "Ridgeloft");
    int named = 0;
    for (const MenuEntry& e : MenuLayout::Entries()) {
        if (e.name.empty()) continue;
        ++named;
        QAction* a = w.action(e.name);
        ASSERT_NE(a, nullptr) << e.name;
        // Qt reports a hidden action as disabled.
        EXPECT_EQ(a->isEnabled(), e.enabled && e.visible) << e.name;
        EXPECT_EQ(a->isVisible(), e.visible) << e.name;
        EXPECT_EQ(a->isCheckable(), e.checkable) << e.name;
        if (e.checkable) {
            EXPECT_EQ(a->isChecked(), e.checked) << e.name;
        }
        if (e.kind != MenuKind::Separator) {
            EXPECT_EQ(a->text().toStdString(), e.caption) << e.name;
        }
        EXPECT_EQ(a->shortcut().toString().toStdString(), e.shortcut) << e.name;
    }
    EXPECT_EQ(named, 100);

    // What the window shows before any map: File New, Open, Close and Help only.
    const std::vector<std::string> reachable = {"cmdNew", "cmdOpen", "cmdQuit", "cmdOnlineHelp", "cmdAbout",
                                                "tbNew",  "tbOpen"};
    MenuModel& model = MenuModel::instance();
    for (const MenuEntry& e : MenuLayout::Entries()) {
        if (e.name.empty() || e.kind == MenuKind::Menu || e.kind == MenuKind::Separator) continue;
        const bool expected = std::find(reachable.begin(), reachable.end(), e.name) != reachable.end();
        // The recent entries are hidden until there are recent files.
        if (e.name.rfind("cmdRM", 0) == 0) continue;
        EXPECT_EQ(model.reachable(e.name), expected) << e.name;
    }
    // Spot checks of the tables.
    EXPECT_EQ(w.action("cmdSolidWire")->text(), "Solid && WireFrame");
    EXPECT_EQ(w.action("cmdSolid")->shortcut(), QKeySequence("Ctrl+B"));
    EXPECT_EQ(w.action("cmdRaiseLower")->shortcut(), QKeySequence("Ctrl+R"));
    EXPECT_EQ(w.action("cmdExportAgain")->shortcut(), QKeySequence("Ctrl+M"));
    EXPECT_TRUE(w.action("cmdGrid5")->isChecked());
    EXPECT_EQ(w.action("cmdGrid5")->text(), "16");
    EXPECT_TRUE(w.action("cmdRadLarge")->isChecked());
    EXPECT_FALSE(w.action("cmdRmbSpace")->isVisible());
    EXPECT_FALSE(w.action("tb16")->isEnabled());
    EXPECT_EQ(w.action("tbRaiseLower")->toolTip(), "Raise/Lower Tool");
    ASSERT_NE(w.dropDownButton("tbGrid"), nullptr);
    // The grid drop-down carries eight items, and its button both acts and opens the menu.
    EXPECT_EQ(w.dropDownButton("tbGrid")->menu()->actions().size(), 8);
    EXPECT_EQ(w.dropDownButton("tbGrid")->popupMode(), QToolButton::MenuButtonPopup);
    QStringList bar;
    for (QAction* a : w.menuBar()->actions()) bar << a->text();
    EXPECT_EQ(bar, QStringList({"&File", "&Edit", "&Map", "&Tool", "&View", "&Help"}));
}

TEST_F(frmMainTest, WidgetsFollowTheModelAndClicksKeepItsMarks)
{
    frmMain& w = make();
    MenuModel& model = MenuModel::instance();
    model.setEnabled("cmdUndo", true);
    model.setChecked("cmdSky", false);
    model.setVisible("cmdRM2", true);
    model.setCaption("cmdRM2", "/maps/a.rlm");
    EXPECT_TRUE(w.action("cmdUndo")->isEnabled());
    EXPECT_FALSE(w.action("cmdSky")->isChecked());
    EXPECT_TRUE(w.action("cmdRM2")->isVisible());
    EXPECT_EQ(w.action("cmdRM2")->text(), "/maps/a.rlm");

    // A click on a check item changes its mark only through its command: once, in the model and the
    // widget (the widget's own toggle adds nothing).
    model.setEnabled("cmdView", true);
    model.setEnabled("cmdSky", true);
    // The item starts unchecked (set above). One trigger leaves it checked, so the command toggled
    // it exactly once.
    w.action("cmdSky")->trigger();
    EXPECT_TRUE(w.action("cmdSky")->isChecked());
    EXPECT_TRUE(model.checked("cmdSky"));
    // A tool button's mark is its command's: selecting the tool presses it, in the model and the widget.
    model.setEnabled("tbRaiseLower", true);
    w.action("tbRaiseLower")->trigger();
    EXPECT_TRUE(model.checked("tbRaiseLower"));
    EXPECT_TRUE(w.action("tbRaiseLower")->isChecked());
}

TEST_F(frmMainTest, ToolbarClicksDropTheSelection)
{
    frmMain& w = make();
    int unhighlighted = 0;
    ModMovement::UnhighlightBlockHook = [&](int32_t block) {
        EXPECT_EQ(block, 5);
        ++unhighlighted;
    };
    MenuModel::instance().setEnabled("tbSave", true);
    ModMovement::SelectedBlock = 5;
    ModMovement::EditButtonDown = true;
    // Clicking an enabled toolbar button unhighlights the selected block (5), clears the selection
    // and releases the edit button.
    w.clickItem("tbSave");
    EXPECT_EQ(unhighlighted, 1);
    EXPECT_EQ(ModMovement::SelectedBlock, 0);
    EXPECT_FALSE(ModMovement::EditButtonDown);
    // A drop-down item keeps the selection; a disabled button does nothing.
    ModMovement::SelectedBlock = 5;
    MenuModel::instance().setEnabled("tbGrid", true);
    w.clickItem("tb32");
    EXPECT_EQ(ModMovement::SelectedBlock, 5);
    // tbUndo starts disabled, so its click is ignored and the selection survives.
    w.clickItem("tbUndo");
    EXPECT_EQ(ModMovement::SelectedBlock, 5);
}

TEST_F(frmMainTest, StartUpGivesTheDefaultsAndTheEngineItsLog)
{
    // These values are set before the window is built, to show that construction overwrites them
    // with the defaults.
    ModVariables::Grid = 4;
    ModVariables::FileSaved = false;
    ModMovement::CameraY = 3;
    ModVariables::ScaleFactor = 2;
    frmMain& w = make();
    EXPECT_EQ(ModVariables::Grid, 16);
    EXPECT_TRUE(ModVariables::FileSaved);
    EXPECT_EQ(ModMovement::CameraY, 200);
    EXPECT_EQ(ModMovement::LookAtZ, 50);
    EXPECT_EQ(ModVariables::ScaleFactor, 0.75f);
    EXPECT_FALSE(ModMainLoop::LoopRunning);
    EXPECT_FALSE(ModReset::MapExists);
    EXPECT_EQ(w.engineDebugFile(), folder() + "/debugRL.txt");
    // The configuration folder and an empty file exist from now on.
    std::ifstream file(configPath());
    EXPECT_TRUE(file.good());
    // No splash is left once the main window is up.
    for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<frmSplash*>(top), nullptr);
    EXPECT_EQ(frmSplash::VersionText(2, 2, 0), "v 2.2.0");
}

TEST_F(frmMainTest, TheConfigurationFileIsReadOverTheDefaults)
{
    rt::makeFolders(folder() + "/config");
    {
        std::ofstream out(configPath(), std::ios::binary);
        // The file uses CRLF line ends, starts with a blank line, and is split into [Editor] and
        // [Tools] sections.
        out << "\r\n[Editor]\r\nHeight=9000\r\nWidth=12000\r\nSky=False\r\nRenderMode=Points\r\n"
               "\r\n[Tools]\r\nGrid=64\r\n";
    }
    frmMain& w = make();
    EXPECT_EQ(ModVariables::Grid, 64);
    EXPECT_FALSE(w.action("cmdSky")->isChecked());
    EXPECT_TRUE(w.action("cmdPoints")->isChecked());
    EXPECT_FALSE(w.action("cmdSolid")->isChecked());
    // 15 twips per pixel at 96 dots per inch.
    EXPECT_EQ(w.frameGeometry().height(), 600);
    EXPECT_EQ(w.frameGeometry().width(), 800);
}

// The number a configuration text gives one key of [Editor].
double editorValue(const std::string& text, const std::string& key)
{
    // The search key includes the leading CRLF, so "Top" cannot match inside another key's name.
    // The value starts key.size()+3 characters after the match (two for CRLF, one for '='), and
    // stod stops at the next "\r".
    const size_t at = text.find("\r\n" + key + "=");
    // A missing key gives -1.
    if (at == std::string::npos) return -1;
    return std::stod(text.substr(at + key.size() + 3));
}

struct Placement {
    double top, left, height, width;
};

Placement writtenPlacement(const std::string& text)
{
    return {editorValue(text, "Top"), editorValue(text, "Left"), editorValue(text, "Height"), editorValue(text, "Width")};
}

// Edges at 15 twips per pixel: what the window shows of them.
QRect pixels(const Placement& p)
{
    // Each edge is divided by 15 and truncated. For example, Left=915 and Top=1230 become 61 and
    // 82, and 12000 by 9000 becomes 800 by 600.
    return QRect(static_cast<int>(p.left / 15), static_cast<int>(p.top / 15), static_cast<int>(p.width / 15),
                 static_cast<int>(p.height / 15));
}

class WindowPlacement : public frmMainTest {
protected:
    // One run of the program: start, show with the window's frame on, File > Close. The outer edges the
    // window had on the screen.
    QRect run()
    {
        frmMain& w = make();
        w.show();
        // Without a frame outer and client edges are one: nothing here could tell them apart.
        EXPECT_TRUE(qttest::waitFor([&] { return w.isVisible() && w.frameGeometry() != w.geometry(); }))
            << "the window has no frame";
        pump(20);
        const QRect outer = w.frameGeometry();
        // ended is reset so each run checks for its own single end.
        ended = 0;
        w.clickItem("cmdQuit");
        EXPECT_EQ(ended, 1);
        // The window is destroyed so that the next run starts a fresh one from the file this run
        // wrote.
        window.reset();
        return outer;
    }
    std::string written() const { return qxtest::fileBytes(configPath()); }
};

TEST_F(WindowPlacement, FromNoFileTheDesignSizeIsKeptOverRuns)
{
    const QRect first = run();
    const Placement p = writtenPlacement(written());
    // The design size is 7410 by 8115 twips, which is 494 by 541 pixels, matching the first run's
    // outer size.
    EXPECT_EQ(p.height, 7410);
    EXPECT_EQ(p.width, 8115);
    EXPECT_EQ(first.size(), QSize(541, 494));
    for (int i = 2; i <= 4; ++i) {
        const QRect outer = run();
        const Placement again = writtenPlacement(written());
        EXPECT_EQ(outer, first) << "run " << i;
        EXPECT_EQ(again.top, p.top) << "run " << i;
        EXPECT_EQ(again.left, p.left) << "run " << i;
        EXPECT_EQ(again.height, 7410) << "run " << i;
        EXPECT_EQ(again.width, 8115) << "run " << i;
    }
}

TEST_F(WindowPlacement, TheFilesEdgesAreTheWindowsOuterEdgesOverRuns)
{
    const Placement file{1230, 915, 9000, 12000};
    rt::makeFolders(folder() + "/config");
    {
        std::ofstream out(configPath(), std::ios::binary);
        out << "\r\n[Editor]\r\nTop=1230\r\nLeft=915\r\nHeight=9000\r\nWidth=12000\r\n";
    }
    for (int i = 1; i <= 3; ++i) {
        const QRect outer = run();
        const Placement p = writtenPlacement(written());
        EXPECT_EQ(outer, pixels(file)) << "run " << i;
        EXPECT_EQ(p.top, file.top) << "run " << i;
        EXPECT_EQ(p.left, file.left) << "run " << i;
        EXPECT_EQ(p.height, file.height) << "run " << i;
        EXPECT_EQ(p.width, file.width) << "run " << i;
    }
}

TEST_F(WindowPlacement, ASizeBeyondTheScreenGivesAWindowAsLargeAsItsArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Row {
        const char* height;
        const char* width;
        QSize outer;
    };
    // 300000 twips of height (20000 pixels) is limited to the available area, while Width=10500
    // keeps its 700 pixels. The second row does the same for width, keeping 6000/15 = 400 pixels
    // of height.
    const Row rows[] = {{"300000", "10500", QSize(700, area.height())}, {"6000", "150000", QSize(area.width(), 400)}};
    for (const Row& row : rows) {
        rt::makeFolders(folder() + "/config");
        {
            std::ofstream out(configPath(), std::ios::binary);
            out << "\r\n[Editor]\r\nTop=1230\r\nLeft=915\r\nHeight=" << row.height << "\r\nWidth=" << row.width
                << "\r\n";
        }
        const QRect outer = run();
        // Only the oversized dimension is limited. The position from Left=915 and Top=1230 stays
        // at 61,82.
        EXPECT_EQ(outer, QRect(QPoint(61, 82), row.outer)) << "Height " << row.height << ", Width " << row.width;
        // Close writes the edges the window has.
        EXPECT_EQ(pixels(writtenPlacement(written())), outer) << "Height " << row.height << ", Width " << row.width;
    }
}

TEST_F(frmMainTest, TheViewIsANativeChildTheLayoutFollows)
{
    frmMain& w = make();
    w.show();
    pump(20);
    EXPECT_TRUE(w.pic3D->testAttribute(Qt::WA_NativeWindow));
    EXPECT_TRUE(w.pic3D->testAttribute(Qt::WA_PaintOnScreen));
    EXPECT_EQ(w.pic3D->paintEngine(), nullptr);
    EXPECT_EQ(w.pic3D->engineWindow(), 0u); // offscreen: the engine renders offscreen
    // The device's resize count is taken before the resize, so a later increase shows that the
    // device followed the new size.
    const int resizes = w.resizeDeviceCount();
    w.resize(700, 500);
    EXPECT_TRUE(qttest::waitFor([&] { return w.resizeDeviceCount() > resizes; })) << "the device does not follow";
    const QWidget* client = w.centralWidget();
    EXPECT_EQ(w.pic3D->width(), client->width());
    EXPECT_GT(w.pic3D->height(), client->height() - 40);
    // The coordinate field sits three pixels above the bottom of the client area, and the view
    // ends above the field.
    EXPECT_EQ(w.txtCoord->geometry().bottom(), client->height() - 3);
    EXPECT_LT(w.pic3D->geometry().bottom(), w.txtCoord->geometry().top());
    // Shrinking to nothing lays out what it can and raises nothing.
    w.resize(1, 1);
    pump(20);
    // An empty `shown` list means laying out at 1×1 raised no error box.
    EXPECT_TRUE(shown.empty());
}

TEST_F(frmMainTest, TheCoordinateFieldShowsItsWholeTextAtTheStartingSize)
{
    frmMain& w = make();
    w.show();
    ASSERT_TRUE(qttest::waitFor([&] { return w.txtCoord->isVisible() && w.txtCoord->width() > 0; }));
    QLineEdit& field = *w.txtCoord;
    const QFontMetrics metrics(field.font());
    // A line edit paints its text inside its frame and text margins, two pixels in from each side,
    // with a pixel for the cursor and one more after the text.
    const auto room = [&] {
        const int frame = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &field) : 0;
        const QMargins margins = field.textMargins();
        // Room is the contents width minus the frame on both sides and the text margins, then 4
        // for the two-pixel inset on each side and 2 for the cursor pixel plus one more.
        return field.contentsRect().width() - 2 * frame - margins.left() - margins.right() - 4 - 2;
    };
    // These cases include the longest coordinate lines: the widest block number, negative origins,
    // and values in exponent form.
    const char* texts[] = {
        "No Selection.",
        "Exporting Hint Brushes...",
        "Block: 32767 Origin: -16384 -16384 -16384",
        "Block: 1 Origin: -16383 -16383 -9999999",
        "Block: 1 Origin: -16383 -16383 -1.5E+07",
        "Block: 32767 Origin: -16384 -16384 -1.234568E+07",
    };
    for (const char* text : texts) {
        ModViewport::SetCoordText(text);
        pump(5);
        EXPECT_EQ(field.text(), QString(text));
        EXPECT_LE(metrics.horizontalAdvance(field.text()), room()) << text << " in " << field.width() << " pixels";
        // The row still holds the size grip and the progress bar beside the field.
        EXPECT_LT(field.geometry().right(), w.progBar->geometry().left()) << text;
        EXPECT_LT(field.geometry().right(), w.picCorn->geometry().left()) << text;
    }
}

TEST_F(frmMainTest, EveryToolbarButtonShowsItsPictureAtTheStartingSize)
{
    frmMain& w = make();
    w.show();
    ASSERT_TRUE(qttest::waitFor([&] { return w.tBar->isVisible() && w.tBar->width() > 0; }));
    int buttons = 0;
    for (const MenuEntry& e : MenuLayout::Entries()) {
        // Drop-down items live in a button's menu rather than on the bar, so they are not counted
        // as buttons.
        if (e.parent != "tBar" || e.kind == MenuKind::DropItem) continue;
        ++buttons;
        QAction* a = w.action(e.name);
        ASSERT_NE(a, nullptr) << e.name;
        EXPECT_FALSE(e.image.empty()) << e.name;
        const QImage normal = a->icon().pixmap(16, QIcon::Normal).toImage();
        const QImage disabled = a->icon().pixmap(16, QIcon::Disabled).toImage();
        EXPECT_EQ(normal.size(), QSize(16, 16)) << e.name;
        EXPECT_EQ(disabled.size(), QSize(16, 16)) << e.name;
        EXPECT_NE(normal, disabled) << e.name << " has no disabled look of its own";
        // Drop-down buttons are found through the window, and the others through the toolbar's
        // widget for the action.
        const QWidget* b = e.kind == MenuKind::DropDown ? w.dropDownButton(e.name) : w.tBar->widgetForAction(a);
        ASSERT_NE(b, nullptr) << e.name;
        EXPECT_TRUE(b->isVisible()) << e.name << " is not shown at the starting size";
        EXPECT_TRUE(w.tBar->rect().contains(b->geometry())) << e.name;
    }
    // The layout table defines exactly 14 toolbar buttons.
    EXPECT_EQ(buttons, 14);
}

TEST_F(frmMainTest, KeysComeBackToTheMainWindowWhenADialogCloses)
{
    frmMain& w = make();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(qttest::waitFor([&] { return QApplication::activeWindow() == &w; }));
    QDialog dialog(&w);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(qttest::waitFor([&] { return QApplication::activeWindow() == &dialog; }));
    dialog.hide();
    EXPECT_TRUE(qttest::waitFor([&] { return QApplication::activeWindow() == &w; }));
}

TEST_F(frmMainTest, AnExposedViewShowsItsLastFrameAgain)
{
    frmMain& w = make();
    int exposed = 0;
    // A new window already wires Exposed. The test then replaces it with a counter.
    ASSERT_TRUE(w.pic3D->Exposed) << "the view is not wired to the engine's last frame";
    w.pic3D->Exposed = [&] { ++exposed; };
    w.show();
    ASSERT_TRUE(qttest::waitFor([&] { return w.pic3D->isVisible(); }));
    QPaintEvent expose(w.pic3D->rect());
    // One paint event sent to the view must call Exposed exactly once.
    QCoreApplication::sendEvent(w.pic3D, &expose);
    EXPECT_EQ(exposed, 1);
}

TEST_F(frmMainTest, CloseWithASavedDocumentEndsWithoutAPrompt)
{
    frmMain& w = make();
    w.close();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(configWritten());
    // A close without unsaved changes marks the program as ending and clears the loop flag.
    EXPECT_TRUE(ModRender::ProgramEnding);
    EXPECT_FALSE(ModMainLoop::LoopRunning);
}

TEST_F(frmMainTest, ThePromptNamesTheDocument)
{
    frmMain& w = make();
    unsavedMap();
    w.clickItem("cmdQuit");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Save changes to newmap.rlm");
    EXPECT_EQ(shown[0].title, "Save File?");
    EXPECT_EQ(shown[0].buttons, ModMessage::YesNoCancel);
    EXPECT_EQ(shown[0].icon, ModMessage::NoIcon);
}

// Each case gives the prompt's answer, how the save ends, whether the program ends, how many saves
// ran and how many boxes were shown.
struct CloseCase {
    ModMessage::Answer answer;
    TestMain::SaveOutcome save;
    bool ends;
    int saves;
    size_t boxes;
};

class ClosePrompt : public frmMainTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosePrompt, AnswersEndOrKeepTheProgram)
{
    const CloseCase& c = GetParam();
    frmMain& w = make();
    unsavedMap();
    // The loop is running before the close so the test can see whether the close stopped it (it
    // ended) or left it running (it was kept).
    ModMainLoop::LoopRunning = true;
    ModMainLoop::MainLoop();
    TestMain::outcome = c.save;
    answers = {c.answer};
    w.close(); // the close box runs the same Close
    EXPECT_EQ(ended == 1, c.ends);
    EXPECT_EQ(TestMain::saves, c.saves);
    EXPECT_EQ(shown.size(), c.boxes);
    EXPECT_EQ(configWritten(), c.ends);
    EXPECT_EQ(ModMainLoop::LoopRunning, !c.ends);
    // FileSaved is true only when exactly one save ran and it succeeded.
    EXPECT_EQ(ModVariables::FileSaved, c.save == TestMain::Saves && c.saves == 1);
    if (c.save == TestMain::Fails) {
        EXPECT_NE(shown.back().text.find("Path/File access error"), std::string::npos);
    }
}

// A failed save shows a second box, the error, after the prompt, and its text carries the save
// error's description.
INSTANTIATE_TEST_SUITE_P(
    Close, ClosePrompt,
    ::testing::Values(CloseCase{ModMessage::Cancel, TestMain::Saves, false, 0, 1},
                      CloseCase{ModMessage::No, TestMain::Saves, true, 0, 1},
                      CloseCase{ModMessage::Yes, TestMain::Saves, true, 1, 1},
                      // A Save As cancelled or a save that failed keeps the program and the edits.
                      CloseCase{ModMessage::Yes, TestMain::Cancelled, false, 1, 1},
                      CloseCase{ModMessage::Yes, TestMain::Fails, false, 1, 2}));

TEST_F(frmMainTest, AnErrorInAHandlerIsShownAndTheProgramGoesOn)
{
    // A handler that throws, reached through Qt's event delivery.
    class Thrower : public QObject {
    public:
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User) throw qx::Error(5, "Scene8.SetRenderMode", "Invalid procedure call");
            return QObject::event(e);
        }
    } thrower;
    // postEvent delivers the event later from the event loop, so the throw happens inside Qt's
    // delivery rather than in this test body.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    EXPECT_TRUE(qttest::waitFor([&] { return !shown.empty(); })) << "the error is not shown";
    pump(20);
    ASSERT_EQ(shown.size(), 1u);
    // The shown text follows the form "Run-time error 'N':", a blank line, then "source:
    // description", with the Critical icon.
    EXPECT_EQ(shown[0].text, "Run-time error '5':\n\nScene8.SetRenderMode: Invalid procedure call");
    EXPECT_EQ(shown[0].icon, ModMessage::Critical);
}

} // namespace
