// The 3D view `pic3D`: a native child window the engine renders into; Qt never paints it.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

class View3D : public QWidget {
    Q_OBJECT

public:
    explicit View3D(QWidget* parent);

    QPaintEngine* paintEngine() const override { return nullptr; }

    // The window handle for the engine: the X11 window id, or 0 when Qt has no real window
    // (the offscreen platform), where the engine renders offscreen.
    uintptr_t engineWindow();

    // True under Qt's offscreen platform.
    static bool offscreenPlatform();

    // Runs whenever the window system asks for the view's picture (uncovered by a menu or dialog,
    // shown again), also while the main loop is paused.
    std::function<void()> Exposed;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Pointer moves over the view stay here: passed on to the window's client area they would count
    // as moves outside the view and drop the selection in the middle of a stroke.
    void mouseMoveEvent(QMouseEvent* event) override;
};
