// The generation pipeline of a new terrain: settings checked, map reset, grid, the chosen height
// stages in their fixed order, block meshes, and the new document "newmap.rlm".
#include "editor/terrain/NewMapPipeline.h"

#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModSky.h"
#include "editor/terrain/Circles.h"
#include "editor/terrain/DiamondSquare.h"
#include "editor/terrain/FaultLines.h"
#include "editor/terrain/HeightMapImage.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/NeutralizationPasses.h"
#include "editor/terrain/ParticleDeposition.h"
#include "editor/terrain/Slope.h"
#include "editor/terrain/SmoothingPasses.h"
#include "editor/terrain/TerrainGrid.h"
#include "engine/core/QuillmarenGlobal.h"
#include "runtime/RandomSource.h"

#include <QApplication>
#include <QMainWindow>

// The default only sets two flags; ProgramGenerationSteps replaces it with ModReset::ResetMap.
void GenerationEngineSteps::ResetMap()
{
    ModMainLoop::LoopRunning = false;
    ModReset::MapExists = true;
}

void GenerationEngineSteps::AddToDebug(const std::string& text) { qx::QuillmarenGlobal::WriteLog(text); }

// Every top-level widget that is a QMainWindow gets the caption, so two main windows both change
// and with none nothing happens.
void GenerationEngineSteps::SetCaption(const std::string& caption)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(window) != nullptr) window->setWindowTitle(QString::fromStdString(caption));
    }
}

