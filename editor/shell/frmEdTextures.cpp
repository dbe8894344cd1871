// The editor textures dialog: choosing the sky-box pictures and the ground texture, and applying a
// confirmed choice to the running scene.
#include "editor/shell/frmEdTextures.h"

#include "editor/shell/CommonDialog.h"
#include "editor/shell/ModSky.h"
#include "runtime/Paths.h"
#include "runtime/TextCase.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Both tables and skyVariables share one row order (Up, Down, Front, Back, Right, Left): row i of
// the dialog uses index i - 1 of each.
constexpr std::array<const char*, 6> kSkyLabels = {"Up:", "Down:", "Front:", "Back:", "Right:", "Left:"};
constexpr std::array<const char*, 6> kFaceSuffixes = {"up", "dn", "ft", "bk", "rt", "lf"};

// Pointers into ModSky's six sky globals, so SkyPaths reads and setSkyPaths writes the live
// settings through one list.
std::array<std::string*, 6> skyVariables()
{
    return {&ModSky::SkyUp, &ModSky::SkyDown, &ModSky::SkyFront,
            &ModSky::SkyBack, &ModSky::SkyRight, &ModSky::SkyLeft};
}

void setSkyPaths(const std::array<std::string, 6>& paths)
{
    const auto variables = skyVariables();
    for (size_t i = 0; i < paths.size(); ++i) *variables[i] = paths[i];
}

// The default sky and ground paths, as ModSky::ResetDefaults makes them.
struct Defaults {
    std::array<std::string, 6> sky;
    std::string ground;
};

// ModSky::ResetDefaults is the one place the defaults are made: run it, read them, put the paths back.
Defaults modSkyDefaults()
{
    // The current paths are saved first because ResetDefaults overwrites them; putting them back
    // afterwards means asking for the defaults leaves the live sky and ground as they were.
    const auto sky = frmEdTextures::SkyPaths();
    const std::string ground = ModSky::GroundTexture;
    ModSky::ResetDefaults();
    Defaults defaults{frmEdTextures::SkyPaths(), ModSky::GroundTexture};
    setSkyPaths(sky);
    ModSky::GroundTexture = ground;
    return defaults;
}

using rt::equalNoCase;

