// Engine-wide state of one area: the graphics device, its description, and the matrices the engine reads.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/platform/gfx/Device.h"
#include "engine/platform/gfx/GfxTypes.h"
#include "engine/platform/gfx/Platform.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qx::text {
class Font;
}

namespace qx {

struct DeviceState {
    // The adapter (what the root Direct3D object was) and the device; empty before start-up.
    gfx::PlatformPtr Direct3D;
    gfx::DevicePtr Device3D;

    // Device description.
    bool FullScreen = false;
    gfx::PresentParameters PresentParams; // back-buffer width, height and format are read engine-wide
    int32_t DeviceWindow = 0;             // X11 window id the device presents to; 0 offscreen
    bool OnEngineWindow = false;          // DeviceWindow is the engine's own window
    uint64_t GoneWindowSerial = 0;        // the engine's own window last found gone (its serial), its loss logged
    bool EngineInitialized = false;
    gfx::Caps DeviceCaps;
    float PointSize = 0;
    int16_t DepthBufferMode = 0;
    bool SinglePassMultitexture = false;
    int32_t DetailTextureOp = 0;
    int64_t InitialTextureMemory = 0;
    int32_t VSyncEnabled = 0;
    std::shared_ptr<text::Font> SystemFont;

    // Start-up steps that belong to other areas, skipped while empty: the material table's slot 0
    // ("Blank"), the light table's lights handed to the new device, the gamma ramp a new device starts with,
    // and the engine's textured font (made at start-up, released by the teardown).
    std::function<void()> CreateDefaultMaterial;
    std::function<void()> SetTableLights;
    std::function<void()> ResetGammaRamp;
    std::function<void()> CreateGUIFont;
    std::function<void()> ReleaseGUIFont;

    // Matrices and camera (row-vector matrices, as the device takes them). The view, projection and
    // world matrices, the viewport and the frustum planes are kept once, in CoreState.
    QX_MATRIX SphereMapMatrix;
    QX_MATRIX BillboardMatrix;
    QX_MATRIX BillboardMatrixY;
    QX_VECTOR3 CameraPosition;
    QX_VECTOR3 CameraLookAt;
    float CameraRoll = 0;
    float FieldOfView = 0;
    float FarPlane = 0;
    float AspectRatio = 0;

    int32_t BackBufferWidth() const { return PresentParams.BackBufferWidth; }
    int32_t BackBufferHeight() const { return PresentParams.BackBufferHeight; }
    int32_t BackBufferFormat() const { return PresentParams.BackBufferFormat; }
};

} // namespace qx
