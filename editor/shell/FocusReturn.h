// Gives the keyboard back to the main window when a dialog, message box or menu closes: without a
// window manager nobody else does, and the menu bar would keep the keys (and the main loop paused).
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

class FocusReturn : public QObject {
    Q_OBJECT

public:
    // Watches every window of the application; main is the window that gets the keys back and view
    // the widget that takes them from a menu bar left active by a closed menu.
    FocusReturn(QWidget* main, QWidget* view);
    ~FocusReturn() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs once the closing window is gone: owner is the window it belonged to.
    void settle(QPointer<QWidget> owner);

    QPointer<QWidget> main_;
    QPointer<QWidget> view_;
};
