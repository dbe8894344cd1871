// The editor textures dialog: the six sky-box pictures and the ground texture of the 3D view.
#pragma once

#include "editor/shell/FloatingDialog.h"
#include "runtime/Array1.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

class frmEdTextures : public FloatingDialog {
    Q_OBJECT

public:
    explicit frmEdTextures(QWidget* owner);

    // View > "Specift Editor &Textures": stops the main loop and shows the one textures dialog.
    static frmEdTextures* Show(QWidget* owner);

    // What OK asks of the running scene. Wired by the editor to its Scene8 and ModSky's scene set-up;
    // empty calls do nothing.
    struct SceneCalls {
        // Scene8.LoadTexture(file, -1, -1, name): replaces the named texture's image in place.
        std::function<void(const std::string& file, const std::string& name)> LoadTexture;
        // Reloads the six sky textures from ModSky's paths and sets up the sky box again.
        std::function<void()> SetupScene;
    };
    static inline SceneCalls Scene;

    static constexpr const char* kDialogTitle = "Open Graphics File.";
    static constexpr const char* kFilter =
        "Supported Images (*.tga;*.bmp;*.gif;*.jpg;*.jpeg)|*.tga;*.bmp;*.gif;*.jpg;*.jpeg|Targa Files "
        "(*.tga)|*.tga|Bitmap Files (*.bmp)|*.bmp|CompuServe GIF (*.gif)|*.gif|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg";

    // The six sky paths in row order (Up, Down, Front, Back, Right, Left), and their defaults.
    static std::array<std::string, 6> SkyPaths();
    static std::array<std::string, 6> DefaultSkyPaths();
    static std::string DefaultGroundTexture();

    // The folder a browse starts in: the folder of the row's text when it names an image file, else
    // the folder of the file picked last, else the program folder.
    static std::string StartFolder(const std::string& rowText, const std::string& lastPicked);

    // The six sky names derived from one picked face: the two letters before the extension become
    // up, dn, ft, bk, rt and lf. Nothing when the name is too short to hold them.
    static std::optional<std::array<std::string, 6>> AutoFillNames(const std::string& picked);

    // Read-only with the menu background, or editable with the highlighted-text colour.
    static void LockTextBox(QLineEdit* box);
    static void UnlockTextBox(QLineEdit* box);

    QGroupBox* frmSky = nullptr;
    rt::Array1<QLineEdit*> txtSky{6};
    rt::Array1<QPushButton*> cmdSky{6};
    QCheckBox* chkDefault = nullptr;
    QCheckBox* chkAuto = nullptr;
    QGroupBox* frmTextures = nullptr;
    QLineEdit* txtTex = nullptr;
    QPushButton* cmdTex = nullptr;
    QCheckBox* chkTexDefault = nullptr;
    QPushButton* cmdOkey = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The full path of the last file picked with any browse button since the dialog opened.
    std::string LastPickedFile;

    void cmdSky_Click(int index);
    void cmdTex_Click();
    void chkDefault_Click();
    void chkTexDefault_Click();
    void AutoFillSky();

protected:
    void loadSettings() override;
    bool applySettings() override;

private:
    // Browses for one row's file; true when a file was accepted into the row.
    bool browse(QLineEdit* row);
    void buildGroundFrame();
    void buildSkyFrame();
};
