// Engine-wide state of one area: keyboard, mouse and game-controller state.
#pragma once

namespace qx {

struct InputState {
};

} // namespace qx
