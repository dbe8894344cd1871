// The engine-wide state: one structure per thread, with a sub-structure per area.
#pragma once

#include "engine/actors/ActorState.h"
#include "engine/core/CoreState.h"
#include "engine/core/DeviceState.h"
#include "engine/core/InputState.h"
#include "engine/landscape/LandscapeAreaState.h"
#include "engine/levels/LevelState.h"
#include "engine/mesh/LightmapState.h"
#include "engine/mesh/MeshState.h"
#include "engine/overlay/OverlayState.h"
#include "engine/scene/SceneState.h"
#include "engine/scene/ShaderState.h"

namespace qx {

struct EngineState {
    EngineState() = default;
    // The input engine goes first: its teardown reads the input state, which the members' own order
    // would destroy before the core state.
    ~EngineState() { core.CurrentInputEngine.reset(); }
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    CoreState core;       // log, settings, object slots, timing
    DeviceState device;   // the graphics device and its matrices
    InputState input;     // keyboard, mouse and controllers
    MeshState mesh;       // the mesh table
    SceneState scene;     // scene, camera, texture, material and light tables
    OverlayState overlay; // 2D layer, fonts, screen effects
    LightmapState lightmap; // light-map textures of mesh groups
    ShaderState shader;   // the shader table
    LandscapeAreaState landscape; // the slots into the current landscape
    ActorState actors;    // the actor list
    LevelState level;     // the current level's collision slot
};

// The calling thread's engine state, made at its first use. It goes when its thread ends, but not when the
// thread ends the process (exit(), a return from main): the process's exit handlers may still release engine
// objects kept in globals and statics.
EngineState& engineState();
// The calling thread's state, or nullptr when it has made none (looking does not make one).
EngineState* engineStateIfMade();
// Engine objects are listed in the state of the thread that made them, and one may be released on another
// thread (a client's global, by exit() there): every thread changes or reads the lists of engine objects, the
// device owner and an object's link to its state under this lock. Taken again on a thread that holds it (a
// signal handler's exit releasing a global while a list was changing), it is not held, and the caller leaves
// the lists alone.
class EngineObjectsLock {
public:
    EngineObjectsLock();
    ~EngineObjectsLock();
    EngineObjectsLock(const EngineObjectsLock&) = delete;
    EngineObjectsLock& operator=(const EngineObjectsLock&) = delete;

    explicit operator bool() const { return held_; }

private:
    bool held_ = false;
};
// The engine's device; throws qx::Error (object missing) naming the method when there is none.
gfx::Device& requireDevice(const char* method);
// The same for a state the caller already holds (loops over many objects look the state up once).
gfx::Device& requireDevice(EngineState& es, const char* method);

} // namespace qx
