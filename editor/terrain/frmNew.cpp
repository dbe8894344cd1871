// The new-terrain dialog: five tabs of settings, the size information, the height-map preview, and
// OK running the generation pipeline with its progress shown in the dialog.
#include "editor/terrain/frmNew.h"

#include "editor/terrain/HeightMapImage.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/NewMapPipeline.h"
#include "runtime/Paths.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The progress of a run in the dialog's own bar and status label; the bar shows from the first report.
class DialogProgress : public GenerationProgress {
public:
    // Holds the dialog's bar and label without deleting them; it lives only for one run inside
    // applySettings.
    DialogProgress(QProgressBar* bar, QLabel* status) : bar_(bar), status_(status) {}

    void setStatus(const std::string& text) override
    {
        // Every report calls show, so the bar hidden by the constructor and by loadSettings
        // appears at the first status, value or maximum of a run.
        show();
        status_->setText(QString::fromStdString(text));
        // The run does not return to the event loop until it ends: repaint now.
        status_->repaint();
    }
    void setValue(float value) override
    {
        show();
        bar_->setValue(toInt(value));
    }
    void setMax(float max) override
    {
        show();
        bar_->setMaximum(toInt(max));
    }

private:
    // Rounds to the nearest whole number and clamps to ±2e9 before the cast, so a float beyond int
    // range is never converted directly.
    static int toInt(float v) { return static_cast<int>(std::clamp(std::nearbyint(v), -2.0e9f, 2.0e9f)); }
    void show()
    {
        if (!bar_->isVisible()) bar_->show();
    }

    QProgressBar* bar_;
    QLabel* status_;
};

// Converters between QString and std::string, used for every text passed to or from NewMapForm.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

QSlider* slider(int low, int high, int small, int large, int ticks)
{
    // Horizontal slider with the given range, single step, page step and tick spacing, ticks drawn
    // below.
    auto* sl = new QSlider(Qt::Horizontal);
    sl->setRange(low, high);
    sl->setSingleStep(small);
    sl->setPageStep(large);
    sl->setTickInterval(ticks);
    sl->setTickPosition(QSlider::TicksBelow);
    return sl;
}

QComboBox* combo(const QStringList& items, const QString& initial)
{
    auto* c = new QComboBox;
    // Editable, so the text can hold a value not in the list; setEditText sets the shown text
    // without adding it as an item.
    c->setEditable(true);
    c->addItems(items);
    c->setEditText(initial);
    return c;
}

QLineEdit* field(const QString& initial, int maxLength = 0)
{
    auto* e = new QLineEdit(initial);
    // A maxLength of 0 keeps the line edit's own default limit.
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}

void setBackColour(QWidget* w, bool locked)
{
    QPalette p = w->palette();
    const QPalette app = QApplication::palette();
    // Locked controls take the application's window colour as their base, unlocked ones its
    // highlighted-text colour.
    p.setColor(QPalette::Base, locked ? app.color(QPalette::Window) : app.color(QPalette::HighlightedText));
    w->setPalette(p);
}

void LockTextBox(QLineEdit* e, bool locked)
{
    // Read-only keeps the field focusable and its text selectable, unlike disabling it.
    e->setReadOnly(locked);
    setBackColour(e, locked);
}

void EnableComboBox(QComboBox* c, bool enabled)
{
    c->setEnabled(enabled);
    setBackColour(c, !enabled);
}

// Used by showSizeInfo to mark a size label red when its flag from UpdateSizeInfo is set, black
// otherwise.
void setRed(QLabel* label, bool red)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, red ? QColor(255, 0, 0) : QColor(0, 0, 0));
    label->setPalette(p);
}

// NewMapControls holds check boxes as 1 or 0.
int checkOf(const QCheckBox* c) { return c->isChecked() ? 1 : 0; }

} // namespace

