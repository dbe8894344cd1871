// The engine's keyboard and mouse object: device set-up, the per-frame state update and the key and mouse queries.
#pragma once

#include "engine/core/InputState.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qx {

class FedInputBackend;
class GameControllers8;

// Keyboard scan codes; several names share a value.
enum CONST_QX8_KEY : int32_t {
    QX_KEY_ESCAPE = 1, QX_KEY_1 = 2, QX_KEY_2 = 3, QX_KEY_3 = 4,
    QX_KEY_4 = 5, QX_KEY_5 = 6, QX_KEY_6 = 7, QX_KEY_7 = 8,
    QX_KEY_8 = 9, QX_KEY_9 = 10, QX_KEY_0 = 11, QX_KEY_MINUS = 12,
    QX_KEY_EQUALS = 13, QX_KEY_BACKSPACE = 14, QX_KEY_TAB = 15, QX_KEY_Q = 16,
    QX_KEY_W = 17, QX_KEY_E = 18, QX_KEY_R = 19, QX_KEY_T = 20,
    QX_KEY_Y = 21, QX_KEY_U = 22, QX_KEY_I = 23, QX_KEY_O = 24,
    QX_KEY_P = 25, QX_KEY_LEFTBRACKET = 26, QX_KEY_RIGHTBRACKET = 27, QX_KEY_RETURN = 28,
    QX_KEY_LEFTCONTROL = 29, QX_KEY_A = 30, QX_KEY_S = 31, QX_KEY_D = 32,
    QX_KEY_F = 33, QX_KEY_G = 34, QX_KEY_H = 35, QX_KEY_J = 36,
    QX_KEY_K = 37, QX_KEY_L = 38, QX_KEY_SEMICOLON = 39, QX_KEY_APOSTROPHE = 40,
    QX_KEY_GRAVE = 41, QX_KEY_LEFTSHIFT = 42, QX_KEY_BACKSLASH = 43, QX_KEY_Z = 44,
    QX_KEY_X = 45, QX_KEY_C = 46, QX_KEY_V = 47, QX_KEY_B = 48,
    QX_KEY_N = 49, QX_KEY_M = 50, QX_KEY_COMMA = 51, QX_KEY_PERIOD = 52,
    QX_KEY_SLASH = 53, QX_KEY_RIGHTSHIFT = 54, QX_KEY_MULTIPLY = 55, QX_KEY_NUMPADSTAR = 55,
    QX_KEY_ALT_LEFT = 56, QX_KEY_LEFTMENU = 56, QX_KEY_SPACE = 57, QX_KEY_CAPITAL = 58,
    QX_KEY_CAPSLOCK = 58, QX_KEY_F1 = 59, QX_KEY_F2 = 60, QX_KEY_F3 = 61,
    QX_KEY_F4 = 62, QX_KEY_F5 = 63, QX_KEY_F6 = 64, QX_KEY_F7 = 65,
    QX_KEY_F8 = 66, QX_KEY_F9 = 67, QX_KEY_F10 = 68, QX_KEY_NUMLOCK = 69,
    QX_KEY_SCROLL = 70, QX_KEY_NUMPAD7 = 71, QX_KEY_NUMPAD8 = 72, QX_KEY_NUMPAD9 = 73,
    QX_KEY_NUMPADMINUS = 74, QX_KEY_SUBTRACT = 74, QX_KEY_NUMPAD4 = 75, QX_KEY_NUMPAD5 = 76,
    QX_KEY_NUMPAD6 = 77, QX_KEY_ADD = 78, QX_KEY_NUMPADPLUS = 78, QX_KEY_NUMPAD1 = 79,
    QX_KEY_NUMPAD2 = 80, QX_KEY_NUMPAD3 = 81, QX_KEY_NUMPAD0 = 82, QX_KEY_DECIMAL = 83,
    QX_KEY_NUMPADPERIOD = 83, QX_KEY_OEM_102 = 86, QX_KEY_F11 = 87, QX_KEY_F12 = 88,
    QX_KEY_F13 = 100, QX_KEY_F14 = 101, QX_KEY_F15 = 102, QX_KEY_KANA = 112,
    QX_KEY_ABNT_C1 = 115, QX_KEY_CONVERT = 121, QX_KEY_NOCONVERT = 123, QX_KEY_YEN = 125,
    QX_KEY_ABNT_C2 = 126, QX_KEY_NUMPADEQUALS = 141, QX_KEY_CIRCUMFLEX = 144, QX_KEY_PREVTRACK = 144,
    QX_KEY_AT = 145, QX_KEY_COLON = 146, QX_KEY_UNDERLINE = 147, QX_KEY_KANJI = 148,
    QX_KEY_STOP = 149, QX_KEY_AX = 150, QX_KEY_UNLABELED = 151, QX_KEY_NEXTTRACK = 153,
    QX_KEY_NUMPADENTER = 156, QX_KEY_RCONTROL = 157, QX_KEY_MUTE = 160, QX_KEY_CALCULATOR = 161,
    QX_KEY_PLAYPAUSE = 162, QX_KEY_MEDIASTOP = 164, QX_KEY_VOLUMEDOWN = 174, QX_KEY_VOLUMEUP = 176,
    QX_KEY_WEBHOME = 178, QX_KEY_NUMPADCOMMA = 179, QX_KEY_DIVIDE = 181, QX_KEY_NUMPADSLASH = 181,
    QX_KEY_SYSRQ = 183, QX_KEY_ALT_RIGHT = 184, QX_KEY_RIGHTMENU = 184, QX_KEY_PAUSE = 197,
    QX_KEY_HOME = 199, QX_KEY_UP = 200, QX_KEY_UPARROW = 200, QX_KEY_PAGEUP = 201,
    QX_KEY_PRIOR = 201, QX_KEY_LEFT = 203, QX_KEY_LEFTARROW = 203, QX_KEY_RIGHT = 205,
    QX_KEY_RIGHTARROW = 205, QX_KEY_END = 207, QX_KEY_DOWN = 208, QX_KEY_DOWNARROW = 208,
    QX_KEY_NEXT = 209, QX_KEY_PAGEDOWN = 209, QX_KEY_INSERT = 210, QX_KEY_DELETE = 211,
    QX_KEY_LEFTWINDOWS = 219, QX_KEY_RWIN = 220, QX_KEY_APPS = 221, QX_KEY_POWER = 222,
    QX_KEY_SLEEP = 223, QX_KEY_WAKE = 227, QX_KEY_WEBSEARCH = 229, QX_KEY_WEBFAVORITES = 230,
    QX_KEY_WEBREFRESH = 231, QX_KEY_WEBSTOP = 232, QX_KEY_WEBFORWARD = 233, QX_KEY_WEBBACK = 234,
    QX_KEY_MYCOMPUTER = 235, QX_KEY_MAIL = 236, QX_KEY_MEDIASELECT = 237,
};

