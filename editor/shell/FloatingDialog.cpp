// The base of every Ridgeloft dialog: modeless, owned by the main window, closed through CloseDialog.
#include "editor/shell/FloatingDialog.h"

#include "editor/shell/ModRender.h"

#include <QCloseEvent>

FloatingDialog::FloatingDialog(QWidget* owner) : QDialog(owner, Qt::Dialog)
{
    // Owned by the main window: stays in front of it and is minimised with it.
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void FloatingDialog::openFloating()
{
    ModRender::StopLoop();
    if (unloaded_) return;
    if (!loaded_) {
        loaded_ = true;
        loadSettings();
    }
    show();
    raise();
    activateWindow();
}

void FloatingDialog::okClicked()
{
    if (unloaded_ || ModRender::ProgramEnding) return;
    if (!applySettings()) return;
    ModRender::CloseDialog(this);
}

void FloatingDialog::cancelClicked()
{
    if (unloaded_ || ModRender::ProgramEnding) return;
    ModRender::CloseDialog(this);
}

void FloatingDialog::closeEvent(QCloseEvent* event)
{
    // Closed by CloseDialog, or torn down with the ending program: no Cancel.
    if (ModRender::ClosingDialog || ModRender::ProgramEnding || unloaded_) {
        QDialog::closeEvent(event);
        return;
    }
    // The close box: refuse the toolkit's close and run Cancel, which unloads through CloseDialog.
    event->ignore();
    cancelClicked();
}

void FloatingDialog::reject()
{
    if (ModRender::ClosingDialog || ModRender::ProgramEnding || unloaded_) {
        QDialog::reject();
        return;
    }
    // Escape behaves like Cancel.
    cancelClicked();
}