bool endsWithNoCase(const std::string& text, const std::string& suffix)
{
    // The size check comes first so substr never starts before the text: "a.JPG" with ".JPG"
    // compares the last four characters only.
    return text.size() >= suffix.size() && equalNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Paths from older configuration files may still use "\".
bool samePath(const std::string& a, const std::string& b)
{
    return equalNoCase(rt::normalizeSeparators(a), rt::normalizeSeparators(b));
}

// The text up to and including its last folder separator ("" when it has none).
std::string folderOf(const std::string& path)
{
    // "/maps/sky/a.bmp" gives "/maps/sky/"; "a.bmp" gives "".
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

bool namesImage(const std::string& text)
{
    // Only the ending is checked, without regard to case; the file need not exist.
    constexpr std::array<const char*, 5> kImageExtensions = {".BMP", ".GIF", ".TGA", ".JPG", ".JPEG"};
    return std::any_of(kImageExtensions.begin(), kImageExtensions.end(),
                       [&](const char* ext) { return endsWithNoCase(text, ext); });
}

// Leading and trailing spaces removed (other white space stays).
std::string trimmedSpaces(const QString& text)
{
    const std::string s = text.toStdString();
    // Only the space character is trimmed: "  a.bmp\t" keeps its tab, and "   " becomes "".
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // find_last_not_of cannot fail here, since a non-space character was already found at first.
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

} // namespace

frmEdTextures::frmEdTextures(QWidget* owner) : FloatingDialog(owner)
{
    setObjectName("frmEdTextures");
    setWindowTitle("Editor Textures");
    // Both frames must exist before the layout below adds frmTextures and frmSky.
    buildGroundFrame();
    buildSkyFrame();

    cmdOkey = new QPushButton("&Okey", this);
    cmdOkey->setObjectName("cmdOkey");
    cmdCancel = new QPushButton("&Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    connect(cmdOkey, &QPushButton::clicked, this, &FloatingDialog::okClicked);
    connect(cmdCancel, &QPushButton::clicked, this, &FloatingDialog::cancelClicked);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOkey);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frmTextures);
    layout->addWidget(frmSky);
    layout->addLayout(buttons);
}

void frmEdTextures::buildGroundFrame()
{
    frmTextures = new QGroupBox("Editor Textures:", this);
    frmTextures->setObjectName("frmTextures");
    txtTex = new QLineEdit(frmTextures);
    txtTex->setObjectName("txtTex");
    LockTextBox(txtTex);
    cmdTex = new QPushButton("...", frmTextures);
    cmdTex->setObjectName("cmdTex");
    // The browse button starts disabled and the text locked because "Use Defaults" starts checked;
    // the box is checked before its signal is connected, so chkTexDefault_Click does not run here.
    cmdTex->setEnabled(false);
    chkTexDefault = new QCheckBox("Use Defaults", frmTextures);
    chkTexDefault->setObjectName("chkTexDefault");
    chkTexDefault->setChecked(true);
    connect(cmdTex, &QPushButton::clicked, this, &frmEdTextures::cmdTex_Click);
    connect(chkTexDefault, &QCheckBox::toggled, this, &frmEdTextures::chkTexDefault_Click);

    auto* grid = new QGridLayout(frmTextures);
    grid->addWidget(new QLabel("Ground:", frmTextures), 0, 0);
    grid->addWidget(txtTex, 0, 1);
    grid->addWidget(cmdTex, 0, 2);
    grid->addWidget(chkTexDefault, 1, 1);
}

void frmEdTextures::buildSkyFrame()
{
    frmSky = new QGroupBox("Choose Sky Box Pictures:", this);
    frmSky->setObjectName("frmSky");
    auto* grid = new QGridLayout(frmSky);
    // Rows are numbered 1 to 6, as every loop over txtSky and cmdSky uses them; grid row i - 1
    // holds row i.
    for (int i = 1; i <= 6; ++i) {
        txtSky[i] = new QLineEdit(frmSky);
        txtSky[i]->setObjectName(QString("txtSky%1").arg(i));
        LockTextBox(txtSky[i]);
        cmdSky[i] = new QPushButton("...", frmSky);
        cmdSky[i]->setObjectName(QString("cmdSky%1").arg(i));
        cmdSky[i]->setEnabled(false);
        // The row number is captured by value, so each button reports its own row.
        connect(cmdSky[i], &QPushButton::clicked, this, [this, i] { cmdSky_Click(i); });
        grid->addWidget(new QLabel(kSkyLabels[static_cast<size_t>(i - 1)], frmSky), i - 1, 0);
        grid->addWidget(txtSky[i], i - 1, 1);
        grid->addWidget(cmdSky[i], i - 1, 2);
    }
    chkDefault = new QCheckBox("Use Defaults", frmSky);
    chkDefault->setObjectName("chkDefault");
    chkDefault->setChecked(true);
    chkAuto = new QCheckBox("Auto Fill", frmSky);
    chkAuto->setObjectName("chkAuto");
    chkAuto->setChecked(true);
    // Auto Fill is usable only while the sky rows are editable, that is with "Use Defaults"
    // unchecked.
    chkAuto->setEnabled(false);
    connect(chkDefault, &QCheckBox::toggled, this, &frmEdTextures::chkDefault_Click);
    grid->addWidget(chkDefault, 6, 1);
    grid->addWidget(chkAuto, 7, 1);
}

frmEdTextures* frmEdTextures::Show(QWidget* owner) { return FloatingDialog::open<frmEdTextures>(owner); }

std::array<std::string, 6> frmEdTextures::SkyPaths()
{
    std::array<std::string, 6> paths;
    const auto variables = skyVariables();
    for (size_t i = 0; i < paths.size(); ++i) paths[i] = *variables[i];
    return paths;
}

// Each call runs ModSky::ResetDefaults and restores the live paths, through modSkyDefaults.
std::array<std::string, 6> frmEdTextures::DefaultSkyPaths() { return modSkyDefaults().sky; }

std::string frmEdTextures::DefaultGroundTexture() { return modSkyDefaults().ground; }

std::string frmEdTextures::StartFolder(const std::string& rowText, const std::string& lastPicked)
{
    // A row that names an image wins even when a file was picked since; an empty row with last
    // pick "/a/b/skyup.tga" starts in "/a/b/".
    if (namesImage(rowText)) return folderOf(rowText);
    if (!lastPicked.empty()) return folderOf(lastPicked);
    return rt::programFolder();
}

std::optional<std::array<std::string, 6>> frmEdTextures::AutoFillNames(const std::string& picked)
{
    // The extension is the last four characters (".bmp"); a longer one such as ".jpeg" is taken whole.
    size_t extensionLength = 4;
    // The dot counts only when it lies after the last separator, so in "/my.dir/sky" the folder's
    // dot is not taken for an extension.
    const size_t dot = picked.rfind('.');
    const size_t nameStart = picked.find_last_of("/\\");
    const bool dotInName = dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart);
    // "/s/skyup.jpeg" has five characters from the dot on, so the extension length becomes 5;
    // "/s/skyup.bmp" keeps 4.
    if (dotInName && picked.size() - dot > extensionLength) extensionLength = picked.size() - dot;
    // Two characters must remain before the extension for the face letters: "up.bmp" (6) passes
    // with an empty base, "a.bmp" (5) gives nothing.
    if (picked.size() < extensionLength + 2) return std::nullopt;

    const std::string extension = picked.substr(picked.size() - extensionLength);
    // "/s/skyft.tga" gives base "/s/sky" and extension ".tga", hence "/s/skyup.tga",
    // "/s/skydn.tga" and so on; whichever two letters stood there are dropped unchecked.
    const std::string base = picked.substr(0, picked.size() - extensionLength - 2);
    std::array<std::string, 6> names;
    for (size_t i = 0; i < names.size(); ++i) names[i] = base + kFaceSuffixes[i] + extension;
    return names;
}

