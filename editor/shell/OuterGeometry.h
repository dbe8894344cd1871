// The outer edges of a top-level window, frame included, kept until the window system has framed it.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWindow>

#include <optional>

class QWidget;

// Edges are those of the window's normal state. A window gets its frame only once it is shown, and a
// minimised or maximised window has no normal edges to set (setting them would restore it): each edge
// set is kept, applied at once while the window is normal, and applied again with the frame the window
// system reports once the window is shown normal and framed (at once, or at its first restore); then
// let go. As on the window system the configuration was made for, the window is never larger than the
// screen's available area.
class OuterGeometry : public QObject {
public:
    // Watches `window`, which owns this object.
    explicit OuterGeometry(QWidget& window);

    // Outer edges in pixels.
    void setTop(int y);
    void setLeft(int x);
    void setHeight(int height);
    void setWidth(int width);

    // The window's outer edges as they stand, in pixels: its client area with the frame the window
    // system reports now.
    QRect outer() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The frame as the window system reports it now (none before the window is framed).
    QMargins frame() const;
    // Neither minimised, maximised nor full screen.
    bool normal() const;
    // Shown, normal, with a frame the window system has reported.
    bool framed() const;
    bool kept() const { return top_ || left_ || height_ || width_; }
    // Keeps one edge and applies the edges kept.
    void keep(std::optional<int>& edge, int value);
    void apply();

    QWidget& window_;
    std::optional<int> top_, left_, height_, width_;
    // The native window's events are watched too: a frame put round a window leaves its client area
    // where it was, and Qt sends the widget no event then.
    QPointer<QWindow> watched_;
};
