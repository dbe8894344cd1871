// Screen8: the 2D block, untextured and textured primitives, world lines, projection and roll-over.
#include "engine/overlay/Screen8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/InputEngine8.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/overlay/OverlayAccess.h"

#include <cmath>

namespace qx {

using namespace gfx;

namespace {

// DrawCircle and DrawTextureRotated both turn degrees into radians with this value, so changing it
// changes both.
constexpr float kPi = 3.1415f; // the 2D layer's own pi, for circles and rotated rectangles

// Template for every scratch vertex. put() never writes rhw, specular, tu or tv, so these starting
// values stay in place until a draw overwrites them.
ScreenVertex blankVertex()
{
    ScreenVertex v{};
    v.rhw = 0.5f;
    v.specular = 0xFFFFFFFFu;
    return v;
}

// Writes only position and diffuse colour, with z always 0. Any other field keeps whatever the
// previous draw left in that shared array entry.
void put(ScreenVertex& v, float x, float y, uint32_t color)
{
    v.x = x;
    v.y = y;
    v.z = 0;
    v.diffuse = color;
}

} // namespace

// All three scratch arrays start from blankVertex, so rhw and specular are already set before the
// first draw.
Screen8::Screen8()
{
    QuillmarenGlobal::WriteLog("SCREEN INTERFACE 2D : Initialized");
    boxVertices_.fill(blankVertex());
    lineVertices_.fill(blankVertex());
    circleVertices_.fill(blankVertex());
}

// The font lists are engine-wide, so destroying any Screen8 empties them for every other instance
// too.
Screen8::~Screen8()
{
    releaseFonts();
}

// Creates the instance lazily in the engine's CurrentScreen slot. Later calls return whatever that
// slot holds.
std::shared_ptr<Screen8> Screen8::current()
{
    auto& slot = engineState().core.CurrentScreen;
    if (!slot) slot = std::make_shared<Screen8>();
    return slot;
}

// Unbinds stage 0 and sets currentTexture_ to -1 so that the next bindSlot always reaches the
// device. Blend factors and the alpha switch come from the fields that SetBlendingMode stores.
void Screen8::Begin2D()
{
    Device& d = OverlayAccess::device("Screen8.Begin2D");
    d.SetTexture(0, nullptr);
    d.SetRenderState(RS_LIGHTING, 0);
    d.SetVertexShader(FVF_SCREENVERTEX);
    currentTexture_ = -1;
    d.SetRenderState(RS_ALPHABLENDENABLE, alphaBlendOff_ ? 0u : 1u);
    d.SetRenderState(RS_ALPHATESTENABLE, 1);
    d.SetRenderState(RS_CULLMODE, CULL_NONE);
    d.SetRenderState(RS_DESTBLEND, static_cast<uint32_t>(destinationBlend_));
    d.SetRenderState(RS_SRCBLEND, static_cast<uint32_t>(sourceBlend_));
    // Marks a block as open, so drawOwnBlock and drawQuad skip their own Begin2D/End2D pair.
    in2D_ = 1;
}

void Screen8::End2D()
{
    // Clears only the flag; the device states set by Begin2D stay in force.
    in2D_ = 0;
}

void Screen8::unbindTexture(Device& d)
{
    // -1 means that nothing is bound, so the device call is made only when the cache says a
    // texture is bound.
    if (currentTexture_ != -1) d.SetTexture(0, nullptr);
    currentTexture_ = -1;
}

void Screen8::bindSlot(Device& d, Texture8 texture)
{
    const int16_t slot = texture.GetIndex();
    // Begin2D, DrawPoint and DrawLine3D set currentTexture_ to -1 whenever they bind no texture,
    // and that keeps this cache in step with stage 0.
    if (slot == currentTexture_) return;
    d.SetTexture(0, OverlayAccess::slotTexture(slot));
    currentTexture_ = slot;
}

// Untextured primitive inside the open block, or inside a block of its own.
void Screen8::drawOwnBlock(int32_t type, int32_t count, const ScreenVertex* vertices, const char* method)
{
    Device& d = OverlayAccess::device(method);
    // Outside a block, the draw gets its own block: Begin2D applies all 2D states, then End2D
    // clears the flag. Inside a block, the states already set are used as they are.
    const bool own = in2D_ == 0;
    if (own) Begin2D();
    unbindTexture(d);
    d.DrawPrimitiveUP(type, count, vertices, sizeof(ScreenVertex));
    if (own) End2D();
}

// Fills entries 0..3 in the order top-left, top-right, bottom-left, bottom-right. A two-triangle
// strip needs that order to cover the rectangle.
void Screen8::setBoxCorners(float X, float Y, float x1, float y1, uint32_t color)
{
    put(boxVertices_[0], X, Y, color);
    put(boxVertices_[1], x1, Y, color);
    put(boxVertices_[2], X, y1, color);
    put(boxVertices_[3], x1, y1, color);
}

void Screen8::DrawBox(float X, float Y, float x1, float y1, int32_t Color)
{
    const auto c = static_cast<uint32_t>(Color);
    // Unlike the strip order, these five points go around the rectangle and repeat the first, so
    // four line segments close the outline.
    put(boxVertices_[0], X, Y, c);
    put(boxVertices_[1], x1, Y, c);
    put(boxVertices_[2], x1, y1, c);
    put(boxVertices_[3], X, y1, c);
    put(boxVertices_[4], X, Y, c);
    // Clears UVs that a textured draw may have left in the shared array.
    for (auto& v : boxVertices_) v.tu = v.tv = 0;
    drawOwnBlock(PT_LINESTRIP, 4, boxVertices_.data(), "Screen8.DrawBox");
}

// The bool is ignored; blending follows the state that SetBlendingMode set.
void Screen8::DrawFilledBox(float X, float Y, float x1, float y1, int32_t Color, bool)
{
    setBoxCorners(X, Y, x1, y1, static_cast<uint32_t>(Color));
    for (auto& v : boxVertices_) v.tu = v.tv = 0;
    drawOwnBlock(PT_TRIANGLESTRIP, 2, boxVertices_.data(), "Screen8.DrawFilledBox");
}

void Screen8::DrawFilledColorBox(float X, float Y, float x1, float y1, int32_t color1, int32_t color2, int32_t color3,
                                 int32_t color4, bool)
{
    // Each corner gets its own colour, which the device blends across the two triangles. color1
    // goes to (X,Y), color2 to (x1,Y), color3 to (X,y1) and color4 to (x1,y1).
    put(boxVertices_[0], X, Y, static_cast<uint32_t>(color1));
    put(boxVertices_[1], x1, Y, static_cast<uint32_t>(color2));
    put(boxVertices_[2], X, y1, static_cast<uint32_t>(color3));
    put(boxVertices_[3], x1, y1, static_cast<uint32_t>(color4));
    for (auto& v : boxVertices_) v.tu = v.tv = 0;
    drawOwnBlock(PT_TRIANGLESTRIP, 2, boxVertices_.data(), "Screen8.DrawFilledColorBox");
}

void Screen8::DrawLine(float X, float Y, float x1, float y1, int32_t Color)
{
    put(lineVertices_[0], X, Y, static_cast<uint32_t>(Color));
    put(lineVertices_[1], x1, y1, static_cast<uint32_t>(Color));
    // DrawPoint writes its colour into lineVertices_[0].specular, so the line resets it here.
    lineVertices_[0].specular = lineVertices_[1].specular = 0xFFFFFFFFu;
    lineVertices_[0].tu = lineVertices_[0].tv = lineVertices_[1].tu = lineVertices_[1].tv = 0;
    drawOwnBlock(PT_LINELIST, 1, lineVertices_.data(), "Screen8.DrawLine");
}

void Screen8::DrawPoint(float X, float Y, int32_t Color)
{
    // Opens no block and sets no blend, alpha or cull states. The point is drawn with whatever
    // states are current.
    Device& d = OverlayAccess::device("Screen8.DrawPoint");
    ScreenVertex& v = lineVertices_[0];
    put(v, X, Y, static_cast<uint32_t>(Color));
    // Resets the fields that other draws may have changed on this shared vertex.
    v.rhw = 0.5f;
    v.specular = static_cast<uint32_t>(Color);
    v.tu = v.tv = 0;
    d.SetTexture(0, nullptr);
    currentTexture_ = -1;
    d.SetRenderState(RS_LIGHTING, 0);
    d.SetVertexShader(FVF_SCREENVERTEX);
    d.DrawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof(ScreenVertex));
}

