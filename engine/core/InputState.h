// Engine-wide state of one area: keyboard, mouse and game-controller state (the current input engine
// itself is an object slot of the core state).
#pragma once

#include "engine/platform/input/InputBackend.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qx {

class GameControllers8;

// The mouse position in back-buffer pixels and the raw values it is derived from.
struct AbsoluteMouseRecord {
    int32_t OffsetX = 0, OffsetY = 0; // raw value minus the clamped position
    int32_t X = 0, Y = 0;             // 0..width and 0..height inclusive
    int32_t DeltaX = 0, DeltaY = 0;   // raw movement since the previous update
    int32_t LastRawX = 0, LastRawY = 0;
};

struct InputState {
    // What the device start-up tells the input engine: whether the engine has started, whether it runs
    // full screen, and the back-buffer size the mouse position is clamped to.
    bool EngineInitialized = false;
    bool FullScreen = false;
    int32_t BackBufferWidth = 640;
    int32_t BackBufferHeight = 480;
    void SetDeviceInfo(bool initialized, bool fullScreen)
    {
        EngineInitialized = initialized;
        FullScreen = fullScreen;
    }
    void SetBackBufferSize(int32_t width, int32_t height)
    {
        BackBufferWidth = width;
        BackBufferHeight = height;
    }

    // Makes the keyboard and mouse backend of the next InputEngine8; when unset the engine picks X11 with a
    // reachable display and the fed backend offscreen.
    std::function<std::shared_ptr<InputBackend>()> BackendFactory;

    std::shared_ptr<InputBackend> DirectInput; // the keyboard and mouse devices of the newest input object
    int32_t KeyboardEvent = 0;                  // event handles; nothing registers them
    int32_t MouseEvent = 0;
    KeyRecord KeyState{};
    MouseRecord MouseState;
    AbsoluteMouseRecord AbsoluteMouse;
    bool InputEnabled = false;
    bool UpdateFailing = false; // the frame-end update failed last time; a failure streak is logged once

    std::weak_ptr<GameControllers8> EngineWindowControllers; // the newest collection; events route through it
    int32_t NextEventHandle = 0;                             // controller event handles, from 1
};

} // namespace qx
