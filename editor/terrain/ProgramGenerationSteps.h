// The generation pipeline's steps as the program runs them: the real map reset, undo buffers, the
// map's engine objects, the ground texture, the scene set-up and one engine mesh per block.
#pragma once

#include "editor/terrain/NewMapPipeline.h"

class ProgramGenerationSteps : public GenerationEngineSteps {
public:
    void ResetMap() override;
    void CreateEngineObjects() override;
    void LoadGroundTexture(const std::string& path) override;
    void SetupScene() override;
    void AllocateBlockMeshes(int32_t blockCount) override;
    void AllocateUndo(int32_t pointCount) override;
    void BuildBlockMeshes(GenerationProgress& progress) override;
};