void Screen8::DrawCircle(float CenterX, float CenterY, float Radius, int16_t Steps, int32_t Color)
{
    // Zero steps and negative steps are refused with different errors.
    if (Steps == 0) throw Error(QX_ERR_OVERFLOW, "Screen8.DrawCircle", "Overflow");
    if (Steps < 0) throw Error(QX_ERR_INVALID_CALL, "Screen8.DrawCircle", "Invalid procedure call or argument");
    // The step in whole degrees is the rounded value of 360/Steps. For example, 12 steps give a
    // step of 30, angles 0..360, 13 vertices and 12 segments. 7 steps give 51.43, rounded to 51,
    // so the angles run 0..357 with 8 vertices.
    const auto step = static_cast<int16_t>(std::nearbyint(360.0 / Steps));
    // Rounds to 0 once Steps reaches about 720 (360/720 = 0.5, which rounds to even under the
    // default mode), so very fine circles are refused.
    if (step == 0) throw Error(QX_ERR_SUBSCRIPT, "Screen8.DrawCircle", "Subscript out of range");
    int32_t n = 0;
    // A step of at least 1 gives at most 361 vertices (0..360), which is exactly the size of
    // circleVertices_.
    for (int32_t angle = 0; angle <= 360; angle += step) {
        const double rad = angle * static_cast<double>(kPi) / 180.0;
        ScreenVertex& v = circleVertices_[static_cast<size_t>(n++)];
        put(v, static_cast<float>(CenterX + Radius * std::cos(rad)), static_cast<float>(CenterY + Radius * std::sin(rad)),
            static_cast<uint32_t>(Color));
        v.tu = v.tv = 0;
    }
    if (n < 2) return; // a single vertex makes no segment
    drawOwnBlock(PT_LINESTRIP, n - 1, circleVertices_.data(), "Screen8.DrawCircle");
}

