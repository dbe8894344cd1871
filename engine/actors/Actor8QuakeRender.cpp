// Actor8 drawing of Quake models: frames advanced by the last frame's time, blended on the processor and
// drawn from memory; MD3 tags follow the blended frames so attached actors move with them.
#include "engine/actors/Actor8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

constexpr uint32_t kLitVertexFormat = 0x1C2; // position, diffuse, specular, one texture pair

gfx::Device& quakeDevice()
{
    EngineState& es = engineState();
    if (!es.device.Device3D) throw Error(QX_ERR_OBJECT_MISSING, "Actor8.Render", "there is no device");
    return *es.device.Device3D;
}

int32_t clampFrame(int64_t frame, size_t count)
{
    return int32_t(std::clamp<int64_t>(frame, 0, int64_t(count) - 1));
}

// A frame number as an integer; a frame that is no number counts as frame 0.
int64_t wholeFrame(float frame)
{
    return std::isfinite(frame) ? int64_t(std::clamp(frame, -1.0e9f, 1.0e9f)) : 0;
}

// Base and next frame and the blend between them, for a range from start to end (frame numbers).
void blendFrames(float current, float start, float end, int32_t& base, int32_t& next, float& t)
{
    if (!std::isfinite(current)) current = start;
    const float floorFrame = std::floor(current);
    base = int32_t(wholeFrame(floorFrame));
    next = float(base) <= end - 2 ? base + 1 : int32_t(wholeFrame(std::nearbyint(start)));
    t = current - floorFrame;
}

void drawLitTriangles(gfx::Device& dev, const std::vector<LitVertex>& v, int16_t texture)
{
    const auto& table = engineState().scene.TextureTable;
    if (texture > 0 && size_t(texture) < table.size()) dev.SetTexture(0, table[size_t(texture)].Texture);
    else dev.SetTexture(0, nullptr);
    dev.SetVertexShader(kLitVertexFormat);
    if (v.size() >= 3) dev.DrawPrimitiveUP(gfx::PT_TRIANGLELIST, int32_t(v.size() / 3), v.data(), sizeof(LitVertex));
}

LitVertex litVertex(const QX_VECTOR3& p, const QX_VECTOR2& uv)
{
    static const int32_t white = QuillmarenMath::MakeRGBA(1, 1, 1, 1);
    return LitVertex{p.x, p.y, p.z, white, 0, uv.x, uv.y};
}

QX_VECTOR3 lerp(const QX_VECTOR3& a, const QX_VECTOR3& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

} // namespace

void Actor8::renderMD2()
{
    gfx::Device& dev = quakeDevice();
    dev.SetRenderState(gfx::RS_LIGHTING, 0);
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    mdl_.WorldMatrix = geometryMatrix();
    dev.SetTransform(gfx::TS_WORLD, mdl_.WorldMatrix);
    if (md2_.Frames.empty()) return;

    md2_.CurrentFrame += float(engineState().core.TimeElapsed) * mdl_.Speed / 1000.0f;
    // A frame that is no number (set by the client) starts the range again too.
    if (md2_.CurrentFrame > md2_.EndFrame || std::isnan(md2_.CurrentFrame)) md2_.CurrentFrame = md2_.StartFrame;
    int32_t base = 0, next = 0;
    float t = 0;
    blendFrames(md2_.CurrentFrame, md2_.StartFrame, md2_.EndFrame, base, next, t);
    const MD2Frame& a = md2_.Frames[size_t(clampFrame(base, md2_.Frames.size()))];
    const MD2Frame& b = md2_.Frames[size_t(clampFrame(next, md2_.Frames.size()))];
    std::vector<LitVertex> drawn(md2_.VertexIndices.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        const size_t v = size_t(md2_.VertexIndices[i]);
        drawn[i] = litVertex(lerp(a.Positions[v], b.Positions[v], t), md2_.TexCoords[size_t(md2_.TexCoordIndices[i])]);
    }
    drawLitTriangles(dev, drawn, md2_.Skin);
}

