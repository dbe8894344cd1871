// The sky-box face images and the ground texture of the 3D view, and the editor's scene set-up.
#include "editor/shell/ModSky.h"

#include "editor/terrain/ModVariables.h"
#include "engine/scene/Scene8.h"
#include "runtime/Paths.h"

namespace ModSky {

std::array<SkyLoad, 6> SkyLoads()
{
    return {{{&SkyUp, "SkyTop"},
             {&SkyDown, "SkyBottom"},
             {&SkyBack, "SkyLeft"},
             {&SkyFront, "SkyRight"},
             {&SkyRight, "SkyFront"},
             {&SkyLeft, "SkyBack"}}};
}

void ResetDefaults()
{
    const std::string folder = rt::programFolder();
    SkyUp = rt::joinPath(folder, "sky/top.bmp");
    SkyDown = rt::joinPath(folder, "sky/bottom.bmp");
    SkyFront = rt::joinPath(folder, "sky/right.bmp");
    SkyBack = rt::joinPath(folder, "sky/left.bmp");
    SkyRight = rt::joinPath(folder, "sky/front.bmp");
    SkyLeft = rt::joinPath(folder, "sky/back.bmp");
    GroundTexture = rt::joinPath(folder, "tex/ground.jpg");
}

void SetupScene()
{
    if (!ModVariables::EngineScene) return;
    qx::Scene8& scene = *ModVariables::EngineScene;
    scene.SetSceneBackGround(kBackgroundRed, kBackgroundGreen, kBackgroundBlue);
    // The engine keeps one texture per name: a changed file replaces it, the same file is reused.
    for (const SkyLoad& load : SkyLoads()) scene.LoadTexture(*load.path, -1, -1, load.textureName);
    scene.SetViewFrustum(kFieldOfView, kFarPlane);
}

} // namespace ModSky
