// The ".RLM" document of the shown terrain: saving and loading it, and the File menu's document
// commands (New, Open, Save, Save As, recent entries) with their save prompt.
#pragma once

#include "editor/terrain/DocumentUi.h"
#include "editor/terrain/RlmFile.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ModDocument {

// The steps of a load that belong to the map reset, undo and the engine. Each does nothing until the
// main window wires it (the block mesh step also allocates one mesh slot per block): ModReset::ResetMap, the undo height buffers for n points, new InputEngine8,
// Scene8 and Screen8, Scene8.LoadTexture(file, -1, -1, "Ground"), ModSky::SetupScene and the block
// meshes. StartLoop defaults to setting ModMainLoop::LoopRunning and running ModMainLoop::MainLoop.
struct LoadSteps {
    std::function<void()> ResetMap;
    std::function<void(int32_t pointCount)> AllocateUndo;
    std::function<void()> CreateEngineObjects;
    std::function<void(const std::string& file)> LoadGroundTexture;
    std::function<void()> SetupScene;
    std::function<void()> BuildBlockMeshes;
    std::function<void()> StartLoop;
};
inline LoadSteps Steps;

inline constexpr const char* kProgramTitle = "Ridgeloft";
inline constexpr const char* kWrongVersionText = "Sorry, RL 2.0.0 does not support older .RLM files.";

// The caption of a shown document: title + " - Ridgeloft".
std::string CaptionFor(const std::string& title);

// The header of the document as it stands: counts, export and brush texture settings, editor textures.
RlmHeader CurrentHeader();
// The header's counts and fields 5 to 25 into their settings.
void RestoreHeader(const RlmHeader& header);

// Writes the shown terrain to path; on success logs, enables Save, marks the document saved and puts
// FilePath at the top of the recent files. A failure shows a message and leaves any old file intact.
bool SaveMapFile(DocumentUi& ui, const std::string& path);

// Reads and validates the document at path, then replaces the terrain and starts the main loop. A
// missing, unreadable, foreign or malformed file shows a message and changes nothing.
bool LoadMapFile(DocumentUi& ui, const std::string& path, const std::string& title);

// The save prompt of commands that leave the document: true to go on. Yes saves, and a cancelled or
// failed save stops the command; No goes on; Cancel stops. `save`, when given, is the Save command the
// window runs for Yes (true when the document was written); otherwise the Save of this module runs.
bool SavePrompt(DocumentUi& ui, const std::function<bool()>& save = {});

void cmdNew_Click(DocumentUi& ui);
void cmdOpen_Click(DocumentUi& ui);
// Save to FilePath, or Save As without one; true when the document was written.
bool cmdSave_Click(DocumentUi& ui);
bool cmdSaveAs_Click(DocumentUi& ui);
void cmdRM_Click(DocumentUi& ui, int index);
void ShowOpenDialog(DocumentUi& ui);

// The initial folder of the document dialogs: that of FilePath, else of the first recent entry, when
// it names an .RLM file; else the program folder.
std::string DialogFolder();

} // namespace ModDocument
