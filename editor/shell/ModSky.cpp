// The sky-box face images and the ground texture of the 3D view (editor texture paths).
#include "editor/shell/ModSky.h"

#include "runtime/Paths.h"

namespace ModSky {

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

} // namespace ModSky