frmNew::frmNew(QWidget* owner) : FloatingDialog(owner)
{
    setWindowTitle("Generate New Terrain");
    // The tab widget must exist before the build methods, each of which adds its page to it; their
    // order fixes the tab indices 0 to 4.
    tbNew = new QTabWidget;
    buildGeneral();
    buildSmooth();
    buildFractal();
    buildSlope();
    buildHeightMap();

    cmdOk = new QPushButton("&Okey");
    cmdCancel = new QPushButton("&Cancel");
    progBar = new QProgressBar;
    progBar->setRange(0, 100);
    progBar->hide();
    lblStat = new QLabel;
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblStat, 1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tbNew);
    layout->addWidget(progBar);
    layout->addLayout(buttons);

    // These connections, the event filters and the naming below use widgets the build methods
    // create, so they must follow them.
    connect(cmdOk, &QPushButton::clicked, this, &FloatingDialog::okClicked);
    connect(cmdCancel, &QPushButton::clicked, this, &FloatingDialog::cancelClicked);
    connect(cmdBMBrowse, &QPushButton::clicked, this, &frmNew::cmdBMBrowse_Click);
    for (QCheckBox* c : {chkSmooth, chkNormal, chkFlatten, chkFractal, chkDiamond, chkFault, chkParticle, chkCircle,
                         chkSlope, chkBM}) {
        // Any check box toggle reapplies all enabling rules, since several rules depend on two
        // boxes at once, such as the fractal box and each algorithm's box.
        connect(c, &QCheckBox::toggled, this, [this] { applyEnablingRules(); });
    }
    for (QLineEdit* e : {txtX, txtZ, txtLength, txtMaxSeed, txtFaultMaxChange, txtCircleMaxChange,
                         txtDiamondPerLimiter, txtParticlePerLimiter, txtCircleMaxRad}) {
        // Focus loss in these fields goes to eventFilter: the three size fields refresh the size
        // labels, the others are validated.
        e->installEventFilter(this);
    }
    // Every control answers to its own name (for tests and accessibility tools).
    const std::pair<QObject*, const char*> named[] = {
        {tbNew, "tbNew"}, {frmGeneral, "frmGeneral"}, {frmSmooth, "frmSmooth"}, {frmFractal, "frmFractal"},
        {frmSlope, "frmSlope"}, {frmHeightMap, "frmHeightMap"}, {txtX, "txtX"}, {txtZ, "txtZ"},
        {txtLength, "txtLength"}, {lblX, "lblX"}, {lblZ, "lblZ"}, {lblFaces, "lblFaces"},
        {chkSmooth, "chkSmooth"}, {opRadial, "opRadial"}, {opLinear, "opLinear"},
        {opRadialOver, "opRadialOver"}, {opLinearOver, "opLinearOver"}, {txtThreshold, "txtThreshold"},
        {sldPasses, "sldPasses"}, {chkNormal, "chkNormal"}, {txtMaxNormal, "txtMaxNormal"},
        {txtMinNormal, "txtMinNormal"}, {chkFlatten, "chkFlatten"}, {sldFlatten, "sldFlatten"},
        {chkFractal, "chkFractal"}, {txtMaxSeed, "txtMaxSeed"}, {sldHeightMulti, "sldHeightMulti"},
        {chkDiamond, "chkDiamond"}, {cboDiamondStyle, "cboDiamondStyle"},
        {txtDiamondPerLimiter, "txtDiamondPerLimiter"}, {chkParticle, "chkParticle"},
        {cboParticleStyle, "cboParticleStyle"}, {txtParticlePerLimiter, "txtParticlePerLimiter"},
        {sldParticleIt, "sldParticleIt"}, {chkCircle, "chkCircle"}, {txtCircleMaxChange, "txtCircleMaxChange"},
        {txtCircleMaxRad, "txtCircleMaxRad"}, {sldCircleIt, "sldCircleIt"}, {chkFault, "chkFault"},
        {cboFaultLines, "cboFaultLines"}, {txtFaultMaxChange, "txtFaultMaxChange"}, {sldFaultIt, "sldFaultIt"},
        {chkSlope, "chkSlope"}, {opPX, "opPX"}, {opNX, "opNX"}, {opPY, "opPY"}, {opNY, "opNY"},
        {sldSteep, "sldSteep"}, {chkBM, "chkBM"}, {txtBM, "txtBM"}, {cmdBMBrowse, "cmdBMBrowse"},
        {picBM, "picBM"}, {imgBM, "imgBM"}, {sldBM, "sldBM"}, {chkInvertColors, "chkInvertColors"},
        {cmdOk, "cmdOk"}, {cmdCancel, "cmdCancel"}, {progBar, "progBar"}, {lblStat, "lblStat"}
    };
    for (const auto& [object, name] : named) object->setObjectName(name);
    setObjectName("frmNew");
    // The tabs keep their keys.
    const char* const keys[] = {"tbGeneral", "tbSmooth", "tbFractial", "tbSlope", "tbHeightMap"};
    // keys needs one entry per tab, in the order the build methods add the tabs; each key is
    // stored as its tab's data.
    for (int i = 0; i < tbNew->count(); ++i) tbNew->tabBar()->setTabData(i, QString(keys[i]));
    // All check boxes start unchecked, so this locks every dependent control before the dialog is
    // first shown.
    applyEnablingRules();
}

