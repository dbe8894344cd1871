// What the document commands and the exports ask of the main window: message boxes, the file dialogs
// (through the one file-dialog wrapper), the caption and the new-terrain dialog. The main window
// implements it; tests give a scripted one.
#pragma once

#include <string>

enum class SaveAnswer { Yes, No, Cancel };

// One use of the common file dialog. The filter is in the common dialog's form "Description|pattern".
struct FileDialogRequest {
    std::string title;
    std::string filter;
    std::string fileName;
    std::string initialFolder;
};

// The dialog's answer: cancelled (the cancel error 32755), or the chosen full path and bare name.
struct FileDialogChoice {
    bool cancelled = true;
    std::string path;
    std::string fileName;
};

class DocumentUi {
public:
    virtual ~DocumentUi() = default;
    // A Yes/No/Cancel box without icon; closing the box answers Cancel.
    virtual SaveAnswer askSaveChanges(const std::string& text, const std::string& title) = 0;
    // An OK box with the exclamation icon.
    virtual void showExclamation(const std::string& text, const std::string& title) = 0;
    // Modal save and open dialogs; no overwrite prompt is asked of the save dialog.
    virtual FileDialogChoice showSaveDialog(const FileDialogRequest& request) = 0;
    virtual FileDialogChoice showOpenDialog(const FileDialogRequest& request) = 0;
    // The main window's caption.
    virtual void setCaption(const std::string& caption) = 0;
    // Shows the new-terrain dialog (its single instance) modeless, by the dialog protocol.
    virtual void showNewTerrainDialog() = 0;
};
