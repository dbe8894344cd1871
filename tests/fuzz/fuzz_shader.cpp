// Fuzzes the shader script reader (line splitting, texture blocks, shader bodies) with arbitrary text.
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/ScriptLines.h"
#include "engine/scene/ShaderScript.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qx::EngineState& es = qx::engineState();
    es.shader = qx::ShaderState{};
    qx::releaseMaterialTable();
    qx::ScriptLines lines(std::string(reinterpret_cast<const char*>(data), size));
    try {
        qx::QuillmarenGlobalTypes::ReadShaderScript(lines);
    } catch (const qx::Error&) {
        // a malformed script fails with an error
    }
    const qx::ShaderState& st = es.shader;
    if (st.ShaderCount < 0 || static_cast<size_t>(st.ShaderCount) >= st.ShaderTable.size() + 1) __builtin_trap();
    for (const qx::ShaderRecord& r : st.ShaderTable) {
        if (static_cast<size_t>(r.StageCount) + 1 > r.Stages.size()) __builtin_trap();
        for (const qx::ShaderStage& stage : r.Stages)
            if (static_cast<size_t>(stage.FrameCount) + 1 > stage.Frames.size()) __builtin_trap();
    }
    return 0;
}
