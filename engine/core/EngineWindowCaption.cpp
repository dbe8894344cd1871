// EngineWindowCaption: the caption of the engine's own window, kept in the engine state and shown on it.
#include "engine/core/EngineWindowCaption.h"

#include "engine/core/EngineState.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace qx::EngineWindowCaption {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// A window that went away meanwhile must not end the process.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

DisplayHandle openDisplay()
{
    const char* headless = std::getenv("QX_HEADLESS");
    if (headless != nullptr && std::strcmp(headless, "1") == 0) return nullptr;
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    XSetErrorHandler(ignoreXError);
    return DisplayHandle(XOpenDisplay(nullptr));
}

Window xWindow(int32_t window) { return static_cast<Window>(static_cast<uint32_t>(window)); }

} // namespace

void set(const std::string& caption)
{
    engineState().core.EngineWindowCaption = caption;
    apply();
}

void apply() noexcept
{
    const DeviceState& dev = engineState().device;
    const std::optional<std::string>& caption = engineState().core.EngineWindowCaption;
    if (!caption || !dev.OnEngineWindow || dev.DeviceWindow == 0) return;
    DisplayHandle d = openDisplay();
    if (!d) return;
    XStoreName(d.get(), xWindow(dev.DeviceWindow), caption->c_str());
    XSync(d.get(), False);
}

std::string read(int32_t window)
{
    DisplayHandle d = openDisplay();
    if (!d || window == 0) return {};
    char* name = nullptr;
    if (XFetchName(d.get(), xWindow(window), &name) == 0 || name == nullptr) return {};
    std::string text = name;
    XFree(name);
    return text;
}

} // namespace qx::EngineWindowCaption
