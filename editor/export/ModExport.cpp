// Export settings, brush texture settings and the last export path.
#include "editor/export/ModExport.h"

namespace ModExport {

void ResetDefaults()
{
    ExportType = "Best Fit";
    ExportPosition = 0;
    AddHint = true;
    AddSky = true;
    TopTexture = "OUT_DIRT1";
    TopScaleX = 2;
    TopScaleY = 2;
    SideTexture = "OUT_RK3";
    SideScaleX = 2;
    SideScaleY = 2;
    HintTexture = "hint";
    SkipTexture = "skip";
    SkyTexture = "sky";
    LastExportPath = "";
}

} // namespace ModExport
