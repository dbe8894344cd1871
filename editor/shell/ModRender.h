// Stopping the main loop for a dialog, closing a dialog so the loop runs again, and the per-iteration
// interface and overlay steps.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace ModRender {

// True only while CloseDialog hides and unloads a dialog, so its close handler is not a second Cancel.
inline bool ClosingDialog = false;

// Set once the program is ending: no dialog runs its Cancel and no loop starts again.
inline bool ProgramEnding = false;

// LoopRunning = False and the selection cleared.
void StopLoop();

// Hides and unloads the dialog (the object is deleted once control returns to the event loop), then
// restarts the main loop when a map exists and it is not running. A null dialog only restarts.
void CloseDialog(QWidget* dialog);

// Moves the four vertices of every block mesh to its corner points and recomputes its bounds.
// A hook, when set, runs in its place (tests count the updates with it).
void UpdateMeshes();
inline std::function<void()> UpdateMeshesHook;

// Coordinate box, toolbar tool buttons, frame counter and mip-mapping brought up to date. A set hook
// runs instead (tests of the loop's order).
void SyncInterface();
inline std::function<void()> SyncInterfaceHook;

// The 2D overlays of one iteration: locked points, highlights, information panel; each draws on the
// map's 2D layer and does nothing without it. A set hook runs instead.
void DrawLockedPoints();
void DrawHighlights();
void DrawInfo();
inline std::function<void()> DrawLockedPointsHook;
inline std::function<void()> DrawHighlightsHook;
inline std::function<void()> DrawInfoHook;

// The four edges and the diagonal of one block in a colour (components 0 to 1); block 0 draws nothing.
void DrawBlockOutline(float block, float red, float green, float blue);
// The cube marker on one point and, when allowed, its coordinate label.
void DrawPointMarker(float point, float red, float green, float blue, bool showInfo);

// Packed opaque ARGB of colour components 0 to 1 (alpha 0 to 1 too), as the engine's RGBA packs them.
int32_t PackColor(float red, float green, float blue, float alpha = 1.0f);

// The origin shown for the selected block: with Touch Up checked the chosen corner's coordinates,
// otherwise the average of the four corners, each rounded halves to even; 0 0 0 with no corner.
struct Origin {
    float X = 0, Y = 0, Z = 0;
};
Origin SelectionOrigin();

// The text of the coordinate box: "No Selection." or "Block: b Origin: X Z Y".
std::string CoordText();

// The five lines of the information panel: tool, radius, block, origin, grid.
std::array<std::string, 5> InfoLines();

// Whether a point's label may be drawn: nearer than 2048 units to the camera and strictly in front
// of the plane through the camera across the viewing direction.
bool LabelAllowed(float x, float y, float z);

// The label's screen position: the projected point rounded halves to even; false when it lies
// beyond any screen (a point almost in the camera's plane projects to huge or undefined values).
bool LabelPosition(float projectedX, float projectedY, int32_t& x, int32_t& y);

// Flags of this module back to their defaults (hooks are left alone).
void ResetDefaults();

} // namespace ModRender
