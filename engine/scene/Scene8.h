// Scene8: the scene object: render states, background, camera shortcuts, drawing every mesh, text, cursor.
#pragma once

#include "engine/mesh/Mesh8.h"
#include "engine/scene/Texture8.h"
#include "engine/scene/TextureFactory8.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qx {

enum CONST_QX_RENDERMODE : int32_t { QX_POINT = 1, QX_LINE = 2, QX_SOLID = 3 };
enum CONST_QX_SHADEMODE : int32_t { QX_SHADEMODE_FLAT = 1, QX_SHADEMODE_GOURAUD = 2, QX_SHADEMODE_PHONG = 3 };
enum CONST_QX_DEPTHBUFFER : int32_t { QX_ZBUFFER = 1, QX_WBUFFER = 2 };
enum CONST_QX_TEXTUREFILTER : int32_t {
    QX_FILTER_NEARESTPOINT = 0,
    QX_FILTER_BILINEAR = 1,
    QX_FILTER_TRILINEAR = 2,
    QX_FILTER_ANISOTROPIC = 3,
    QX_FILTER_FLATCUBIC = 4,
    QX_FILTER_GAUSSIANCUBIC = 5,
    QX_FILTER_NONE = 6,
};

class Scene8 : public std::enable_shared_from_this<Scene8> {
public:
    // A new scene, made the engine's current scene (the newest wins).
    static std::shared_ptr<Scene8> create();

    void EnableMipMapping(bool Linear = false);
    int32_t GetTriangleNumber() const;
    void LoadCursor(const std::string& Filename, int32_t Colorkey = 0, float Width = 32.0f, float Height = 32.0f);
    void RenderAllMeshes();
    void RotateCamera(float degangX, float degangY, float degangZ);
    void SetAutoTransColor(int32_t Colorkey);
    void SetCursorTexture(std::optional<Texture8> Cursor, float CursWidth = 32.0f, float CursHeight = 32.0f,
                          float CursHitPointX = 0, float CursHitPointY = 0);
    void SetDepthBuffer(int32_t ZW);
    void SetDithering(bool OnOff);
    void SetShadeMode(int32_t Shade);
    Mesh8 CreateMeshBuilder(const std::string& Name = "");
    void DrawText(const std::string& Text, int32_t X, int32_t Y, int32_t Color = -1);
    Texture8 LoadTexture(const std::string& Filename, int32_t Width = -1, int32_t Height = -1,
                         const std::string& TextureName = "");
    // A FontSize that is not a number fails with a type mismatch after the face name was applied.
    void SelectFont(const std::string& FontName = "", const std::string& FontSize = "", const std::string& Color = "",
                    bool Bold = false, bool Italic = false, bool Underlined = false);
    void SetSceneBackGround(float r, float g, float b);
    void SetCamera(float xpos, float ypos, float zpos, float xlookat, float ylookat, float zlookat);
    void SetRenderMode(int32_t RM);
    void SetTextureFilter(int32_t filter);
    // The projection uses the back buffer's width over height.
    void SetViewFrustum(float sAngleFOV, float sFarPlane);
    Mesh8 CreateBillboard(Texture8 Texture, float X, float Y, float Z, float Width, float Height,
                          const std::string& Name = "");

    // Engine-internal: draws the software cursor at the mouse; never fails.
    void RenderCursor();

    // The sky sphere: a sphere mesh on mesh-table slot 0, seen from inside and drawn at the camera.
    void SetSkySphere(bool Enable, Texture8 Texture, float Radius = 3000.0f, int32_t SphereAccuracy = 10);
    void RenderSkySphere();

private:
    Scene8() = default;
    std::unique_ptr<TextureFactory8> SceneTextureFactory;
    Mesh8 SkySphereMesh;
    int32_t SkyColorFilter = -1;
};

// The engine's current scene, created when there is none.
Scene8& currentScene();

// Stores the view matrix where the engine reads it and gives it to the device.
void applyViewMatrix(const QX_MATRIX& view, bool toDevice);

} // namespace qx