// Textured quadrilateral from boxVertices_[0..3], inside the open block or a block of its own.
void Screen8::drawQuad(Texture8 texture, const char* method)
{
    // Same block pattern as drawOwnBlock, but it binds the texture through the slot cache. The
    // caller must have filled boxVertices_[0..3] in strip order.
    Device& d = OverlayAccess::device(method);
    const bool own = in2D_ == 0;
    if (own) Begin2D();
    bindSlot(d, texture);
    d.DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, boxVertices_.data(), sizeof(ScreenVertex));
    if (own) End2D();
}

void Screen8::DrawPartTexture(Texture8 Texture, float X, float Y, float x1, float y1, float tu1, float tv1, float tu2,
                              float tv2, int32_t Color, bool)
{
    const auto c = static_cast<uint32_t>(Color);
    setBoxCorners(X, Y, x1, y1, c);
    // The UV corners follow setBoxCorners' order, so (tu1,tv1) maps to (X,Y) and (tu2,tv2) maps to
    // (x1,y1).
    const float uv[4][2] = {{tu1, tv1}, {tu2, tv1}, {tu1, tv2}, {tu2, tv2}};
    for (size_t i = 0; i < 4; ++i) {
        boxVertices_[i].specular = c;
        boxVertices_[i].tu = uv[i][0];
        boxVertices_[i].tv = uv[i][1];
    }
    drawQuad(Texture, "Screen8.DrawPartTexture");
}

void Screen8::DrawTexture(Texture8 Texture, float X, float Y, float x1, float y1, int32_t Color, bool AlphaBlended)
{
    // Samples slightly inside the 0..1 range instead of the exact texture edges.
    DrawPartTexture(Texture, X, Y, x1, y1, 0.0002f, 0.0002f, 0.9998f, 0.9998f, Color, AlphaBlended);
}

