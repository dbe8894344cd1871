// EngineWindowLoss: the engine's own window gone with its connection (killed by another program, its server ended).
#pragma once

namespace qx::EngineWindowLoss {

// True once the device draws on the engine's own window and that window is gone. The first time for a window
// it is logged, and the device lets go of its surface there: the server hands the dead window's id to a later
// window (the driver dialog's among them), on which no surface could be made while the device held the id.
bool gone();

} // namespace qx::EngineWindowLoss