enum CONST_QX8_KEY_TYPE : int32_t { QX_KEYBOARD_QWERTY = 0, QX_KEYBOARD_AZERTY = 1 };

// Top level object housing all functionality to control the Keyboard, Mouse, and installed Joysticks.
class InputEngine8 : public std::enable_shared_from_this<InputEngine8> {
    struct Token {};

public:
    // Creates the object, opens the devices and makes it the engine's CurrentInputEngine.
    static std::shared_ptr<InputEngine8> Create();
    explicit InputEngine8(Token) {}
    ~InputEngine8();
    InputEngine8(const InputEngine8&) = delete;
    InputEngine8& operator=(const InputEngine8&) = delete;

    void ForceUpdate();
    void GetAbsMouseState(int32_t& mx, int32_t& my, int16_t* b1 = nullptr, int16_t* b2 = nullptr) const;
    void GetKeyPressed(int32_t& Key1, int32_t& Key2) const;
    void Poll();
    void ReAcquire(bool bKeyboard = true, bool bMouse = false);
    int32_t MouseSensitivity() const { return mouseSensitivity_; }
    void MouseSensitivity(int32_t value) { mouseSensitivity_ = value; }
    std::shared_ptr<GameControllers8> GameControllers() const { return controllers_; }
    void SetMousePosition(int32_t& X, int32_t& Y);
    void SetMouseSensitivity(float& Sens);
    void ShowControlPanel(int32_t& hwnd);
    bool IsMouseConnected() const;
    std::nullptr_t MouseCursor() const { return nullptr; }
    bool CreateMouseCursorFromFile(const std::string& file);
    bool IsKeyPressed(const int32_t& Key) const;
    void GetMouseState(int32_t& mx, int32_t& my, int16_t* b1 = nullptr, int16_t* b2 = nullptr,
                       int16_t* b3 = nullptr, int32_t* IntelliMouseRoll = nullptr) const;
    void UnloadDevices();
    void RenderMouse();

    // Events. Nothing registers keyboard or mouse notification, so neither is raised by the engine.
    std::function<void(int32_t X, int32_t Y, int32_t Z, bool Button1, bool Button2, bool Button3, bool Button4)>
        MouseChanged;
    std::function<void()> KeyboardChanged;

    // Engine-internal.
    // Kind 1 raises MouseChanged, kind 2 KeyboardChanged; other kinds do nothing.
    void RaiseInputEvent(int32_t kind, bool b0, bool b1, bool b2, bool b3, int32_t X, int32_t Y, int32_t Z);
    // The input step of the frame end: refreshes keyboard and mouse while input is enabled and hands
    // pending controller data to its controllers. A failure is logged once per streak; never throws.
    static void UpdateFromFrameEnd() noexcept;
    // Delivers the device event `eventId` to the object that owns it.
    static void RouteInputEvent(int32_t eventId) noexcept;
    // The engine-wide backend when it is the fed one (offscreen), through which the client pushes input.
    static std::shared_ptr<FedInputBackend> FedBackend();

private:
    void construct();
    void openKeyboard(int32_t level);
    void openMouse(int32_t level);
    bool ownsDevices() const;

    std::shared_ptr<GameControllers8> controllers_;
    int32_t mouseSensitivity_ = 0;
    std::weak_ptr<InputBackend> createdBackend_;
};

} // namespace qx