void Actor8::advanceMD3(int32_t& base, int32_t& next, float& t)
{
    // A model without surfaces (a tag carrier) takes its frame count from its header.
    const int32_t frames = md3_.Surfaces.empty() ? md3_.FrameCount : md3_.Surfaces[0].FrameCount;
    base = next = 0;
    t = 0;
    if (frames <= 1) return;
    md3_.EndFrame = float(frames);
    md3_.CurrentFrame += float(engineState().core.TimeElapsed) * mdl_.Speed / 100.0f;
    // At the end frame itself there is no frame to show: it wraps like a frame past it (as does no number).
    if (!(md3_.CurrentFrame < md3_.EndFrame)) md3_.CurrentFrame = md3_.StartFrame;
    blendFrames(md3_.CurrentFrame, md3_.StartFrame, md3_.EndFrame, base, next, t);
    base = clampFrame(base, size_t(frames));
    next = clampFrame(next, size_t(frames));
}

void Actor8::updateMD3Tags(int32_t base, int32_t next, float t)
{
    for (MD3Tag& tag : md3_.Tags) {
        if (tag.Frames.empty()) continue;
        const MD3TagFrame& a = tag.Frames[size_t(clampFrame(base, tag.Frames.size()))];
        const MD3TagFrame& b = tag.Frames[size_t(clampFrame(next, tag.Frames.size()))];
        QX_MATRIX& m = tag.Matrix;
        for (int r = 0; r < 3; ++r) {
            const QX_VECTOR3 axis = lerp(a.Axis[r], b.Axis[r], t);
            m.m[r][0] = axis.x;
            m.m[r][1] = axis.y;
            m.m[r][2] = axis.z;
            m.m[r][3] = 0;
        }
        const QX_VECTOR3 o = lerp(a.Origin, b.Origin, t);
        m.m[3][0] = o.x;
        m.m[3][1] = o.y;
        m.m[3][2] = o.z;
        m.m[3][3] = 1;
    }
}

void Actor8::renderMD3()
{
    gfx::Device& dev = quakeDevice();
    dev.SetRenderState(gfx::RS_LIGHTING, 0);
    std::shared_ptr<Actor8> leader;
    const auto& list = engineState().actors.ActorList;
    if (md3_.ParentSlot >= 0 && size_t(md3_.ParentSlot) < list.size()) leader = list[size_t(md3_.ParentSlot)];
    // The list keeps every leader; an empty entry (a state released meanwhile) leaves the follower alone.
    if (leader && leader.get() != this) mdl_.WorldMatrix = leader->GetAttachmentMatrix(md3_.ParentAttachment);
    else mdl_.WorldMatrix = geometryMatrix();
    dev.SetTransform(gfx::TS_WORLD, mdl_.WorldMatrix);
    // The frustum test below reads the world transform from here.
    engineState().core.DeviceWorldTransform = mdl_.WorldMatrix;

    int32_t base = 0, next = 0;
    float t = 0;
    advanceMD3(base, next, t);
    if (!md3_.Frames.empty()) {
        const size_t n = md3_.Frames.size();
        const QX_VECTOR3 centre = md3_.Frames[size_t(clampFrame(wholeFrame(std::nearbyint(md3_.CurrentFrame)), n))].LocalOrigin;
        if (QuillmarenGlobal::SphereInFrustum(centre, md3_.Frames[size_t(clampFrame(base, n))].Radius) == 0) return;
    }
    updateMD3Tags(base, next, t);
    for (const MD3Surface& s : md3_.Surfaces) {
        if (s.Frames.empty()) continue;
        // A surface with fewer frames than surface 0 holds its last one.
        const auto& a = s.Frames[size_t(clampFrame(base, s.Frames.size()))];
        const auto& b = s.Frames[size_t(clampFrame(next, s.Frames.size()))];
        std::vector<LitVertex> drawn(s.Indices.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            const size_t v = size_t(s.Indices[i]);
            drawn[i] = litVertex(t != 0 ? lerp(a[v], b[v], t) : a[v], s.TexCoords[v]);
        }
        drawLitTriangles(dev, drawn, s.Texture);
    }
}

} // namespace qx
