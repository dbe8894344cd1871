// The "Properties" dialog: brush texture names and scales, and the map's face count and split style.
#include "editor/export/frmProperties.h"

#include "editor/export/ModExport.h"
#include "editor/terrain/ModVariables.h"
#include "runtime/NumberText.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
// Scales are shown through rt::numberText.
QString numberQs(float v) { return qs(rt::numberText(v)); }

// Leading and trailing spaces removed (other white space stays).
std::string trimmedSpaces(const QString& text)
{
    const std::string s = text.toStdString();
    // A text that is empty or holds only spaces gives an empty name. For example, "  OUT_RK3 " has
    // its first character at 2 and its last at 8, giving a length of 7 and the name "OUT_RK3".
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

} // namespace

// The text boxes stay empty until loadSettings fills them on the first open.
frmProperties::frmProperties(QWidget* owner) : FloatingDialog(owner)
{
    setWindowTitle("Properties");
    lblFaces = new QLabel(this);
    lblFaces->setObjectName("lblFaces");
    lblStyle = new QLabel(this);
    lblStyle->setObjectName("lblStyle");
    txtTexTop = textBox("txtTexTop");
    txtTopX = textBox("txtTopX");
    txtTopY = textBox("txtTopY");
    txtTexSide = textBox("txtTexSide");
    txtSideX = textBox("txtSideX");
    txtSideY = textBox("txtSideY");
    txtHint = textBox("txtHint");
    txtSkip = textBox("txtSkip");
    txtSky = textBox("txtSky");
    cmdOkey = new QPushButton("&Okey", this);
    cmdOkey->setObjectName("cmdOkey");
    cmdCancel = new QPushButton("&Cancel", this);
    cmdCancel->setObjectName("cmdCancel");

    auto* map = new QGroupBox("Map Properties:", this);
    auto* mapForm = new QFormLayout(map);
    mapForm->addRow("Faces:", lblFaces);
    mapForm->addRow("Style:", lblStyle);
    auto* textures = new QGroupBox("Texture Properties:", this);
    auto* texForm = new QFormLayout(textures);
    texForm->addRow("Top Texture:", txtTexTop);
    // Each scale row holds the X box under the X label, then the Y label and the Y box on the same
    // line.
    auto* topScales = new QHBoxLayout;
    topScales->addWidget(txtTopX);
    topScales->addWidget(new QLabel("Top Y Scale:", this));
    topScales->addWidget(txtTopY);
    texForm->addRow("Top X Scale:", topScales);
    texForm->addRow("Side Texture:", txtTexSide);
    auto* sideScales = new QHBoxLayout;
    sideScales->addWidget(txtSideX);
    sideScales->addWidget(new QLabel("Side Y Scale:", this));
    sideScales->addWidget(txtSideY);
    texForm->addRow("Side X Scale:", sideScales);
    auto* hints = new QGroupBox("Hint Properties:", this);
    auto* hintForm = new QFormLayout(hints);
    hintForm->addRow("Hint Texture:", txtHint);
    hintForm->addRow("Skip Texture:", txtSkip);
    auto* sky = new QGroupBox("Sky Properties:", this);
    auto* skyForm = new QFormLayout(sky);
    skyForm->addRow("Sky Texture:", txtSky);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOkey);
    buttons->addWidget(cmdCancel);
    auto* main = new QVBoxLayout(this);
    for (QGroupBox* frame : {map, textures, hints, sky}) main->addWidget(frame);
    main->addLayout(buttons);

    // OK runs applySettings through the base class before closing; Cancel closes and changes
    // nothing.
    connect(cmdOkey, &QPushButton::clicked, this, &FloatingDialog::okClicked);
    connect(cmdCancel, &QPushButton::clicked, this, &FloatingDialog::cancelClicked);
}

QLineEdit* frmProperties::textBox(const char* name)
{
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    return box;
}

// Blanks, tabs and line feeds are removed anywhere in the text, not only at its ends; carriage
// returns and other white space stay. The remaining text is read with rt::val and made positive,
// so " - 2 " is read as "-2" and gives 2.
float frmProperties::ScaleFromText(const QString& text)
{
    std::string s;
    for (char c : text.toStdString()) {
        if (c != ' ' && c != '\t' && c != '\n') s += c;
    }
    return static_cast<float>(std::fabs(rt::val(s)));
}

// The face count is twice ModVariables::BlockCount, so 100 blocks show 200. The style label shows
// the stored ExportType, not the options dialog's working copy.
void frmProperties::loadSettings()
{
    txtTexTop->setText(qs(ModExport::TopTexture));
    txtTopX->setText(numberQs(ModExport::TopScaleX));
    txtTopY->setText(numberQs(ModExport::TopScaleY));
    txtTexSide->setText(qs(ModExport::SideTexture));
    txtSideX->setText(numberQs(ModExport::SideScaleX));
    txtSideY->setText(numberQs(ModExport::SideScaleY));
    txtSkip->setText(qs(ModExport::SkipTexture));
    txtHint->setText(qs(ModExport::HintTexture));
    txtSky->setText(qs(ModExport::SkyTexture));
    lblFaces->setText(numberQs(ModVariables::BlockCount + ModVariables::BlockCount));
    lblStyle->setText(qs(ModExport::ExportType));
}

// Names lose only spaces at their ends, so inner blanks and tabs are kept. Nothing is refused: an
// empty name or a zero scale is stored as it is.
bool frmProperties::applySettings()
{
    ModExport::TopTexture = trimmedSpaces(txtTexTop->text());
    ModExport::TopScaleX = ScaleFromText(txtTopX->text());
    ModExport::TopScaleY = ScaleFromText(txtTopY->text());
    ModExport::SideTexture = trimmedSpaces(txtTexSide->text());
    ModExport::SideScaleX = ScaleFromText(txtSideX->text());
    ModExport::SideScaleY = ScaleFromText(txtSideY->text());
    ModExport::HintTexture = trimmedSpaces(txtHint->text());
    ModExport::SkipTexture = trimmedSpaces(txtSkip->text());
    ModExport::SkyTexture = trimmedSpaces(txtSky->text());
    return true;
}
