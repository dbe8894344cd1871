// Scene8: reading shader scripts.
#include "engine/scene/Scene8.h"
#include "engine/scene/ShaderScript.h"

#include "engine/core/LoadRefusal.h"

namespace qx {

void Scene8::LoadShaders(const std::string& Filename)
{
    // What the script's stages load (textures, their names) may fail below the reader: still its error.
    try {
        QuillmarenGlobalTypes::LoadShaderScript(Filename);
    } catch (...) {
        LoadRefusal::rethrowAsError("Scene8.LoadShaders", Filename);
    }
}

} // namespace qx
