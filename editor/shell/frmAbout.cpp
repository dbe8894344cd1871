// The About window: version label, text labels, and the logo that opens the engine's home page.
#include "editor/shell/frmAbout.h"

#include "editor/shell/ModHelp.h"
#include "editor/shell/frmSplash.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The logo is painted at run time rather than loaded from a file: a 96 by 96 picture filled with
// one colour, a darker ridge along the bottom, and bold white text near the top.
QPixmap logoPicture()
{
    QPixmap picture(96, 96);
    picture.fill(QColor(70, 110, 160));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline starts and ends on the bottom edge (y 96), so the filled ridge closes along the
    // picture's bottom; the points between them form the peaks.
    QPolygon ridge;
    ridge << QPoint(0, 96) << QPoint(0, 70) << QPoint(30, 40) << QPoint(52, 62) << QPoint(74, 30)
          << QPoint(96, 58) << QPoint(96, 96);
    painter.setBrush(QColor(90, 100, 60));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(ridge);
    // The ridge was drawn with no pen so it has no outline; drawText uses the pen colour, so the
    // pen has to be set again before the text.
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(picture.rect().adjusted(0, 4, 0, 0), Qt::AlignHCenter | Qt::AlignTop, "Q3D");
    return picture;
}

} // namespace

// The version label starts empty here; loadSettings gives it its text each time the window's
// settings are loaded.
frmAbout::frmAbout(QWidget* owner) : FloatingDialog(owner)
{
    setObjectName("frmAbout");
    setWindowTitle("About Ridgeloft");

    picLogo = new QLabel(this);
    picLogo->setObjectName("picLogo");
    picLogo->setPixmap(logoPicture());
    picLogo->setCursor(Qt::PointingHandCursor);
    picLogo->setToolTip(ModHelp::kEngineHomeUrl);
    // A QLabel has no click signal, so the dialog watches the logo's events itself in eventFilter.
    picLogo->installEventFilter(this);

    lblVersion = label("lblVersion", QString());
    Label2 = label("Label2", "Ridgeloft, the terrain editor.");
    Label3 = label("Label3", "Drawn with the Quillmaren3D engine library.");
    Label4 = label("Label4", "Click the logo to visit the engine's home page.");
    Label5 = label("Label5", "Help > Online Help opens the editor's help pages.");
    Label6 = label("Label6", "Maps are saved as .rlm files and export to .MAP.");

    cmdOk = new QPushButton("OK", this);
    cmdOk->setObjectName("cmdOk");
    cmdOk->setDefault(true);
    // OK goes to FloatingDialog's own handler; this window overrides loadSettings but not
    // applySettings.
    connect(cmdOk, &QPushButton::clicked, this, &FloatingDialog::okClicked);

    auto* text = new QVBoxLayout;
    for (QLabel* l : {lblVersion, Label2, Label3, Label4, Label5, Label6}) text->addWidget(l);
    auto* top = new QHBoxLayout;
    top->addWidget(picLogo, 0, Qt::AlignTop);
    top->addLayout(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

frmAbout* frmAbout::Show(QWidget* owner) { return FloatingDialog::open<frmAbout>(owner); }

QString frmAbout::VersionText(int major, int minor, int revision)
{
    // For 1, 2 and 3 the version part reads "v1.2.3", followed by two spaces before "for Linux.".
    return QString("Ridgeloft v%1.%2.%3  for Linux.").arg(major).arg(minor).arg(revision);
}

void frmAbout::picLogo_Click() { ModHelp::OpenUrl(ModHelp::kEngineHomeUrl, this); }

void frmAbout::loadSettings()
{
    lblVersion->setText(VersionText(kRidgeloftMajor, kRidgeloftMinor, kRidgeloftRevision));
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release over the logo opens the page, so a press that is dragged off the
    // logo does nothing; returning true keeps the release from going further, and every other
    // event goes to the base filter.
    if (watched == picLogo && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        picLogo_Click();
        return true;
    }
    return FloatingDialog::eventFilter(watched, event);
}

QLabel* frmAbout::label(const char* name, const QString& text)
{
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    return l;
}