void frmNew::buildGeneral()
{
    frmGeneral = new QGroupBox("&General Options:");
    // Defaults of 16 by 16 with length 256, at most four characters each; the labels beside them
    // hold until showSizeInfo replaces them.
    txtX = field("16", 4);
    txtZ = field("16", 4);
    txtLength = field("256", 4);
    lblX = new QLabel("+/- 2048 Units.");
    lblZ = new QLabel("+/- 2048 Units.");
    lblFaces = new QLabel("512 Faces.");
    auto* g = new QGridLayout(frmGeneral);
    g->addWidget(new QLabel("X Axes Length In Triangles:"), 0, 0);
    g->addWidget(txtX, 0, 1);
    g->addWidget(lblX, 0, 2);
    g->addWidget(new QLabel("Y Axes Length In Triangles:"), 1, 0);
    g->addWidget(txtZ, 1, 1);
    g->addWidget(lblZ, 1, 2);
    g->addWidget(new QLabel("Triangle Length In Units:"), 2, 0);
    g->addWidget(txtLength, 2, 1);
    g->addWidget(lblFaces, 2, 2);
    tbNew->addTab(frmGeneral, "&General Options");
}

void frmNew::buildSmooth()
{
    frmSmooth = new QGroupBox("&Smoothing Options:");
    auto* smoothing = new QGroupBox("Smoothing:");
    chkSmooth = new QCheckBox("Smooth Terrain");
    opRadial = new QRadioButton("Radial Smoothing");
    opLinear = new QRadioButton("Linear Smoothing");
    // && shows a single ampersand instead of marking a shortcut key.
    opRadialOver = new QRadioButton("Radial Smoothing && Over Sampling");
    opLinearOver = new QRadioButton("Linear Smoothing && Over Sampling");
    // Parented to the dialog; it makes the four options exclusive, and with opRadial checked one
    // stays set, giving smoothOption 0 to 3 in readControls.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* b : {opRadial, opLinear, opRadialOver, opLinearOver}) group->addButton(b);
    opRadial->setChecked(true);
    txtThreshold = field("48", 4);
    sldPasses = slider(1, 45, 1, 5, 1);
    sldPasses->setValue(2);
    auto* g = new QGridLayout(smoothing);
    g->addWidget(chkSmooth, 0, 0, 1, 2);
    g->addWidget(opRadial, 1, 0);
    g->addWidget(opLinear, 1, 1);
    g->addWidget(opRadialOver, 2, 0);
    g->addWidget(opLinearOver, 2, 1);
    g->addWidget(new QLabel("Smoothing Threshold:"), 3, 0);
    g->addWidget(txtThreshold, 3, 1);
    g->addWidget(new QLabel("Smoothing Passes:"), 4, 0);
    g->addWidget(sldPasses, 4, 1);

    auto* normal = new QGroupBox("Normalization:");
    chkNormal = new QCheckBox("Normalize Terrain");
    txtMaxNormal = field("4032");
    txtMinNormal = field("-4032");
    auto* n = new QGridLayout(normal);
    n->addWidget(chkNormal, 0, 0, 1, 2);
    n->addWidget(new QLabel("Max:"), 1, 0);
    n->addWidget(txtMaxNormal, 1, 1);
    n->addWidget(new QLabel("Min:"), 2, 0);
    n->addWidget(txtMinNormal, 2, 1);

    auto* flatten = new QGroupBox("Flattening:");
    chkFlatten = new QCheckBox("Flatten Zero Areas");
    sldFlatten = slider(1, 10, 1, 2, 1);
    sldFlatten->setValue(2);
    auto* f = new QGridLayout(flatten);
    f->addWidget(chkFlatten, 0, 0, 1, 2);
    f->addWidget(new QLabel("Factor:"), 1, 0);
    f->addWidget(sldFlatten, 1, 1);

    auto* v = new QVBoxLayout(frmSmooth);
    v->addWidget(smoothing);
    v->addWidget(normal);
    v->addWidget(flatten);
    tbNew->addTab(frmSmooth, "&Smoothing Options");
}

