// Fuzzes the shader script reader (line splitting, texture blocks, shader bodies) with arbitrary text, in the
// texture folder, where the texture names of its seeds lead.
#include "FuzzFreshEngine.h"
#include "FuzzTextureFolder.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/ScriptLines.h"
#include "engine/scene/ShaderScript.h"

#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const qxfuzz::InTextureFolder here;
    qxfuzz::freshEngine();
    qx::EngineState& es = qx::engineState();
    try {
        // Split as a script file is, held to the same bound.
        std::optional<qx::ScriptLines> lines;
        {
            const rt::LoadBudget budget("script", size, qx::ScriptLines::kBound);
            lines.emplace(std::string(reinterpret_cast<const char*>(data), size));
        }
        qx::QuillmarenGlobalTypes::ReadShaderScript(*lines);
    } catch (const qx::Error&) {
        // a malformed script fails with an error
    } catch (const rt::FormatError&) {
        // a script that would build more than its size allows is refused
    }
    qxfuzz::countTextures(qxfuzz::texturesInTable());
    const qx::ShaderState& st = es.shader;
    if (st.ShaderCount < 0 || static_cast<size_t>(st.ShaderCount) >= st.ShaderTable.size() + 1) __builtin_trap();
    for (const qx::ShaderRecord& r : st.ShaderTable) {
        if (static_cast<size_t>(r.StageCount) + 1 > r.Stages.size()) __builtin_trap();
        for (const qx::ShaderStage& stage : r.Stages)
            if (static_cast<size_t>(stage.FrameCount) + 1 > stage.Frames.size()) __builtin_trap();
    }
    qxfuzz::freshEngine();
    return 0;
}
