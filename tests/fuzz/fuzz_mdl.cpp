// Fuzzes the studio model reader: loading into an actor (a model without textures of its own takes them
// from its companion file in the texture folder), then posing, picking and the model summary.
#include "engine/actors/Actor8.h"
#include "engine/core/EngineState.h"
#include "FuzzInputFile.h"
#include "FuzzModelTables.h"
#include "FuzzTextureFolder.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // model.mdl: its companion texture file is modelt.mdl.
    static const qxfuzz::InputFile input(qxfuzz::textureFolder(), "model.mdl");
    if (!input.write(data, size)) return 0;
    const qxfuzz::InTextureFolder here;
    const qxfuzz::CleanInput clean;
    auto actor = qx::Actor8::create();
    try {
        actor->Load(input.path);
    } catch (const std::exception&) {
        return 0;
    }
    qxfuzz::countTextures(qxfuzz::texturesInTable());
    if (actor->ModelKind() != qx::QX_MODEL_HALFLIFE_MDL) return 0;
    (void)actor->GetModelInfo();
    actor->SetSpeed(1.0f);
    for (float frame : {0.0f, 1.5f, 7.25f, 300.0f}) {
        actor->SetFrame(frame);
        actor->AdvanceFrame(100.0f);
        actor->SetupBones(actor->GetFrame());
    }
    const auto& sequences = actor->StudioModel().Sequences;
    for (size_t s = 0; s < sequences.size() && s < 8; ++s) {
        actor->SetAnimation(static_cast<int16_t>(s));
        actor->SetupBones(1.0f);
    }
    try {
        (void)actor->Collide({0, 0, -100}, {0, 0, 100});
        (void)actor->GetAttachmentMatrix(0);
    } catch (const std::exception&) {
    }
    return 0;
}
