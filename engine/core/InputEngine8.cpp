// The engine's keyboard and mouse object: device set-up, the per-frame state update and the key and mouse queries.
#include "engine/core/InputEngine8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/GameControllers8.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/platform/input/FedInputBackend.h"
#include "engine/platform/input/X11InputBackend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qx {

namespace {

// Full screen takes the exclusive foreground level, a window the non-exclusive background level
// (see construct).
constexpr int32_t kExclusiveForeground = QX_COOP_EXCLUSIVE | QX_COOP_FOREGROUND;
constexpr int32_t kNonExclusiveBackground = QX_COOP_NONEXCLUSIVE | QX_COOP_BACKGROUND;
// Code thrown by SetMouseSensitivity when the rounded value leaves the int32 range.
constexpr int32_t kOverflow = 6;

InputState& input()
{
    return engineState().input;
}

void log(const std::string& text)
{
    QuillmarenGlobal::WriteLog(text);
}

std::string hexCode(int32_t code)
{
    char text[16];
    // The cast to unsigned shows a negative result as its bit pattern: -1 prints "0xFFFFFFFF".
    // Sixteen chars hold "0x", eight digits and the terminator.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

std::string resultText(int32_t code)
{
    // The missing-object code has its own text; every other code goes to inputResultText.
    if (code == QX_ERR_OBJECT_MISSING) return "Object variable or With block variable not set";
    return inputResultText(code);
}

// Logs a failed construction step; construction goes on.
void logConstructionStep(int32_t code)
{
    if (code == QX_INPUT_OK) return;
    log("INPUT ERROR : Class_Initialize (" + resultText(code) + " " + hexCode(code) + ")");
}

bool headless()
{
    const char* value = std::getenv("QX_HEADLESS");
    // Only exactly "1" counts; any other value leaves X11 to be tried.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

std::shared_ptr<InputBackend> makeBackend()
{
    InputState& in = input();
    // A set factory wins over both built-in backends, headless or not. Its result may be null,
    // which construct handles.
    if (in.BackendFactory) return in.BackendFactory();
    if (!headless()) {
        // If X11 cannot open, the fed backend is used instead.
        if (auto x11 = X11InputBackend::Open()) return x11;
    }
    return std::make_shared<FedInputBackend>();
}

int32_t wrapSub(int32_t a, int32_t b)
{
    // Unsigned arithmetic wraps instead of overflowing a signed int: INT32_MIN minus 1 gives
    // INT32_MAX.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Places the mouse from the raw axes: the offsets move whenever the position would leave 0..size.
void placeAxis(int32_t raw, int32_t size, int32_t& offset, int32_t& position)
{
    // With size 640 and offset 100, raw 50 gives p=-50, so offset becomes 50 and p 0. Raw 800
    // gives p=700, so offset becomes 160 and p 640. Turning back moves off the edge at once.
    int32_t p = wrapSub(raw, offset);
    if (p < 0) {
        offset = raw;
        p = 0;
    }
    if (p > size) {
        offset = wrapSub(raw, size);
        p = size;
    }
    position = p;
}

// One input update; returns the failing device result, or 0. Fields not yet refreshed keep their values.
int32_t runUpdate()
{
    InputState& in = input();
    if (!in.DirectInput) return QX_ERR_OBJECT_MISSING;
    InputBackend& devices = *in.DirectInput;
    // Steps run in order: poll keyboard, read keyboard, read mouse. The first failure returns,
    // leaving the later state and all of AbsoluteMouse stale.
    if (int32_t hr = devices.PollKeyboard(); hr != QX_INPUT_OK) return hr;
    if (int32_t hr = devices.ReadKeyboard(in.KeyState); hr != QX_INPUT_OK) return hr;
    if (int32_t hr = devices.ReadMouse(in.MouseState); hr != QX_INPUT_OK) return hr;
    AbsoluteMouseRecord& m = in.AbsoluteMouse;
    const int32_t rawX = in.MouseState.X;
    const int32_t rawY = in.MouseState.Y;
    // A negative back-buffer size is taken as 0, pinning the position at 0.
    placeAxis(rawX, std::max(in.BackBufferWidth, 0), m.OffsetX, m.X);
    placeAxis(rawY, std::max(in.BackBufferHeight, 0), m.OffsetY, m.Y);
    // Deltas use raw values, not clamped ones, so movement is still reported while pinned at an
    // edge.
    m.DeltaX = wrapSub(rawX, m.LastRawX);
    m.DeltaY = wrapSub(rawY, m.LastRawY);
    m.LastRawX = rawX;
    m.LastRawY = rawY;
    return QX_INPUT_OK;
}

} // namespace

std::shared_ptr<InputEngine8> InputEngine8::Create()
{
    // The private Token keeps construction inside Create. construct needs shared_from_this and
    // weak_from_this, which work only once a shared_ptr owns the object.
    auto engine = std::make_shared<InputEngine8>(Token{});
    engine->construct();
    return engine;
}

void InputEngine8::construct()
{
    log("INPUT : Global initialization");
    InputState& in = input();
    // On this early return there is no backend, controllers_ stays null, InputEnabled is
    // untouched, and the object does not become CurrentInputEngine.
    if (!in.EngineInitialized) {
        log("INPUT ERROR : The 3D engine must be initialized before. InputEngine");
        return;
    }
    in.DirectInput = makeBackend();
    // A weak reference, so this object does not keep the backend alive; ownsDevices compares
    // against it later.
    createdBackend_ = in.DirectInput;
    const int32_t level = in.FullScreen ? kExclusiveForeground : kNonExclusiveBackground;
    if (in.DirectInput) {
        openKeyboard(level);
        openMouse(level);
    } else {
        // Without the input system every device step fails; each failure is logged and construction goes on.
        for (int step = 0; step < 2; ++step) logConstructionStep(QX_ERR_OBJECT_MISSING);
    }
    controllers_ = GameControllers8::Create();
    // The parent link is weak, so the controllers do not keep this object alive.
    controllers_->SetParent(weak_from_this());
    mouseSensitivity_ = 1;
    logConstructionStep(in.DirectInput ? in.DirectInput->PollKeyboard() : QX_ERR_OBJECT_MISSING);
    try {
        // Only Error is caught here; any other exception leaves Create.
        controllers_->GetControllers();
    } catch (const Error& e) {
        log("INPUT ERROR : Class_Initialize (" + e.description() + " " + hexCode(e.code()) + ")");
    }
    in.InputEnabled = true;
    // Replaces any earlier current engine.
    engineState().core.CurrentInputEngine = shared_from_this();
}

void InputEngine8::openKeyboard(int32_t level)
{
    InputBackend& devices = *input().DirectInput;
    logConstructionStep(devices.OpenKeyboard(level));
    if (level == kExclusiveForeground) log("INPUT : Key Exclusive ");
    // Acquiring is tried even when opening failed; each failure is logged on its own.
    logConstructionStep(devices.AcquireKeyboard());
    log("INPUT : Keyboard Acquired");
}

void InputEngine8::openMouse(int32_t level)
{
    InputState& in = input();
    InputBackend& devices = *in.DirectInput;
    logConstructionStep(devices.OpenMouse(level));
    if (level == kExclusiveForeground) log("INPUT : Mouse Exclusive");
    logConstructionStep(devices.AcquireMouse());
    logConstructionStep(devices.ReadMouse(in.MouseState));
    AbsoluteMouseRecord& m = in.AbsoluteMouse;
    // Seeding the offset and last raw value with the current raw reading makes the first update
    // place the mouse at 0,0 with zero delta. If the read failed, the previous MouseState values
    // are used.
    m.OffsetX = m.LastRawX = in.MouseState.X;
    m.OffsetY = m.LastRawY = in.MouseState.Y;
    log("INPUT : ABS Mouse Acquired");
}

bool InputEngine8::ownsDevices() const
{
    const std::shared_ptr<InputBackend> mine = createdBackend_.lock();
    // False when the backend has expired or a newer object has replaced the engine-wide one.
    return mine != nullptr && mine == input().DirectInput;
}

InputEngine8::~InputEngine8()
{
    try {
        // The controllers are released even when this object does not own the devices.
        controllers_.reset();
        // Only the object that made the engine-wide devices releases them; a newer one may be using others.
        if (!ownsDevices()) return;
        UnloadDevices();
        InputState& in = input();
        in.DirectInput->CloseDevices();
        // Dropping the engine-wide pointer makes later Poll calls throw the missing-object error
        // and updates return it.
        in.DirectInput.reset();
    } catch (...) {
        // Teardown passes over failures.
    }
}

void InputEngine8::ForceUpdate()
{
    const int32_t hr = runUpdate();
    // Unlike the frame-end update, the failing code is thrown. Fields refreshed before the failure
    // keep their new values.
    if (hr != QX_INPUT_OK) throw Error(hr, "ForceUpdate", resultText(hr));
}

void InputEngine8::GetAbsMouseState(int32_t& mx, int32_t& my, int16_t* b1, int16_t* b2) const
{
    const InputState& in = input();
    mx = in.AbsoluteMouse.X;
    my = in.AbsoluteMouse.Y;
    // Null pointers are skipped; the buttons come from the last mouse read.
    if (b1 != nullptr) *b1 = in.MouseState.Buttons[0];
    if (b2 != nullptr) *b2 = in.MouseState.Buttons[1];
}

void InputEngine8::GetKeyPressed(int32_t& Key1, int32_t& Key2) const
{
    Key1 = 0;
    Key2 = 0;
    const KeyRecord& keys = input().KeyState;
    // Scans codes 1..255 upward and stops after the second pressed key. With keys 30 and 17 held,
    // Key1=17 and Key2=30. Code 0 is never reported.
    for (int32_t code = 1; code < 256 && Key2 == 0; ++code) {
        if (keys[static_cast<size_t>(code)] == 0) continue;
        if (Key1 == 0) {
            Key1 = code;
        } else {
            Key2 = code;
        }
    }
}

void InputEngine8::Poll()
{
    InputState& in = input();
    if (!in.DirectInput) throw Error(QX_ERR_OBJECT_MISSING, "Poll", resultText(QX_ERR_OBJECT_MISSING));
    // The mouse is polled first; if it fails, the keyboard is not polled.
    if (int32_t hr = in.DirectInput->PollMouse(); hr != QX_INPUT_OK) throw Error(hr, "Poll", resultText(hr));
    if (int32_t hr = in.DirectInput->PollKeyboard(); hr != QX_INPUT_OK) throw Error(hr, "Poll", resultText(hr));
}

void InputEngine8::ReAcquire(bool bKeyboard, bool bMouse)
{
    InputState& in = input();
    if (!in.DirectInput) return;
    InputBackend& devices = *in.DirectInput;
    // A device is recreated only when it is acquired again, so the other one keeps working.
    auto step = [](int32_t hr) {
        if (hr == QX_INPUT_OK) return true;
        log("Error : ReAcquire error " + std::to_string(hr) + " " + inputResultText(hr));
        return false;
    };
    // Always uses the non-exclusive background level, even in full screen. The order is open
    // keyboard, open mouse, acquire keyboard, acquire mouse, read mouse; the first failure stops
    // the rest.
    if (bKeyboard && !step(devices.OpenKeyboard(kNonExclusiveBackground))) return;
    if (bMouse && !step(devices.OpenMouse(kNonExclusiveBackground))) return;
    if (bKeyboard && !step(devices.AcquireKeyboard())) return;
    if (!bMouse) return;
    if (!step(devices.AcquireMouse())) return;
    if (!step(devices.ReadMouse(in.MouseState))) return;
    // Only the offsets are reset, so the next update places the mouse at 0,0. LastRaw is kept, so
    // deltas carry on.
    in.AbsoluteMouse.OffsetX = in.MouseState.X;
    in.AbsoluteMouse.OffsetY = in.MouseState.Y;
}

void InputEngine8::SetMousePosition(int32_t& X, int32_t& Y)
{
    InputState& in = input();
    in.AbsoluteMouse.X = X;
    in.AbsoluteMouse.Y = Y;
    // With raw 500 and X 100, the offset is 400, so the next update with the same raw gives 100,
    // still clamped to the back buffer.
    in.AbsoluteMouse.OffsetX = wrapSub(in.MouseState.X, X);
    in.AbsoluteMouse.OffsetY = wrapSub(in.MouseState.Y, Y);
}

void InputEngine8::SetMouseSensitivity(float& Sens)
{
    // nearbyint follows the current rounding mode; under the default, 2.5 becomes 2. NaN fails the
    // range test and also throws. runUpdate does not read the stored value.
    const double rounded = std::nearbyint(static_cast<double>(Sens));
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
        throw Error(kOverflow, "SetMouseSensitivity", "Overflow");
    }
    mouseSensitivity_ = static_cast<int32_t>(rounded);
}

void InputEngine8::ShowControlPanel(int32_t&)
{
    if (!input().DirectInput) return;
    log("INPUT : No input control panel on this system");
}

bool InputEngine8::IsMouseConnected() const
{
    const InputState& in = input();
    return in.DirectInput != nullptr && in.DirectInput->MouseConnected();
}

bool InputEngine8::CreateMouseCursorFromFile(const std::string&)
{
    return true;
}

bool InputEngine8::IsKeyPressed(const int32_t& Key) const
{
    // 0..255 matches the key-state indices; anything else throws.
    if (Key < 0 || Key > 255) throw Error(QX_ERR_SUBSCRIPT, "IsKeyPressed", "Subscript out of range");
    return input().KeyState[static_cast<size_t>(Key)] != 0;
}

void InputEngine8::GetMouseState(int32_t& mx, int32_t& my, int16_t* b1, int16_t* b2, int16_t* b3,
                                 int32_t* IntelliMouseRoll) const
{
    const InputState& in = input();
    // Movement since the previous update, unlike the clamped position of GetAbsMouseState. The
    // roll is the raw Z value.
    mx = in.AbsoluteMouse.DeltaX;
    my = in.AbsoluteMouse.DeltaY;
    if (b1 != nullptr) *b1 = in.MouseState.Buttons[0];
    if (b2 != nullptr) *b2 = in.MouseState.Buttons[1];
    if (b3 != nullptr) *b3 = in.MouseState.Buttons[2];
    if (IntelliMouseRoll != nullptr) *IntelliMouseRoll = in.MouseState.Z;
}

void InputEngine8::UnloadDevices()
{
    InputState& in = input();
    if (!in.DirectInput) return;
    // Event notification is never registered for these devices (KeyboardEvent and MouseEvent stay 0).
    (void)in.DirectInput->UnacquireMouse();
    (void)in.DirectInput->UnacquireKeyboard();
}

void InputEngine8::RenderMouse()
{
}

void InputEngine8::RaiseInputEvent(int32_t kind, bool b0, bool b1, bool b2, bool b3, int32_t X, int32_t Y, int32_t Z)
{
    // A handler runs only if the client has set it.
    if (kind == 1 && MouseChanged) MouseChanged(X, Y, Z, b0, b1, b2, b3);
    if (kind == 2 && KeyboardChanged) KeyboardChanged();
}

void InputEngine8::UpdateFromFrameEnd() noexcept
{
    try {
        InputState& in = input();
        // Controllers are pumped even while keyboard and mouse input is disabled.
        GameControllers8::PumpEvents();
        if (!in.InputEnabled) return;
        const int32_t hr = runUpdate();
        if (hr == QX_INPUT_OK) {
            in.UpdateFailing = false;
            return;
        }
        // Only the first failure of a streak is logged; a success ends the streak.
        if (!in.UpdateFailing) log("INPUT ERROR : Input update failed (" + resultText(hr) + " " + hexCode(hr) + ")");
        in.UpdateFailing = true;
    } catch (...) {
        // The frame end goes on whatever the input devices do.
    }
}

void InputEngine8::RouteInputEvent(int32_t eventId) noexcept
{
    try {
        // 0 is never a live handle. Because KeyboardEvent and MouseEvent stay 0, this return also
        // keeps them from matching.
        if (eventId == 0) return;
        InputState& in = input();
        if (in.DirectInput && (eventId == in.KeyboardEvent || eventId == in.MouseEvent)) {
            (void)in.DirectInput->ReadMouse(in.MouseState);
            const MouseRecord& m = in.MouseState;
            if (const auto& current = engineState().core.CurrentInputEngine) {
                current->RaiseInputEvent(1, m.Buttons[0] != 0, m.Buttons[1] != 0, m.Buttons[2] != 0, m.Buttons[3] != 0,
                                         m.X, m.Y, m.Z);
            }
        }
        // Controller routing happens whether or not the device check above matched.
        if (auto controllers = in.EngineWindowControllers.lock()) controllers->RouteEvent(eventId);
    } catch (...) {
        // A client handler's failure does not escape the event delivery.
    }
}

std::shared_ptr<FedInputBackend> InputEngine8::FedBackend()
{
    // Null when the backend is X11, comes from a factory of another type, or is absent.
    return std::dynamic_pointer_cast<FedInputBackend>(input().DirectInput);
}

} // namespace qx
