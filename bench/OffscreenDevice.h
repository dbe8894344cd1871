// The benchmarks' device: an 800 x 600 X8R8G8B8 picture offscreen, placed where the engine keeps its device.
#pragma once

#include "engine/core/EngineState.h"
#include "engine/platform/gfx/Platform.h"

namespace qxbench {

// Creates the platform and device into the arguments and hands both to the engine.
inline void useOffscreenDevice(qx::gfx::PlatformPtr& platform, qx::gfx::DevicePtr& device)
{
    using namespace qx;
    platform = gfx::Platform::create(true);
    gfx::PresentParameters p;
    p.BackBufferWidth = 800;
    p.BackBufferHeight = 600;
    p.BackBufferFormat = gfx::FMT_X8R8G8B8;
    p.Windowed = 1;
    p.AutoDepthStencilFormat = gfx::FMT_D24S8;
    device = platform->CreateDevice(0, gfx::DEVTYPE_HAL, 0, gfx::CREATE_SOFTWARE_VERTEXPROCESSING, p);
    engineState().device.Direct3D = platform;
    engineState().device.Device3D = device;
}

} // namespace qxbench
