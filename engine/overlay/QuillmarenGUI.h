// QuillmarenGUI: the engine's message box drawn inside the 3D view, its font, and the error report.
#pragma once

#include "engine/scene/Texture8.h"

#include <cstdint>
#include <string>

namespace qx::QuillmarenGUI {

// Builds the engine's texture font ("Tahoma", 8 points) used by the message box.
void CreateGUIFont();

// Draws a titled box centred at (RelX x width, RelY x height) of the back buffer (RelX -1: centred).
// With Wait it presents the frame and waits for Space; when the keyboard cannot be read the wait ends
// after the time-out (OverlayState::SpaceWaitTimeout).
void ShowMessageBox(const std::string& Title, const std::string& Msg, bool Wait, Texture8 BoxTexture, float RelX,
                    float RelY, int32_t BoxColor, int32_t TitleColor1, int32_t TitleColor2, int32_t TextColor);

// The engine's error report: the registered error handler first, else the box with the place and the
// description, waiting for Space. Returns normally.
void ReportError(const std::string& Place, const std::string& Description, int32_t number);

// Where the box's parts go for a message measured halfW by TH around the centre (cx, cy).
struct BoxLayout {
    float titleLeft, titleTop, titleRight, titleBottom;
    float bodyLeft, bodyTop, bodyRight, bodyBottom;
    float textX, titleY, messageY, promptY;
};
BoxLayout layoutBox(float cx, float cy, int32_t halfW, int32_t TH);

} // namespace qx::QuillmarenGUI
