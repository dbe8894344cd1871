// The sky-box face images and the ground texture of the 3D view, and the editor's scene set-up.
#include "editor/shell/ModSky.h"

#include "editor/terrain/ModVariables.h"
#include "engine/core/Globals8.h"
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
    // A name without a texture gives nothing, and the sky box keeps that face as it was.
    const qx::Globals8& g = qx::globals();
    const auto front = g.GetTex("SkyRight");
    const auto back = g.GetTex("SkyLeft");
    const auto left = g.GetTex("SkyBack");
    const auto right = g.GetTex("SkyFront");
    const auto top = g.GetTex("SkyBottom");
    const auto bottom = g.GetTex("SkyTop");
    scene.SetSkyTexture(front, back, left, right, top, bottom, kSkyDistance);
    scene.SetCollisionPrecision(kCollisionPrecision);
    scene.SetPickingPrecision(kPickingPrecision);
    scene.SetViewFrustum(kFieldOfView, kFarPlane);
}

} // namespace ModSky
