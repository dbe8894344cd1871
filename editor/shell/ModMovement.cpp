// The fly camera: settings, state and the per-iteration steps (camera, picking, stroke bookkeeping).
#include "editor/shell/ModMovement.h"

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModViewport.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModTools.h"
#include "editor/tools/ModTouchUp.h"
#include "engine/core/InputEngine8.h"
#include "engine/core/Quillmaren8.h"
#include "engine/scene/CollisionResult8.h"
#include "engine/scene/Scene8.h"
#include "runtime/NumberText.h"

#include <cmath>
#include <optional>

namespace ModMovement {

namespace {

// The program's own value of pi.
constexpr double kPi = 3.141596;
// CameraPitch is clamped to plus or minus this after each turn, so tan(pitch) in place stays
// finite, at about 3.6 at the limit.
constexpr float kPitchLimit = 1.3f;
// Touch Up keys repeat once per iteration after this many milliseconds.
constexpr float kKeyRepeatMs = 250;
// Blending modes given to SetBlendingMode: kBlendNo clears a block's highlight and kBlendAdd sets
// it.
constexpr int16_t kBlendNo = 0;
constexpr int16_t kBlendAdd = 2;

bool key(const qx::InputEngine8& input, int32_t code) { return input.IsKeyPressed(code); }

// The block's mesh, or nullptr when the block has none (no map, or a number outside the map).
qx::Mesh8* blockMesh(int32_t block)
{
    // Block numbers run from 1 to BlockTotal, and BlockMeshes is also checked for enough entries
    // before indexing.
    if (block < 1 || block > ModVariables::BlockTotal()) return nullptr;
    if (static_cast<int64_t>(ModVariables::BlockMeshes.size()) < block) return nullptr;
    qx::Mesh8& mesh = ModVariables::BlockMeshes[block];
    return mesh.isNothing() ? nullptr : &mesh;
}

// Set by SamplePointer at each frame end and cleared by ResetDefaults; until the first sample,
// pointer() reads the live position.
std::optional<ModViewport::Pointer> FramePointer;

// The pointer that goes with the engine's buttons: the one kept at the last frame end.
ModViewport::Pointer pointer() { return FramePointer ? *FramePointer : ModViewport::PointerInView(); }

// Hands the engine the same pointer position that goes with its buttons, before MoveCamera reads
// the mouse state back.
void pointerIntoEngine(qx::InputEngine8& input)
{
    const ModViewport::Pointer p = pointer();
    int32_t x = p.x;
    int32_t y = p.y;
    input.SetMousePosition(x, y);
    input.RenderMouse();
}

// Ctrl or Alt held: the letters are menu accelerators and shortcuts (Alt+E, Ctrl+W), not flying.
bool commandKeysHeld(const qx::InputEngine8& input)
{
    return key(input, qx::QX_KEY_LEFTCONTROL) || key(input, qx::QX_KEY_RCONTROL) || key(input, qx::QX_KEY_ALT_LEFT) ||
           key(input, qx::QX_KEY_ALT_RIGHT);
}

// Each test sets (not adds to) a speed; a later one overrides an earlier one.
void speedsFromKeys(const qx::InputEngine8& input)
{
    if (commandKeysHeld(input)) return;
    // Speeds become velocities at a tenth: a WalkSpeed of 10 gives a velocity of 1, before Decay
    // takes its step.
    const float walk = static_cast<float>(static_cast<double>(WalkSpeed) / 10);
    const float strafe = static_cast<float>(static_cast<double>(StrafeSpeed) / 10);
    if (key(input, qx::QX_KEY_UP)) WalkVelocity = walk;
    else if (key(input, qx::QX_KEY_DOWN)) WalkVelocity = -walk;
    if (key(input, qx::QX_KEY_LEFT)) StrafeVelocity = strafe;
    else if (key(input, qx::QX_KEY_RIGHT)) StrafeVelocity = -strafe;
    // W/S and A/D are tested after the arrows, so they win when both are held.
    if (key(input, qx::QX_KEY_W)) WalkVelocity = walk;
    else if (key(input, qx::QX_KEY_S)) WalkVelocity = -walk;
    if (key(input, qx::QX_KEY_A)) StrafeVelocity = strafe;
    else if (key(input, qx::QX_KEY_D)) StrafeVelocity = -strafe;
}

// With a PageUp or PageDown held, a corner steps at once when the key time is 0, then on every
// iteration once the time passes 250 ms. At 16 ms per iteration the first repeat comes on the 17th
// iteration, when the time is 256.
void touchUpKeys(const qx::InputEngine8& input, int32_t elapsed, bool middleDown)
{
    const bool up = key(input, qx::QX_KEY_PAGEUP);
    const bool down = key(input, qx::QX_KEY_PAGEDOWN);
    if (up || down) {
        TouchUpKeyDirection = up ? 1 : -1;
        if (TouchUpKeyTime == 0 || TouchUpKeyTime > kKeyRepeatMs) ModTouchUp::StepCorner();
        TouchUpKeyTime = static_cast<float>(static_cast<double>(TouchUpKeyTime) + elapsed);
    } else {
        TouchUpKeyDirection = 0;
        TouchUpKeyTime = 0;
    }
    // L or the middle button toggles a corner lock once per press: LockKeyHeld blocks further
    // toggles until both are released.
    if (key(input, qx::QX_KEY_L) || middleDown) {
        if (!LockKeyHeld) ModTouchUp::ToggleCornerLock();
        LockKeyHeld = true;
    } else {
        LockKeyHeld = false;
    }
}

void wheel()
{
    // Only the sign of the wheel change counts, so each iteration cycles by at most one step,
    // however far the wheel turned.
    const int direction = Wheel > LastWheel ? 1 : (Wheel < LastWheel ? -1 : 0);
    if (direction != 0) {
        if (menuChecked("cmdTouchUp")) ModTouchUp::CycleCorner(direction);
        if (menuChecked("cmdMountain")) ModMountain::CycleRadius(direction);
    }
    LastWheel = Wheel;
}

void turn(const qx::InputEngine8& input, int32_t mx, int32_t my, bool rightDown)
{
    // A sensitivity of 0 would divide by zero: the camera does not turn then.
    if (Sensitivity == 0) return;
    const double sensitivity = Sensitivity;
    // A right-button drag turns by the mouse movement over the sensitivity: a movement of 50 at
    // Sensitivity 100 turns 0.5.
    if (rightDown) {
        CameraPitch = static_cast<float>(CameraPitch - my / sensitivity);
        CameraYaw = static_cast<float>(CameraYaw - mx / sensitivity);
        return;
    }
    if (commandKeysHeld(input)) return;
    // The keyboard turn is per iteration, not scaled by elapsed time: WalkSpeed 10 and Sensitivity
    // 100 give 10 / 2.5 / 100 = 0.04.
    const double rate = static_cast<double>(WalkSpeed) / 2.5 / sensitivity;
    if (key(input, qx::QX_KEY_E)) CameraYaw = static_cast<float>(CameraYaw - rate);
    else if (key(input, qx::QX_KEY_Q)) CameraYaw = static_cast<float>(CameraYaw + rate);
    if (key(input, qx::QX_KEY_END)) CameraPitch = static_cast<float>(CameraPitch - rate);
    else if (key(input, qx::QX_KEY_HOME)) CameraPitch = static_cast<float>(CameraPitch + rate);
}

// Walking moves along the yaw and strafing moves at yaw plus a quarter turn, both scaled by
// elapsed time. Height changes by the walk velocity times tan(pitch), and Inverse 1 flips it. The
// look-at point is one unit ahead horizontally and tan(pitch) above or below.
void place(qx::Scene8& scene, int32_t elapsed)
{
    const double dt = elapsed;
    const double yaw = CameraYaw;
    const double h = kPi / 2;
    const double climb = static_cast<double>(WalkVelocity) * std::tan(static_cast<double>(CameraPitch)) * dt;
    CameraX = static_cast<float>(CameraX + WalkVelocity * std::cos(yaw) * dt + StrafeVelocity * std::cos(yaw + h) * dt);
    CameraY = static_cast<float>(Inverse == 1 ? CameraY - climb : CameraY + climb);
    CameraZ = static_cast<float>(CameraZ + WalkVelocity * std::sin(yaw) * dt + StrafeVelocity * std::sin(yaw + h) * dt);
    const double lift = std::tan(static_cast<double>(CameraPitch));
    LookAtX = static_cast<float>(CameraX + std::cos(yaw));
    LookAtY = static_cast<float>(Inverse == 1 ? CameraY - lift : CameraY + lift);
    LookAtZ = static_cast<float>(CameraZ + std::sin(yaw));
    scene.SetCamera(CameraX, CameraY, CameraZ, LookAtX, LookAtY, LookAtZ);
}

// Whether the pick ray hit a block; the block's number when it did.
bool pickedBlock(qx::Scene8& scene, int32_t x, int32_t y, int32_t& block)
{
    // PickResult keeps the engine's result for others to read, and even a miss replaces it; the
    // test is against bounding boxes.
    PickResult = scene.MousePicking(x, y, qx::QX_COLLIDE_MESH, qx::QX_TESTTYPE_BOUNDINGBOX);
    if (!PickResult || !PickResult->IsCollision()) return false;
    const qx::Mesh8 mesh = PickResult->GetCollisionMesh();
    if (mesh.isNothing()) return false;
    // A hit mesh whose name is not a valid block number counts as no hit.
    block = BlockOfMeshName(mesh.GetMeshName());
    return block != 0;
}

// Undo is saved once, at the first iteration of a press on a selected block. Each iteration with
// the button up ends the stroke and calls LeftButtonUp.
void strokeBookkeeping(bool leftDown)
{
    if (leftDown) {
        if (SelectedBlock != 0) {
            if (!StrokeStarted) ModUndoRedo::SaveUndo();
            StrokeStarted = true;
        }
    } else {
        StrokeStarted = false;
        ModTools::LeftButtonUp();
    }
}

} // namespace

// Takes a step of acceleration / 10 when half the speed is at least the acceleration, otherwise
// speed / 20, and moves toward zero without crossing it. With speed 10 and acceleration 2, half is
// 5, so the step is 0.2. A held key keeps the velocity at 1 - 0.2 = 0.8, and on release it reaches
// 0 in four iterations.
float Decay(float velocity, float speed, float acceleration)
{
    const float half = static_cast<float>(static_cast<double>(speed) / 2);
    const double step = half >= acceleration ? static_cast<double>(acceleration) / 10 : static_cast<double>(speed) / 20;
    if (velocity > 0) {
        const double v = velocity - step;
        return v < 0 ? 0.0f : static_cast<float>(v);
    }
    if (velocity < 0) {
        const double v = velocity + step;
        return v > 0 ? 0.0f : static_cast<float>(v);
    }
    return velocity;
}

// The order matters: keys set velocities, Decay then runs on them, and turning and the pitch clamp
// come before place reads the pitch.
void MoveCamera()
{
    if (MoveCameraHook) {
        MoveCameraHook();
        return;
    }
    qx::InputEngine8* input = ModVariables::EngineInput.get();
    qx::Scene8* scene = ModVariables::EngineScene.get();
    // Without the engine's input, scene or core, the camera does not move this iteration.
    if (input == nullptr || scene == nullptr || !ModVariables::Engine) return;
    pointerIntoEngine(*input);
    int32_t mx = 0, my = 0, roll = 0;
    int16_t left = 0, right = 0, middle = 0;
    input->GetMouseState(mx, my, &left, &right, &middle, &roll);
    Wheel = roll;
    const int32_t elapsed = ModVariables::Engine->TimeElapsed();
    speedsFromKeys(*input);
    if (menuChecked("cmdTouchUp")) touchUpKeys(*input, elapsed, middle != 0);
    WalkVelocity = Decay(WalkVelocity, WalkSpeed, WalkAcceleration);
    StrafeVelocity = Decay(StrafeVelocity, StrafeSpeed, StrafeAcceleration);
    wheel();
    turn(*input, mx, my, right != 0);
    if (CameraPitch > kPitchLimit) CameraPitch = kPitchLimit;
    if (CameraPitch < -kPitchLimit) CameraPitch = -kPitchLimit;
    place(*scene, ModVariables::Engine->TimeElapsed());
}

// Reads the absolute mouse state; the selection follows the pointer only while no edit button is
// down, so a drag keeps editing the block it started on.
void PickBlock()
{
    if (PickBlockHook) {
        PickBlockHook();
        return;
    }
    qx::InputEngine8* input = ModVariables::EngineInput.get();
    qx::Scene8* scene = ModVariables::EngineScene.get();
    if (input == nullptr || scene == nullptr) return;
    int32_t x = 0, y = 0;
    int16_t left = 0, right = 0;
    input->GetAbsMouseState(x, y, &left, &right);
    const bool leftDown = left != 0;
    // A pointer outside the view picks nothing: a block the pointer is not over is never selected,
    // and a press on another control never edits one.
    const bool inView = pointer().inside;
    int32_t block = 0;
    const bool hit = inView && pickedBlock(*scene, x, y, block);
    if (menuChecked("cmdTouchUp")) {
        // In Touch Up, PageUp and PageDown count as the edit button too, and EditButtonUp is not
        // called.
        EditButtonDown = key(*input, qx::QX_KEY_PAGEUP) || key(*input, qx::QX_KEY_PAGEDOWN) || leftDown;
    } else {
        EditButtonDown = leftDown;
        if (!leftDown) ModTools::EditButtonUp();
    }
    // Any edit press marks the document unsaved, even when no block is selected.
    if (EditButtonDown) ModVariables::FileSaved = false;
    if (hit && !EditButtonDown) {
        if (SelectedBlock != 0) UnhighlightBlock(SelectedBlock);
        SelectedBlock = block;
        HighlightBlock(SelectedBlock);
    }
    strokeBookkeeping(leftDown);
}

// Accepts only a name that converts to a whole number from 1 to BlockTotal; a value of 3.5, 0 or
// one past the total gives 0. The negated comparison also rejects NaN.
int32_t BlockOfMeshName(const std::string& name)
{
    const double value = rt::val(name);
    if (!(value >= 1) || value > ModVariables::BlockTotal()) return 0;
    const double whole = std::floor(value);
    if (whole != value) return 0;
    return static_cast<int32_t>(whole);
}

void UnhighlightBlock(int32_t block)
{
    // Only unhighlighting has a hook; HighlightBlock always goes to the mesh.
    if (UnhighlightBlockHook) {
        UnhighlightBlockHook(block);
        return;
    }
    if (qx::Mesh8* mesh = blockMesh(block)) mesh->SetBlendingMode(kBlendNo, -1);
}

void HighlightBlock(int32_t block)
{
    if (qx::Mesh8* mesh = blockMesh(block)) mesh->SetBlendingMode(kBlendAdd, -1);
}

// At rest means no velocity, no key, no mouse button and a wheel still at the value wheel() last
// saw; with no input device, it is always at rest.
bool AtRest()
{
    if (WalkVelocity != 0 || StrafeVelocity != 0) return false;
    const qx::InputEngine8* input = ModVariables::EngineInput.get();
    if (input == nullptr) return true;
    int32_t key1 = 0, key2 = 0;
    input->GetKeyPressed(key1, key2);
    int32_t mx = 0, my = 0, roll = 0;
    int16_t left = 0, right = 0, middle = 0;
    input->GetMouseState(mx, my, &left, &right, &middle, &roll);
    return key1 == 0 && left == 0 && right == 0 && middle == 0 && roll == LastWheel;
}

void SamplePointer() { FramePointer = ModViewport::PointerInView(); }

// Only a positive selection is unhighlighted; the edit button is released with it.
void DropSelection()
{
    if (SelectedBlock > 0) UnhighlightBlock(SelectedBlock);
    SelectedBlock = 0;
    EditButtonDown = false;
}

void ResetCamera()
{
    CameraX = 0;
    CameraY = 200;
    CameraZ = 0;
    LookAtX = 0;
    LookAtY = 20;
    LookAtZ = 50;
    CameraPitch = 0;
    CameraYaw = 0;
}

// Restores the settings and clears the velocities, selection, stroke, pick and wheel state, then
// puts the camera back through ResetCamera.
void ResetDefaults()
{
    FramePointer.reset();
    WalkSpeed = 10;
    StrafeSpeed = 10;
    WalkAcceleration = 2;
    StrafeAcceleration = 2;
    Sensitivity = 100;
    Inverse = 0;
    SelectedBlock = 0;
    EditButtonDown = false;
    StrokeStarted = false;
    PickResult.reset();
    TouchUpKeyDirection = 0;
    TouchUpKeyTime = 0;
    LockKeyHeld = false;
    WalkVelocity = 0;
    StrafeVelocity = 0;
    Wheel = 0;
    LastWheel = 0;
    ResetCamera();
}

} // namespace ModMovement