void frmEdTextures::LockTextBox(QLineEdit* box)
{
    box->setReadOnly(true);
    QPalette palette = box->palette();
    // The colours come from the application palette, so a box keeps its own palette otherwise.
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Window));
    box->setPalette(palette);
}

void frmEdTextures::UnlockTextBox(QLineEdit* box)
{
    box->setReadOnly(false);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::HighlightedText));
    box->setPalette(palette);
}

void frmEdTextures::loadSettings()
{
    // The rows show custom values only when none of the six matches its default (without regard to
    // case or separator style); a single default face makes the dialog open with "Use Defaults"
    // checked, and OK then writes the default sky for all six.
    const Defaults defaults = modSkyDefaults();
    const auto sky = SkyPaths();
    bool allCustom = true;
    for (size_t i = 0; i < sky.size(); ++i) {
        if (samePath(sky[i], defaults.sky[i])) allCustom = false;
    }
    if (allCustom) {
        // The box starts checked, so this change emits toggled and chkDefault_Click enables the
        // browse buttons and Auto Fill; the loop below then fills the texts.
        chkDefault->setChecked(false);
        for (int i = 1; i <= 6; ++i) {
            UnlockTextBox(txtSky[i]);
            txtSky[i]->setText(qs(sky[static_cast<size_t>(i - 1)]));
        }
    }
    // The ground row is decided apart from the sky rows.
    if (!samePath(ModSky::GroundTexture, defaults.ground)) {
        chkTexDefault->setChecked(false);
        UnlockTextBox(txtTex);
        txtTex->setText(qs(ModSky::GroundTexture));
    }
}

