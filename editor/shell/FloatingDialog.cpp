// The base of every Ridgeloft dialog: modeless, owned by the main window, closed through CloseDialog.
#include "editor/shell/FloatingDialog.h"

#include "editor/shell/ModRender.h"

#include <QCloseEvent>

FloatingDialog::FloatingDialog(QWidget* owner) : QDialog(owner)
{
    // Owned by the main window: stays in front of it and is minimised with it.
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void FloatingDialog::openFloating()
{
    ModRender::StopLoop();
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
    if (!applySettings()) return;
    ModRender::CloseDialog(this);
}

void FloatingDialog::cancelClicked() { ModRender::CloseDialog(this); }

void FloatingDialog::closeEvent(QCloseEvent* event)
{
    if (ModRender::ClosingDialog) {
        QDialog::closeEvent(event);
        return;
    }
    // The close box: refuse the toolkit's close and run Cancel, which unloads through CloseDialog.
    event->ignore();
    cancelClicked();
}

void FloatingDialog::reject()
{
    // Escape behaves like Cancel.
    if (ModRender::ClosingDialog) {
        QDialog::reject();
        return;
    }
    cancelClicked();
}