void frmNew::buildFractal()
{
    frmFractal = new QGroupBox("&Fractal Generation Options:");
    // The same three styles serve both the diamond and particle combo boxes, which start on
    // different entries.
    const QStringList styles{"Augment", "Diminish", "Random"};

    auto* general = new QGroupBox("General Fractal Options:");
    chkFractal = new QCheckBox("Generate Fractal Height Values");
    txtMaxSeed = field("48");
    sldHeightMulti = slider(1, 32, 1, 2, 2);
    auto* g = new QGridLayout(general);
    g->addWidget(chkFractal, 0, 0, 1, 2);
    g->addWidget(new QLabel("Max Seed Value:"), 1, 0);
    g->addWidget(txtMaxSeed, 1, 1);
    g->addWidget(new QLabel("Height Multiplyer:"), 2, 0);
    g->addWidget(sldHeightMulti, 2, 1);

    auto* diamond = new QGroupBox("Diamond Square Algorithm:");
    chkDiamond = new QCheckBox("Generate Using Diamond Square Algorithm");
    cboDiamondStyle = combo(styles, "Augment");
    txtDiamondPerLimiter = field("175");
    auto* d = new QGridLayout(diamond);
    d->addWidget(chkDiamond, 0, 0, 1, 2);
    d->addWidget(new QLabel("Style:"), 1, 0);
    d->addWidget(cboDiamondStyle, 1, 1);
    d->addWidget(new QLabel("Percent Limiter:"), 2, 0);
    d->addWidget(txtDiamondPerLimiter, 2, 1);

    auto* particle = new QGroupBox("Particle Deposition Algorithm:");
    chkParticle = new QCheckBox("Generate Using Particle Deposition Algorithm");
    cboParticleStyle = combo(styles, "Random");
    txtParticlePerLimiter = field("175");
    sldParticleIt = slider(1, 8192, 16, 64, 256);
    sldParticleIt->setValue(2048);
    auto* p = new QGridLayout(particle);
    p->addWidget(chkParticle, 0, 0, 1, 2);
    p->addWidget(new QLabel("Style:"), 1, 0);
    p->addWidget(cboParticleStyle, 1, 1);
    p->addWidget(new QLabel("Percent Limiter:"), 2, 0);
    p->addWidget(txtParticlePerLimiter, 2, 1);
    p->addWidget(new QLabel("Iterations:"), 3, 0);
    p->addWidget(sldParticleIt, 3, 1);

    auto* circle = new QGroupBox("Circle Algorithm:");
    chkCircle = new QCheckBox("Generate Useng Circle Algorithm");
    txtCircleMaxChange = field("512");
    txtCircleMaxRad = field("16");
    sldCircleIt = slider(1, 1024, 4, 16, 32);
    sldCircleIt->setValue(256);
    auto* c = new QGridLayout(circle);
    c->addWidget(chkCircle, 0, 0, 1, 2);
    c->addWidget(new QLabel("Max Height Change:"), 1, 0);
    c->addWidget(txtCircleMaxChange, 1, 1);
    c->addWidget(new QLabel("Max Radius In Triangles:"), 2, 0);
    c->addWidget(txtCircleMaxRad, 2, 1);
    c->addWidget(new QLabel("Iterations:"), 3, 0);
    c->addWidget(sldCircleIt, 3, 1);

    auto* fault = new QGroupBox("Fault Line Algorithm:");
    chkFault = new QCheckBox("Generate Useng Fault Line Algorithm");
    // Editable like the others, so whatever count is typed is passed on as text.
    cboFaultLines = combo({"1", "2", "3"}, "2");
    txtFaultMaxChange = field("256");
    sldFaultIt = slider(1, 512, 4, 16, 32);
    sldFaultIt->setValue(128);
    auto* f = new QGridLayout(fault);
    f->addWidget(chkFault, 0, 0, 1, 2);
    f->addWidget(new QLabel("Fault Lines:"), 1, 0);
    f->addWidget(cboFaultLines, 1, 1);
    f->addWidget(new QLabel("Max Height Change:"), 2, 0);
    f->addWidget(txtFaultMaxChange, 2, 1);
    f->addWidget(new QLabel("Iterations:"), 3, 0);
    f->addWidget(sldFaultIt, 3, 1);

    auto* grid = new QGridLayout(frmFractal);
    grid->addWidget(general, 0, 0);
    grid->addWidget(diamond, 0, 1);
    grid->addWidget(particle, 1, 0);
    grid->addWidget(circle, 1, 1);
    grid->addWidget(fault, 2, 0);
    tbNew->addTab(frmFractal, "&Fractal Generation");
}

