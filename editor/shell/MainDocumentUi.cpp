// The document commands' window over the main window's message boxes and file dialog.
#include "editor/shell/MainDocumentUi.h"

#include "editor/shell/FloatingDialog.h"
#include "editor/shell/ModMessage.h"
#include "editor/shell/frmMain.h"
#include "editor/terrain/frmNew.h"

// Carries out the document commands' dialogs on the main window. Yes/no/cancel and exclamation
// boxes go through ModMessage. The save and open dialogs share one routine over the window's
// dialog `cd`. The caption and the new-terrain dialog are set on the window itself.
SaveAnswer MainDocumentUi::askSaveChanges(const std::string& text, const std::string& title)
{
    ModMessage::Request request;
    request.text = text;
    request.title = title;
    request.buttons = ModMessage::YesNoCancel;
    // Only Yes and No map to their own answers; any other result of the box becomes Cancel.
    switch (ModMessage::Show(request)) {
    case ModMessage::Yes:
        return SaveAnswer::Yes;
    case ModMessage::No:
        return SaveAnswer::No;
    default:
        return SaveAnswer::Cancel;
    }
}

void MainDocumentUi::showExclamation(const std::string& text, const std::string& title)
{
    ModMessage::Request request;
    request.text = text;
    request.title = title;
    request.icon = ModMessage::Exclamation;
    ModMessage::Show(request);
}

FileDialogChoice MainDocumentUi::show(const FileDialogRequest& request, bool save)
{
    CommonDialog& cd = window_.cd;
    cd.DialogTitle = request.title;
    cd.Filter = request.filter;
    cd.FileName = request.fileName;
    cd.InitDir = request.initialFolder;
    // With CancelError set, a cancel can arrive as a DialogCancelled exception instead of a false
    // result, and both paths below mark the choice cancelled.
    cd.CancelError = true;
    FileDialogChoice choice;
    try {
        const bool chosen = save ? cd.ShowSave() : cd.ShowOpen();
        choice.cancelled = !chosen;
    } catch (const DialogCancelled&) {
        choice.cancelled = true;
    }
    // Path and file name are copied only when a file was chosen; a cancelled choice keeps
    // FileDialogChoice's defaults.
    if (!choice.cancelled) {
        choice.path = cd.FileName;
        choice.fileName = cd.FileTitle;
    }
    return choice;
}

FileDialogChoice MainDocumentUi::showSaveDialog(const FileDialogRequest& request)
{
    return show(request, true);
}

FileDialogChoice MainDocumentUi::showOpenDialog(const FileDialogRequest& request)
{
    return show(request, false);
}

void MainDocumentUi::setCaption(const std::string& caption)
{
    window_.setWindowTitle(QString::fromStdString(caption));
}

void MainDocumentUi::showNewTerrainDialog()
{
    FloatingDialog::open<frmNew>(&window_);
}
