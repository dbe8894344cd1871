// The engine's driver dialog found among a display's top-level windows by its caption.
#pragma once

#include "engine/core/DriverForm.h"

#include <X11/Xlib.h>

#include <string>

namespace coretest {

// The top-level window with the dialog's caption; 0 while there is none.
inline Window driverDialogWindow(Display* d)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name != nullptr) {
            if (std::string(name) == qx::DriverForm::kCaption) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

} // namespace coretest
