// The main window of Ridgeloft: menus and toolbar bound to the menu model, the 3D view, start-up,
// layout, the configuration file and Close.
#include "editor/shell/frmMain.h"

#include "editor/shell/ModHelp.h"
#include "editor/shell/frmAbout.h"
#include "editor/shell/frmCammera.h"
#include "editor/shell/frmEdTextures.h"

#include "editor/export/ModExport.h"
#include "editor/export/frmExportOptions.h"
#include "editor/export/frmProperties.h"
#include "editor/shell/MainDocumentUi.h"
#include "editor/shell/MainExportWindow.h"
#include "editor/shell/FloatingDialog.h"
#include "editor/shell/FocusReturn.h"
#include "editor/shell/MenuLayout.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModConfig.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMessage.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/ModSky.h"
#include "editor/shell/ModView.h"
#include "editor/shell/ModViewport.h"
#include "editor/shell/ModWiring.h"
#include "editor/shell/OuterGeometry.h"
#include "editor/shell/ProgramEngine.h"
#include "editor/shell/RedrawWatch.h"
#include "editor/shell/RunTimeError.h"
#include "editor/shell/StatusField.h"
#include "editor/shell/ToolbarImages.h"
#include "editor/shell/View3D.h"
#include "editor/shell/frmSplash.h"
#include "editor/terrain/ModDocument.h"
#include "editor/terrain/ModRecentFiles.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModFlatten.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModPasses.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSmooth.h"
#include "editor/tools/ModTools.h"
#include "editor/tools/ModTouchUp.h"
#include "engine/core/EngineState.h"
#include "engine/core/MessageBoxHandler.h"
#include "engine/core/Quillmaren8.h"
#include "runtime/Paths.h"
#include "runtime/Rounding.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QSizeGrip>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Design sizes in pixels (twips / 15 at 96 dots per inch).
constexpr int kStatusHeight = 19; // txtCoord, 285 twips
// The coordinate field's least width: StatusField::Width never returns less.
constexpr int kStatusWidth = 189; // txtCoord, 2835 twips
constexpr int kGripSize = 13;
// The window's starting size, converted with the screen's dots per inch in setDefaults; at 96 they
// give 541 by 494 pixels.
constexpr double kDesignWidthTwips = 8115;
constexpr double kDesignHeightTwips = 7410;

// A geometry value Qt can hold: pixels well inside the int range.
constexpr double kMaxPixels = 100000;

double twipsPerPixel(const QWidget& widget, bool horizontal)
{
    // A widget not yet on a screen uses the primary screen; with no screen, or a reading that is
    // zero, negative or NaN (the "!(dpi > 0)" form catches NaN), 96 is used.
    const QScreen* screen = widget.screen() != nullptr ? widget.screen() : QGuiApplication::primaryScreen();
    double dpi = 96;
    if (screen != nullptr) dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    if (!(dpi > 0)) dpi = 96;
    // 1440 twips make an inch: 15 per pixel at 96 dots per inch, 10 at 144.
    return 1440.0 / dpi;
}

// Twips to pixels; nothing when the value lies beyond what a window can be.
bool toPixels(double twips, double perPixel, int& pixels)
{
    // 2835 twips at 15 per pixel give 189 pixels.
    const double value = rt::roundHalfEven(twips / perPixel);
    // On false the caller leaves the geometry as it was.
    if (!std::isfinite(value) || std::fabs(value) > kMaxPixels) return false;
    pixels = static_cast<int>(value);
    return true;
}

// A size in twips to pixels: one beyond what a window can be is as large as it can be (the window then
// takes the screen's area), one below as small.
bool sizeToPixels(double twips, double perPixel, int& pixels)
{
    // NaN and infinite sizes are refused; any finite size is clamped to plus or minus 100000
    // pixels' worth of twips first, so even a huge stored size gives a size.
    if (!std::isfinite(twips)) return false;
    return toPixels(std::clamp(twips, -kMaxPixels * perPixel, kMaxPixels * perPixel), perPixel, pixels);
}

// The main window as the configuration file sees it: its edges are the outer ones, frame included.
class ConfigWindow : public ModConfig::Window {
public:
    ConfigWindow(QMainWindow& window, OuterGeometry& outer) : w_(window), outer_(outer) {}

    // Each read converts the outer pixels with the window's current dots per inch, so the same
    // window reads differently on a screen of another density.
    double Top() const override { return outer_.outer().y() * tpp(false); }
    double Left() const override { return outer_.outer().x() * tpp(true); }
    double Height() const override { return outer_.outer().height() * tpp(false); }
    double Width() const override { return outer_.outer().width() * tpp(true); }

