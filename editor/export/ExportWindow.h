// What the exports ask of the main window besides dialogs and messages: the mouse pointer, the
// progress bar `progBar`, the status text `txtCoord` and a repaint. The main window implements it.
#pragma once

#include <string>

enum class MousePointer { Default, Hourglass, Arrow };

class ExportWindow {
public:
    virtual ~ExportWindow() = default;
    virtual void setMousePointer(MousePointer pointer) = 0;
    // Shows the progress bar with value 0 and the given maximum.
    virtual void showProgress(float maximum) = 0;
    virtual void setProgress(float value) = 0;
    virtual void hideProgress() = 0;
    virtual void setStatusText(const std::string& text) = 0;
    virtual void repaint() = 0;
};
