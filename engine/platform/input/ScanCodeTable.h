// The one table from X11 key codes to the keyboard scan codes the engine reports.
#pragma once

#include <cstdint>

namespace qx::ScanCodeTable {

// The scan code (1..255) of X11 key code `keycode` under the evdev key codes, or 0 when it has none.
uint8_t FromX11KeyCode(uint32_t keycode);

} // namespace qx::ScanCodeTable
