// Scene8's render surfaces: texture surfaces and cube environment maps the client draws the scene into.
#include "engine/scene/Scene8.h"

#include "engine/overlay/RenderSurface8.h"

namespace qx {

std::shared_ptr<RenderSurface8> Scene8::CreateRenderSurface(int32_t& Width, int32_t& Height, bool Texture,
                                                            int32_t PosX, int32_t PosY)
{
    // Always a texture surface at (0, 0), whatever the caller asked.
    (void)Texture, (void)PosX, (void)PosY;
    auto surface = std::make_shared<RenderSurface8>();
    surface->InitSurface(Width, Height, true, false);
    return surface;
}

std::shared_ptr<RenderSurface8> Scene8::CreateCubicEnvironmentMap(int32_t TextureSize)
{
    auto surface = std::make_shared<RenderSurface8>();
    surface->InitCubeSurface(TextureSize);
    return surface;
}

} // namespace qx
