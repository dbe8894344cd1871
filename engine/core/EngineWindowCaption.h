// EngineWindowCaption: the caption of the engine's own window, kept in the engine state and shown on it.
#pragma once

#include <cstdint>
#include <string>

namespace qx::EngineWindowCaption {

// Keeps the caption and shows it at once when the device draws on the engine's own window; otherwise
// the window shows it when a device start-up opens it. Offscreen there is no window: only the kept
// caption changes.
void set(const std::string& caption);

// Shows the kept caption on the engine's own window when the device draws on it (nothing while no
// caption was set, so the window keeps its standard one). Never fails.
void apply() noexcept;

// The name an X11 window shows; empty without a display or for a window that does not exist.
std::string read(int32_t window);

} // namespace qx::EngineWindowCaption
