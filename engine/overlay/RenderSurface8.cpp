// RenderSurface8: a texture the scene draws into, with its own camera, or the six faces of a cube map.
#include "engine/overlay/RenderSurface8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/overlay/OverlayAccess.h"
#include "engine/platform/gfx/TextureRequirements.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx {

using namespace gfx;

namespace {

float dot(const QX_VECTOR3& a, const QX_VECTOR3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Right-handed look-at view matrix (the cube faces use it).
QX_MATRIX lookAtRH(const QX_VECTOR3& eye, const QX_VECTOR3& at, const QX_VECTOR3& up)
{
    const QX_VECTOR3 z = Math3D::Vec3Normalize(Math3D::Vec3Subtract(eye, at));
    const QX_VECTOR3 x = Math3D::Vec3Normalize(Math3D::Vec3Cross(up, z));
    const QX_VECTOR3 y = Math3D::Vec3Cross(z, x);
    QX_MATRIX m;
    m.m[0][0] = x.x, m.m[0][1] = y.x, m.m[0][2] = z.x, m.m[0][3] = 0;
    m.m[1][0] = x.y, m.m[1][1] = y.y, m.m[1][2] = z.y, m.m[1][3] = 0;
    m.m[2][0] = x.z, m.m[2][1] = y.z, m.m[2][2] = z.z, m.m[2][3] = 0;
    m.m[3][0] = -dot(x, eye), m.m[3][1] = -dot(y, eye), m.m[3][2] = -dot(z, eye), m.m[3][3] = 1;
    return m;
}

float planeDistance(const QX_PLANE& p, const QX_VECTOR3& v)
{
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

} // namespace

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
                                                     1.0f, 500.0f);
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
    projection_ = Math3D::MatrixPerspectiveFovLH(3.1415f / 2, 1.0f, 1.0f, 2048.0f);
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

void RenderSurface8::BuildFrustumPlanes()
{
    const QX_VECTOR3 P = position_;
    const QX_VECTOR3 D = Math3D::Vec3Normalize(Math3D::Vec3Subtract(lookAt_, P));
    const QX_VECTOR3 U{0, 1, 0};
    const QX_VECTOR3 R = Math3D::Vec3Cross(D, U);
    const float h = std::tan(fieldOfView_ / 2) * farPlane_;
    const float w = 0.75f * h;
    const QX_VECTOR3 Fc = Math3D::Vec3Add(P, Math3D::Vec3Scale(D, farPlane_));
    const auto corner = [&](float sr, float su) {
        return Math3D::Vec3Add(Fc, Math3D::Vec3Add(Math3D::Vec3Scale(R, sr * h), Math3D::Vec3Scale(U, su * w)));
    };
    planes_[0] = Math3D::PlaneFromPointNormal(P, D);
    planes_[1] = Math3D::PlaneFromPointNormal(Fc, Math3D::Vec3Scale(D, -1));
    const QX_VECTOR3 tl = corner(-1, 1), tr = corner(1, 1), bl = corner(-1, -1), br = corner(1, -1);
    const QX_VECTOR3 inside = Math3D::Vec3Add(P, Math3D::Vec3Scale(D, farPlane_ / 2));
    const std::array<std::pair<QX_VECTOR3, QX_VECTOR3>, 4> sides = {{{bl, tl}, {tr, br}, {tl, tr}, {br, bl}}};
    for (size_t i = 0; i < 4; ++i) {
        QX_PLANE p = Math3D::PlaneFromPoints(P, sides[i].first, sides[i].second);
        // Each side faces into the view volume.
        if (planeDistance(p, inside) < 0) p = {-p.a, -p.b, -p.c, -p.d};
        planes_[i + 2] = p;
    }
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

void RenderSurface8::SetEnvironmentCamera(int16_t Face, const QX_VECTOR3& RelativeVector)
{
    position_ = RelativeVector;
    QX_VECTOR3 up{0, 1, 0};
    const auto offset = [&](float x, float y, float z) { lookAt_ = Math3D::Vec3Add(position_, {x, y, z}); };
    switch (Face) {
    case 0: offset(1, 0, 0); break;
    case 1: offset(-1, 0, 0); break;
    case 2: offset(0, 1, 0), up = {0, 0, 1}; break;
    case 3: offset(0, -1, 0), up = {0, 0, 1}; break;
    case 4: offset(0, 0, 1); break;
    case 5: offset(0, 0, -1); break;
    default: break;
    }
    view_ = lookAtRH(position_, lookAt_, up);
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
