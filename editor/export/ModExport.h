// Export settings, brush texture settings and the last export path.
#pragma once

#include <cstdint>
#include <string>

namespace ModExport {

inline std::string ExportType = "Best Fit";
inline int16_t ExportPosition = 0;
inline bool AddHint = true;
inline bool AddSky = true;
inline std::string TopTexture = "OUT_DIRT1";
inline float TopScaleX = 2;
inline float TopScaleY = 2;
inline std::string SideTexture = "OUT_RK3";
inline float SideScaleX = 2;
inline float SideScaleY = 2;
inline std::string HintTexture = "hint";
inline std::string SkipTexture = "skip";
inline std::string SkyTexture = "sky";
inline std::string LastExportPath = "";

// Every setting of this module back to its default.
void ResetDefaults();

} // namespace ModExport
