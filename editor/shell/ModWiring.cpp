// The connections between the editor's modules and the main window.
#include "editor/shell/ModWiring.h"

#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ProgramEngine.h"
#include "editor/shell/frmMain.h"
#include "editor/terrain/ModDocument.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/NewMapPipeline.h"
#include "editor/terrain/ProgramGenerationSteps.h"
#include "editor/terrain/frmNew.h"
#include "editor/tools/ModTools.h"

#include <memory>

namespace ModWiring {

namespace {

// The window Install last wired up; Uninstall compares against it, so tearing down any other
// window leaves the connections in place.
frmMain* installedWindow = nullptr;

// Sets only the reset and undo steps of the document here; ProgramEngine::Install fills the
// document's engine steps.
void installDocumentSteps()
{
    ModDocument::Steps.ResetMap = [] { ModReset::ResetMap(); };
    // The buffers follow the loaded grid's own point count.
    ModDocument::Steps.AllocateUndo = [](int32_t) { ModUndoRedo::AllocateArrays(); };
}

// The loop's dispatch tests each tool item; the tool module runs the step of the one checked.
void installToolSteps()
{
    const auto step = [] { ModTools::RunActiveToolStep(); };
    // All six tool slots share one step, which itself looks up the checked tool, so the loop's
    // dispatch works whichever slot it calls.
    ModMainLoop::ToolSteps = {step, step, step, step, step, step};
}

std::string chooseImage(frmMain& window, const std::string& title, const std::string& filter, const std::string& folder)
{
    CommonDialog& cd = window.cd;
    cd.DialogTitle = title;
    cd.Filter = DialogFilter(filter);
    // Cleared so a file chosen earlier is not offered again as the starting name.
    cd.FileName.clear();
    cd.InitDir = folder;
    cd.CancelError = false;
    // An empty string whenever ShowOpen reports no choice, which callers can treat as cancelled.
    return cd.ShowOpen() ? cd.FileName : std::string();
}

} // namespace

std::string DialogFilter(const std::string& qtFilter)
{
    std::string out;
    size_t start = 0;
    // Using <= lets the last entry (the text after the final ";;") be read; start = end + 2 then
    // passes the size and ends the loop.
    while (start <= qtFilter.size()) {
        size_t end = qtFilter.find(";;", start);
        if (end == std::string::npos) end = qtFilter.size();
        const std::string entry = qtFilter.substr(start, end - start);
        start = end + 2;
        // Empty entries, from ";;;;" or an empty filter, are skipped; an empty filter gives "".
        if (entry.empty()) continue;
        std::string pattern = "*";
        const size_t open = entry.rfind('(');
        const size_t close = entry.rfind(')');
        // The last parenthesis pair is used; an entry without one gets "*", so "All;;Bmp (*.bmp)"
        // becomes "All|*|Bmp (*.bmp)|*.bmp".
        if (open != std::string::npos && close != std::string::npos && close > open) {
            pattern = entry.substr(open + 1, close - open - 1);
            for (char& c : pattern) {
                if (c == ' ') c = ';';
            }
        }
        if (!out.empty()) out += '|';
        out += entry + '|' + pattern;
    }
    return out;
}

void Install(frmMain& window)
{
    installedWindow = &window;
    NewMapPipeline::Engine = std::make_shared<ProgramGenerationSteps>();
    installDocumentSteps();
    ProgramEngine::Install();
    installToolSteps();
    // The lambda holds the window by reference; Uninstall clears it before the window goes.
    frmNew::ChooseFile = [&window](QWidget*, const std::string& title, const std::string& filter,
                                   const std::string& folder) { return chooseImage(window, title, filter, folder); };
}

void Uninstall(frmMain& window)
{
    if (installedWindow != &window) return;
    installedWindow = nullptr;
    frmNew::ChooseFile = nullptr;
}

} // namespace ModWiring
