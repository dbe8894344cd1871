// RenderSurface8: a texture the scene draws into, with its own camera, or the six faces of a cube map.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/platform/gfx/Device.h"
#include "engine/scene/Texture8.h"

#include <array>
#include <cstdint>

namespace qx {

enum CONST_QX_ENVMAPFACE : int16_t {
    QX_FACE_NEGATIVEX = 0,
    QX_FACE_POSITIVEX = 1,
    QX_FACE_NEGATIVEY = 2,
    QX_FACE_POSITIVEY = 3,
    QX_FACE_NEGATIVEZ = 4,
    QX_FACE_POSITIVEZ = 5,
};

// Drawing into a surface goes straight into its texture: StartRender makes the texture the device's
// render target, EndRender puts the previous target back. A cube map is one cube texture, drawn into a
// face at a time.
class RenderSurface8 {
public:
    RenderSurface8();
    ~RenderSurface8();
    RenderSurface8(const RenderSurface8&) = delete;
    RenderSurface8& operator=(const RenderSurface8&) = delete;

    void EndEnvRender();
    void EndRender();
    Texture8 GetTexture() const;
    void SetBackgroundColor(int32_t Color);
    void SetCamera(float PosX, float PosY, float PosZ, float LookAtX, float LookAtY, float LookAtZ);
    void StartEnvRender(int16_t Face);
    void StartRender(bool Clear = true);
    void SetEnvironmentCamera(int16_t Face, const QX_VECTOR3& RelativeVector);
    int32_t Width() const { return viewport_.Width; }
    int32_t Height() const { return viewport_.Height; }

    // Engine-internal set-up. Width and Height may be changed to a size the device supports.
    void InitSurface(int32_t& Width, int32_t& Height, bool AsTexture, bool KeepEngineCamera);
    void InitCubeSurface(int32_t Size);

    const QX_MATRIX& view() const { return view_; }
    const QX_MATRIX& projection() const { return projection_; }
    const std::array<QX_PLANE, 6>& planes() const { return planes_; }
    // The device texture drawn into (face f of a cube map).
    gfx::TexturePtr texture(int face = 0) const;
    // The cube texture of a cube map; none for a plain surface.
    const gfx::CubeTexturePtr& cubeTexture() const { return cubeTexture_; }

private:
    void BuildFrustumPlanes();
    void begin(const gfx::TexturePtr& target, bool clear, uint32_t clearColor, const char* method);
    void end(const char* method);
    void exchangeCamera();
    void restoreCamera();

    QX_MATRIX view_;
    QX_MATRIX projection_;
    QX_VECTOR3 position_;
    QX_VECTOR3 lookAt_{0, 0, 1};
    float fieldOfView_ = 0;
    float farPlane_ = 0;
    gfx::Viewport viewport_{0, 0, 0, 0, 0, 0};
    int32_t backgroundColor_ = 0;
    gfx::TexturePtr texture_;
    int16_t textureSlot_ = 0;
    gfx::CubeTexturePtr cubeTexture_;
    std::array<gfx::TexturePtr, 6> faces_; // the faces of cubeTexture_
    std::array<QX_PLANE, 6> planes_{};
    std::array<QX_PLANE, 6> savedPlanes_{};
    QX_VECTOR3 savedLookAt_, savedPosition_;
    bool ownCamera_ = false;
    bool cube_ = false;
    int16_t currentFace_ = 0;

    // Where the device drew before the surface started.
    bool drawing_ = false;
    gfx::TexturePtr savedTarget_;
    gfx::Viewport savedViewport_;
};

} // namespace qx
