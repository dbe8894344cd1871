// QuillmarenSurface.LoadSurface: image files as device textures outside the table (level loaders).
#include "engine/scene/QuillmarenSurface.h"

#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/scene/TextureFactory8.h"
#include "runtime/LoadBudget.h"


namespace qx::QuillmarenSurface {

gfx::TexturePtr LoadSurface(std::string& Filename, int32_t& ColorKey, int32_t& Width, int32_t& Height)
{
    const auto logFailure = [&] { QuillmarenGlobal::WriteLog("Error loading surface : " + Filename + " no found."); };
    const SceneState& scene = engineState().scene;
    const int32_t format = ColorKey != 0 ? scene.DefaultAlphaTextureFormat : scene.DefaultTextureFormat;
    // The picture and its copies count against the load that asks for it, or a budget of their own.
    const rt::LoadBudget budget("texture", 0, image::kImageBound);
    std::string path = Filename;
    try {
        std::string error;
        gfx::TexturePtr texture = createFileTexture(path, Width, Height, ColorKey, true, format, error);
        if (!texture) {
            logFailure();
            return nullptr;
        }
        Width = texture->Width(0);
        Height = texture->Height(0);
        return texture;
    } catch (const std::exception&) {
        logFailure();
        return nullptr;
    }
}

} // namespace qx::QuillmarenSurface