    void SetTop(double twips) override
    {
        int y = 0;
        // When the conversion fails the top is not touched at all.
        if (toPixels(twips, tpp(false), y)) outer_.setTop(y);
    }
    void SetLeft(double twips) override
    {
        int x = 0;
        if (toPixels(twips, tpp(true), x)) outer_.setLeft(x);
    }
    void SetHeight(double twips) override
    {
        int h = 0;
        if (sizeToPixels(twips, tpp(false), h)) outer_.setHeight(h);
    }
    void SetWidth(double twips) override
    {
        int wd = 0;
        if (sizeToPixels(twips, tpp(true), wd)) outer_.setWidth(wd);
    }

    int16_t WindowState() const override
    {
        // Minimised is tested first, so a window both minimised and maximised reads as 1.
        if (w_.windowState() & Qt::WindowMinimized) return 1;
        if (w_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return 2;
        return 0;
    }
    void SetWindowState(int16_t state) override
    {
        // Any value other than 1 or 2 gives a normal window; a full-screen window is stored as 2
        // and comes back maximised.
        w_.setWindowState(state == 1   ? Qt::WindowMinimized
                          : state == 2 ? Qt::WindowMaximized
                                       : Qt::WindowNoState);
    }

    double ScreenWidth() const override { return screenSize().width() * tpp(true); }
    double ScreenHeight() const override { return screenSize().height() * tpp(false); }

private:
    double tpp(bool horizontal) const { return twipsPerPixel(w_, horizontal); }
    QSize screenSize() const
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // With no primary screen a 1024 by 768 screen is assumed.
        return screen != nullptr ? screen->geometry().size() : QSize(1024, 768);
    }

    QMainWindow& w_;
    OuterGeometry& outer_;
};

// Runs one layout step; a step that fails is passed over.
void tryStep(const std::function<void()>& step)
{
    // Every exception is swallowed, so the steps after a failed one still run.
    try {
        step();
    } catch (...) {
    }
}

} // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("frmMain");
    setWindowTitle("Ridgeloft");
    // Set first, so message boxes raised while the window is being built already have an owner.
    ModMessage::Owner = this;
    documentUi_ = std::make_unique<MainDocumentUi>(*this);
    exportWindow_ = std::make_unique<MainExportWindow>(*this);
    outerGeometry_ = new OuterGeometry(*this);
    ModWiring::Install(*this);
    // The order matters: buildControls makes pic3D and txtCoord, buildToolbar makes tBar and its
    // drop-downs, and installViewport and bindCommands use them.
    buildControls();
    buildMenus();
    buildToolbar();
    installViewport();
    bindCommands();
    // The listener is kept so the destructor can remove it, since the callback uses this window.
    listener_ = MenuModel::instance().addListener(
        [this](const std::string& name, const MenuItemState&) { applyState(name); });
    // The model may already hold these states: the widgets take them all once, then follow changes.
    MenuModel::instance().createItems();
    for (const auto& entry : actions_) applyState(entry.first);
    // Form_Load runs last because it starts the engine in pic3D's window.
    Form_Load();
}

frmMain::~frmMain()
{
    // The engine goes with the window, while the engine-wide state it tears down still exists.
    ProgramEngine::ReleaseEngine();
    // The listener and the viewport callbacks capture this window, so both are removed before it
    // goes.
    MenuModel::instance().removeListener(listener_);
    ModViewport::Window = {};
    ModWiring::Uninstall(*this);
    if (ModMessage::Owner == this) ModMessage::Owner = nullptr;
    delete splash_;
}

void frmMain::ApplyProgramFolderOverride()
{
    const char* folder = std::getenv("RIDGELOFT_PROGRAM_FOLDER");
    // An empty variable is treated as unset.
    if (folder != nullptr && *folder != '\0') rt::setProgramFolder(folder);
}

// ---- controls, menus and toolbar

void frmMain::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName("client");
    setCentralWidget(client);
    // The client's children are placed by hand in Form_Resize; the filter sees the client's
    // resizes and pointer moves.
    client->installEventFilter(this);

    lnDark = new QFrame(client);
    lnDark->setObjectName("lnDark");
    // Two one-pixel lines across the top of the client, dark then light, placed in Form_Resize.
    lnDark->setFrameShape(QFrame::HLine);
    lnDark->setFrameShadow(QFrame::Sunken);
    lnLight = new QFrame(client);
    lnLight->setObjectName("lnLight");
    lnLight->setFrameShape(QFrame::HLine);
    lnLight->setFrameShadow(QFrame::Plain);

    pic3D = new View3D(client);

    txtCoord = new QLineEdit(client);
    txtCoord->setObjectName("txtCoord");
    txtCoord->setReadOnly(true);
    // A text wider than the field (a height of many digits) widens it.
    connect(txtCoord, &QLineEdit::textChanged, this, [this] {
        // Only a text that needs more room than the field has causes a new layout; a shorter text
        // leaves the field wide until the next resize.
        if (StatusField::Width(*txtCoord, kStatusWidth) > txtCoord->width()) tryStep([this] { layoutStatusRow(); });
    });

    progBar = new QProgressBar(client);
    progBar->setObjectName("progBar");
    progBar->setTextVisible(false);
    progBar->setVisible(false);

    picCorn = new QSizeGrip(client);
    picCorn->setObjectName("picCorn");
    // The grip is moved to the bottom-right corner on every resize.
    picCorn->resize(kGripSize, kGripSize);
}

