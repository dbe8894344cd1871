// The actor fuzzers' run: an input loaded as a model file (in the texture folder, so the textures it names
// load), then animated, its tags asked and drawn on a recording device.
#pragma once

#include "engine/actors/Actor8.h"
#include "engine/core/EngineState.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "FuzzInputFile.h"
#include "FuzzModelTables.h"
#include "FuzzTextureFolder.h"

#include <cstddef>
#include <cstdint>
#include <exception>

namespace qxfuzz {

inline int fuzzActorModel(const InputFile& input, const uint8_t* data, size_t size)
{
    if (!input.write(data, size)) return 0;
    qx::EngineState& es = qx::engineState();
    const InTextureFolder here;
    const CleanInput clean;
    auto actor = qx::Actor8::create();
    try {
        actor->Load(input.path);
        countTextures(texturesInTable());
        actor->SetSpeed(7.0f);
        es.core.TimeElapsed = 130;
        for (float frame : {0.0f, 1.5f, 2.0f, 1.0e6f, -3.0f}) {
            actor->SetFrame(frame);
            actor->Render();
        }
        actor->SetAnimation(0);
        actor->Render();
        (void)actor->GetAttachmentMatrix(0);
    } catch (const std::exception&) {
        // An animation or tag that the model does not have is refused.
    }
    return 0;
}

} // namespace qxfuzz