void frmNew::buildSlope()
{
    frmSlope = new QGroupBox("&Slope Generaton Options:");
    chkSlope = new QCheckBox("Slope Terrain");
    opPX = new QRadioButton("Posotive X");
    opNX = new QRadioButton("Negative X");
    opPY = new QRadioButton("Posotive Y");
    opNY = new QRadioButton("Negative Y");
    auto* group = new QButtonGroup(this);
    // This button order matches slopeOption 0 to 3 in readControls and writeControls.
    for (QRadioButton* b : {opPX, opNX, opPY, opNY}) group->addButton(b);
    opPX->setChecked(true);
    sldSteep = slider(1, 256, 1, 5, 5);
    sldSteep->setValue(50);
    auto* g = new QGridLayout(frmSlope);
    g->addWidget(chkSlope, 0, 0, 1, 2);
    g->addWidget(opPX, 1, 0);
    g->addWidget(opNX, 1, 1);
    g->addWidget(opPY, 2, 0);
    g->addWidget(opNY, 2, 1);
    g->addWidget(new QLabel("Steepness:"), 3, 0);
    g->addWidget(sldSteep, 3, 1);
    tbNew->addTab(frmSlope, "&Slope Generation");
}

void frmNew::buildHeightMap()
{
    frmHeightMap = new QGroupBox("&Height Map Generaton Options:");
    chkBM = new QCheckBox("Generate Terrain From Height Map");
    txtBM = field("");
    // The path is set only by cmdBMBrowse_Click and writeControls, never typed.
    txtBM->setReadOnly(true);
    cmdBMBrowse = new QPushButton("...");
    // A 289-pixel square with a 2-pixel sunken border: the inner area is the preview's size.
    picBM = new QLabel;
    picBM->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picBM->setLineWidth(2);
    // The border takes half the space left around the preview; when 289 - kPreviewInner is odd,
    // integer division makes the frame one pixel smaller than 289.
    const int border = (289 - HeightMapImage::kPreviewInner) / 2;
    picBM->setFixedSize(HeightMapImage::kPreviewInner + 2 * border, HeightMapImage::kPreviewInner + 2 * border);
    // Never shown; showPicture only resizes it to the loaded picture.
    imgBM = new QLabel(frmHeightMap);
    imgBM->hide();
    sldBM = slider(1, 256, 1, 5, 5);
    sldBM->setValue(64);
    chkInvertColors = new QCheckBox("Invert Colors");
    auto* g = new QGridLayout(frmHeightMap);
    g->addWidget(chkBM, 0, 0, 1, 3);
    g->addWidget(txtBM, 1, 0, 1, 2);
    g->addWidget(cmdBMBrowse, 1, 2);
    g->addWidget(picBM, 2, 0, 1, 3);
    g->addWidget(new QLabel("Height Multiplyer:"), 3, 0);
    g->addWidget(sldBM, 3, 1, 1, 2);
    g->addWidget(chkInvertColors, 4, 0, 1, 3);
    tbNew->addTab(frmHeightMap, "&Height Map Generation");
}

