// The editor's message boxes over QMessageBox.
#include "editor/shell/ModMessage.h"

#include <QMessageBox>
#include <QPushButton>

namespace ModMessage {

namespace {

// Options for a Critical or Exclamation icon map to Qt's Critical and Warning icons, and any other
// icon shows none.
Answer showBox(const Request& request)
{
    // Parented to Owner, which may be null, so the box is centred on that window when there is
    // one.
    QMessageBox box(Owner);
    box.setText(QString::fromStdString(request.text));
    box.setWindowTitle(QString::fromStdString(request.title));
    box.setIcon(request.icon == Critical      ? QMessageBox::Critical
                : request.icon == Exclamation ? QMessageBox::Warning
                                              : QMessageBox::NoIcon);
    // Escape is tied to Cancel or Ok, so dismissing the box lands on a button the switch below
    // knows.
    if (request.buttons == YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
        return Yes;
    case QMessageBox::No:
        return No;
    case QMessageBox::Ok:
        return Ok;
    default:
        // No standard button was clicked, as when the box is closed some other way: Cancel for a
        // three-button box, Ok otherwise.
        return request.buttons == YesNoCancel ? Cancel : Ok;
    }
}

} // namespace

Answer Show(const Request& request)
{
    // A set Presenter answers instead, and no window is shown.
    if (Presenter) return Presenter(request);
    return showBox(request);
}

} // namespace ModMessage
