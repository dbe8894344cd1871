// Engine-wide state of one area: the 2D layer, fonts and screen effects.
#pragma once

namespace qx {

struct OverlayState {
};

} // namespace qx