void frmMain::buildMenus()
{
    for (const MenuEntry& e : MenuLayout::Entries()) {
        // Toolbar entries and drop-down items are left to buildToolbar.
        if (e.parent == "tBar" || e.kind == MenuKind::DropItem) continue;
        const QString caption = QString::fromStdString(e.caption);
        QAction* a = nullptr;
        if (e.kind == MenuKind::Menu || e.kind == MenuKind::Submenu) {
            // A top-level menu goes on the menu bar, a submenu into its parent; menus_.at throws
            // when the parent comes later in Entries, so parents must be listed first.
            QMenu* m = e.kind == MenuKind::Menu ? menuBar()->addMenu(caption) : menus_.at(e.parent)->addMenu(caption);
            m->setObjectName(QString::fromStdString(e.name));
            menus_[e.name] = m;
            // The menu's own action is stored, so the model's enabled, visible and caption states
            // apply to the whole menu.
            a = m->menuAction();
        } else if (e.kind == MenuKind::Separator) {
            a = menus_.at(e.parent)->addSeparator();
        } else {
            a = menus_.at(e.parent)->addAction(caption);
            a->setCheckable(e.checkable);
            if (!e.shortcut.empty()) a->setShortcut(QKeySequence(QString::fromStdString(e.shortcut)));
        }
        // Unnamed entries, such as plain separators, get no state and no command.
        if (e.name.empty()) continue;
        a->setObjectName(QString::fromStdString(e.name));
        actions_[e.name] = a;
        // Only items run commands; menus, submenus and separators are stored for their state
        // alone.
        if (e.kind == MenuKind::Item) {
            const std::string name = e.name;
            connect(a, &QAction::triggered, this, [this, name] { onTriggered(name); });
        }
    }
}

void frmMain::buildToolbar()
{
    tBar = addToolBar("tBar");
    tBar->setObjectName("tBar");
    tBar->setMovable(false);
    // Pictures only (the tool tips name them), so every button fits the window's starting width.
    tBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tBar->setIconSize(QSize(ToolbarImages::kSize, ToolbarImages::kSize));
    for (const MenuEntry& e : MenuLayout::Entries()) {
        const std::string name = e.name;
        const QString text = QString::fromStdString(e.caption);
        if (e.kind == MenuKind::Button) {
            QAction* a = tBar->addAction(ToolbarImages::Icon(e.image), text);
            a->setToolTip(QString::fromStdString(e.tip));
            a->setCheckable(e.checkable);
            a->setObjectName(QString::fromStdString(name));
            actions_[name] = a;
            connect(a, &QAction::triggered, this, [this, name] { onTriggered(name); });
        } else if (e.kind == MenuKind::DropDown) {
            auto* button = new QToolButton(tBar);
            // The drop-down's action belongs to its button and is stored under the entry's name,
            // so the model's state reaches it like any other action.
            auto* a = new QAction(ToolbarImages::Icon(e.image), text, button);
            a->setToolTip(QString::fromStdString(e.tip));
            a->setObjectName(QString::fromStdString(name));
            button->setDefaultAction(a);
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            button->setIconSize(tBar->iconSize());
            button->setObjectName(QString::fromStdString(name));
            // The main part triggers the action; the arrow opens the menu that DropItem entries
            // fill.
            button->setPopupMode(QToolButton::MenuButtonPopup);
            button->setMenu(new QMenu(button));
            tBar->addWidget(button);
            dropDowns_[name] = button;
            actions_[name] = a;
            connect(a, &QAction::triggered, this, [this, name] { onTriggered(name); });
        } else if (e.kind == MenuKind::DropItem) {
            // A drop-down item needs its drop-down built earlier in the same pass; at throws
            // otherwise.
            QAction* a = dropDowns_.at(e.parent)->menu()->addAction(text);
            a->setObjectName(QString::fromStdString(name));
            actions_[name] = a;
            connect(a, &QAction::triggered, this, [this, name] { onTriggered(name); });
        }
    }
}

DocumentUi& frmMain::documentUi() { return *documentUi_; }

ExportWindow& frmMain::exportWindow() { return *exportWindow_; }

QAction* frmMain::action(const std::string& name) const
{
    auto it = actions_.find(name);
    // Names with no widget give null, and applyState then does nothing.
    return it == actions_.end() ? nullptr : it->second;
}

