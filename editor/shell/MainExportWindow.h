// The main window as the exports see it: mouse pointer, progress bar `progBar`, status text `txtCoord`
// and repaint.
#pragma once

#include "editor/export/ExportWindow.h"

class frmMain;

class MainExportWindow : public ExportWindow {
public:
    explicit MainExportWindow(frmMain& window) : window_(window) {}
    ~MainExportWindow() override;
    MainExportWindow(const MainExportWindow&) = delete;
    MainExportWindow& operator=(const MainExportWindow&) = delete;

    void setMousePointer(MousePointer pointer) override;
    void showProgress(float maximum) override;
    void setProgress(float value) override;
    void hideProgress() override;
    void setStatusText(const std::string& text) override;
    void repaint() override;

    bool hourglassShown() const { return hourglass_; }

private:
    frmMain& window_;
    bool hourglass_ = false;
};
