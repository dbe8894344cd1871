// The exports' window over the main window's pointer, progress bar and status text.
#include "editor/shell/MainExportWindow.h"

#include "editor/shell/frmMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>

#include <cmath>
#include <limits>

namespace {

// A progress value the bar can hold: whole, within its int range, 0 for what is not a number.
int barValue(float value)
{
    if (!std::isfinite(value)) return 0;
    const double limit = std::numeric_limits<int>::max();
    const double v = std::nearbyint(static_cast<double>(value));
    if (v > limit) return std::numeric_limits<int>::max();
    if (v < 0) return 0;
    return static_cast<int>(v);
}

} // namespace

MainExportWindow::~MainExportWindow()
{
    // A pointer left as the hourglass by an interrupted export is given back.
    if (hourglass_) QApplication::restoreOverrideCursor();
}

void MainExportWindow::setMousePointer(MousePointer pointer)
{
    const bool wait = pointer == MousePointer::Hourglass;
    if (wait == hourglass_) return;
    if (wait) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
    hourglass_ = wait;
}

void MainExportWindow::showProgress(float maximum)
{
    window_.progBar->setRange(0, barValue(maximum));
    window_.progBar->setValue(0);
    window_.progBar->setVisible(true);
}

void MainExportWindow::setProgress(float value)
{
    window_.progBar->setValue(barValue(value));
}

void MainExportWindow::hideProgress()
{
    window_.progBar->setVisible(false);
}

void MainExportWindow::setStatusText(const std::string& text)
{
    window_.txtCoord->setText(QString::fromStdString(text));
}

void MainExportWindow::repaint()
{
    window_.repaint();
}
