// The generation pipeline's steps as the program runs them: the real map reset, undo buffers and
// block mesh slots; the scene steps wait for the engine's scene and do nothing until then.
#pragma once

#include "editor/terrain/NewMapPipeline.h"

class ProgramGenerationSteps : public GenerationEngineSteps {
public:
    void ResetMap() override;
    void AllocateBlockMeshes(int32_t blockCount) override;
    void AllocateUndo(int32_t pointCount) override;
};
