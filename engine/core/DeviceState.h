// Engine-wide state of one area: the graphics device and its matrices.
#pragma once

namespace qx {

struct DeviceState {
};

} // namespace qx
