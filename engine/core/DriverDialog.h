// Showing the driver selection dialog: through a handler the client may install, else the engine's
// own dialog window when a display is reachable.
#pragma once

#include "engine/core/DriverForm.h"

#include <functional>

namespace qx::DriverDialog {

// A handler shows the loaded form modally and returns once the user pressed OK or Cancel (or closed it).
using Handler = std::function<void(DriverForm& form)>;

// Installs the client's handler for the calling thread (empty: the default); returns the previous one.
Handler setHandler(Handler handler);

// Loads the form from the driver settings store and shows it; true when the user pressed OK. Without a
// handler and without a display (or with QX_HEADLESS=1) nothing is shown or written: the reason is
// logged and the answer is false. Failures of the form reach the caller as qx::Error.
bool show();

} // namespace qx::DriverDialog
