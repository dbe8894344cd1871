// Tells the main loop when the 3D view may need a new frame: any input or window change in the
// program owes it a few frames; otherwise it asks whether the view would stay the same.
#pragma once

#include <QObject>

#include <functional>

class RedrawWatch : public QObject {
    Q_OBJECT

public:
    // Watches every window of the application; unchanged answers the loop's question while this lives.
    RedrawWatch(QObject* parent, std::function<bool()> unchanged);
    ~RedrawWatch() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
