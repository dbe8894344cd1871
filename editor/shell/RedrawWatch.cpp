// Tells the main loop when the 3D view may need a new frame.
#include "editor/shell/RedrawWatch.h"

#include "editor/shell/ModMainLoop.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// Input, or a window shown, hidden or resized: what the view shows may change. Paints and timers
// (the loop's own among them) change nothing.
bool changesView(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        return true;
    default:
        return false;
    }
}

} // namespace

RedrawWatch::RedrawWatch(QObject* parent, std::function<bool()> unchanged) : QObject(parent)
{
    ModMainLoop::Unchanged = std::move(unchanged);
    qApp->installEventFilter(this);
}

RedrawWatch::~RedrawWatch()
{
    if (qApp != nullptr) qApp->removeEventFilter(this);
    ModMainLoop::Unchanged = nullptr;
}

bool RedrawWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (changesView(*event)) ModMainLoop::RequestFrames();
    return QObject::eventFilter(watched, event);
}
