// The outer edges of a top-level window, frame included, kept until the window system has framed it.
#pragma once

#include <QObject>

#include <optional>

class QWidget;

// A window gets its frame only once it is shown: edges set before that would size and place its
// client area. Each edge set is applied at once and kept; when the window shows, normal and framed,
// the kept edges are applied again with the frame taken off, and then let go.
class OuterGeometry : public QObject {
public:
    // Watches `window`, which owns this object.
    explicit OuterGeometry(QWidget& window);

    // Outer edges in pixels.
    void setTop(int y);
    void setLeft(int x);
    void setHeight(int height);
    void setWidth(int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shown, in its normal state, with a frame the window system has reported.
    bool framed() const;
    // Keeps one edge and applies the edges kept.
    void keep(std::optional<int>& edge, int value);
    void apply();

    QWidget& window_;
    std::optional<int> top_, left_, height_, width_;
};