void frmEdTextures::chkDefault_Click()
{
    const bool useDefaults = chkDefault->isChecked();
    for (int i = 1; i <= 6; ++i) {
        if (useDefaults) {
            LockTextBox(txtSky[i]);
        } else {
            UnlockTextBox(txtSky[i]);
        }
        // Buttons follow the box: enabled only when the rows are editable.
        cmdSky[i]->setEnabled(!useDefaults);
    }
    chkAuto->setEnabled(!useDefaults);
}

void frmEdTextures::chkTexDefault_Click()
{
    const bool useDefaults = chkTexDefault->isChecked();
    if (useDefaults) {
        LockTextBox(txtTex);
    } else {
        UnlockTextBox(txtTex);
    }
    cmdTex->setEnabled(!useDefaults);
}

bool frmEdTextures::browse(QLineEdit* row)
{
    // The file dialog lives only for this one browse.
    CommonDialog cd(this);
    cd.DialogTitle = kDialogTitle;
    cd.Filter = kFilter;
    cd.FileName.clear();
    cd.InitDir = StartFolder(row->text().toStdString(), LastPickedFile);
    bool chosen = false;
    try {
        chosen = cd.ShowOpen();
    } catch (const std::exception&) {
        // Any failure of the file dialog counts as no file chosen.
        chosen = false;
    }
    // A cancelled dialog, an empty name or a ".LNK" shortcut leaves the row and LastPickedFile
    // unchanged.
    if (!chosen || cd.FileName.empty() || endsWithNoCase(cd.FileName, ".LNK")) return false;
    row->setText(qs(cd.FileName));
    LastPickedFile = cd.FileName;
    return true;
}

void frmEdTextures::cmdSky_Click(int index)
{
    // Row numbers outside 1 to 6 do nothing.
    if (!txtSky.valid(index)) return;
    // Auto Fill runs only after a file was accepted and uses the name just picked: picking
    // "skyft.tga" in the Up row sets Up to "skyup.tga", since the letters in the file's name, not
    // the row, decide.
    if (browse(txtSky[index]) && chkAuto->isChecked()) AutoFillSky();
}

void frmEdTextures::cmdTex_Click() { browse(txtTex); }

void frmEdTextures::AutoFillSky()
{
    // A name too short for the face letters leaves every row as it was.
    const auto names = AutoFillNames(LastPickedFile);
    if (!names) return;
    for (int i = 1; i <= 6; ++i) txtSky[i]->setText(qs((*names)[static_cast<size_t>(i - 1)]));
}

bool frmEdTextures::applySettings()
{
    // The defaults are read fresh on each OK, through the same reset-and-restore as loadSettings.
    const Defaults defaults = modSkyDefaults();

    std::string ground = defaults.ground;
    if (!chkTexDefault->isChecked()) {
        // An unchecked box with an empty or all-space text still gives the default ground.
        const std::string typed = trimmedSpaces(txtTex->text());
        if (!typed.empty()) ground = typed;
    }
    ModSky::GroundTexture = ground;
    // The scene replaces the image of its "Ground" texture in place: every block shows it at once.
    if (Scene.LoadTexture) Scene.LoadTexture(ground, "Ground");

    std::array<std::string, 6> sky = defaults.sky;
    if (!chkDefault->isChecked()) {
        std::array<std::string, 6> typed;
        // One empty face marks the typed sky incomplete.
        bool complete = true;
        for (int i = 1; i <= 6; ++i) {
            typed[static_cast<size_t>(i - 1)] = trimmedSpaces(txtSky[i]->text());
            if (typed[static_cast<size_t>(i - 1)].empty()) complete = false;
        }
        // A sky with an empty face falls back to the default sky as a whole.
        if (complete) sky = typed;
    }
    // The paths are stored before SetupScene runs, since the scene reloads the sky from ModSky's
    // paths.
    setSkyPaths(sky);
    if (Scene.SetupScene) Scene.SetupScene();
    return true;
}
