// QuillmarenSurface.LoadSurface: image files as device textures outside the table (level loaders).
#include "engine/scene/QuillmarenSurface.h"

#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/scene/TextureFactory8.h"
#include "runtime/LoadBudget.h"

#include <functional>


namespace qx::QuillmarenSurface {

namespace {

// A missing file says "no found."; any other refusal (a picture that is no image or is damaged, a load whose
// bound is spent, a device failure) gives its own reason, so a file that is there is never reported missing.
void logSurfaceFailure(const std::string& shown, const std::string& why)
{
    if (why == image::kFileNotFound) {
        QuillmarenGlobal::WriteLog("Error loading surface : " + shown + " no found.");
    } else {
        QuillmarenGlobal::WriteLog("Error loading surface : " + shown + " : " + why);
    }
}

// The steps both kinds of name share: `create` makes the device texture at the asked size and format.
gfx::TexturePtr loadSurface(const std::string& shown, int32_t& ColorKey, int32_t& Width, int32_t& Height,
                            const std::function<gfx::TexturePtr(int32_t format, std::string& error)>& create)
{
    const SceneState& scene = engineState().scene;
    const int32_t format = ColorKey != 0 ? scene.DefaultAlphaTextureFormat : scene.DefaultTextureFormat;
    // The picture and its copies count against the load that asks for it, or a budget of their own.
    const rt::LoadBudget budget("texture", 0, image::kImageBound);
    try {
        std::string error;
        gfx::TexturePtr texture = create(format, error);
        if (!texture) {
            logSurfaceFailure(shown, error);
            return nullptr;
        }
        Width = texture->Width(0);
        Height = texture->Height(0);
        return texture;
    } catch (const std::exception& e) {
        logSurfaceFailure(shown, e.what());
        return nullptr;
    }
}

} // namespace

gfx::TexturePtr LoadSurface(std::string& Filename, int32_t& ColorKey, int32_t& Width, int32_t& Height)
{
    return loadSurface(Filename, ColorKey, Width, Height, [&](int32_t format, std::string& error) {
        std::string path = Filename;
        return createFileTexture(path, Width, Height, ColorKey, true, format, error);
    });
}

gfx::TexturePtr LoadSurface(const NamedFile& File, int32_t& ColorKey, int32_t& Width, int32_t& Height)
{
    return loadSurface(File.path, ColorKey, Width, Height, [&](int32_t format, std::string& error) {
        return createFileTexture(File, Width, Height, ColorKey, true, format, error);
    });
}

} // namespace qx::QuillmarenSurface