void Screen8::DrawTextureRotated(Texture8 Texture, float X, float Y, float Width, float Height, float angle,
                                 int32_t Color, bool)
{
    // Here (X,Y) is the centre. Each corner, at plus or minus half the width and height, is
    // rotated by angle degrees about the centre. For example, Width 100, Height 50 and angle 90
    // move corner (-50,-25) to about (X+25, Y-50).
    const float a = Width / 2, b = Height / 2;
    const double rad = static_cast<double>(angle) * kPi / 180.0;
    const double c = std::cos(rad), s = std::sin(rad);
    const float corners[4][2] = {{-a, -b}, {a, -b}, {-a, b}, {a, b}};
    // These insets differ from DrawTexture's 0.0002.
    const float uv[4][2] = {{0.002f, 0.002f}, {0.998f, 0.002f}, {0.002f, 0.998f}, {0.998f, 0.998f}};
    for (size_t i = 0; i < 4; ++i) {
        ScreenVertex& v = boxVertices_[i];
        const double x = corners[i][0], y = corners[i][1];
        put(v, static_cast<float>(x * c - y * s + X), static_cast<float>(x * s + y * c + Y), static_cast<uint32_t>(Color));
        v.specular = static_cast<uint32_t>(Color);
        v.tu = uv[i][0];
        v.tv = uv[i][1];
    }
    drawQuad(Texture, "Screen8.DrawTextureRotated");
}

void Screen8::DrawLine3D(float X, float Y, float Z, float x1, float y1, float z1, int32_t Color)
{
    // Draws in world space through the engine's WorldMatrix and the device's current view and
    // projection. It leaves FVF_COLORVERTEX set; only Begin2D and DrawPoint set the screen-vertex
    // format again.
    Device& d = OverlayAccess::device("Screen8.DrawLine3D");
    const auto c = static_cast<uint32_t>(Color);
    const std::array<gfx::ColorVertex, 2> v = {gfx::ColorVertex{X, Y, Z, c, c, 0, 0, 0, 0},
                                          gfx::ColorVertex{x1, y1, z1, c, c, 0, 0, 0, 0}};
    d.SetTexture(0, nullptr);
    currentTexture_ = -1;
    d.SetTransform(TS_WORLD, engineState().core.WorldMatrix);
    d.SetRenderState(RS_LIGHTING, 0);
    d.SetVertexShader(FVF_COLORVERTEX);
    d.DrawPrimitiveUP(PT_LINELIST, 1, v.data(), sizeof(gfx::ColorVertex));
}

void Screen8::Project3DPoint(const QX_VECTOR3& Point, float& X, float& Y)
{
    const auto& core = engineState().core;
    // The world matrix is identity, so Point is taken as already in world space. The projected
    // depth is dropped.
    const QX_VECTOR3 p = Math3D::Vec3Project(Point, core.Viewport, core.ProjectionMatrix, core.ViewMatrix,
                                             Math3D::MatrixIdentity());
    X = p.x;
    Y = p.y;
}

bool Screen8::RollOver(Texture8 TextureOver, Texture8 TextureNormal, int32_t Left, int32_t Top, int32_t Right,
                       int32_t Bottom, bool AlphaBlended)
{
    const auto& input = engineState().core.CurrentInputEngine;
    if (!input) throw Error(QX_ERR_OBJECT_MISSING, "Screen8.RollOver", "There is no input engine.");
    int32_t mx = 0, my = 0;
    input->GetAbsMouseState(mx, my);
    // The inequalities are strict, so the edges count as outside. With Left 10 and Right 50, mx 10
    // is not over but mx 11 is.
    const bool over = Left < mx && mx < Right && Top < my && my < Bottom;
    DrawTexture(over ? TextureOver : TextureNormal, static_cast<float>(Left), static_cast<float>(Top),
                static_cast<float>(Right), static_cast<float>(Bottom), -1, AlphaBlended);
    return over;
}

void Screen8::SetBlendingMode(int32_t Destination, int32_t src, bool AlphaEnable)
{
    destinationBlend_ = Destination;
    sourceBlend_ = src;
    alphaBlendOff_ = !AlphaEnable;
    // Calling Begin2D applies the new states at once. It also sets in2D_ to 1, which opens a
    // block.
    Begin2D();
}

} // namespace qx
