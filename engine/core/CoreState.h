// Engine-wide state of one area: log, settings, object slots and timing.
#pragma once

namespace qx {

struct CoreState {
};

} // namespace qx
