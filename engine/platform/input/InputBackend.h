// The keyboard and mouse devices the input engine reads, behind one interface (X11 or fed by the client).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qx {

// Accumulated axes wrap like the device counters they stand for, never overflowing.
inline int32_t wrappingAdd(int32_t a, int64_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Result codes of the input devices, with the values the engine has always reported for them.
enum InputResult : int32_t {
    QX_INPUT_OK = 0,
    QX_INPUT_NOTFOUND = static_cast<int32_t>(0x80070002u),      // no such object or property
    QX_INPUT_NOTACQUIRED = static_cast<int32_t>(0x8007000Cu),   // the device is not acquired
    QX_INPUT_NOTINITIALIZED = static_cast<int32_t>(0x80070015u), // the device was not created
    QX_INPUT_INPUTLOST = static_cast<int32_t>(0x8007001Eu),     // the device was lost
    QX_INPUT_INVALIDPARAM = static_cast<int32_t>(0x80070057u),  // an argument is out of range
    QX_INPUT_UNSUPPORTED = static_cast<int32_t>(0x80004001u),   // the device cannot do this
    QX_INPUT_DEVICENOTREG = static_cast<int32_t>(0x80040154u),  // the device is not attached
    QX_INPUT_OTHERAPPHASPRIO = static_cast<int32_t>(0x80070005u), // another program holds the device
    QX_INPUT_GENERIC = static_cast<int32_t>(0x80004005u),       // unspecified failure
};

// The text for a result code, as the debug log and error events show it.
std::string inputResultText(int32_t code);

// Cooperative-level flags of a device.
enum CooperativeLevel : int32_t {
    QX_COOP_EXCLUSIVE = 1,
    QX_COOP_NONEXCLUSIVE = 2,
    QX_COOP_FOREGROUND = 4,
    QX_COOP_BACKGROUND = 8,
};

// The mouse state of one read: accumulated movement and wheel travel, then four button bytes (128 pressed).
struct MouseRecord {
    int32_t X = 0, Y = 0, Z = 0;
    std::array<uint8_t, 4> Buttons{};
};

using KeyRecord = std::array<uint8_t, 256>;

// One keyboard and one mouse device. Opening a device replaces the previous one of its kind, unacquired.
// Every call returns QX_INPUT_OK or a failure code; none throws.
class InputBackend {
public:
    virtual ~InputBackend() = default;

    virtual int32_t OpenKeyboard(int32_t cooperativeLevel) = 0;
    virtual int32_t OpenMouse(int32_t cooperativeLevel) = 0;
    virtual bool HasKeyboard() const = 0;
    virtual bool HasMouse() const = 0;
    virtual int32_t AcquireKeyboard() = 0;
    virtual int32_t AcquireMouse() = 0;
    virtual int32_t UnacquireKeyboard() = 0;
    virtual int32_t UnacquireMouse() = 0;
    virtual int32_t PollKeyboard() = 0;
    virtual int32_t PollMouse() = 0;
    virtual int32_t ReadKeyboard(KeyRecord& keys) = 0;
    virtual int32_t ReadMouse(MouseRecord& mouse) = 0;
    virtual bool MouseConnected() = 0;
    // Drops both devices.
    virtual void CloseDevices() = 0;
};

} // namespace qx
