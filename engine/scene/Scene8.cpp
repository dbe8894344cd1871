// Scene8: the scene object: render states, background, camera shortcuts, drawing every mesh, text, cursor.
#include "engine/scene/Scene8.h"
#include "engine/actors/ActorQXMTable.h"
#include "engine/actors/ActorT8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/InputEngine8.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshRender.h"
#include "engine/mesh/MeshTable.h"
#include "engine/platform/text/Font.h"

#include <cmath>
#include <cstdlib>

namespace qx {

namespace {

// Multiplies an angle in degrees to get radians; RotateCamera applies it to each of its three
// angles.
constexpr float kDegreesToRadians = 0.01745328888888889f;

void setProjection(const QX_MATRIX& projection)
{
    // Only stores the matrix. SetViewFrustum sends the stored copy to the device itself, so the
    // engine state and the device hold the same projection.
    engineState().core.ProjectionMatrix = projection;
}

} // namespace

void applyViewMatrix(const QX_MATRIX& view, bool toDevice)
{
    // The engine copy is written even when toDevice is false, so picking and other readers of
    // ViewMatrix see the new camera either way.
    engineState().core.ViewMatrix = view;
    if (toDevice) requireDevice("SetCamera").SetTransform(gfx::TS_VIEW, view);
}

std::shared_ptr<Scene8> Scene8::create()
{
    // The constructor is private, so create is the only way to make a scene.
    std::shared_ptr<Scene8> scene(new Scene8());
    EngineState& es = engineState();
    // Replaces any previous current scene in the engine state, so the newest scene is the one
    // currentScene returns.
    es.core.CurrentScene = scene;
    // These precisions are engine-wide, so every new scene resets them to 30 and 1000 and discards
    // values set earlier through SetCollisionPrecision or SetPickingPrecision.
    es.mesh.CollisionPrecision = 30.0f;
    es.scene.PickingPrecision = 1000.0f;
    scene->SkyColorFilter = QuillmarenMath::MakeRGBA(1, 1, 1, 1);
    return scene;
}

Scene8& currentScene()
{
    auto& current = engineState().core.CurrentScene;
    // create stores the new scene in CurrentScene, so current is non-null once it returns and the
    // discarded return value is still owned by the engine state.
    if (!current) Scene8::create();
    return *current;
}

void Scene8::RenderAllMeshes()
{
    // The engine state is the thread's own: looked up once here rather than for every mesh.
    EngineState& es = engineState();
    // Resetting the cached texture and material indices to -1 makes the renderer bind again for
    // the first mesh, instead of trusting a binding that sky, cursor or text drawing may have
    // changed.
    es.scene.CurrentTextureIndex = -1;
    es.scene.CurrentMaterialIndex = -1;
    QuillmarenGlobalTypes::RenderAllMeshes(es);
}

void Scene8::SetRenderMode(int32_t RM)
{
    // Only values 1 to 3 reach the device. For example, RM = 0 is logged and leaves the current
    // fill mode unchanged.
    if (RM < 1 || RM > 3) {
        // The call changes nothing; the log says so rather than leaving the client to guess.
        QuillmarenGlobal::WriteLog("SCENE : SetRenderMode " + std::to_string(RM) +
                                   " is not a render mode (1 point, 2 line, 3 solid): nothing changed");
        return;
    }
    // Unlike SetRenderMode, this passes any value to the device unchecked.
    requireDevice("Scene8.SetRenderMode").SetRenderState(gfx::RS_FILLMODE, static_cast<uint32_t>(RM));
}

void Scene8::SetShadeMode(int32_t Shade)
{
    requireDevice("Scene8.SetShadeMode").SetRenderState(gfx::RS_SHADEMODE, static_cast<uint32_t>(Shade));
}

void Scene8::SetDithering(bool OnOff)
{
    // Enabling writes a value with every bit set; disabling writes 0.
    requireDevice("Scene8.SetDithering").SetRenderState(gfx::RS_DITHERENABLE, OnOff ? 0xFFFFFFFFu : 0u);
}

void Scene8::SetDepthBuffer(int32_t ZW)
{
    gfx::Device& dev = requireDevice("Scene8.SetDepthBuffer");
    DeviceState& ds = engineState().device;
    if (ZW == QX_WBUFFER) {
        // A W-buffer request falls back to mode 1 when the device caps lack W-buffering. For
        // example, ZW = 2 on such a device stores and sets 1.
        ds.DepthBufferMode = (dev.GetDeviceCaps().RasterCaps & gfx::RASTERCAPS_WBUFFER) ? 2 : 1;
    } else {
        // Any other value, including 0, is stored and sent as given.
        ds.DepthBufferMode = static_cast<int16_t>(ZW);
    }
    dev.SetRenderState(gfx::RS_ZENABLE, static_cast<uint32_t>(ds.DepthBufferMode));
}

void Scene8::EnableMipMapping(bool Linear)
{
    gfx::Device& dev = requireDevice("Scene8.EnableMipMapping");
    // Linear filtering needs both the request and the linear-mip capability in the stored
    // DeviceCaps. Otherwise both stages get point filtering.
    const bool linear = Linear && (engineState().device.DeviceCaps.TextureFilterCaps & gfx::PTFILTERCAPS_MIPFLINEAR);
    const uint32_t filter = linear ? gfx::TEXF_LINEAR : gfx::TEXF_POINT;
    dev.SetTextureStageState(0, gfx::TSS_MIPFILTER, filter);
    dev.SetTextureStageState(1, gfx::TSS_MIPFILTER, filter);
}

void Scene8::SetTextureFilter(int32_t filter)
{
    static constexpr uint32_t kMinMag[7] = {1, 2, 2, 3, 4, 5, 0};
    static constexpr uint32_t kMip[7] = {0, 0, 2, 2, 3, 3, 0};
    // Out-of-range filters return before the device is looked up, so they change nothing and raise
    // nothing.
    if (filter < 0 || filter > 6) return;
    gfx::Device& dev = requireDevice("Scene8.SetTextureFilter");
    // The filter indexes both tables. For example, filter 2 sets the min and mag filters to 2 and
    // the mip filter to 2, while filter 6 sets all three to 0.
    const auto f = static_cast<size_t>(filter);
    for (int32_t stage = 0; stage < 2; ++stage) {
        dev.SetTextureStageState(stage, gfx::TSS_MINFILTER, kMinMag[f]);
        dev.SetTextureStageState(stage, gfx::TSS_MAGFILTER, kMinMag[f]);
    }
    dev.SetTextureStageState(0, gfx::TSS_MIPFILTER, kMip[f]);
    dev.SetTextureStageState(1, gfx::TSS_MIPFILTER, kMip[f]);
}

void Scene8::SetSceneBackGround(float r, float g, float b)
{
    // The engine's clear colour: the frame start clears to it.
    engineState().core.BackgroundColor =
        QuillmarenMath::ColorValueToLong(QuillmarenMath::MakeColorValue(r, g, b, 1.0f));
}

void Scene8::SetAutoTransColor(int32_t Colorkey)
{
    engineState().scene.AutoTransparentColor = Colorkey;
}

int32_t Scene8::GetTriangleNumber() const
{
    return engineState().core.TriangleCount;
}

void Scene8::SetCamera(float xpos, float ypos, float zpos, float xlookat, float ylookat, float zlookat)
{
    DeviceState& ds = engineState().device;
    ds.CameraPosition = {xpos, ypos, zpos};
    ds.CameraLookAt = {xlookat, ylookat, zlookat};
    QX_MATRIX view = Math3D::MatrixLookAtLH(ds.CameraPosition, ds.CameraLookAt, {0, 1, 0});
    // A nonzero roll stored in CameraRoll is applied in degrees about the view's z axis after the
    // look-at matrix is built, with up fixed at +y.
    if (ds.CameraRoll != 0) view = QuillmarenMath::RotateMatrixDegrees(view, 0, 0, ds.CameraRoll);
    applyViewMatrix(view, true);
}

void Scene8::RotateCamera(float degangX, float degangY, float degangZ)
{
    const float k = kDegreesToRadians;
    // The yaw comes from degangY and the pitch from degangX, so each axis argument rotates about
    // that axis.
    const QX_QUATERNION q = Math3D::QuaternionRotationYawPitchRoll(degangY * k, degangX * k, degangZ * k);
    QX_MATRIX m = Math3D::MatrixRotationQuaternion(q);
    const QX_VECTOR3 p = engineState().device.CameraPosition;
    // The rotation plus the stored camera position forms the camera's world matrix, and the view
    // is its inverse. CameraLookAt is not updated here.
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
    QX_MATRIX view;
    if (!Math3D::MatrixInverse(m, view)) throw Error(QX_ERR_INVALID_CALL, "Scene8.RotateCamera", "singular rotation");
    applyViewMatrix(view, true);
}

void Scene8::SetViewFrustum(float sAngleFOV, float sFarPlane)
{
    DeviceState& ds = engineState().device;
    gfx::Device& dev = requireDevice("Scene8.SetViewFrustum");
    // The angle arrives in degrees and is stored in radians. FarPlane is stored unchanged.
    ds.FieldOfView = static_cast<float>(double(sAngleFOV) * 3.141592 / 180.0);
    ds.FarPlane = sFarPlane;
    const gfx::PresentParameters& pp = dev.GetPresentParameters();
    // For example, a 1024×768 back buffer gives an aspect of 1.333. A zero height falls back to 1
    // rather than dividing by zero.
    const float aspect = pp.BackBufferHeight > 0 ? float(pp.BackBufferWidth) / float(pp.BackBufferHeight) : 1.0f;
    // The near plane is fixed at 1.
    setProjection(Math3D::MatrixPerspectiveFovLH(ds.FieldOfView, aspect, 1.0f, ds.FarPlane));
    dev.SetTransform(gfx::TS_PROJECTION, engineState().core.ProjectionMatrix);
    const QX_VIEWPORT& cv = engineState().core.Viewport;
    gfx::Viewport vp{cv.X, cv.Y, cv.Width, cv.Height, cv.MinZ, cv.MaxZ};
    // An engine viewport with zero width or height is replaced by the full back buffer with depth
    // from 0 to 1.
    if (vp.Width == 0 || vp.Height == 0) vp = gfx::Viewport{0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0, 1};
    dev.SetViewport(vp);
}

std::shared_ptr<ActorT8> Scene8::CreateActorQXM(const std::string& Name)
{
    auto actor = std::make_shared<ActorT8>();
    // The actor's index is the table slot claimed under Name.
    actor->SetIndex(ActorQXMTable::takeSlot(Name));
    return actor;
}

Mesh8 Scene8::CreateMeshBuilder(const std::string& Name)
{
    return createMeshInTable(Name);
}

Texture8 Scene8::LoadTexture(const std::string& Filename, int32_t Width, int32_t Height, const std::string& TextureName)
{
    // The factory belongs to this scene and is created on first use. Textures are loaded with no
    // colour key.
    if (!SceneTextureFactory) SceneTextureFactory = std::make_unique<TextureFactory8>();
    return SceneTextureFactory->LoadTexture(Filename, TextureName, Width, Height, QX_COLORKEY_NO, true);
}

void Scene8::DrawText(const std::string& Text, int32_t X, int32_t Y, int32_t Color)
{
    gfx::Device& dev = requireDevice("Scene8.DrawText");
    const auto& materials = engineState().scene.MaterialTable;
    if (materials.empty()) throw Error(QX_ERR_SUBSCRIPT, "Scene8.DrawText", "no default material");
    // The first material table entry is applied before drawing, so the text does not take the
    // material of the last mesh drawn.
    dev.SetMaterial(materials.front().Material);
    auto& font = engineState().device.SystemFont;
    if (!font) throw Error(QX_ERR_OBJECT_MISSING, "Scene8.DrawText", "no system font");
    // The rectangle is given a zero width and height, so only its top-left corner places the text.
    text::Rect rect{X, Y, 0, 0};
    font->DrawText(Text, rect, 0, static_cast<uint32_t>(Color));
}

void Scene8::SelectFont(const std::string& FontName, const std::string& FontSize, const std::string& Color, bool Bold,
                        bool Italic, bool Underlined)
{
    (void)Color;
    SceneState& s = engineState().scene;
    // The face name is stored before the size is checked, so a bad size still leaves the new face
    // name in place.
    if (!FontName.empty()) s.FontFaceName = FontName;
    const char* begin = FontSize.c_str();
    char* end = nullptr;
    const double size = std::strtod(begin, &end);
    // strtod already skips leading spaces, and this skips trailing ones. For example, "12 " parses
    // as 12, while "12pt" and "" throw.
    while (end != nullptr && *end == ' ')
        ++end;
    if (FontSize.empty() || end == begin || *end != '\0' || !std::isfinite(size))
        throw Error(QX_ERR_TYPE_MISMATCH, "Scene8.SelectFont", "font size is not a number");
    // A size of 0 keeps the previous point size.
    if (size != 0) s.FontPointSize = size;
    s.FontBold = Bold;
    s.FontItalic = Italic;
    s.FontUnderline = Underlined;
    DeviceState& ds = engineState().device;
    // The old font is released before the new one is built. If construction throws, no system font
    // is left and DrawText will throw.
    ds.SystemFont.reset();
    text::FontDesc desc;
    desc.FaceName = s.FontFaceName;
    // Points become pixels at 96 per 72 and are negated. For example, 12 points gives a height of
    // -16. Bold uses weight 700, otherwise 400.
    desc.Height = -static_cast<int32_t>(std::nearbyint(s.FontPointSize * 96.0 / 72.0));
    desc.Weight = s.FontBold ? 700 : 400;
    desc.Italic = s.FontItalic;
    desc.Underline = s.FontUnderline;
    ds.SystemFont = std::make_shared<text::Font>(ds.Device3D, desc);
}

void Scene8::LoadCursor(const std::string& Filename, int32_t Colorkey, float Width, float Height)
{
    // The cursor goes through the engine's shared texture factory, not this scene's own, and
    // creates that factory if there is none yet.
    auto& factory = engineState().core.CurrentTextureFactory;
    if (!factory) factory = std::make_shared<TextureFactory8>();
    const Texture8 t = factory->LoadTexture(Filename, "Cursor", -1, -1, Colorkey, true);
    CursorStateRecord& c = engineState().scene.CursorState;
    // Only the texture, size and enabled flag change; the hot spot keeps whatever was set before.
    c.TextureIndex = t.GetIndex();
    c.Enabled = true;
    c.Width = Width;
    c.Height = Height;
}

void Scene8::SetCursorTexture(std::optional<Texture8> Cursor, float CursWidth, float CursHeight, float CursHitPointX,
                              float CursHitPointY)
{
    CursorStateRecord& c = engineState().scene.CursorState;
    // An empty optional disables the cursor and points its texture index at slot 0.
    if (!Cursor) {
        c.Enabled = false;
        c.TextureIndex = 0;
        return;
    }
    c.TextureIndex = Cursor->GetIndex();
    c.HotSpotX = CursHitPointX;
    c.HotSpotY = CursHitPointY;
    c.Width = CursWidth;
    c.Height = CursHeight;
    c.Enabled = true;
}

void Scene8::RenderCursor()
{
    try {
        int32_t mx = 0, my = 0;
        if (auto& input = engineState().core.CurrentInputEngine) {
            try {
                // If reading the mouse fails, the cursor is still drawn, at position (0, 0).
                input->GetAbsMouseState(mx, my);
            } catch (...) {
                // the position stays (0, 0)
            }
        }
        const CursorStateRecord& c = engineState().scene.CursorState;
        const auto& textures = engineState().scene.TextureTable;
        // An index outside the texture table skips the frame's cursor instead of failing.
        if (c.TextureIndex < 0 || static_cast<size_t>(c.TextureIndex) >= textures.size()) return;
        const float x0 = float(mx) - c.HotSpotX, y0 = float(my) - c.HotSpotY;
        // For example, a mouse at (100, 50) with hot spot (4, 4) and size 32 × 32 draws from (96,
        // 46) to (128, 78).
        const float x1 = x0 + c.Width, y1 = y0 + c.Height;
        // Through the 2D layer, so the cursor does not inherit the culling and blending of the last mesh.
        if (const auto& draw = engineState().core.Frame.DrawTexture) draw(c.TextureIndex, x0, y0, x1, y1);
        // The texture binding was changed by the cursor draw, so the mesh renderer's cached index
        // is invalidated.
        engineState().scene.CurrentTextureIndex = -1;
    } catch (...) {
        // A cursor problem never stops a frame.
    }
}

Mesh8 Scene8::CreateBillboard(Texture8 Texture, float X, float Y, float Z, float Width, float Height,
                              const std::string& Name)
{
    Mesh8 m = CreateMeshBuilder(Name);
    m.SetGroupPointer(1);
    // The wall is centred on the mesh origin horizontally, spanning from -Width/2 to Width/2.
    m.AddWall(Texture, -Width / 2, 0, Width / 2, 0, -Height, Height, 1.0f, 1.0f, true, false);
    m.SetPrimitiveType(QX_TRIANGLESTRIP);
    m.SetMaterial(0, -1.0f);
    m.SetTexture(Texture, -1.0f);
    m.SetPosition(X, Y, Z);
    m.ScaleMesh(1, 1, 1);
    m.SetVertexType(QX_NORMAL_VERTEX);
    // Billboard is set to -1 on the mesh record after the geometry, texture and position are in
    // place.
    m.record().Geometry.Billboard = -1;
    return m;
}

} // namespace qx
