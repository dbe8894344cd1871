// Showing the driver selection dialog.
#include "engine/core/DriverDialog.h"

#include "engine/core/DriverFormWindow.h"
#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/platform/gfx/NativeWindow.h"

#include <utility>

namespace qx::DriverDialog {

namespace {

Handler& installed()
{
    thread_local Handler handler;
    return handler;
}

// The engine's adapter when it has one (and it reaches the display when the dialog draws there), else a
// platform opened for the dialog alone: also where the engine's display server has gone, so that the dialog
// draws on the server there is now.
gfx::PlatformPtr adapterPlatform(bool onDisplay)
{
    const gfx::PlatformPtr& engines = engineState().device.Direct3D;
    if (engines && !(onDisplay && engines->offscreen()) && !engines->displayGone()) return engines;
    return gfx::Platform::create();
}

} // namespace

Handler setHandler(Handler handler) { return std::exchange(installed(), std::move(handler)); }

bool show()
{
    const bool ownWindow = !installed();
    if (ownWindow && !gfx::displayReachable()) {
        QuillmarenGlobal::WriteLog("DEVICE INIT : Driver Dialog not shown : no display");
        return false;
    }
    const gfx::PlatformPtr platform = adapterPlatform(ownWindow);
    const std::unique_ptr<AdapterModes> adapters = platformAdapterModes(platform);
    DriverForm form(*adapters);
    form.Form_Load();
    if (ownWindow) {
        DriverFormWindow window(form, platform);
        window.runModal();
    } else {
        const Handler handler = installed(); // the handler may replace itself while it runs
        handler(form);
    }
    return form.Tag() == "OK";
}

} // namespace qx::DriverDialog
