// The generation pipeline's program steps.
#include "editor/terrain/ProgramGenerationSteps.h"

#include "editor/shell/ModSky.h"
#include "editor/shell/ProgramEngine.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"

// The real reset replaces the default, which only sets flags.
void ProgramGenerationSteps::ResetMap()
{
    ModReset::ResetMap();
}

void ProgramGenerationSteps::CreateEngineObjects()
{
    ProgramEngine::CreateEngineObjects();
}

void ProgramGenerationSteps::LoadGroundTexture(const std::string& path)
{
    ProgramEngine::LoadGroundTexture(path);
}

void ProgramGenerationSteps::SetupScene()
{
    ModSky::SetupScene();
}

// A count of zero or less gives an empty mesh array.
void ProgramGenerationSteps::AllocateBlockMeshes(int32_t blockCount)
{
    ModVariables::BlockMeshes.redim(blockCount > 0 ? static_cast<size_t>(blockCount) : 0);
}

void ProgramGenerationSteps::AllocateUndo(int32_t pointCount)
{
    // The buffers follow the grid's own point count, which the pipeline has just set.
    (void)pointCount;
    ModUndoRedo::AllocateArrays();
}

// By this point meshStage has set the progress to 0 with BlockCount as its maximum.
void ProgramGenerationSteps::BuildBlockMeshes(GenerationProgress& progress)
{
    ProgramEngine::BuildNewMapMeshes(progress);
}
