// The generation pipeline of a new terrain: settings checked, map reset, grid, the chosen height
// stages in their fixed order, block meshes, and the new document "newmap.rlm".
#pragma once

#include "editor/terrain/GenerationProgress.h"
#include "editor/terrain/NewMapSettings.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The steps of a run that reach the engine and the main window. Each defaults to what can be done
// without the engine; the program wires the real steps in.
class GenerationEngineSteps {
public:
    virtual ~GenerationEngineSteps() = default;
    // The map reset before a new terrain. Without the engine: the loop flag cleared and a map marked
    // as existing, so closing the dialog starts the main loop on the new terrain.
    virtual void ResetMap();
    // New input, scene and 2D objects of the map.
    virtual void CreateEngineObjects() {}
    // The ground image loaded as the engine texture "Ground".
    virtual void LoadGroundTexture(const std::string& path) { (void)path; }
    // Sky box, background, picking precision and view frustum of the new scene.
    virtual void SetupScene() {}
    // One mesh slot per block, emptied.
    virtual void AllocateBlockMeshes(int32_t blockCount) { (void)blockCount; }
    // The three undo buffers and the redo buffer, one height per point.
    virtual void AllocateUndo(int32_t pointCount) { (void)pointCount; }
    // One engine mesh per block; the progress value moves to each block number.
    virtual void BuildBlockMeshes(GenerationProgress& progress) { (void)progress; }
    // One line in the engine's debug log.
    virtual void AddToDebug(const std::string& text);
    // The main window's caption.
    // The main window's caption (every top-level main window without the shell's own step).
    virtual void SetCaption(const std::string& caption);
};

namespace NewMapPipeline {

// The engine steps the dialog's runs use; the program installs its own, tests a recording one.
inline std::shared_ptr<GenerationEngineSteps> Engine;
GenerationEngineSteps& Steps();

// Y = HeightMulti * Y, then rounded to the height step, for every point.
void PostPass();

// The fractal block: reseed, plain random heights when no algorithm is checked, diamond-square,
// particles, circles, fault lines, the post-pass.
void FractalBlock(GenerationProgress& progress);

// The whole run for the settings taken from the dialog, after its corrections. Settings that would
// fail or poison the terrain are refused before anything changes. preview is the height-map preview
// (a null image when none is loaded).
std::optional<SettingsRefusal> Run(NewMapSettings settings, const QImage& preview, GenerationProgress& progress,
                                   GenerationEngineSteps& engine);

// The settings after the corrections of a run, and the refusal a run would give them.
std::optional<SettingsRefusal> Check(NewMapSettings& settings);

} // namespace NewMapPipeline
