// The outer edges of a top-level window, applied again once the window system has framed it.
#include "editor/shell/OuterGeometry.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

OuterGeometry::OuterGeometry(QWidget& window) : QObject(&window), window_(window)
{
    window.installEventFilter(this);
}

void OuterGeometry::setTop(int y) { keep(top_, y); }

void OuterGeometry::setLeft(int x) { keep(left_, x); }

void OuterGeometry::setHeight(int height) { keep(height_, height); }

void OuterGeometry::setWidth(int width) { keep(width_, width); }

void OuterGeometry::keep(std::optional<int>& edge, int value)
{
    edge = value;
    apply();
}

bool OuterGeometry::framed() const
{
    constexpr Qt::WindowStates sized = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    return window_.isVisible() && !(window_.windowState() & sized) && window_.frameGeometry() != window_.geometry();
}

void OuterGeometry::apply()
{
    const QRect outer = window_.frameGeometry();
    const QRect client = window_.geometry();
    const QSize frame = outer.size() - client.size();
    const bool resized = height_ || width_;
    const bool moved = top_ || left_;
    const QSize size(width_ ? std::max(1, *width_ - frame.width()) : client.width(),
                     height_ ? std::max(1, *height_ - frame.height()) : client.height());
    const QPoint at(left_.value_or(outer.x()), top_.value_or(outer.y()));
    // Once framed the edges stand as applied; the events this brings about leave them be.
    if (framed()) top_ = left_ = height_ = width_ = std::nullopt;
    if (resized) window_.resize(size);
    // A window's position is its frame's.
    if (moved) window_.move(at);
}

bool OuterGeometry::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        if (watched == &window_ && (top_ || left_ || height_ || width_) && framed()) apply();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