QToolButton* frmMain::dropDownButton(const std::string& name) const
{
    auto it = dropDowns_.find(name);
    return it == dropDowns_.end() ? nullptr : it->second;
}

void frmMain::applyState(const std::string& name)
{
    QAction* a = action(name);
    if (a == nullptr) return;
    const MenuItemState& s = MenuModel::instance().state(name);
    a->setEnabled(s.enabled);
    // Only checkable actions take the check mark.
    if (a->isCheckable()) a->setChecked(s.checked);
    a->setVisible(s.visible);
    const MenuEntry* entry = MenuLayout::Find(name);
    // Toolbar buttons keep their own text; menu captions follow the model (recent files).
    if (entry != nullptr && entry->kind != MenuKind::Separator && entry->parent != "tBar") {
        a->setText(QString::fromStdString(s.caption));
    }
    // The drop-down's button widget is enabled along with its action.
    if (auto it = dropDowns_.find(name); it != dropDowns_.end()) it->second->setEnabled(s.enabled);
}

void frmMain::onTriggered(const std::string& name)
{
    // The model holds the check marks; a click changes them only through its command.
    applyState(name);
    clickItem(name);
}

void frmMain::clickItem(const std::string& name)
{
    // A trigger the model does not count reachable does nothing.
    if (!MenuModel::instance().reachable(name)) return;
    const MenuEntry* entry = MenuLayout::Find(name);
    if (entry == nullptr) return;
    // Toolbar buttons come first, then drop-down items, then commands_; a name in none of them
    // does nothing. Each call runs inside RunTimeError::Guard.
    if (entry->parent == "tBar") {
        RunTimeError::Guard([&] { tBar_ButtonClick(name); });
    } else if (entry->kind == MenuKind::DropItem) {
        RunTimeError::Guard([&] { tBar_ButtonMenuClick(name); });
    } else if (auto it = commands_.find(name); it != commands_.end()) {
        // The command is copied out of the map, so the call does not depend on the map entry
        // staying in place.
        const auto command = it->second;
        RunTimeError::Guard(command);
    }
}

void frmMain::bindCommands()
{
    // Each command is a lambda that calls the member function through its pointer on this window.
    auto bind = [this](const char* name, void (frmMain::*slot)()) { commands_[name] = [this, slot] { (this->*slot)(); }; };
    bind("cmdNew", &frmMain::cmdNew_Click);
    bind("cmdOpen", &frmMain::cmdOpen_Click);
    bind("cmdSave", &frmMain::cmdSave_Click);
    bind("cmdSaveAs", &frmMain::cmdSaveAs_Click);
    bind("cmdExport", &frmMain::cmdExport_Click);
    bind("cmdExportAgain", &frmMain::cmdExportAgain_Click);
    bind("cmdExportBMP", &frmMain::cmdExportBMP_Click);
    bind("cmdExportOptions", &frmMain::cmdExportOptions_Click);
    bind("cmdQuit", &frmMain::cmdQuit_Click);
    bind("cmdUndo", &frmMain::cmdUndo_Click);
    bind("cmdRedo", &frmMain::cmdRedo_Click);
    bind("cmdSmoothingPass", &frmMain::cmdSmoothingPass_Click);
    bind("cmdSmoothPassConfig", &frmMain::cmdSmoothPassConfig_Click);
    bind("cmdNoisePass", &frmMain::cmdNoisePass_Click);
    bind("cmdNoisePassConfig", &frmMain::cmdNoisePassConfig_Click);
    bind("cmdScalingPass", &frmMain::cmdScalingPass_Click);
    bind("cmdScalePassConfig", &frmMain::cmdScalePassConfig_Click);
    bind("cmdProperties", &frmMain::cmdProperties_Click);
    bind("cmdRadSmall", &frmMain::cmdRadSmall_Click);
    bind("cmdRadLarge", &frmMain::cmdRadLarge_Click);
    bind("cmdRadXLarge", &frmMain::cmdRadXLarge_Click);
    bind("cmdRadYLarge", &frmMain::cmdRadYLarge_Click);
    bind("cmdConfiguration", &frmMain::cmdConfiguration_Click);
    bind("cmdRaiseLower", &frmMain::cmdRaiseLower_Click);
    bind("cmdMountain", &frmMain::cmdMountain_Click);
    bind("cmdSmooth", &frmMain::cmdSmooth_Click);
    bind("cmdNoise", &frmMain::cmdNoise_Click);
    bind("cmdFlatten", &frmMain::cmdFlatten_Click);
    bind("cmdTouchUp", &frmMain::cmdTouchUp_Click);
    bind("cmdUnlockAll", &frmMain::cmdUnlockAll_Click);
    bind("cmdIgnoreLocked", &frmMain::cmdIgnoreLocked_Click);
    bind("cmdSolid", &frmMain::cmdSolid_Click);
    bind("cmdSolidWire", &frmMain::cmdSolidWire_Click);
    bind("cmdWireframe", &frmMain::cmdWireframe_Click);
    bind("cmdPoints", &frmMain::cmdPoints_Click);
    bind("cmdHighlight", &frmMain::cmdHighlight_Click);
    bind("cmdHighlightEffected", &frmMain::cmdHighlightEffected_Click);
    bind("cmdShowLocked", &frmMain::cmdShowLocked_Click);
    bind("cmdPointInfo", &frmMain::cmdPointInfo_Click);
    bind("cmdFPS", &frmMain::cmdFPS_Click);
    bind("cmdSky", &frmMain::cmdSky_Click);
    bind("cmdMip", &frmMain::cmdMip_Click);
    bind("cmdInfo", &frmMain::cmdInfo_Click);
    bind("cmdCammera", &frmMain::cmdCammera_Click);
    bind("cmdTextures", &frmMain::cmdTextures_Click);
    bind("cmdOnlineHelp", &frmMain::cmdOnlineHelp_Click);
    bind("cmdAbout", &frmMain::cmdAbout_Click);
    for (int i = 1; i <= 8; ++i) {
        // Indexed names for the eight recent-file items and the eight grid sizes, each passing its
        // own number 1 to 8.
        commands_[MenuLayout::Indexed("cmdRM", i)] = [this, i] { cmdRM_Click(i); };
        commands_[MenuLayout::Indexed("cmdGrid", i)] = [this, i] { cmdGrid_Click(i); };
    }
}

