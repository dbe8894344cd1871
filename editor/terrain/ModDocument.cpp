// The ".RLM" document of the shown terrain: saving and loading it, and the File menu's document commands.
#include "editor/terrain/ModDocument.h"

#include "editor/export/ModExport.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/ModSky.h"
#include "editor/terrain/ModRecentFiles.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/PathText.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/names/WriteName.h"
#include "runtime/Errors.h"
#include "runtime/FileStart.h"
#include "runtime/Paths.h"

#include <vector>

namespace ModDocument {

namespace {

constexpr const char* kFilter = "Ridgeloft Map Files (*.rlm)|*.rlm";

void addToDebug(const std::string& text) { qx::QuillmarenGlobal::WriteLog(text); }

// Calls a load step only when the main window has wired it; calling an empty std::function would
// throw std::bad_function_call, so an unwired step is skipped instead.
void run(const std::function<void()>& step)
{
    if (step) step();
}

// A terrain can be saved only with at least four points and with both arrays holding exactly the
// totals the counts imply. For example, a PointTotal() of 16 needs Points.size() == 16; any
// mismatch refuses the save.
bool terrainComplete()
{
    return ModVariables::PointCount >= 4 &&
           ModVariables::Points.size() == static_cast<size_t>(ModVariables::PointTotal()) &&
           ModVariables::Blocks.size() == static_cast<size_t>(ModVariables::BlockTotal());
}

// Writes the document's bytes over path through a temporary file; a message on any failure.
bool writeDocument(DocumentUi& ui, const std::string& path)
{
    // Checked before the header is built, so an absent or inconsistent terrain shows a message
    // instead of writing a document whose arrays disagree with its counts.
    if (!terrainComplete()) {
        ui.showExclamation("There is no terrain to save.", kProgramTitle);
        return false;
    }
    RlmDocument document;
    document.header = CurrentHeader();
    // OversizedField names a setting too long for the format, or is empty when all fit. The save
    // stops before any bytes are written.
    if (const std::string field = RlmFile::OversizedField(document.header); !field.empty()) {
        ui.showExclamation("The map cannot be saved: the setting " + field + " is longer than 65535 characters.",
                           kProgramTitle);
        return false;
    }
    document.points = ModVariables::Points;
    document.blocks = ModVariables::Blocks;
    std::string error;
    // Writing through a temporary file leaves an earlier file at path in place when the write
    // fails. The error text filled in here follows the path in the message.
    if (!rt::writeFileAtomically(qx::nameForWrite(path), RlmFile::Write(document), &error)) {
        ui.showExclamation("The map could not be saved to " + path + ":\n" + error, kProgramTitle);
        return false;
    }
    return true;
}

// What follows a written document: log, Save enabled, saved, recent files.
void finishSave()
{
    // Save As sets FilePath and the caption before calling this, so the log line and the recent
    // entry name the newly chosen file.
    addToDebug("RLM SAVE : Saving File " + ModVariables::FilePath);
    MenuModel::instance().setEnabled("cmdSave", true);
    ModVariables::FileSaved = true;
    ModRecentFiles::AddRecentFile(ModVariables::FilePath);
}

void startLoop()
{
    // A wired StartLoop replaces the default entirely, so a caller can load a document without
    // entering MainLoop.
    if (Steps.StartLoop) {
        Steps.StartLoop();
        return;
    }
    ModMainLoop::LoopRunning = true;
    ModMainLoop::MainLoop();
}

void replaceTerrain(RlmDocument& document)
{
    // The reset runs before the header is restored, so whatever it sets is overwritten by the
    // loaded counts and settings.
    run(Steps.ResetMap);
    RestoreHeader(document.header);
    ModVariables::Points = std::move(document.points);
    ModVariables::Blocks = std::move(document.blocks);
    // The undo buffers are sized after RestoreHeader, so PointTotal() reflects the loaded counts
    // rather than the old terrain's.
    if (Steps.AllocateUndo) Steps.AllocateUndo(ModVariables::PointTotal());
}

void rebuildScene()
{
    run(Steps.CreateEngineObjects);
    // ModSky::GroundTexture has just been restored from the header, so this loads the opened
    // document's ground texture. It loads after the engine objects are created and before the
    // scene is set up.
    if (Steps.LoadGroundTexture) Steps.LoadGroundTexture(ModSky::GroundTexture);
    run(Steps.SetupScene);
    run(Steps.BuildBlockMeshes);
}

FileDialogRequest documentDialog(const std::string& title, const std::string& fileName)
{
    // Both document dialogs start in DialogFolder(), so they follow the current document or the
    // newest recent entry.
    return FileDialogRequest{title, kFilter, fileName, DialogFolder()};
}

} // namespace

// For example, "Hills.rlm" gives "Hills.rlm - Ridgeloft".
std::string CaptionFor(const std::string& title) { return title + " - " + kProgramTitle; }

RlmHeader CurrentHeader()
{
    RlmHeader h;
    h.Version = RlmFile::kVersion;
    h.PointCount = ModVariables::PointCount;
    h.BlockCount = ModVariables::BlockCount;
    h.PointsPerRow = ModVariables::PointsPerRow;
    h.LastExportPath = ModExport::LastExportPath;
    h.ExportType = ModExport::ExportType;
    h.ExportPosition = ModExport::ExportPosition;
    // True is written as -1 and false as 0, the form RestoreHeader reads back.
    h.AddHint = ModExport::AddHint ? -1 : 0;
    h.AddSky = ModExport::AddSky ? -1 : 0;
    h.TopTexture = ModExport::TopTexture;
    h.SideTexture = ModExport::SideTexture;
    h.HintTexture = ModExport::HintTexture;
    h.SkipTexture = ModExport::SkipTexture;
    h.SkyTexture = ModExport::SkyTexture;
    h.TopScaleX = ModExport::TopScaleX;
    h.TopScaleY = ModExport::TopScaleY;
    h.SideScaleX = ModExport::SideScaleX;
    h.SideScaleY = ModExport::SideScaleY;
    h.SkyUp = ModSky::SkyUp;
    h.SkyDown = ModSky::SkyDown;
    h.SkyFront = ModSky::SkyFront;
    h.SkyBack = ModSky::SkyBack;
    h.SkyRight = ModSky::SkyRight;
    h.SkyLeft = ModSky::SkyLeft;
    h.GroundTexture = ModSky::GroundTexture;
    return h;
}

void RestoreHeader(const RlmHeader& h)
{
    // Only counts and settings are set here; Points and Blocks are not resized, so a caller must
    // replace the arrays next, as replaceTerrain does.
    ModVariables::PointCount = h.PointCount;
    ModVariables::BlockCount = h.BlockCount;
    ModVariables::PointsPerRow = h.PointsPerRow;
    ModExport::LastExportPath = h.LastExportPath;
    ModExport::ExportType = h.ExportType;
    ModExport::ExportPosition = h.ExportPosition;
    // Only -1 counts as set.
    ModExport::AddHint = h.AddHint == -1;
    ModExport::AddSky = h.AddSky == -1;
    ModExport::TopTexture = h.TopTexture;
    ModExport::SideTexture = h.SideTexture;
    ModExport::HintTexture = h.HintTexture;
    ModExport::SkipTexture = h.SkipTexture;
    ModExport::SkyTexture = h.SkyTexture;
    ModExport::TopScaleX = h.TopScaleX;
    ModExport::TopScaleY = h.TopScaleY;
    ModExport::SideScaleX = h.SideScaleX;
    ModExport::SideScaleY = h.SideScaleY;
    ModSky::SkyUp = h.SkyUp;
    ModSky::SkyDown = h.SkyDown;
    ModSky::SkyFront = h.SkyFront;
    ModSky::SkyBack = h.SkyBack;
    ModSky::SkyRight = h.SkyRight;
    ModSky::SkyLeft = h.SkyLeft;
    ModSky::GroundTexture = h.GroundTexture;
}

bool SaveMapFile(DocumentUi& ui, const std::string& path)
{
    // Save calls this with FilePath as path; finishSave logs and records FilePath, not path.
    if (!writeDocument(ui, path)) return false;
    finishSave();
    return true;
}

bool LoadMapFile(DocumentUi& ui, const std::string& path, const std::string& title)
{
    std::string error;
    // No more than a valid document can use is read (the rest is never looked at).
    const auto file = rt::FileStart::read(rt::mapPath(path), RlmFile::MaxMeaningfulSize(), error);
    if (!file) {
        ui.showExclamation("The file " + path + " cannot be opened:\n" + error, kProgramTitle);
        return false;
    }
    RlmFile::ReadResult result = RlmFile::Read(file->bytes());
    if (result.status == RlmFile::ReadStatus::WrongVersion) {
        ui.showExclamation(kWrongVersionText, kProgramTitle);
        addToDebug("RLM LOAD : Unsuported Format " + path);
        // The shown terrain stays, under the program's bare caption and counted as saved.
        ui.setCaption(kProgramTitle);
        ModVariables::FileSaved = true;
        return false;
    }
    // Any other failure leaves the caption, FileSaved and the terrain as they were; result.problem
    // follows the path in the message.
    if (result.status != RlmFile::ReadStatus::Ok) {
        ui.showExclamation("The file " + path + " is not a Ridgeloft map that can be opened:\n" + result.problem + ".",
                           kProgramTitle);
        return false;
    }
    // From here the load is committed: the names, caption and saved flag change before the terrain
    // is replaced and the scene rebuilt.
    ModVariables::FilePath = path;
    ModVariables::FileTitle = title;
    ui.setCaption(CaptionFor(title));
    ModVariables::FileSaved = true;
    replaceTerrain(result.document);
    addToDebug("RLM LOAD : Loading File " + ModVariables::FilePath);
    rebuildScene();
    // Set again after the rebuild, so the document counts as saved even if a scene step marked it
    // changed.
    ModVariables::FileSaved = true;
    ModRecentFiles::AddRecentFile(ModVariables::FilePath);
    startLoop();
    return true;
}

bool SavePrompt(DocumentUi& ui, const std::function<bool()>& save)
{
    // A saved document never prompts. For Yes the save's result is returned, so a cancelled Save
    // As dialog gives false and stops the command.
    if (ModVariables::FileSaved) return true;
    switch (ui.askSaveChanges("Save changes to " + ModVariables::FileTitle, "Save File?")) {
    case SaveAnswer::Yes:
        return save ? save() : cmdSave_Click(ui);
    case SaveAnswer::No:
        return true;
    case SaveAnswer::Cancel:
        break;
    }
    return false;
}

void cmdNew_Click(DocumentUi& ui)
{
    if (!SavePrompt(ui)) return;
    // The loop stops before the modeless dialog is shown; the dialog call returns at once.
    ModRender::StopLoop();
    ui.showNewTerrainDialog();
}

void cmdOpen_Click(DocumentUi& ui)
{
    if (!SavePrompt(ui)) return;
    ShowOpenDialog(ui);
}

bool cmdSave_Click(DocumentUi& ui)
{
    // An empty FilePath sends Save to Save As.
    if (ModVariables::FilePath.empty()) return cmdSaveAs_Click(ui);
    return SaveMapFile(ui, ModVariables::FilePath);
}

bool cmdSaveAs_Click(DocumentUi& ui)
{
    const FileDialogChoice choice =
        ui.showSaveDialog(documentDialog("Save Ridgeloft Map File.", ModVariables::FilePath));
    // A cancelled dialog yields an empty path; a chosen name without the .RLM ending returns false
    // just like a cancel, with no message.
    const std::string chosen = choice.cancelled ? std::string() : choice.path;
    if (chosen.empty() || !PathText::HasExtension(chosen, ".RLM")) return false;
    // The names change only once the file is written, so a failed save keeps the old ones.
    if (!writeDocument(ui, chosen)) return false;
    ModVariables::FilePath = chosen;
    // The dialog's bare name is preferred; NameOf the path covers a dialog that gave none.
    ModVariables::FileTitle = choice.fileName.empty() ? PathText::NameOf(chosen) : choice.fileName;
    ui.setCaption(CaptionFor(ModVariables::FileTitle));
    finishSave();
    return true;
}

void ShowOpenDialog(DocumentUi& ui)
{
    const FileDialogChoice choice = ui.showOpenDialog(documentDialog("Open Ridgeloft Map File.", ""));
    const std::string chosen = choice.cancelled ? std::string() : choice.path;
    // The same check as Save As: a cancel or a non-.RLM choice loads nothing.
    if (chosen.empty() || !PathText::HasExtension(chosen, ".RLM")) return;
    LoadMapFile(ui, chosen, choice.fileName.empty() ? PathText::NameOf(chosen) : choice.fileName);
}

void cmdRM_Click(DocumentUi& ui, int index)
{
    // Only recent-entry indices 1 to 8 are accepted. They are checked before the prompt, so an
    // out-of-range index never asks to save.
    if (index < 1 || index > 8) return;
    if (!SavePrompt(ui)) return;
    // The entry is read after the prompt; an invalid or empty slot then does nothing, even if the
    // user chose to save.
    if (!ModVariables::RecentFiles.valid(index)) return;
    const std::string path = ModVariables::RecentFiles[index];
    if (path.empty()) return;
    LoadMapFile(ui, path, ModRecentFiles::Title(path));
}

std::string DialogFolder()
{
    // FilePath is used only when it ends in .RLM and has a folder part; otherwise the first recent
    // entry is tried the same way, and the program folder is the last resort.
    if (PathText::HasExtension(ModVariables::FilePath, ".RLM")) {
        const std::string folder = PathText::FolderOf(ModVariables::FilePath);
        if (!folder.empty()) return folder;
    }
    if (ModVariables::RecentFiles.valid(1) && PathText::HasExtension(ModVariables::RecentFiles[1], ".RLM")) {
        const std::string folder = PathText::FolderOf(ModVariables::RecentFiles[1]);
        if (!folder.empty()) return folder;
    }
    return rt::programFolder();
}

} // namespace ModDocument
