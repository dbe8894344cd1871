// The editor's engine steps connected to the real engine: the per-map engine objects, the ground
// texture, the block meshes, the map reset's engine part, the main loop's frame calls and the editor
// textures dialog's scene calls.
#pragma once

#include "editor/terrain/GenerationProgress.h"

#include <string>

namespace qx {
class Mesh8;
}

namespace ProgramEngine {

// Installs every engine step of the editor (run once the main window exists).
void Install();

// New InputEngine8, Scene8 and Screen8 of a map, in this order; the tools read the new input.
void CreateEngineObjects();
// The per-map input, scene and 2D objects dropped, in this order; the tools rest.
void DropEngineObjects();
// The per-map objects dropped, then the engine; it must run while the engine's per-thread state exists.
void ReleaseEngine();
// From now on ReleaseEngine also runs when this thread ends, before the engine's per-thread state goes,
// whatever ends the program: Qt calls exit() when its display connection breaks, which destroys the
// thread's objects first and never reaches the main window's destructor. Run once the engine has started.
void ReleaseEngineWithThread();

// Scene8.LoadTexture(path, -1, -1, "Ground") on the map's scene.
void LoadGroundTexture(const std::string& path);
// Scene8.LoadTexture(path, -1, -1, name) on the map's scene; nothing without a scene.
void LoadSceneTexture(const std::string& path, const std::string& name);

// A block mesh of the old map: its materials deleted and the mesh disabled (the reset then removes it
// from the engine's mesh table).
void ReleaseBlockMesh(qx::Mesh8& mesh);

// The block meshes of a new terrain (errors passed over, progress shown) and of a loaded document
// (slots allocated first, errors thrown).
void BuildNewMapMeshes(GenerationProgress& progress);
void BuildDocumentMeshes();

// Whether the engine and the map's scene and 2D layer exist, so a frame can be drawn.
bool FrameReady();

// Shows the last finished frame on the view again (it was uncovered while the loop was paused); before
// the first frame, or after the device changed size, the view shows the engine's background colour.
void PresentLastFrame();
// The device's back buffer no longer holds a finished frame (it was reset to a new size).
void ForgetLastFrame();

// Whether the next frame would show what the view shows: a frame is on it, the fly camera and the
// input, read afresh, are at rest, and the frame counter shows a measured rate.
bool ViewUnchanged();

// Whether the frame counter has measured a whole second of drawing since the engine started.
bool CounterMeasured();

// The time since the last frame end went by with nothing drawn: it counts neither as the next
// frame's time nor as time of the frame counter. Nothing before the first frame end.
void SkipUndrawnTime();

} // namespace ProgramEngine
