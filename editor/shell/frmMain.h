// The main window of Ridgeloft: menus, toolbar, 3D view, status line; start-up, layout and Close.
#pragma once

#include "editor/shell/CommonDialog.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QAction;
class QFrame;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSizeGrip;
class QToolBar;
class QToolButton;
class DocumentUi;
class ExportWindow;
class MainDocumentUi;
class MainExportWindow;
class OuterGeometry;
class View3D;
class frmSplash;

class frmMain : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window and runs the start-up (defaults, configuration file, engine).
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The program folder named by RIDGELOFT_PROGRAM_FOLDER, when set, replaces the executable's.
    static void ApplyProgramFolderOverride();

    // How the program ends once Close has written the configuration (QCoreApplication::exit by
    // default; tests record it instead).
    static inline std::function<void()> EndProgram;

    // Controls.
    View3D* pic3D = nullptr;
    QLineEdit* txtCoord = nullptr;
    QProgressBar* progBar = nullptr;
    QSizeGrip* picCorn = nullptr;
    QFrame* lnDark = nullptr;
    QFrame* lnLight = nullptr;
    QToolBar* tBar = nullptr;
    CommonDialog cd;

    // The widget action of a menu item, submenu, separator or toolbar button, by control name.
    QAction* action(const std::string& name) const;
    // The drop-down toolbar button by name ("tbGrid", "tbRadius").
    QToolButton* dropDownButton(const std::string& name) const;

    // The window as the document commands and the exports see it.
    DocumentUi& documentUi();
    ExportWindow& exportWindow();

    // Runs the command of a menu item, toolbar button or drop-down item as a click does: only when
    // it is reachable; an error it throws is reported and the program goes on.
    void clickItem(const std::string& name);

    // Start-up, configuration, layout and Close.
    void Form_Load();
    void ReadConfig();
    bool WriteConfig();
    void Form_Resize();
    void cmdQuit_Click();

    // Engine seam, wired to qx::Quillmaren8 at merge: create the engine, set its debug log, and
    // initialise it windowed on the 3D view (window 0 with `offscreen` set: render offscreen).
    void StartEngine(const std::string& debugFile, uintptr_t window, bool offscreen);
    // The engine's device follows the 3D view's size.
    void ResizeDevice();
    // What the seam was given (for tests until the engine is wired).
    const std::string& engineDebugFile() const { return engineDebugFile_; }
    int resizeDeviceCount() const { return resizeDeviceCount_; }

    // The toolbar: a button click drops the selection, then runs its command; a drop-down item
    // runs its command alone.
    void tBar_ButtonClick(const std::string& key);
    void tBar_ButtonMenuClick(const std::string& key);
    // The pointer over the toolbar or the window's own surface, or leaving the 3D view: the selection
    // is dropped while the loop runs.
    void tBar_MouseMove();
    void Form_MouseMove();

public slots:
    // The commands of the menus and the toolbar, each handing over to its module.
    void cmdNew_Click();
    void cmdOpen_Click();
    virtual void cmdSave_Click();
    void cmdSaveAs_Click();
    void cmdRM_Click(int index);
    void RefreshRecentMenu();
    void cmdExport_Click();
    void cmdExportAgain_Click();
    void cmdExportBMP_Click();
    void cmdExportOptions_Click();
    void cmdUndo_Click();
    void cmdRedo_Click();
    void cmdProperties_Click();
    void cmdGrid_Click(int index);
    void cmdSmoothingPass_Click();
    void cmdSmoothPassConfig_Click();
    void cmdNoisePass_Click();
    void cmdNoisePassConfig_Click();
    void cmdScalingPass_Click();
    void cmdScalePassConfig_Click();
    void cmdRadSmall_Click();
    void cmdRadLarge_Click();
    void cmdRadXLarge_Click();
    void cmdRadYLarge_Click();
    void cmdConfiguration_Click();
    void cmdRaiseLower_Click();
    void cmdMountain_Click();
    void cmdSmooth_Click();
    void cmdNoise_Click();
    void cmdFlatten_Click();
    void cmdTouchUp_Click();
    void cmdUnlockAll_Click();
    void cmdIgnoreLocked_Click();
    void cmdSolid_Click();
    void cmdSolidWire_Click();
    void cmdWireframe_Click();
    void cmdPoints_Click();
    void cmdHighlight_Click();
    void cmdHighlightEffected_Click();
    void cmdShowLocked_Click();
    void cmdPointInfo_Click();
    void cmdFPS_Click();
    void cmdSky_Click();
    void cmdMip_Click();
    void cmdInfo_Click();
    void cmdCammera_Click();
    void cmdTextures_Click();
    void cmdOnlineHelp_Click();
    void cmdAbout_Click();

protected:
    // The close box runs Close; the window is never closed by the toolkit itself.
    void closeEvent(QCloseEvent* event) override;
    // Lays the client area out whenever it changes size.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildToolbar();
    void installViewport();
    void bindCommands();
    void applyState(const std::string& name);
    void onTriggered(const std::string& name);
    void setDefaults();
    void endProgram();
    // The coordinate field as wide as its text needs, the progress bar in the rest of the row.
    void layoutStatusRow();

    std::map<std::string, QAction*> actions_;
    std::map<std::string, QMenu*> menus_;
    std::map<std::string, QToolButton*> dropDowns_;
    std::map<std::string, std::function<void()>> commands_;
    frmSplash* splash_ = nullptr;
    int listener_ = 0;
    bool engineStarted_ = false;
    std::string engineDebugFile_;
    int resizeDeviceCount_ = 0;
    bool deviceResizePending_ = false;
    std::unique_ptr<MainDocumentUi> documentUi_;
    std::unique_ptr<MainExportWindow> exportWindow_;
    // The window's outer edges as the configuration gives them (owned by the window).
    OuterGeometry* outerGeometry_ = nullptr;
};
