// The device bookkeeping every input backend shares: which devices exist and which are acquired.
#include "engine/platform/input/AcquiringBackend.h"

namespace qx {

int32_t AcquiringBackend::checkLevel(int32_t level)
{
    // Exactly one of exclusive/non-exclusive and one of foreground/background, nothing else.
    const bool oneAccess = ((level & QX_COOP_EXCLUSIVE) != 0) != ((level & QX_COOP_NONEXCLUSIVE) != 0);
    const bool oneFocus = ((level & QX_COOP_FOREGROUND) != 0) != ((level & QX_COOP_BACKGROUND) != 0);
    // Any bit above the low four is refused, so a level that adds an unknown flag fails even when
    // the access and focus flags are valid.
    const bool noOthers = (level & ~int32_t{15}) == 0;
    return oneAccess && oneFocus && noOthers ? QX_INPUT_OK : QX_INPUT_INVALIDPARAM;
}

int32_t AcquiringBackend::OpenKeyboard(int32_t cooperativeLevel)
{
    const int32_t hr = checkLevel(cooperativeLevel);
    if (hr != QX_INPUT_OK) return hr;
    // Reopening replaces the whole record, so a keyboard acquired before comes back unacquired
    // with the new level.
    keyboard_ = Device{true, false, cooperativeLevel};
    return QX_INPUT_OK;
}

int32_t AcquiringBackend::OpenMouse(int32_t cooperativeLevel)
{
    const int32_t hr = checkLevel(cooperativeLevel);
    if (hr != QX_INPUT_OK) return hr;
    mouse_ = Device{true, false, cooperativeLevel};
    return QX_INPUT_OK;
}

// The base always allows acquisition; a backend overrides this to report a device held elsewhere.
bool AcquiringBackend::CanAcquire(bool, int32_t)
{
    return true;
}

// A missing device fails first; an acquired one returns success without consulting CanAcquire
// again; only then may CanAcquire refuse.
int32_t AcquiringBackend::acquire(Device& device, bool keyboard)
{
    if (!device.exists) return QX_INPUT_NOTINITIALIZED;
    if (device.acquired) return QX_INPUT_OK;
    if (!CanAcquire(keyboard, device.level)) return QX_INPUT_OTHERAPPHASPRIO;
    device.acquired = true;
    return QX_INPUT_OK;
}

int32_t AcquiringBackend::AcquireKeyboard()
{
    return acquire(keyboard_, true);
}

int32_t AcquiringBackend::AcquireMouse()
{
    return acquire(mouse_, false);
}

// Unacquiring a device that is not acquired still succeeds; only a device never opened is refused.
int32_t AcquiringBackend::UnacquireKeyboard()
{
    if (!keyboard_.exists) return QX_INPUT_NOTINITIALIZED;
    keyboard_.acquired = false;
    return QX_INPUT_OK;
}

int32_t AcquiringBackend::UnacquireMouse()
{
    if (!mouse_.exists) return QX_INPUT_NOTINITIALIZED;
    mouse_.acquired = false;
    return QX_INPUT_OK;
}

int32_t AcquiringBackend::usable(const Device& device)
{
    if (!device.exists) return QX_INPUT_NOTINITIALIZED;
    return device.acquired ? QX_INPUT_OK : QX_INPUT_NOTACQUIRED;
}

int32_t AcquiringBackend::PollKeyboard()
{
    return usable(keyboard_);
}

int32_t AcquiringBackend::PollMouse()
{
    return usable(mouse_);
}

int32_t AcquiringBackend::ReadKeyboard(KeyRecord& keys)
{
    // The sample goes into a local first, so the caller's record is left untouched when sampling
    // fails.
    const int32_t hr = usable(keyboard_);
    if (hr != QX_INPUT_OK) return hr;
    KeyRecord sample{};
    if (!SampleKeyboard(sample)) return QX_INPUT_INPUTLOST;
    keys = sample;
    return QX_INPUT_OK;
}

int32_t AcquiringBackend::ReadMouse(MouseRecord& mouse)
{
    const int32_t hr = usable(mouse_);
    if (hr != QX_INPUT_OK) return hr;
    MouseRecord sample;
    if (!SampleMouse(sample)) return QX_INPUT_INPUTLOST;
    mouse = sample;
    return QX_INPUT_OK;
}

// After this, acquiring, polling or reading either device gives QX_INPUT_NOTINITIALIZED until it
// is opened again.
void AcquiringBackend::CloseDevices()
{
    keyboard_ = Device{};
    mouse_ = Device{};
}

} // namespace qx
