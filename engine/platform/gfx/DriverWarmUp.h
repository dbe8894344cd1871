// DriverWarmUp: one small draw that makes the driver set up what it sets up once.
#pragma once

namespace qx::gfx {

class Platform;

// The first shader compiles of a process make LLVM (under llvmpipe) and Mesa register exit handlers of their
// own. Drawn once, on a context of its own, before the exit gate's handler is registered, so that the gate's
// handler runs before theirs (ExitGate). Leaves no context current; the caller makes its own current again.
void warmUpDriverOnce(Platform& platform);

} // namespace qx::gfx
