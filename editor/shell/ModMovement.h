// The fly camera: its settings and state, the block under the mouse, and the two per-iteration steps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
// Set while the edit button is held.
inline bool EditButtonDown = false;

// The Touch Up keys: 1 while Page Up is held, -1 while Page Down is held, 0 otherwise; and how long
// the key has been held (milliseconds).
inline int16_t TouchUpKeyDirection = 0;
inline float TouchUpKeyTime = 0;

// Camera position, look-at point and orientation (radians).
inline float CameraX = 0;
inline float CameraY = 200;
inline float CameraZ = 0;
inline float LookAtX = 0;
inline float LookAtY = 20;
inline float LookAtZ = 50;
inline float CameraPitch = 0;
inline float CameraYaw = 0;

// Keyboard and mouse move the camera; runs the hook (nothing until the camera is built).
void MoveCamera();
inline std::function<void()> MoveCameraHook;

// The block under the mouse becomes SelectedBlock; runs the hook (nothing until picking is built).
void PickBlock();
inline std::function<void()> PickBlockHook;

// Drops the selection: the highlight of the selected block removed (the hook, given the block),
// then SelectedBlock = 0 and EditButtonDown = False.
void DropSelection();
inline std::function<void(int32_t block)> UnhighlightBlockHook;

// Camera back to (0, 200, 0) looking at (0, 20, 50), pitch and yaw 0.
void ResetCamera();

// Every setting and state of this module back to its default.
void ResetDefaults();

} // namespace ModMovement
