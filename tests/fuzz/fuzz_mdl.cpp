// Fuzzes the studio model reader: loading into an actor, then posing, picking and the model summary.
#include "engine/actors/Actor8.h"
#include "engine/core/EngineState.h"
#include "FuzzModelTables.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The model file of the run, removed when the process ends; its companion names find nothing.
struct ModelFile {
    std::string folder;
    std::string path;
    ModelFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz-mdl-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) folder.clear();
        path = folder + "/model.mdl";
    }
    ~ModelFile()
    {
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
    }
};

const std::string& modelPath()
{
    static const ModelFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const qxfuzz::CleanInput clean;
    std::FILE* file = std::fopen(modelPath().c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    auto actor = qx::Actor8::create();
    try {
        actor->Load(modelPath());
    } catch (const std::exception&) {
        return 0;
    }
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