namespace NewMapPipeline {

namespace {

// ModVariables::Y serves as the point count along Z; the three grid calls use the same nx and nz,
// which Store has just written.
void gridStages(GenerationProgress& progress)
{
    const int32_t nx = ModVariables::X;
    const int32_t nz = ModVariables::Y;
    TerrainGrid::GeneratePoints(nx, nz, ModVariables::Size, progress);
    TerrainGrid::BuildSquares(nx, nz, progress);
    TerrainGrid::SortSquares(nx, nz, progress);
}

void passGroup(rt::Array1<float>& scratch, GenerationProgress& progress)
{
    namespace V = ModVariables;
    // Smoothing and normalization run only after at least one height source; BitMap counts here
    // even with an empty path, which Run's height-map stage skips.
    const bool source = V::Fractal != 0 || V::Slope != 0 || V::BitMap != 0;
    if (!source || (V::Smooth == 0 && V::Normalize == 0)) return;
    // Normalization precedes smoothing, and flattening needs the references Neutralize returns, so
    // it can only run inside this branch. For example, Slope=1, Normalize=0, Smooth=1 runs
    // smoothing alone.
    if (V::Normalize != 0) {
        const auto refs = NeutralizationPasses::Neutralize(progress);
        if (V::FlattenToZero != 0) NeutralizationPasses::Flatten(refs, progress);
    }
    if (V::Smooth != 0) SmoothingPasses::Run(scratch, progress);
}

// From here on a failing step is passed over, so the tail always completes.
void meshStage(GenerationProgress& progress, GenerationEngineSteps& engine)
{
    // Any exception, from the progress calls or from building, is dropped, so tail still runs and
    // the run returns no refusal.
    try {
        progress.setValue(0);
        progress.setMax(ModVariables::BlockCount);
        progress.setStatus("Building Mesh...");
        engine.BuildBlockMeshes(progress);
    } catch (...) {
    }
}

// Runs the step and discards whatever it throws.
template <typename Step>
void passOver(Step&& step)
{
    try {
        step();
    } catch (...) {
    }
}

void tail(GenerationEngineSteps& engine)
{
    // Only a threshold of exactly 0 becomes -1; any other value stays as stored.
    if (ModVariables::SmoothThreshold == 0) ModVariables::SmoothThreshold = -1;
    ModVariables::FileTitle = "newmap.rlm";
    // With no path, the document exists only under its title "newmap.rlm"; the caption becomes
    // "newmap.rlm - Ridgeloft".
    ModVariables::FilePath.clear();
    passOver([&] { engine.SetCaption(ModVariables::FileTitle + " - Ridgeloft"); });
    passOver([&] { engine.AddToDebug("NEW MAP : New Map Started"); });
    // Set after the caption and log steps, which cannot stop it since passOver swallows their
    // failures.
    ModVariables::FileSaved = false;
}

} // namespace

GenerationEngineSteps& Steps()
{
    // The default steps are made only when nothing is installed; an installed Engine is kept, and
    // the reference stays valid while Engine holds it.
    if (!Engine) Engine = std::make_shared<GenerationEngineSteps>();
    return *Engine;
}

void PostPass()
{
    const float multi = static_cast<float>(ModVariables::HeightMulti);
    // Points are indexed from 1 to PointTotal inclusive.
    for (int32_t i = 1; i <= ModVariables::PointTotal(); ++i) {
        float& y = ModVariables::Points[i].Y;
        // The product is taken in double and narrowed back to float before the height-step
        // rounding; with HeightMulti 2, a Y of 10.3 becomes 20.6 and is then rounded.
        y = static_cast<float>(static_cast<double>(multi) * y);
        y = ModVariables::GridRound(y);
    }
}

void FractalBlock(GenerationProgress& progress)
{
    namespace V = ModVariables;
    rt::randomize();
    // Plain random heights are laid down only when none of the four algorithms is checked.
    if (V::DiamondSquare == 0 && V::Particle == 0 && V::Circle == 0 && V::Fault == 0) {
        DiamondSquare::PlainRandomHeights();
    }
    // Diamond-square runs whatever the DiamondSquare flag says; particles, circles and faults
    // follow in that fixed order.
    DiamondSquare::Run(progress);
    if (V::Particle != 0) ParticleDeposition::Run(progress);
    if (V::Circle != 0) Circles::Run(progress);
    if (V::Fault != 0) FaultLines::Run(progress);
    // Last, so the multiplier scales the sum of every stage above.
    PostPass();
}

std::optional<SettingsRefusal> Check(NewMapSettings& settings)
{
    // The corrections are made on the caller's settings, so the caller sees the corrected values
    // even when a refusal follows.
    NewMapSettingsIo::CorrectSizes(settings, ModVariables::Grid);
    return NewMapSettingsIo::Check(settings, ModVariables::Grid);
}

std::optional<SettingsRefusal> Run(NewMapSettings settings, const QImage& preview, GenerationProgress& progress,
                                   GenerationEngineSteps& engine)
{
    namespace V = ModVariables;
    // Refused before the reset: a refusal leaves the old terrain and every setting as they were.
    if (auto refusal = Check(settings)) return refusal;
    // Store comes after the reset and before every read of V::X and V::Y, so the sizes below are
    // the corrected ones.
    engine.ResetMap();
    NewMapSettingsIo::Store(settings);
    engine.CreateEngineObjects();
    engine.LoadGroundTexture(ModSky::GroundTexture);
    engine.SetupScene();
    const int32_t nx = V::X;
    const int32_t nz = V::Y;
    // One block per grid square: 17 by 17 points give 16 * 16 = 256 blocks and 289 points. Check
    // has kept nx * nz within 32767, so these int32 products cannot overflow.
    engine.AllocateBlockMeshes((nx - 1) * (nz - 1));
    TerrainGrid::Allocate(nx, nz);
    engine.AllocateUndo(nx * nz);
    rt::Array1<float> scratch(static_cast<size_t>(nx * nz));
    gridStages(progress);
    if (V::Fractal != 0) FractalBlock(progress);
    // Slope and the height map run after the fractal block and add to its heights; the height map
    // needs a path as well as its flag.
    if (V::Slope != 0) Slope::Run(progress);
    if (V::BitMap != 0 && !V::BitMapPath.empty()) HeightMapImage::Run(preview, progress);
    passGroup(scratch, progress);
    meshStage(progress, engine);
    tail(engine);
    return std::nullopt;
}

} // namespace NewMapPipeline