// ---- toolbar dispatch

void frmMain::tBar_ButtonClick(const std::string& key)
{
    // Every toolbar button drops the current selection before its own action.
    ModMovement::DropSelection();
    static const std::map<std::string, void (frmMain::*)()> direct = {
        {"tbNew", &frmMain::cmdNew_Click},           {"tbOpen", &frmMain::cmdOpen_Click},
        {"tbSave", &frmMain::cmdSave_Click},         {"tbUndo", &frmMain::cmdUndo_Click},
        {"tbRedo", &frmMain::cmdRedo_Click},         {"tbRaiseLower", &frmMain::cmdRaiseLower_Click},
        {"tbMountain", &frmMain::cmdMountain_Click}, {"tbSmooth", &frmMain::cmdSmooth_Click},
        {"tbNoise", &frmMain::cmdNoise_Click},       {"tbFlatten", &frmMain::cmdFlatten_Click},
        {"tbTouchUp", &frmMain::cmdTouchUp_Click},   {"tbDetails", &frmMain::cmdConfiguration_Click}};
    // tbGrid and tbRadius are handled apart; any other key outside the map does nothing.
    if (auto it = direct.find(key); it != direct.end()) {
        (this->*(it->second))();
    } else if (key == "tbGrid") {
        ModTools::GridButton();
    } else if (key == "tbRadius") {
        ModTools::RadiusButton();
    }
}

void frmMain::tBar_ButtonMenuClick(const std::string& key)
{
    // The position in this list gives the grid index: "tb16" is fifth, so it runs
    // cmdGrid_Click(5).
    static const char* const grid[] = {"tb1", "tb2", "tb4", "tb8", "tb16", "tb32", "tb64", "tb128"};
    for (int i = 0; i < 8; ++i) {
        if (key == grid[i]) {
            cmdGrid_Click(i + 1);
            return;
        }
    }
    // Keys that match nothing do nothing.
    if (key == "tbSmall") cmdRadSmall_Click();
    if (key == "tbLarge") cmdRadLarge_Click();
    if (key == "tbXLarge") cmdRadXLarge_Click();
    if (key == "tbYLarge") cmdRadYLarge_Click();
}

// A pointer over the toolbar, or over the client outside the view, counts as having left the view.
void frmMain::tBar_MouseMove() { ModView::PointerLeftView(); }

void frmMain::Form_MouseMove() { ModView::PointerLeftView(); }

// ---- the 3D view as the viewport procedures see it

