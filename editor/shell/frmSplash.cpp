// The splash window: a drawn picture and the version label.
#include "editor/shell/frmSplash.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// Draws the 479 by 159 picture in code. A vertical gradient runs from blue at the top to sand at
// the bottom, a dark green ridge crosses its lower part, and the program's name sits in bold
// white.
QPixmap splashPicture()
{
    QPixmap picture(479, 159);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 159);
    sky.setColorAt(0, QColor(70, 110, 160));
    sky.setColorAt(1, QColor(200, 190, 140));
    painter.fillRect(picture.rect(), sky);
    QPolygon ridge;
    // The ridge runs left to right and both ends sit on the bottom edge (y 159), so the polygon
    // fills everything below the skyline.
    ridge << QPoint(0, 159) << QPoint(0, 110) << QPoint(90, 60) << QPoint(160, 95) << QPoint(260, 40)
          << QPoint(350, 100) << QPoint(420, 70) << QPoint(479, 105) << QPoint(479, 159);
    painter.setBrush(QColor(90, 100, 60));
    // The ridge has no outline; the pen turns white afterwards, for the text only.
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(ridge);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(24);
    font.setBold(true);
    painter.setFont(font);
    // The name is inset 16 pixels from the left edge and 12 from the top.
    painter.drawText(picture.rect().adjusted(16, 12, 0, 0), Qt::AlignLeft | Qt::AlignTop, "Ridgeloft");
    return picture;
}

} // namespace

// A top-level frameless splash window, with the picture above and the version label below, set
// with no margins.
frmSplash::frmSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName("frmSplash");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picture = new QLabel(this);
    picture->setPixmap(splashPicture());
    layout->addWidget(picture);
    lblVersion = new QLabel(this);
    lblVersion->setObjectName("lblVersion");
    layout->addWidget(lblVersion);
    Form_Load();
}

QString frmSplash::VersionText(int major, int minor, int revision)
{
    // For example, 2, 2, 0 gives "v 2.2.0".
    return QString("v %1.%2.%3").arg(major).arg(minor).arg(revision);
}

void frmSplash::Form_Load()
{
    lblVersion->setText(VersionText(kRidgeloftMajor, kRidgeloftMinor, kRidgeloftRevision));
}