void frmNew::applyEnablingRules()
{
    const bool smooth = chkSmooth->isChecked();
    // Text boxes are locked read-only rather than disabled, while sliders, options and combo boxes
    // are disabled.
    LockTextBox(txtThreshold, !smooth);
    for (QWidget* w : std::initializer_list<QWidget*>{sldPasses, opRadial, opLinear, opRadialOver, opLinearOver}) {
        w->setEnabled(smooth);
    }

    const bool normal = chkNormal->isChecked();
    LockTextBox(txtMaxNormal, !normal);
    LockTextBox(txtMinNormal, !normal);
    chkFlatten->setEnabled(normal);
    // The factor slider needs both normalisation and flattening checked.
    sldFlatten->setEnabled(normal && chkFlatten->isChecked());

    // A cleared fractal box disables the four algorithms but keeps their check marks.
    const bool fractal = chkFractal->isChecked();
    LockTextBox(txtMaxSeed, !fractal);
    sldHeightMulti->setEnabled(fractal);
    for (QCheckBox* c : {chkDiamond, chkFault, chkParticle, chkCircle}) c->setEnabled(fractal);
    // Each algorithm is live only when its own box and the fractal box are both checked:
    // chkDiamond checked with chkFractal clear keeps the style box disabled.
    const bool diamond = fractal && chkDiamond->isChecked();
    EnableComboBox(cboDiamondStyle, diamond);
    LockTextBox(txtDiamondPerLimiter, !diamond);
    const bool fault = fractal && chkFault->isChecked();
    EnableComboBox(cboFaultLines, fault);
    LockTextBox(txtFaultMaxChange, !fault);
    sldFaultIt->setEnabled(fault);
    const bool particle = fractal && chkParticle->isChecked();
    EnableComboBox(cboParticleStyle, particle);
    LockTextBox(txtParticlePerLimiter, !particle);
    sldParticleIt->setEnabled(particle);
    const bool circle = fractal && chkCircle->isChecked();
    LockTextBox(txtCircleMaxChange, !circle);
    LockTextBox(txtCircleMaxRad, !circle);
    sldCircleIt->setEnabled(circle);

    const bool slope = chkSlope->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{opPX, opNX, opPY, opNY, sldSteep}) w->setEnabled(slope);

    const bool bm = chkBM->isChecked();
    // txtBM is always read-only, so only its colour follows the box.
    setBackColour(txtBM, !bm);
    for (QWidget* w : std::initializer_list<QWidget*>{cmdBMBrowse, sldBM, chkInvertColors}) w->setEnabled(bm);
}

NewMapControls frmNew::readControls() const
{
    NewMapControls c;
    c.txtX = s(txtX->text());
    c.txtZ = s(txtZ->text());
    c.txtLength = s(txtLength->text());
    c.chkSmooth = checkOf(chkSmooth);
    // The chained tests give the first checked option in button order, or -1 when none is checked.
    c.smoothOption = opRadial->isChecked() ? 0 : opLinear->isChecked() ? 1 : opRadialOver->isChecked() ? 2
                   : opLinearOver->isChecked() ? 3 : -1;
    c.txtThreshold = s(txtThreshold->text());
    c.sldPasses = sldPasses->value();
    c.chkNormal = checkOf(chkNormal);
    c.txtMaxNormal = s(txtMaxNormal->text());
    c.txtMinNormal = s(txtMinNormal->text());
    c.chkFlatten = checkOf(chkFlatten);
    c.sldFlatten = sldFlatten->value();
    c.chkFractal = checkOf(chkFractal);
    c.txtMaxSeed = s(txtMaxSeed->text());
    c.sldHeightMulti = sldHeightMulti->value();
    c.chkDiamond = checkOf(chkDiamond);
    c.cboDiamondStyle = s(cboDiamondStyle->currentText());
    c.txtDiamondPerLimiter = s(txtDiamondPerLimiter->text());
    c.chkFault = checkOf(chkFault);
    c.cboFaultLines = s(cboFaultLines->currentText());
    c.txtFaultMaxChange = s(txtFaultMaxChange->text());
    c.sldFaultIt = sldFaultIt->value();
    c.chkParticle = checkOf(chkParticle);
    c.cboParticleStyle = s(cboParticleStyle->currentText());
    c.txtParticlePerLimiter = s(txtParticlePerLimiter->text());
    c.sldParticleIt = sldParticleIt->value();
    c.chkCircle = checkOf(chkCircle);
    c.txtCircleMaxChange = s(txtCircleMaxChange->text());
    c.txtCircleMaxRad = s(txtCircleMaxRad->text());
    c.sldCircleIt = sldCircleIt->value();
    c.chkSlope = checkOf(chkSlope);
    c.slopeOption = opPX->isChecked() ? 0 : opNX->isChecked() ? 1 : opPY->isChecked() ? 2 : opNY->isChecked() ? 3 : -1;
    c.sldSteep = sldSteep->value();
    c.chkBM = checkOf(chkBM);
    c.txtBM = s(txtBM->text());
    c.sldBM = sldBM->value();
    c.chkInvertColors = checkOf(chkInvertColors);
    return c;
}

