// Scene8: the scene object: render states, background, camera shortcuts, drawing every mesh, text, cursor.
#pragma once

#include "engine/mesh/Mesh8.h"
#include "engine/platform/gfx/Device.h"
#include "engine/scene/CollisionResult8.h"
#include "engine/scene/Texture8.h"
#include "engine/scene/TextureFactory8.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

class ActorT8;
class RenderSurface8;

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
    std::shared_ptr<ActorT8> CreateActorQXM(const std::string& Name = "");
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
    // Reads a shader script: texture blocks into the texture table, shaders into the shader table.
    void LoadShaders(const std::string& Filename);
    Mesh8 CreateBillboard(Texture8 Texture, float X, float Y, float Z, float Width, float Height,
                          const std::string& Name = "");
    // A texture surface with its own camera; Width and Height become the size the device took. Texture,
    // PosX and PosY have no effect.
    std::shared_ptr<RenderSurface8> CreateRenderSurface(int32_t& Width, int32_t& Height, bool Texture, int32_t PosX = 0,
                                                        int32_t PosY = 0);
    // A cube environment map of TextureSize texels a face edge, drawn a face at a time.
    std::shared_ptr<RenderSurface8> CreateCubicEnvironmentMap(int32_t TextureSize);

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

    // Sky box, picking and collision queries.
public:
    // Lays the box out at SkyDistance, then takes each face texture that is given (the texture object of
    // its slot, not the slot). A given Texture8 of slot 0 leaves its face untextured.
    void SetSkyTexture(std::optional<Texture8> Front = std::nullopt, std::optional<Texture8> Back = std::nullopt,
        std::optional<Texture8> Left = std::nullopt, std::optional<Texture8> Right = std::nullopt,
        std::optional<Texture8> Top = std::nullopt, std::optional<Texture8> Bottom = std::nullopt,
        float SkyDistance = 600.0f);
    // Loads base1.ext .. base6.ext (base: the name without its last five characters) into the faces
    // Left, Right, Front, Back, Top, Bottom and lays the box out.
    void LoadSky(const std::string& TextureFileName, float SkyDistance = 1000.0f);
    // Tints every sky vertex until the box is laid out again.
    void SetSkyColorFilter(int32_t newColor);
    // Draws the box around the camera position; leaves lighting, blending and culling off.
    void RenderSky();

    void SetCollisionPrecision(float Collide);
    void SetPickingPrecision(float farPlane);
    // X, Y: pixels of the device window. Among the meshes hit the nearest entry along the pick ray wins.
    std::shared_ptr<CollisionResult8> MousePicking(int32_t X, int32_t Y, int32_t ObjectTypeToTest = 0,
        int32_t TestType = QX_TESTTYPE_BOUNDINGBOX);
    bool Collide(QX_VECTOR3 Start, QX_VECTOR3 EndLine, int32_t TestType = QX_TESTTYPE_ACCURATETESTING,
        bool CLLandscape = true);
    // Engine-internal: Collide with the mesh of slot skipSlot left out (a moving mesh never stops itself).
    bool CollideExcept(QX_VECTOR3 Start, QX_VECTOR3 EndLine, int32_t TestType, bool CLLandscape, int16_t skipSlot);
    // Camera[0] is the present point, Camera[1] the wanted one; Camera[0] becomes the point reached.
    CameraGravity CheckGravity(std::vector<CameraGravity>& Camera, float TimeElapsed, float ValueDown,
        float ValueUp, bool Landscape = false);

    // Engine-internal (and for tests): the sky box as laid out.
    const std::array<LitVertex, 37>& skyVertices() const { return SkyVertices; }
    const gfx::TexturePtr& skyTexture(int face) const { return SkyTextures.at(static_cast<size_t>(face)); }
    int32_t skyColorFilter() const { return SkyColorFilter; }

private:
    void BuildSkyBox(float distance);
    std::array<gfx::TexturePtr, 7> SkyTextures{};
    std::array<LitVertex, 37> SkyVertices{};
    QX_MATRIX SkyMatrix;
};

// The engine's current scene, created when there is none.
Scene8& currentScene();

// Stores the view matrix where the engine reads it and gives it to the device.
void applyViewMatrix(const QX_MATRIX& view, bool toDevice);

} // namespace qx
