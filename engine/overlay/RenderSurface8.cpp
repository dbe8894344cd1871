// RenderSurface8: a texture the scene draws into, with its own camera, or the six faces of a cube map.
#include "engine/overlay/RenderSurface8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/overlay/OverlayAccess.h"
#include "engine/platform/gfx/TextureRequirements.h"

namespace qx {

using namespace gfx;

RenderSurface8::RenderSurface8()
{
    view_ = Math3D::MatrixLookAtLH(position_, lookAt_, {0, 1, 0});
}

RenderSurface8::~RenderSurface8() = default;

void RenderSurface8::InitSurface(int32_t& Width, int32_t& Height, bool AsTexture, bool KeepEngineCamera)
{
    const char* method = "RenderSurface8.InitSurface";
    Device& d = OverlayAccess::device(method);
    auto& es = engineState();
    int32_t format = es.device.PresentParams.BackBufferFormat;
    if (AsTexture && es.device.Direct3D) {
        int32_t levels = 1;
        CheckTextureRequirements(*es.device.Direct3D, DEVTYPE_HAL, Width, Height, levels, format);
        format = es.device.PresentParams.BackBufferFormat;
    }
    if (Width < 1 || Height < 1) throw Error(QX_ERR_INVALID_CALL, method, "Invalid procedure call or argument");
    fieldOfView_ = es.device.FieldOfView;
    farPlane_ = 500.0f;
    viewport_ = Viewport{0, 0, Width, Height, 0.0f, 1.0f};
    ownCamera_ = !KeepEngineCamera;
    if (ownCamera_)
        projection_ = Math3D::MatrixPerspectiveFovLH(fieldOfView_, static_cast<float>(Width) / static_cast<float>(Height),
                                                     1.0f, farPlane_);
    if (AsTexture) {
        texture_ = d.CreateTexture(Width, Height, 1, format);
        const auto& allocate = es.overlay.hooks.AllocateTextureSlot;
        textureSlot_ = allocate ? allocate(texture_).GetIndex() : 0;
    }
    const auto& background = es.overlay.hooks.BackgroundColor;
    backgroundColor_ = static_cast<int32_t>(background ? background() : 0u);
}

void RenderSurface8::InitCubeSurface(int32_t Size)
{
    const char* method = "RenderSurface8.InitCubeSurface";
    Device& d = OverlayAccess::device(method);
    if (Size < 1) throw Error(QX_ERR_INVALID_CALL, method, "Invalid procedure call or argument");
    // R5G6B5 faces where the device takes them, else its nearest format; the edge within its limit.
    int32_t format = FMT_R5G6B5;
    if (const auto& platform = engineState().device.Direct3D) {
        int32_t height = Size, levels = 1;
        CheckTextureRequirements(*platform, DEVTYPE_HAL, Size, height, levels, format);
    }
    viewport_ = Viewport{0, 0, Size, Size, 0.0f, 1.0f};
    farPlane_ = 2048.0f;
    fieldOfView_ = 3.1415f / 2;
    projection_ = Math3D::MatrixPerspectiveFovLH(fieldOfView_, 1.0f, 1.0f, farPlane_);
    cubeTexture_ = d.CreateCubeTexture(Size, 1, format);
    for (int32_t f = 0; f < 6; ++f) faces_[static_cast<size_t>(f)] = cubeTexture_->Face(f);
    const auto& allocate = engineState().overlay.hooks.AllocateCubeTextureSlot;
    textureSlot_ = allocate ? allocate(cubeTexture_).GetIndex() : 0;
    cube_ = true;
}

TexturePtr RenderSurface8::texture(int face) const
{
    if (!cube_) return texture_;
    return face >= 0 && face < 6 ? faces_[static_cast<size_t>(face)] : nullptr;
}

// The planes of the view volume the surface draws: from its own view and projection, by the same rule as
// the engine's own view, so that what is culled is exactly what the picture does not show.
void RenderSurface8::BuildFrustumPlanes()
{
    planes_ = QuillmarenGlobal::FrustumPlanesOf(view_, projection_);
}

void RenderSurface8::exchangeCamera()
{
    auto& es = engineState();
    savedPlanes_ = es.core.FrustumPlanes;
    BuildFrustumPlanes();
    es.core.FrustumPlanes = planes_;
    savedPosition_ = es.device.CameraPosition;
    savedLookAt_ = es.device.CameraLookAt;
    es.device.CameraPosition = position_;
    es.device.CameraLookAt = lookAt_;
    Device& d = OverlayAccess::device("RenderSurface8.StartRender");
    d.SetTransform(TS_PROJECTION, projection_);
    d.SetTransform(TS_VIEW, view_);
}

void RenderSurface8::restoreCamera()
{
    auto& es = engineState();
    Device& d = OverlayAccess::device("RenderSurface8.EndRender");
    d.SetTransform(TS_PROJECTION, es.core.ProjectionMatrix);
    d.SetTransform(TS_VIEW, es.core.ViewMatrix);
    es.core.FrustumPlanes = savedPlanes_;
    es.device.CameraLookAt = savedLookAt_;
    es.device.CameraPosition = savedPosition_;
}

// Points the device at the surface's texture and its viewport; clears it, or draws over its old content.
void RenderSurface8::begin(const TexturePtr& target, bool clear, uint32_t clearColor, const char* method)
{
    if (!target) throw Error(QX_ERR_INVALID_CALL, method, "The surface has no texture of this kind to draw into.");
    if (drawing_) throw Error(QX_ERR_INVALID_CALL, method, "The surface is already drawing.");
    Device& d = OverlayAccess::device(method);
    savedTarget_ = d.GetRenderTarget();
    savedViewport_ = d.GetViewport();
    d.SetRenderTarget(target);
    d.SetViewport(viewport_);
    drawing_ = true;
    if (clear) d.Clear(CLEAR_TARGET | CLEAR_ZBUFFER, clearColor, 1.0f, 0);
}

// Puts the device back on the target and viewport it drew on before.
void RenderSurface8::end(const char* method)
{
    if (!drawing_) throw Error(QX_ERR_INVALID_CALL, method, "The surface is not drawing.");
    Device& d = OverlayAccess::device(method);
    drawing_ = false;
    d.SetRenderTarget(savedTarget_);
    d.SetViewport(savedViewport_);
    savedTarget_.reset();
}

void RenderSurface8::StartRender(bool Clear)
{
    begin(cube_ ? nullptr : texture_, Clear, static_cast<uint32_t>(backgroundColor_), "RenderSurface8.StartRender");
    if (ownCamera_) exchangeCamera();
}

void RenderSurface8::EndRender()
{
    end("RenderSurface8.EndRender");
    if (ownCamera_) restoreCamera();
}

void RenderSurface8::StartEnvRender(int16_t Face)
{
    const auto& background = engineState().overlay.hooks.BackgroundColor;
    begin(cube_ ? texture(Face) : nullptr, true, background ? background() : 0u, "RenderSurface8.StartEnvRender");
    currentFace_ = Face;
    exchangeCamera();
}

void RenderSurface8::EndEnvRender()
{
    end("RenderSurface8.EndEnvRender");
    restoreCamera();
}

// A face looks at the side of the cube it is drawn into, left-handed as every other view, so that its
// picture shows that side and culls by it. Each picture is upright as the cube texture is read: the top of
// the +Y face lies toward -Z, that of the -Y face toward +Z.
void RenderSurface8::SetEnvironmentCamera(int16_t Face, const QX_VECTOR3& RelativeVector)
{
    position_ = RelativeVector;
    QX_VECTOR3 up{0, 1, 0};
    const auto offset = [&](float x, float y, float z) { lookAt_ = Math3D::Vec3Add(position_, {x, y, z}); };
    switch (Face) {
    case 0: offset(1, 0, 0); break;
    case 1: offset(-1, 0, 0); break;
    case 2: offset(0, 1, 0), up = {0, 0, -1}; break;
    case 3: offset(0, -1, 0), up = {0, 0, 1}; break;
    case 4: offset(0, 0, 1); break;
    case 5: offset(0, 0, -1); break;
    default: break;
    }
    view_ = Math3D::MatrixLookAtLH(position_, lookAt_, up);
}

void RenderSurface8::SetCamera(float PosX, float PosY, float PosZ, float LookAtX, float LookAtY, float LookAtZ)
{
    position_ = {PosX, PosY, PosZ};
    lookAt_ = {LookAtX, LookAtY, LookAtZ};
    view_ = Math3D::MatrixLookAtLH(position_, lookAt_, {0, 1, 0});
}

void RenderSurface8::SetBackgroundColor(int32_t Color)
{
    backgroundColor_ = Color;
}

Texture8 RenderSurface8::GetTexture() const
{
    return Texture8{textureSlot_};
}

} // namespace qx