void frmNew::writeControls(const NewMapControls& c)
{
    txtX->setText(q(c.txtX));
    txtZ->setText(q(c.txtZ));
    txtLength->setText(q(c.txtLength));
    chkSmooth->setChecked(c.chkSmooth != 0);
    QRadioButton* smooth[] = {opRadial, opLinear, opRadialOver, opLinearOver};
    // An option outside 0 to 3 leaves the current selection unchanged.
    if (c.smoothOption >= 0 && c.smoothOption < 4) smooth[c.smoothOption]->setChecked(true);
    txtThreshold->setText(q(c.txtThreshold));
    sldPasses->setValue(c.sldPasses);
    chkNormal->setChecked(c.chkNormal != 0);
    txtMaxNormal->setText(q(c.txtMaxNormal));
    txtMinNormal->setText(q(c.txtMinNormal));
    chkFlatten->setChecked(c.chkFlatten != 0);
    sldFlatten->setValue(c.sldFlatten);
    chkFractal->setChecked(c.chkFractal != 0);
    txtMaxSeed->setText(q(c.txtMaxSeed));
    sldHeightMulti->setValue(c.sldHeightMulti);
    chkDiamond->setChecked(c.chkDiamond != 0);
    cboDiamondStyle->setEditText(q(c.cboDiamondStyle));
    txtDiamondPerLimiter->setText(q(c.txtDiamondPerLimiter));
    chkFault->setChecked(c.chkFault != 0);
    cboFaultLines->setEditText(q(c.cboFaultLines));
    txtFaultMaxChange->setText(q(c.txtFaultMaxChange));
    sldFaultIt->setValue(c.sldFaultIt);
    chkParticle->setChecked(c.chkParticle != 0);
    cboParticleStyle->setEditText(q(c.cboParticleStyle));
    txtParticlePerLimiter->setText(q(c.txtParticlePerLimiter));
    sldParticleIt->setValue(c.sldParticleIt);
    chkCircle->setChecked(c.chkCircle != 0);
    txtCircleMaxChange->setText(q(c.txtCircleMaxChange));
    txtCircleMaxRad->setText(q(c.txtCircleMaxRad));
    sldCircleIt->setValue(c.sldCircleIt);
    chkSlope->setChecked(c.chkSlope != 0);
    QRadioButton* slope[] = {opPX, opNX, opPY, opNY};
    if (c.slopeOption >= 0 && c.slopeOption < 4) slope[c.slopeOption]->setChecked(true);
    sldSteep->setValue(c.sldSteep);
    chkBM->setChecked(c.chkBM != 0);
    txtBM->setText(q(c.txtBM));
    sldBM->setValue(c.sldBM);
    chkInvertColors->setChecked(c.chkInvertColors != 0);
    // setChecked emits toggled only when the state changes, so the rules are applied once more
    // here for boxes whose state stayed the same.
    applyEnablingRules();
}

void frmNew::loadSettings()
{
    // Clears the status and hides the bar left by an earlier run.
    lblStat->setText("");
    progBar->hide();
    // The present control values are passed with the stored settings to NewMapForm::Load, and its
    // result is written back to the controls.
    NewMapControls controls = readControls();
    NewMapForm::Load(NewMapSettingsIo::Current(), controls);
    writeControls(controls);
    // A stored path that cannot be read leaves the preview empty, and the stage then adds nothing.
    if (HeightMapImage::SupportedName(controls.txtBM)) showPicture(HeightMapImage::LoadPicture(controls.txtBM));
    // Refreshes the size labels for the loaded sizes.
    showSizeInfo();
}

void frmNew::showSizeInfo()
{
    NewMapControls c = readControls();
    // The three size fields are written back from c after UpdateSizeInfo, so the dialog shows the
    // text the labels were worked out from; each label turns red when its flag is set.
    const SizeInfo info = NewMapForm::UpdateSizeInfo(c, ModVariables::Grid);
    txtX->setText(q(c.txtX));
    txtZ->setText(q(c.txtZ));
    txtLength->setText(q(c.txtLength));
    lblX->setText(q(info.lblX));
    lblZ->setText(q(info.lblZ));
    lblFaces->setText(q(info.lblFaces));
    setRed(lblX, info.xRed);
    setRed(lblZ, info.zRed);
    setRed(lblFaces, info.facesRed);
}

void frmNew::validateField(QLineEdit* e)
{
    const std::string text = s(e->text());
    std::string corrected = text;
    // Fields with no validator here are rewritten with their own text unchanged.
    if (e == txtMaxSeed) corrected = NewMapForm::ValidateMaxSeed(text);
    else if (e == txtFaultMaxChange) corrected = NewMapForm::ValidateFaultMaxChange(text);
    else if (e == txtCircleMaxChange) corrected = NewMapForm::ValidateCircleMaxChange(text);
    else if (e == txtDiamondPerLimiter || e == txtParticlePerLimiter) corrected = NewMapForm::ValidatePercentLimiter(text);
    else if (e == txtCircleMaxRad) corrected = NewMapForm::ValidateCircleMaxRad(text);
    e->setText(q(corrected));
}

