// The outer edges of a top-level window, applied again once the window system has framed it.
#include "editor/shell/OuterGeometry.h"

#include <QEvent>
#include <QScreen>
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

QRect OuterGeometry::outer() const { return window_.geometry().marginsAdded(frame()); }

void OuterGeometry::keep(std::optional<int>& edge, int value)
{
    edge = value;
    apply();
}

QMargins OuterGeometry::frame() const
{
    // The widget's own frame is the one it had at its last move or resize: after a change of state it
    // is still the maximised window's.
    const QWindow* native = window_.windowHandle();
    return native != nullptr && window_.isVisible() ? native->frameMargins() : QMargins();
}

bool OuterGeometry::normal() const
{
    constexpr Qt::WindowStates sized = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    return !(window_.windowState() & sized);
}

bool OuterGeometry::framed() const { return window_.isVisible() && normal() && !frame().isNull(); }

void OuterGeometry::apply()
{
    if (!normal()) return;
    const bool settled = framed();
    const QMargins margins = frame();
    const QRect now = outer();
    const QScreen* screen = window_.screen();
    const QSize area = screen != nullptr ? screen->availableGeometry().size() : now.size();
    const int width = std::min(width_.value_or(now.width()), area.width());
    const int height = std::min(height_.value_or(now.height()), area.height());
    const QSize client(std::max(1, width - margins.left() - margins.right()),
                       std::max(1, height - margins.top() - margins.bottom()));
    const bool moved = top_ || left_;
    const QPoint corner(left_.value_or(now.x()), top_.value_or(now.y()));
    // Once framed the edges stand as applied; the events this brings about leave them be.
    if (settled) top_ = left_ = height_ = width_ = std::nullopt;
    if (settled && moved) {
        // The client area's own place: the widget would place its frame by the frame it had last.
        window_.setGeometry(QRect(corner + QPoint(margins.left(), margins.top()), client));
        return;
    }
    window_.resize(client);
    // A window's position is its frame's.
    if (moved) window_.move(corner);
}

bool OuterGeometry::eventFilter(QObject* watched, QEvent* event)
{
    if (window_.windowHandle() != watched_) {
        watched_ = window_.windowHandle();
        if (watched_ != nullptr) watched_->installEventFilter(this);
    }
    const bool mine = watched == &window_ || watched == window_.windowHandle();
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
        if (mine && kept() && framed()) apply();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