void frmMain::installViewport()
{
    // Tracking makes pointer moves reach eventFilter without a button held.
    centralWidget()->setMouseTracking(true);
    tBar->setMouseTracking(true);
    tBar->installEventFilter(this);
    pic3D->installEventFilter(this);
    pic3D->Exposed = [] { ProgramEngine::PresentLastFrame(); };
    // Both helpers are children of this window, so Qt deletes them with it.
    new FocusReturn(this, pic3D);
    new RedrawWatch(this, [] { return ProgramEngine::ViewUnchanged(); });
    // The engine draws into a back buffer of its own size: pointer and width are given in its pixels.
    auto bufferSize = [this] {
        int32_t w = 0, h = 0, format = 0;
        if (ModVariables::Engine) ModVariables::Engine->GetVideoMode(w, h, format);
        // Before the engine exists, or when it reports no mode, the view's own widget size stands
        // in for the back buffer.
        if (w <= 0 || h <= 0) {
            w = pic3D->width();
            h = pic3D->height();
        }
        return QSize(w, h);
    };
    ModViewport::Window.PointerInView = [this, bufferSize] {
        const QPoint p = pic3D->mapFromGlobal(QCursor::pos());
        const QSize buffer = bufferSize();
        // The pointer is mapped from the widget's pixels to the back buffer's, from both sizes.
        return ModViewport::ToBackBuffer(p.x(), p.y(), pic3D->width(), pic3D->height(), buffer.width(),
                                         buffer.height());
    };
    ModViewport::Window.ViewWidth = [bufferSize] { return static_cast<int32_t>(bufferSize().width()); };
    ModViewport::Window.SetCoordText = [this](const std::string& text) {
        const QString value = QString::fromStdString(text);
        // The text is set only when it changes, so textChanged, and a possible relayout, do not
        // run every frame.
        if (txtCoord->text() != value) txtCoord->setText(value);
    };
}

// ---- start-up

void frmMain::setDefaults()
{
    MenuModel::instance().createItems();
    ModTools::InitMenus();
    ModVariables::ResetNewMapDefaults();
    ModVariables::Grid = 16;
    ModVariables::ScaleFactor = 0.75f;
    ModVariables::FileSaved = true;
    // Eight recent-file entries, matching the cmdRM1 to cmdRM8 items.
    ModVariables::RecentFiles.redim(8);
    ModRaiseLower::ResetDefaults();
    ModMountain::ResetDefaults();
    ModSmooth::ResetDefaults();
    ModNoise::ResetDefaults();
    ModFlatten::ResetDefaults();
    ModTouchUp::ResetDefaults();
    ModExport::ResetDefaults();
    ModMovement::ResetDefaults();
    ModMainLoop::ResetDefaults();
    ModRender::ResetDefaults();
    // The window starts normal at its design size; ReadConfig may replace both afterwards.
    ConfigWindow window(*this, *outerGeometry_);
    window.SetWindowState(0);
    window.SetWidth(kDesignWidthTwips);
    window.SetHeight(kDesignHeightTwips);
}

void frmMain::Form_Load()
{
    splash_ = new frmSplash();
    // Repainted at once because the rest of Form_Load runs without returning to the event loop.
    splash_->show();
    splash_->repaint();
    setDefaults();
    // The sky defaults are set before ReadConfig, so stored values override them.
    ModSky::ResetDefaults();
    ReadConfig();
    RefreshRecentMenu();
    // Under the offscreen platform the window handle is 0.
    StartEngine(ModConfig::DebugLogPath(), pic3D->engineWindow(), View3D::offscreenPlatform());
    splash_->close();
    delete splash_;
    // The destructor deletes splash_ as well, so it is cleared here to keep the splash from being
    // deleted twice.
    splash_ = nullptr;
}

void frmMain::StartEngine(const std::string& debugFile, uintptr_t window, bool offscreen)
{
    // Engine boxes show as the editor's own boxes.
    qx::MessageBoxHandler::setHandler([](const std::string& text, const std::string& title, int32_t style) {
        ModMessage::Request request;
        request.text = text;
        request.title = title;
        request.buttons = ModMessage::OkOnly;
        // The bits under 0x70 are compared with the two icon constants; any other icon leaves the
        // request's default, and every box gets only an OK button.
        const int32_t icon = style & 0x70;
        if (icon == qx::MessageBoxHandler::MB_ICONCRITICAL) request.icon = ModMessage::Critical;
        else if (icon == qx::MessageBoxHandler::MB_ICONEXCLAMATION) request.icon = ModMessage::Exclamation;
        return static_cast<int32_t>(ModMessage::Show(request));
    });
    ModVariables::Engine = std::make_shared<qx::Quillmaren8>();
    ModVariables::Engine->SetDebugFile(debugFile);
    // Without a window system the device renders into an offscreen surface.
    const int32_t handle = offscreen ? 0 : static_cast<int32_t>(window);
    // Frames wait for the display's vertical sync where it has one; the main loop paces itself too.
    qx::engineState().device.PresentParams.PresentationInterval = qx::gfx::PRESENT_INTERVAL_ONE;
    (void)ModVariables::Engine->Init3DWindowedMode(handle, true);
    ProgramEngine::ReleaseEngineWithThread();
    engineDebugFile_ = debugFile;
    // Device resizes wait for this flag, so a resize before the engine starts only moves widgets.
    engineStarted_ = true;
}

