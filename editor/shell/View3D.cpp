// The 3D view: a native child window handed to the engine.
#include "editor/shell/View3D.h"

#include <QGuiApplication>
#include <QMouseEvent>

View3D::View3D(QWidget* parent) : QWidget(parent)
{
    setObjectName("pic3D");
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

bool View3D::offscreenPlatform() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

uintptr_t View3D::engineWindow()
{
    if (offscreenPlatform()) return 0;
    return static_cast<uintptr_t>(winId());
}

void View3D::paintEvent(QPaintEvent* /*event*/)
{
    // The engine presents into this window: what it last finished goes up again.
    if (Exposed) Exposed();
}

void View3D::mouseMoveEvent(QMouseEvent* event)
{
    // The engine reads the pointer itself each iteration.
    event->accept();
}
