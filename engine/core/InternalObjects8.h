// InternalObjects8: hands the engine's graphics objects to clients that draw beside the engine.
#pragma once

#include "engine/platform/gfx/Device.h"
#include "engine/platform/gfx/GfxTypes.h"
#include "engine/platform/gfx/Platform.h"

#include <memory>

namespace qx {

// The helper library has no object here: its functions (Math3D, text::Font, the image loaders) are
// free functions, so there is nothing to hand out.
class D3DXLibrary;

// Keeps no state; every answer is read from the calling thread's engine state.
class InternalObjects8 {
public:
    // A new copy of the back buffer's pixels each call (rows top to bottom, in its format). Fails
    // without a device.
    gfx::SurfaceData GetBackbuffer() const;
    // Always empty: see D3DXLibrary.
    std::shared_ptr<D3DXLibrary> GetD3DXLibrary() const;
    // The device; empty before Initialize.
    gfx::DevicePtr GetDevice3D() const;
    // The adapter the devices are made on (the EGL display); empty before the first Initialize.
    gfx::PlatformPtr GetDirect3D() const;
};

} // namespace qx
