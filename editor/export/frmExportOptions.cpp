// The "Exportation Options" dialog: split style, flat bottom or top, hint and sky brushes.
#include "editor/export/frmExportOptions.h"

#include "editor/export/ModExport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Builds the controls and layout, then sets the starting selection and only afterwards connects
// the toggled handlers, so that first selection leaves the working copies alone. The working
// copies are filled from ModExport by loadSettings, which the base class runs on the first open.
frmExportOptions::frmExportOptions(QWidget* owner) : FloatingDialog(owner)
{
    setWindowTitle("Exportation Options");
    // Each style button carries the string that becomes style_ when it is checked. loadSettings
    // matches ExportType against these same strings, so a new style needs its string in both
    // places.
    opBestFit = styleOption("opBestFit", "'&Best Fit' Style",
                            "Aligns the triangles hypotenuses with contours of the terrain.", "Best Fit");
    opForward = styleOption("opForward", "// Style", "Clasic // directional style.", "//");
    // Each C++ literal "\\\\" is two backslash characters, both in the caption and in the stored
    // style string.
    opBackward = styleOption("opBackward", "\\\\ Style", "Clasic \\\\ directional style.", "\\\\");
    opX = styleOption("opX", "&X Style", "Clasic cross style.", "X");
    opRandom = styleOption("opRandom", "&Random Style", "Randomly direct hypotenuse.", "Random");

    chkHint = new QCheckBox("Add &Hint Brushes", this);
    chkHint->setObjectName("chkHint");
    chkHint->setToolTip("Add 'Hint Brushes' for compilation optimizations.");
    chkSky = new QCheckBox("Add &Sky Brushes", this);
    chkSky->setObjectName("chkSky");
    chkSky->setToolTip("Add 'Sky Box' around map.");
    opBottom = new QRadioButton("Flatten &Bottom", this);
    opBottom->setObjectName("opBottom");
    opBottom->setToolTip("Flatten bottom of terrain. (Hills)");
    opTop = new QRadioButton("Flatten &Top", this);
    opTop->setObjectName("opTop");
    opTop->setToolTip("Flatten top of terrain. (Caves)");
    cmdOk = new QPushButton("&Okey", this);
    cmdOk->setObjectName("cmdOk");
    cmdCancel = new QPushButton("&Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    buildLayout();

    // The design's selection, before the handlers are connected.
    opBestFit->setChecked(true);
    opBottom->setChecked(true);

    // Only the button that turns on writes position_. The one turning off reports false and is
    // ignored, so each switch sets the value once.
    connect(opBottom, &QRadioButton::toggled, this, [this](bool on) {
        if (on) position_ = 0;
    });
    connect(opTop, &QRadioButton::toggled, this, [this](bool on) {
        if (on) position_ = 1;
    });
    // Hint and sky are held as -1 for on and 0 for off. loadSettings and applySettings compare
    // against -1 to turn them back into check states and bools.
    connect(chkHint, &QCheckBox::toggled, this, [this](bool on) { hint_ = on ? -1 : 0; });
    connect(chkSky, &QCheckBox::toggled, this, [this](bool on) { sky_ = on ? -1 : 0; });
    // OK and Cancel go through the base class, which runs applySettings for OK only and then
    // closes the dialog through ModRender::CloseDialog.
    connect(cmdOk, &QPushButton::clicked, this, &FloatingDialog::okClicked);
    connect(cmdCancel, &QPushButton::clicked, this, &FloatingDialog::cancelClicked);
}

// The button is created with the dialog as its parent. The style argument is captured by value,
// because the caller passes a literal that becomes a temporary string.
QRadioButton* frmExportOptions::styleOption(const char* name, const QString& caption, const QString& tip,
                                            const std::string& style)
{
    auto* option = new QRadioButton(caption, this);
    option->setObjectName(name);
    option->setToolTip(tip);
    connect(option, &QRadioButton::toggled, this, [this, style](bool on) {
        if (on) style_ = style;
    });
    return option;
}

// The five styles fill a left column, and the hint/sky and bottom/top groups are stacked on the
// right, all inside one frame. The stretch pushes the buttons to the right. Adding a button to a
// group box's layout reparents it into that box, which keeps the styles and the bottom/top pair in
// separate exclusive sets. The constructor checks its buttons only after this has run.
void frmExportOptions::buildLayout()
{
    auto* styles = new QGroupBox("Exportation Styles:", this);
    auto* stylesLayout = new QVBoxLayout(styles);
    for (QRadioButton* option : {opBestFit, opForward, opBackward, opX, opRandom}) stylesLayout->addWidget(option);
    auto* options = new QGroupBox("Exportation Options:", this);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(chkHint);
    optionsLayout->addWidget(chkSky);
    auto* directions = new QGroupBox("Directional Options:", this);
    auto* directionsLayout = new QVBoxLayout(directions);
    directionsLayout->addWidget(opBottom);
    directionsLayout->addWidget(opTop);

    auto* frame = new QGroupBox("Options:", this);
    auto* right = new QVBoxLayout;
    right->addWidget(options);
    right->addWidget(directions);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->addWidget(styles);
    frameLayout->addLayout(right);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(frame);
    main->addLayout(buttons);
}

// A stored style that matches none of the five checks no new button, so style_ keeps the unmatched
// string while the previously checked button stays on.
void frmExportOptions::loadSettings()
{
    style_ = ModExport::ExportType;
    position_ = ModExport::ExportPosition;
    hint_ = ModExport::AddHint ? -1 : 0;
    sky_ = ModExport::AddSky ? -1 : 0;
    const std::pair<const char*, QRadioButton*> styles[] = {
        {"Best Fit", opBestFit}, {"//", opForward}, {"\\\\", opBackward}, {"X", opX}, {"Random", opRandom}};
    for (const auto& [name, option] : styles) {
        if (style_ == name) option->setChecked(true);
    }
    if (position_ == 0) {
        opBottom->setChecked(true);
    } else {
        // Selecting it runs its handler, so any other position becomes 1.
        opTop->setChecked(true);
        // setChecked emits toggled only when the state changes. When Top was already checked, the
        // handler does not run, so this line sets 1 itself.
        position_ = 1;
    }
    chkHint->setChecked(hint_ == -1);
    chkSky->setChecked(sky_ == -1);
}

// Never refuses a value, so OK closes the dialog unless the base class returns early.
bool frmExportOptions::applySettings()
{
    ModExport::ExportType = style_;
    ModExport::ExportPosition = position_;
    ModExport::AddHint = hint_ == -1;
    ModExport::AddSky = sky_ == -1;
    return true;
}
