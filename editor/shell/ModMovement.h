// The fly camera: its settings and state, the block under the mouse, and the two per-iteration steps.
#pragma once

#include "engine/core/QxTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qx {
class CollisionResult8;
}

namespace ModMovement {

// Camera settings ([Cammera] of the configuration file).
inline float WalkSpeed = 10;
inline float StrafeSpeed = 10;
inline float WalkAcceleration = 2;
inline float StrafeAcceleration = 2;
inline float Sensitivity = 100;
inline int16_t Inverse = 0;

// The block under the mouse, 0 for none.
inline int32_t SelectedBlock = 0;
// Set while the edit button is held; picking is frozen meanwhile.
inline bool EditButtonDown = false;
// The undo snapshot of the current press has been taken.
inline bool StrokeStarted = false;
// This iteration's picking result.
inline std::shared_ptr<qx::CollisionResult8> PickResult;

// The Touch Up keys: 1 while Page Up is held, -1 while Page Down is held, 0 otherwise; and how long
// the key has been held (milliseconds).
inline int16_t TouchUpKeyDirection = 0;
inline float TouchUpKeyTime = 0;
// The lock key (L or the middle button) was down in the previous iteration.
inline bool LockKeyHeld = false;

// Speeds in world units per millisecond: forward, and sideways (positive to the left).
inline float WalkVelocity = 0;
inline float StrafeVelocity = 0;
// Mouse wheel position of this iteration and of the previous one.
inline int32_t Wheel = 0;
inline int32_t LastWheel = 0;

// Camera position, look-at point and orientation (radians).
inline float CameraX = 0;
inline float CameraY = 200;
inline float CameraZ = 0;
inline float LookAtX = 0;
inline float LookAtY = 20;
inline float LookAtZ = 50;
inline float CameraPitch = 0;
inline float CameraYaw = 0;

// Keyboard and mouse fly the camera over the map's input object and hand it to the scene; the Touch
// Up keys and the wheel work on their tools. Nothing without the engine's per-map objects. A set
// hook runs instead (tests of the loop's order).
void MoveCamera();
inline std::function<void()> MoveCameraHook;

// The block under the pointer becomes SelectedBlock and is highlighted (frozen while the edit button
// is held); a press over a block takes the stroke's undo snapshot. Nothing without the engine's
// per-map objects. A set hook runs instead.
void PickBlock();
inline std::function<void()> PickBlockHook;

// Keeps the pointer as it is now, when the engine has just read the buttons at the end of a frame: the
// next iteration's camera, picking and tool steps take this pointer with those buttons, so a release
// followed at once by a move away never reaches a stroke as a drag with the button still down. Until the
// first frame has ended they read the pointer as it is.
void SamplePointer();

// Whether the next MoveCamera and PickBlock would leave everything as it is: the camera has no speed
// left, and the input read at the last frame end holds no key, no button and no unread wheel turn.
bool AtRest();

// Drops the selection: the highlight of the selected block removed, then SelectedBlock = 0 and
// EditButtonDown = False.
void DropSelection();
// Takes the highlight off a block's mesh (a block with no mesh is passed over); a set hook runs
// instead.
void UnhighlightBlock(int32_t block);
inline std::function<void(int32_t block)> UnhighlightBlockHook;
// Draws a block's mesh with additive blending (a block with no mesh is passed over).
void HighlightBlock(int32_t block);

// The block number a picked mesh's name stands for: its leading number, 0 when that is not the
// number of a block of the map.
int32_t BlockOfMeshName(const std::string& name);

// One iteration's speed decay (held speed and acceleration of the axis).
float Decay(float velocity, float speed, float acceleration);

// Camera back to (0, 200, 0) looking at (0, 20, 50), pitch and yaw 0.
void ResetCamera();

// Every setting and state of this module back to its default.
void ResetDefaults();

} // namespace ModMovement
