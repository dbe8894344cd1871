// Landscape8 lens flare: a chain of camera-facing quads from before the camera toward the sun.
#include "engine/landscape/Landscape8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/landscape/LandscapeDraw.h"
#include "engine/landscape/LensFlareTable.h"

namespace qx {

namespace {

// Returns the table element at index, checked against both the table's Count and the vector's
// size, and throws a subscript error carrying the given method name otherwise. Index 0 passes the
// check, though the init and draw loops use only 1..Count.
LensFlareElement& flare(int16_t index, const char* method)
{
    LensFlareTable& t = lensFlareTable();
    if (index < 0 || index > t.Count || static_cast<size_t>(index) >= t.Elements.size())
        throw Error(QX_ERR_SUBSCRIPT, method, "Subscript out of range");
    return t.Elements[static_cast<size_t>(index)];
}

float dot(QX_VECTOR3 a, QX_VECTOR3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// Fills the element's four lit corners as a square of half-width Size centred on the origin in the
// z = 0 plane, in triangle-strip order with texture coordinates 0 to 1. For example, Size 10 puts
// the corners at ±10. Subscript errors carry the SetLensFlare name even when InitLensFlare is the
// caller.
void Landscape8::BuildFlareQuad(int16_t Index, float Size, int32_t NormalColor, int32_t HighLightColor)
{
    (void)HighLightColor; // the highlight colour has no effect
    LensFlareElement& e = flare(Index, "Landscape8.SetLensFlare");
    // Each row holds x, y, u and v for one corner: bottom-left, bottom-right, top-left, then
    // top-right.
    const float corners[4][4] = {{-Size, -Size, 0, 0}, {Size, -Size, 1, 0}, {-Size, Size, 0, 1}, {Size, Size, 1, 1}};
    for (size_t i = 0; i < 4; ++i)
        e.FlareCorners[i] = LitVertex{corners[i][0], corners[i][1], 0, NormalColor, NormalColor, corners[i][2], corners[i][3]};
    e.FlareSize = Size;
}

// A negative count throws before the table is touched.
void Landscape8::InitLensFlare(int16_t Count)
{
    if (Count < 0) throw Error(QX_ERR_SUBSCRIPT, "Landscape8.InitLensFlare", "Subscript out of range");
    LensFlareTable& t = lensFlareTable();
    // Count + 1 elements make the 1-based indices 1..Count valid. Element 0 stays default, and
    // assigning discards every earlier setting.
    t.Elements.assign(static_cast<size_t>(Count) + 1, LensFlareElement{});
    t.Count = Count;
    const int32_t grey = QuillmarenMath::MakeRGBA(0.8f, 0.8f, 0.8f, 1.0f), white = QuillmarenMath::MakeRGBA(1, 1, 1, 1);
    for (int32_t i = 1; i <= Count; ++i) {
        LensFlareElement& e = t.Elements[static_cast<size_t>(i)];
        e.FlareTexture = 0;
        // Default elements sit 20, 40, 60 … units apart along the chain, each as an untextured
        // 10-unit grey quad.
        e.FlarePosition = 20.0f * float(i);
        e.FlareSize = 10.0f;
        BuildFlareQuad(static_cast<int16_t>(i), 10.0f, grey, white);
    }
}

void Landscape8::SetLensFlare(int16_t Index, float Size, Texture8 Texture, float Position, int32_t NormalColor,
                              int32_t HighLightColor)
{
    // An out-of-range index throws here, before any field of the element changes.
    LensFlareElement& e = flare(Index, "Landscape8.SetLensFlare");
    e.FlarePosition = Position;
    e.FlareSize = Size;
    e.FlareTexture = Texture.GetIndex();
    BuildFlareQuad(Index, Size, NormalColor, HighLightColor);
}

// The chain is drawn only when the sun is on, the view matrix can be inverted, and the camera
// looks within about 66 degrees of the sun direction. That angle comes from the test on the dot
// product of the two unit vectors being above 0.4.
void Landscape8::RenderLensFlare()
{
    using LandscapeDraw::dev;
    const LandscapeSky& sky = State.Sky;
    const CoreState& core = engineState().core;
    const DeviceState& ds = engineState().device;
    QX_MATRIX inverse;
    // A view without an inverse shows no flare; the depth states are restored all the same.
    if (sky.SunEnabled && Math3D::MatrixInverse(core.ViewMatrix, inverse)) {
        QX_MATRIX M;
        // Places the chain's start 15 units ahead of the camera in view space, carried into world
        // space with the camera's rotation, so the quads face the viewer.
        QXMath::MultiplyMatrix(M, Math3D::MatrixTranslation(0, 0, 15), inverse);
        const QX_VECTOR3 s = Math3D::Vec3Normalize(sky.SunPosition);
        const QX_VECTOR3 v = Math3D::Vec3Normalize({ds.CameraLookAt.x - ds.CameraPosition.x,
                                                    ds.CameraLookAt.y - ds.CameraPosition.y,
                                                    ds.CameraLookAt.z - ds.CameraPosition.z});
        if (dot(v, s) > 0.4f) drawFlareChain(M);
    }
    // These two states are set whether or not the chain was drawn, undoing the depth test and
    // depth writes that drawFlareChain turns off.
    dev().SetRenderState(gfx::RS_ZFUNC, gfx::CMP_LESSEQUAL);
    dev().SetRenderState(gfx::RS_ZWRITEENABLE, 1);
}

// M arrives by value, so stepping its translation along the chain changes only this copy. Depth
// testing, depth writes and lighting are off, and blending adds source colour times source colour
// onto the destination.
void Landscape8::drawFlareChain(QX_MATRIX M)
{
    using LandscapeDraw::dev;
    gfx::Device& d = dev();
    d.SetRenderState(gfx::RS_ZWRITEENABLE, 0);
    d.SetRenderState(gfx::RS_ZFUNC, gfx::CMP_ALWAYS);
    d.SetRenderState(gfx::RS_LIGHTING, 0);
    d.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    d.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCCOLOR);
    d.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
    d.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    d.SetVertexShader(gfx::FVF_LITVERTEX);
    const QX_VECTOR3 cam = engineState().device.CameraPosition, sun = State.Sky.SunPosition;
    // The target is the sun's offset added to the camera position, so the sun keeps the same
    // offset however the camera moves.
    const QX_VECTOR3 t{sun.x + cam.x, sun.y + cam.y, sun.z + cam.z};
    LensFlareTable& table = lensFlareTable();
    // Each element steps from the previous element's position toward the target by its
    // FlarePosition, so the distances add up. With the defaults, element 1 sits 20 units past the
    // start, element 2 at 60 and element 3 at 120.
    for (int32_t i = 1; i <= table.Count; ++i) {
        const LensFlareElement& e = table.Elements[static_cast<size_t>(i)];
        const QX_VECTOR3 p{M.m[3][0], M.m[3][1], M.m[3][2]};
        const QX_VECTOR3 dir = Math3D::Vec3Normalize({t.x - p.x, t.y - p.y, t.z - p.z});
        M.m[3][0] = p.x + dir.x * e.FlarePosition;
        M.m[3][1] = p.y + dir.y * e.FlarePosition;
        M.m[3][2] = p.z + dir.z * e.FlarePosition;
        // A texture index of 0 or below draws the quad untextured.
        d.SetTexture(0, e.FlareTexture > 0 ? LandscapeDraw::tableTexture(e.FlareTexture) : nullptr);
        d.SetTransform(gfx::TS_WORLD, M);
        // 28 is the byte stride handed to the device for one corner, matching the seven four-byte
        // values each LitVertex is built from.
        d.DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, e.FlareCorners.data(), 28);
    }
}

} // namespace qx
