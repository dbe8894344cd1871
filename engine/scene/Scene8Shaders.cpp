// Scene8: reading shader scripts.
#include "engine/scene/Scene8.h"
#include "engine/scene/ShaderScript.h"

namespace qx {

void Scene8::LoadShaders(const std::string& Filename)
{
    QuillmarenGlobalTypes::LoadShaderScript(Filename);
}

} // namespace qx