void frmMain::ResizeDevice()
{
    // The last frame is dropped and new frames are asked for before the device takes its new size.
    ProgramEngine::ForgetLastFrame();
    ModMainLoop::RequestFrames();
    if (ModVariables::Engine) (void)ModVariables::Engine->ResizeDevice();
    ++resizeDeviceCount_;
}

// ---- configuration

void frmMain::ReadConfig()
{
    // The adapter holds references only, so a temporary on the stack is enough.
    ConfigWindow window(*this, *outerGeometry_);
    ModConfig::ReadConfig(window);
}

bool frmMain::WriteConfig()
{
    ConfigWindow window(*this, *outerGeometry_);
    return ModConfig::WriteConfig(window);
}

// ---- layout

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the view counts as a pointer move outside it, like a move over the client.
    if (watched == centralWidget() && event->type() == QEvent::Resize) Form_Resize();
    if (event->type() == QEvent::MouseMove && watched == tBar) tBar_MouseMove();
    if (event->type() == QEvent::MouseMove && watched == centralWidget()) Form_MouseMove();
    if (event->type() == QEvent::Leave && watched == pic3D) Form_MouseMove();
    // The filter never consumes an event.
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::Form_Resize()
{
    const QWidget* client = centralWidget();
    if (client == nullptr) return;
    const int w = client->width();
    const int h = client->height();
    tryStep([&] {
        lnDark->setGeometry(0, 0, w, 1);
        lnLight->setGeometry(0, 1, w, 1);
    });
    // The view sits under the two lines and above the status row: for a client height of 474, 474
    // - 2 - 19 - 4 = 449; never below 0.
    tryStep([&] { pic3D->setGeometry(0, 2, w, std::max(0, h - 2 - kStatusHeight - 4)); });
    tryStep([&] { layoutStatusRow(); });
    tryStep([&] { picCorn->setGeometry(w - kGripSize, h - kGripSize, kGripSize, kGripSize); });
    // The view's native window takes its new size on the display only once the event loop has sent
    // the change on; the device, which asks the display for the size, follows after that.
    if (deviceResizePending_) return;
    // Many resizes before the event loop runs again share one device resize.
    deviceResizePending_ = true;
    QTimer::singleShot(0, this, [this] {
        deviceResizePending_ = false;
        // A minimised window or a view with no area has no device size to follow.
        if (engineStarted_ && pic3D->width() > 0 && pic3D->height() > 0) tryStep([&] { ResizeDevice(); });
    });
}

void frmMain::layoutStatusRow()
{
    const QWidget* client = centralWidget();
    const int w = client->width();
    const int h = client->height();
    // As wide as its longest text, as long as the size grip keeps its place.
    const int status = std::min(StatusField::Width(*txtCoord, kStatusWidth), std::max(kStatusWidth, w - kGripSize - 8));
    txtCoord->setGeometry(0, h - kStatusHeight - 2, status, kStatusHeight);
    // The progress bar fills the gap between the field and the grip, 4 pixels from each.
    progBar->setGeometry(status + 4, h - kStatusHeight - 2, std::max(0, w - status - 8 - kGripSize), kStatusHeight);
}

// ---- Close

void frmMain::closeEvent(QCloseEvent* event)
{
    // The close is always refused here: quitting goes through cmdQuit_Click, and once
    // ProgramEnding is set further close requests do nothing.
    event->ignore();
    if (ModRender::ProgramEnding) return;
    RunTimeError::Guard([this] { cmdQuit_Click(); });
}

void frmMain::cmdQuit_Click()
{
    // Yes runs the window's Save command; a save that was cancelled or failed keeps the program and
    // its document.
    const auto save = [this] { return RunTimeError::Guard([this] { cmdSave_Click(); }) && ModVariables::FileSaved; };
    // A refused or failed save prompt keeps the program running.
    if (!ModDocument::SavePrompt(documentUi(), save)) return;
    endProgram();
}

void frmMain::endProgram()
{
    // The configuration is written while the window still has its geometry; ProgramEnding is set
    // before the halt so later close requests do nothing.
    ModMainLoop::LoopRunning = false;
    WriteConfig();
    ModRender::ProgramEnding = true;
    ModMainLoop::Halt();
    // A set EndProgram takes the place of leaving the event loop.
    if (EndProgram) {
        EndProgram();
    } else {
        QCoreApplication::exit(0);
    }
}

// ---- File menu

