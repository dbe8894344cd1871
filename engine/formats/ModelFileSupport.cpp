// The model readers' shared services.
#include "engine/formats/ModelFileSupport.h"

#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/scene/TextureFactory8.h"

#include <memory>

namespace qx::ModelFileSupport {

// Only the log line is certain: the engine's error report follows solely when DebugMode is exactly
// 1 and a ReportError handler is set.
void reportMissingFile(const std::string& logLine, const std::string& place, const std::string& description)
{
    QuillmarenGlobal::WriteLog(logLine);
    const CoreState& core = engineState().core;
    if (core.DebugMode == 1 && core.ReportError) core.ReportError(place, description, 9);
}

Texture8 loadModelTexture(const std::string& name)
{
    auto& factory = engineState().core.CurrentTextureFactory;
    // The factory is made on the first texture a model needs and kept in the engine state, so
    // later loads reuse it.
    if (!factory) factory = std::make_shared<TextureFactory8>();
    return loadNamedTexture(name, std::nullopt, engineState().scene.AutoTransparentColor);
}

std::string trimSpaces(const std::string& text)
{
    // Only the space character is removed, not tabs; for "  ab " first is 2 and the last non-space
    // is 3, giving "ab", and all spaces give an empty string.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace qx::ModelFileSupport
