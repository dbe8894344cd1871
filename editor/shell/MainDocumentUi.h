// The main window as the document commands and exports see it: message boxes, the file dialog `cd`,
// the caption and the new-terrain dialog.
#pragma once

#include "editor/terrain/DocumentUi.h"

class frmMain;

class MainDocumentUi : public DocumentUi {
public:
    explicit MainDocumentUi(frmMain& window) : window_(window) {}

    SaveAnswer askSaveChanges(const std::string& text, const std::string& title) override;
    void showExclamation(const std::string& text, const std::string& title) override;
    FileDialogChoice showSaveDialog(const FileDialogRequest& request) override;
    FileDialogChoice showOpenDialog(const FileDialogRequest& request) override;
    void setCaption(const std::string& caption) override;
    void showNewTerrainDialog() override;

private:
    FileDialogChoice show(const FileDialogRequest& request, bool save);

    frmMain& window_;
};