void frmMain::cmdNew_Click() { ModDocument::cmdNew_Click(documentUi()); }
void frmMain::cmdOpen_Click() { ModDocument::cmdOpen_Click(documentUi()); }
void frmMain::cmdSave_Click() { ModDocument::cmdSave_Click(documentUi()); }
void frmMain::cmdSaveAs_Click() { ModDocument::cmdSaveAs_Click(documentUi()); }
// The index is the recent-file number, 1 to 8.
void frmMain::cmdRM_Click(int index) { ModDocument::cmdRM_Click(documentUi(), index); }
void frmMain::RefreshRecentMenu() { ModRecentFiles::RefreshRecentMenu(); }
void frmMain::cmdExport_Click() { ModExport::cmdExport_Click(documentUi(), exportWindow()); }
void frmMain::cmdExportAgain_Click() { ModExport::cmdExportAgain_Click(documentUi(), exportWindow()); }
void frmMain::cmdExportBMP_Click() { ModExport::cmdExportBMP_Click(documentUi(), exportWindow()); }
// The export options and properties dialogs open through FloatingDialog::open directly; camera,
// textures and About go through their Show methods.
void frmMain::cmdExportOptions_Click() { FloatingDialog::open<frmExportOptions>(this); }

// ---- Edit and Map menus

void frmMain::cmdUndo_Click() { ModUndoRedo::Undo(); }
void frmMain::cmdRedo_Click() { ModUndoRedo::Redo(); }
void frmMain::cmdProperties_Click() { FloatingDialog::open<frmProperties>(this); }
void frmMain::cmdGrid_Click(int index) { ModTools::ChooseGrid(index); }
void frmMain::cmdSmoothingPass_Click() { ModPasses::SmoothingPass(); }
void frmMain::cmdSmoothPassConfig_Click() { ModPasses::SmoothPassConfig(this); }
void frmMain::cmdNoisePass_Click() { ModPasses::NoisePass(); }
void frmMain::cmdNoisePassConfig_Click() { ModPasses::NoisePassConfig(this); }
void frmMain::cmdScalingPass_Click() { ModPasses::ScalingPass(); }
void frmMain::cmdScalePassConfig_Click() { ModPasses::ScalePassConfig(this); }

// ---- Tool menu

void frmMain::cmdRadSmall_Click() { ModTools::RadSmall(); }
void frmMain::cmdRadLarge_Click() { ModTools::RadLarge(); }
void frmMain::cmdRadXLarge_Click() { ModTools::RadXLarge(); }
void frmMain::cmdRadYLarge_Click() { ModTools::RadYLarge(); }
void frmMain::cmdConfiguration_Click() { ModTools::Configuration(this); }
void frmMain::cmdRaiseLower_Click() { ModTools::SelectTool(ModTools::Tool::RaiseLower); }
void frmMain::cmdMountain_Click() { ModTools::SelectTool(ModTools::Tool::Mountain); }
void frmMain::cmdSmooth_Click() { ModTools::SelectTool(ModTools::Tool::Smooth); }
void frmMain::cmdNoise_Click() { ModTools::SelectTool(ModTools::Tool::Noise); }
void frmMain::cmdFlatten_Click() { ModTools::SelectTool(ModTools::Tool::Flatten); }
void frmMain::cmdTouchUp_Click() { ModTools::SelectTool(ModTools::Tool::TouchUp); }
void frmMain::cmdUnlockAll_Click() { ModTools::UnlockAll(); }
void frmMain::cmdIgnoreLocked_Click() { ModTools::ToggleIgnoreLocked(); }

// ---- View and Help menus

void frmMain::cmdSolid_Click() { ModView::SelectRenderMode("cmdSolid"); }
void frmMain::cmdSolidWire_Click() { ModView::SelectRenderMode("cmdSolidWire"); }
void frmMain::cmdWireframe_Click() { ModView::SelectRenderMode("cmdWireframe"); }
void frmMain::cmdPoints_Click() { ModView::SelectRenderMode("cmdPoints"); }
// These two toggles also take along a dependent item that is named with them.
void frmMain::cmdHighlight_Click() { ModView::ToggleWithDependent("cmdHighlight", "cmdHighlightEffected"); }
void frmMain::cmdHighlightEffected_Click() { ModView::ToggleMenuCheck("cmdHighlightEffected"); }
void frmMain::cmdShowLocked_Click() { ModView::ToggleWithDependent("cmdShowLocked", "cmdPointInfo"); }
void frmMain::cmdPointInfo_Click() { ModView::ToggleMenuCheck("cmdPointInfo"); }
void frmMain::cmdFPS_Click() { ModView::ToggleMenuCheck("cmdFPS"); }
void frmMain::cmdSky_Click() { ModView::ToggleMenuCheck("cmdSky"); }
void frmMain::cmdMip_Click() { ModView::ToggleMenuCheck("cmdMip"); }
void frmMain::cmdInfo_Click() { ModView::ToggleMenuCheck("cmdInfo"); }
void frmMain::cmdCammera_Click() { frmCammera::Show(this); }
void frmMain::cmdTextures_Click() { frmEdTextures::Show(this); }
void frmMain::cmdOnlineHelp_Click() { ModHelp::OnlineHelp(this); }
void frmMain::cmdAbout_Click() { frmAbout::Show(this); }
