// LoadingPanel: what the level loader draws while the console is on (panel, progress lines, lightmap bar).
#pragma once

#include <cstdint>
#include <string>

namespace qx::LoadingPanel {

// Each draws one frame only while ConsoleEnabled is set; a failure is the caller's to log.
// The panel with the file name, on a cleared screen.
void drawPanel(const std::string& fileName);
// One cyan line over what is shown ("Load textures..." at y 46, "Create world..." at y 62).
void drawLine(const std::string& text, int32_t y);
// The lightmap bar's frame and its "Load lightmaps..." line.
void drawLightmapFrame();
// The bar at face f of count, redrawn every 10 faces.
void drawLightmapBar(int32_t f, int32_t count);

} // namespace qx::LoadingPanel
