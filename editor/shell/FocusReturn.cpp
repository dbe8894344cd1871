// Gives the keyboard back to the main window when a dialog, message box or menu closes.
#include "editor/shell/FocusReturn.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

FocusReturn::FocusReturn(QWidget* main, QWidget* view) : QObject(main), main_(main), view_(view)
{
    qApp->installEventFilter(this);
}

FocusReturn::~FocusReturn()
{
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const bool closing = widget->isWindow() && widget != main_ &&
                             (qobject_cast<QDialog*>(widget) != nullptr || qobject_cast<QMenu*>(widget) != nullptr);
        if (closing) {
            QPointer<QWidget> owner = widget->parentWidget() != nullptr ? widget->parentWidget()->window() : nullptr;
            QTimer::singleShot(0, this, [this, owner] { settle(owner); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void FocusReturn::settle(QPointer<QWidget> owner)
{
    if (main_.isNull() || !main_->isVisible()) return;
    // Another menu, a message box or a file dialog has the keys now.
    if (QApplication::activePopupWidget() != nullptr || QApplication::activeModalWidget() != nullptr) return;
    QWidget* target = !owner.isNull() && owner->isVisible() ? owner.data() : main_.data();
    if (QApplication::activeWindow() == nullptr) target->activateWindow();
    if (target != main_ || view_.isNull()) return;
    // A menu closed with Escape leaves the menu bar holding the keys (or nobody): the view takes them.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || qobject_cast<QMenuBar*>(focus) != nullptr) view_->setFocus();
}