bool frmNew::eventFilter(QObject* watched, QEvent* event)
{
    // Only focus loss is handled; the event is still passed on and the base class's answer
    // returned.
    if (event->type() == QEvent::FocusOut) {
        auto* e = qobject_cast<QLineEdit*>(watched);
        if (e == txtX || e == txtZ || e == txtLength) {
            showSizeInfo();
        } else if (e != nullptr) {
            validateField(e);
        }
    }
    return FloatingDialog::eventFilter(watched, event);
}

void frmNew::showPicture(const QImage& picture)
{
    imgBM->resize(picture.size());
    // preview_ is the stretched copy, and it is what applySettings passes to NewMapPipeline::Run,
    // not the full image; a null result clears the frame.
    preview_ = HeightMapImage::StretchToPreview(picture);
    if (preview_.isNull()) {
        picBM->clear();
    } else {
        picBM->setPixmap(QPixmap::fromImage(preview_));
    }
}

void frmNew::cmdBMBrowse_Click()
{
    const std::string current = s(txtBM->text());
    // Starting folder: the current path up to and including its last slash or backslash, so
    // maps\hill.bmp gives maps\; a path with no separator gives an empty folder, and an empty path
    // the drive root.
    std::string folder = "C:\\";
    if (!current.empty()) {
        const size_t slash = current.find_last_of("\\/");
        folder = slash == std::string::npos ? std::string() : current.substr(0, slash + 1);
    }
    const std::string filter = "Supported Images (*.bmp *.gif *.jpg *.jpeg);;Bitmap Files (*.bmp);;"
                               "CompuServe GIF (*.gif);;JPEG (*.jpg *.jpeg)";
    // The folder goes through rt::mapPath before it is offered to the chooser.
    const std::string folderOnDisk = rt::mapPath(folder);
    std::string chosen;
    // A ChooseFile hook, when set, replaces the file dialog, as ShowMessage does in message.
    if (ChooseFile) {
        chosen = ChooseFile(this, "Open Height Map.", filter, folderOnDisk);
    } else {
        chosen = s(QFileDialog::getOpenFileName(this, "Open Height Map.", q(folderOnDisk), q(filter)));
    }
    // A name SupportedName rejects ends here without a message, leaving path and preview
    // unchanged.
    if (!HeightMapImage::SupportedName(chosen)) return;
    // An unreadable image leaves the path and preview as they were.
    const QImage picture = HeightMapImage::LoadPicture(chosen);
    if (picture.isNull()) {
        message("The image \"" + chosen + "\" could not be read.");
        return;
    }
    // The preview is updated before the path, and only once the image has been read.
    showPicture(picture);
    txtBM->setText(q(chosen));
}

void frmNew::message(const std::string& text)
{
    if (ShowMessage) {
        ShowMessage(this, text);
        return;
    }
    QMessageBox::warning(this, "Generate New Terrain", q(text));
}

bool frmNew::applySettings()
{
    // Take either refuses the controls with a reason or turns them into settings; a refusal is
    // shown and false returned, so nothing is generated.
    auto taken = NewMapForm::Take(readControls(), NewMapSettingsIo::Current());
    if (const auto* refusal = std::get_if<SettingsRefusal>(&taken)) {
        message(refusal->message());
        return false;
    }
    NewMapSettings settings = std::get<NewMapSettings>(taken);
    // Wait cursor for the run; both the exception path and the normal path restore it before any
    // message is shown.
    setCursor(Qt::WaitCursor);
    DialogProgress progress(progBar, lblStat);
    std::optional<SettingsRefusal> refusal;
    try {
        // The run can still refuse after it starts, returning a reason instead of throwing; only
        // std::exception is caught here.
        refusal = NewMapPipeline::Run(settings, preview_, progress, NewMapPipeline::Steps());
    } catch (const std::exception& error) {
        unsetCursor();
        message(std::string("The terrain could not be generated: ") + error.what());
        return false;
    }
    unsetCursor();
    if (refusal) {
        message(refusal->message());
        return false;
    }
    // True only when the settings were taken and the run finished with no refusal or exception.
    return true;
}
