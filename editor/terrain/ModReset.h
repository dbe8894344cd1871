// The map reset before a terrain is replaced: old block meshes released, loop stopped, camera, undo
// and document flags reset, menus and toolbar in the state of a fresh terrain.
#pragma once

#include "engine/mesh/Mesh8.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ModReset {

// Whether a map has been built or loaded; set by every reset and never cleared.
inline bool MapExists = false;

// The engine calls of the reset, installed by the program: the block mesh's materials deleted and the
// mesh disabled, and the per-map input, scene and 2D objects dropped. Empty calls do nothing.
struct EngineCalls {
    std::function<void(qx::Mesh8& mesh)> ReleaseMesh;
    std::function<void()> DropEngineObjects;
};
inline EngineCalls Engine;

inline constexpr const char* kResetLogLine = "RL RESET : RL Reset";

// The reset: selection dropped, every block mesh of the old terrain released and removed from the
// engine's mesh table, loop stopped, engine objects dropped, camera, undo level, document flags and
// last export path reset, the menus reset, MapExists set, locked points honoured again, one log line.
void ResetMap();

// The menu and toolbar part of the reset.
void ResetMenus();

// Every setting of this module back to its default (the engine calls are left alone).
void ResetDefaults();

} // namespace ModReset
