// Test support: SDL virtual joysticks, reached through the SDL library the engine has loaded.
#pragma once

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <vector>

namespace qxtest {

// The SDL entry points the tests drive; the engine library brings SDL into the process.
struct Sdl {
    // Looks the name up first among objects already loaded into the process. If it is not found,
    // it falls back to opening the SDL2 library, whose handle is kept in a static. A name found
    // nowhere gives a null pointer.
    template <typename F> static F get(const char* name)
    {
        void* symbol = dlsym(RTLD_DEFAULT, name);
        if (symbol == nullptr) {
            static void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
            symbol = library != nullptr ? dlsym(library, name) : nullptr;
        }
        return reinterpret_cast<F>(symbol);
    }

    // Each Sdl resolves these pointers by name when it is constructed; any of them may be null.
    decltype(&SDL_InitSubSystem) InitSubSystem = get<decltype(&SDL_InitSubSystem)>("SDL_InitSubSystem");
    decltype(&SDL_QuitSubSystem) QuitSubSystem = get<decltype(&SDL_QuitSubSystem)>("SDL_QuitSubSystem");
    decltype(&SDL_JoystickAttachVirtual) AttachVirtual =
        get<decltype(&SDL_JoystickAttachVirtual)>("SDL_JoystickAttachVirtual");
    decltype(&SDL_JoystickDetachVirtual) DetachVirtual =
        get<decltype(&SDL_JoystickDetachVirtual)>("SDL_JoystickDetachVirtual");
    decltype(&SDL_JoystickOpen) Open = get<decltype(&SDL_JoystickOpen)>("SDL_JoystickOpen");
    decltype(&SDL_JoystickClose) Close = get<decltype(&SDL_JoystickClose)>("SDL_JoystickClose");
    decltype(&SDL_JoystickSetVirtualAxis) SetAxis =
        get<decltype(&SDL_JoystickSetVirtualAxis)>("SDL_JoystickSetVirtualAxis");
    decltype(&SDL_JoystickSetVirtualButton) SetButton =
        get<decltype(&SDL_JoystickSetVirtualButton)>("SDL_JoystickSetVirtualButton");
    decltype(&SDL_JoystickSetVirtualHat) SetHat = get<decltype(&SDL_JoystickSetVirtualHat)>("SDL_JoystickSetVirtualHat");
    decltype(&SDL_JoystickGetDeviceInstanceID) InstanceId =
        get<decltype(&SDL_JoystickGetDeviceInstanceID)>("SDL_JoystickGetDeviceInstanceID");
    decltype(&SDL_NumJoysticks) NumJoysticks = get<decltype(&SDL_NumJoysticks)>("SDL_NumJoysticks");

    // True only when all eleven entry points were found. Check it before calling any of them.
    bool complete() const
    {
        return InitSubSystem && QuitSubSystem && AttachVirtual && DetachVirtual && Open && Close && SetAxis &&
               SetButton && SetHat && InstanceId && NumJoysticks;
    }
};

// Virtual joysticks attached for one test and detached after it.
class VirtualJoysticks {
public:
    // The third argument 0 keeps driver choices already set in the environment. started_ records
    // whether joystick init succeeded, so the destructor quits the subsystem only then.
    explicit VirtualJoysticks(const Sdl& sdl) : sdl_(sdl)
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        started_ = sdl_.InitSubSystem(0x00000200u /* joystick */) == 0;
    }
    // Handles are closed before their devices are detached, and the subsystem quits last. An id
    // already detached matches no device and does nothing here.
    ~VirtualJoysticks()
    {
        for (SDL_Joystick* j : opened_) sdl_.Close(j);
        for (SDL_JoystickID id : attached_) detach(id);
        if (started_) sdl_.QuitSubSystem(0x00000200u);
    }
    VirtualJoysticks(const VirtualJoysticks&) = delete;
    VirtualJoysticks& operator=(const VirtualJoysticks&) = delete;

    bool started() const { return started_; }

    // Attaches a controller and opens it for setting its values; nullptr when SDL refuses.
    SDL_Joystick* attach(SDL_JoystickType type, int axes, int buttons, int hats)
    {
        // A negative index means SDL refused. The instance id is recorded before opening, so the
        // device is detached even if opening fails.
        const int index = sdl_.AttachVirtual(type, axes, buttons, hats);
        if (index < 0) return nullptr;
        attached_.push_back(sdl_.InstanceId(index));
        SDL_Joystick* joystick = sdl_.Open(index);
        if (joystick != nullptr) opened_.push_back(joystick);
        return joystick;
    }

    // Detaches a controller while the engine may still use it.
    void detach(SDL_JoystickID id)
    {
        // Devices are found by instance id because device indices shift as joysticks come and go.
        // The count is reread on each pass.
        for (int index = 0; index < sdl_.NumJoysticks(); ++index) {
            if (sdl_.InstanceId(index) == id) sdl_.DetachVirtual(index);
        }
    }

    // Valid only after at least one attach has reached SDL successfully.
    SDL_JoystickID lastId() const { return attached_.back(); }

private:
    // Held by reference, so the Sdl must outlive this object.
    const Sdl& sdl_;
    bool started_ = false;
    std::vector<SDL_JoystickID> attached_;
    std::vector<SDL_Joystick*> opened_;
};

} // namespace qxtest
