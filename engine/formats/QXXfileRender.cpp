// QXXfile: skinned X meshes: posing the frames from the key tracks, the frame matrices, drawing and release.
#include "engine/formats/QXXfile.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/formats/SkinKeyTracks.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/scene/SceneState.h"

#include <cstring>
#include <limits>

namespace qx::QXXfile {

namespace {

SkinPart& skinFor(int16_t slot, const char* method)
{
    return meshaccess::slotRecord(slot, method).SkinPart;
}

SkinFrame& frameOf(SkinPart& skin, int16_t f, const char* method)
{
    if (f < 0 || f >= skin.FrameCount) throw Error(QX_ERR_SUBSCRIPT, method, "no frame " + std::to_string(f));
    return meshaccess::element(skin.Frames, f, method, "frame");
}

// Sets are numbered from 1, so a current set of 0 always throws here.
AnimationSet& currentSet(SkinPart& skin, const char* method)
{
    if (skin.CurrentAnimationSet < 1 || skin.CurrentAnimationSet > skin.AnimationSetCount)
        throw Error(QX_ERR_SUBSCRIPT, method, "no current animation set");
    return meshaccess::element(skin.AnimationSets, skin.CurrentAnimationSet, method, "animation set");
}

bool fullProducts()
{
    const CoreState& core = engineState().core;
    return core.Has3DNow != 0 || core.HasSSE != 0;
}

// Computes a times b, on the SSE path when the CPU flags say 3DNow or SSE is present.
QX_MATRIX combine(const QX_MATRIX& a, const QX_MATRIX& b)
{
    if (!fullProducts()) return Math3D::MatrixMultiply(a, b);
    QX_MATRIX out;
    QXMath::MultiplyMatrixSSE(out, a, b);
    return out;
}

// Material and stage-0 texture of X material k of a container, straight to the device.
void setMaterialAndTexture(gfx::Device& dev, const MeshContainer& c, int32_t k, const char* method)
{
    SceneState& s = engineState().scene;
    const int16_t m = meshaccess::element(c.MaterialIndices, k, method, "material");
    const int16_t t = meshaccess::element(c.TextureIndices, k, method, "texture");
    dev.SetMaterial(meshaccess::element(s.MaterialTable, m > 0 ? m : int16_t{0}, method, "material").Material);
    dev.SetTexture(0, t > 0 ? meshaccess::element(s.TextureTable, t, method, "texture").Texture : nullptr);
}

// One subset per X material; an Error on one subset skips it alone.
void drawPlain(gfx::Device& dev, const MeshContainer& c, const char* method)
{
    for (int32_t k = 0; k < c.MaterialCount; ++k) {
        try {
            setMaterialAndTexture(dev, c, k, method);
            c.DrawableMesh->DrawSubset(uint32_t(k));
        } catch (const Error&) {
        }
    }
}

void drawBlended(gfx::Device& dev, const SkinPart& skin, const MeshContainer& c, const char* method)
{
    dev.SetRenderState(gfx::RS_SOFTWAREVERTEXPROCESSING, 1);
    // VERTEXBLEND takes the blend count minus one, so a single-weight mesh sets 0 and indexed
    // blending stays off.
    dev.SetRenderState(gfx::RS_VERTEXBLEND, uint32_t(c.BlendCount - 1));
    if (c.BlendCount != 1) dev.SetRenderState(gfx::RS_INDEXEDVERTEXBLENDENABLE, 1);
    for (int32_t k = 0; k < c.CombinationCount; ++k) {
        try {
            const auto& palette = meshaccess::element(c.BonePalettes, k, method, "bone palette");
            // Every palette entry not -1 names a bone; its offset times its frame's combined
            // matrix goes to world matrix slot m.
            for (int32_t m = 0; m < 256; ++m) {
                const int32_t b = palette[size_t(m)];
                if (b == -1) continue;
                const int16_t f = meshaccess::element(c.BoneFrames, b, method, "bone");
                const QX_MATRIX& combined = meshaccess::element(skin.Frames, f, method, "frame").Combined;
                const QX_MATRIX& offset = meshaccess::element(c.BoneOffsetMatrices, b, method, "bone offset");
                dev.SetTransform(gfx::TS_WORLD + m, Math3D::MatrixMultiply(offset, combined));
            }
            uint32_t attribute = 0;
            // The subset's attribute is the first 4 bytes of its bone combination, used as the X
            // material number.
            std::memcpy(&attribute, meshaccess::element(c.BoneCombinations, k, method, "bone combination").data(), 4);
            setMaterialAndTexture(dev, c, int32_t(attribute), method);
            c.DrawableMesh->DrawSubset(uint32_t(k));
        } catch (const Error&) {
        }
    }
    dev.SetRenderState(gfx::RS_INDEXEDVERTEXBLENDENABLE, 0);
    dev.SetRenderState(gfx::RS_VERTEXBLEND, 0);
    // Software vertex processing is turned off again only when the device's highest blend matrix
    // index is below BoneCount; otherwise it stays on.
    if (dev.GetDeviceCaps().MaxVertexBlendMatrixIndex < c.BoneCount) dev.SetRenderState(gfx::RS_SOFTWAREVERTEXPROCESSING, 0);
}

} // namespace

// Example: 20 ms elapsed at speed 1.5 moves the set's time forward by 0.03. The time advances only
// when Playing is exactly 1; posing and drawing happen every call.
void RenderHierarchy(int16_t slot)
{
    const char* method = "QXXfile.RenderHierarchy";
    MeshRecord& rec = meshaccess::slotRecord(slot, method);
    SkinPart& skin = rec.SkinPart;
    if (skin.Playing == 1) {
        AnimationSet& set = currentSet(skin, method);
        float t = set.Time + float(engineState().core.TimeElapsed) / 1000.0f * skin.AnimationSpeed;
        AnimateFrame(slot, 0, t);
    }
    UpdateCombinedMatrices(slot, 0, rec.WorldTransform);
    DrawFrame(slot, 0);
    // The frame's device calls went round the renderer's current texture and material.
    SceneState& s = engineState().scene;
    s.CurrentTextureIndex = std::numeric_limits<int16_t>::min();
    s.CurrentMaterialIndex = std::numeric_limits<int16_t>::min();
}

// Stores the same time in the current set at every frame visited; time itself is not changed.
void AnimateFrame(int16_t slot, int16_t frame, float& time)
{
    const char* method = "QXXfile.AnimateFrame";
    SkinPart& skin = skinFor(slot, method);
    currentSet(skin, method).Time = time;
    InterpolateFrame(slot, frame, time);
    const SkinFrame& f = frameOf(skin, frame, method);
    for (int16_t k = 0; k < f.ChildCount; ++k)
        AnimateFrame(slot, meshaccess::element(f.ChildFrames, k, method, "child frame"), time);
}

void InterpolateFrame(int16_t slot, int16_t frame, float time)
{
    const char* method = "QXXfile.InterpolateFrame";
    SkinPart& skin = skinFor(slot, method);
    SkinFrame& f = frameOf(skin, frame, method);
    const AnimationSet& set = currentSet(skin, method);
    // A frame the set has no keys for (read after the set) keeps its matrix.
    if (size_t(frame) >= set.Frames.size()) return;
    QX_MATRIX m;
    // When sample returns false the frame keeps its current Transformation.
    if (SkinKeyTracks::sample(set.Frames[size_t(frame)], time, fullProducts(), m)) f.Transformation = m;
}

// Each frame's Combined is its Transformation times its parent's Combined, so it must run from the
// root down before DrawFrame reads Combined.
void UpdateCombinedMatrices(int16_t slot, int16_t frame, const QX_MATRIX& parent)
{
    const char* method = "QXXfile.UpdateCombinedMatrices";
    SkinPart& skin = skinFor(slot, method);
    SkinFrame& f = frameOf(skin, frame, method);
    f.Combined = combine(f.Transformation, parent);
    for (int16_t k = 0; k < f.ChildCount; ++k) {
        const int16_t child = meshaccess::element(f.ChildFrames, k, method, "child frame");
        UpdateCombinedMatrices(slot, child, skin.Frames[size_t(frame)].Combined);
    }
}

void DrawFrame(int16_t slot, int16_t frame)
{
    const char* method = "QXXfile.DrawFrame";
    SkinPart& skin = skinFor(slot, method);
    const SkinFrame& f = frameOf(skin, frame, method);
    // The world matrix is set only for frames with containers; drawBlended overwrites it with bone
    // matrices.
    if (f.ContainerCount > 0) requireDevice(method).SetTransform(gfx::TS_WORLD, f.Combined);
    for (int16_t k = 0; k < f.ContainerCount; ++k) DrawMeshContainer(slot, meshaccess::element(f.Containers, k, method, "mesh"));
    for (int16_t k = 0; k < f.ChildCount; ++k) DrawFrame(slot, meshaccess::element(f.ChildFrames, k, method, "child frame"));
}

void DrawMeshContainer(int16_t slot, int16_t container)
{
    const char* method = "QXXfile.DrawMeshContainer";
    try {
        gfx::Device& dev = requireDevice(method);
        const SkinPart& skin = skinFor(slot, method);
        // A container number outside the table is passed over without an error.
        if (container < 0 || container >= skin.ContainerCount) return;
        const MeshContainer& c = meshaccess::element(skin.Containers, container, method, "mesh");
        if (!c.DrawableMesh) return;
        if (c.SkinMesh)
            drawBlended(dev, skin, c, method);
        else
            drawPlain(dev, c, method);
    } catch (const Error&) {
        // a refused state or a missing texture leaves the other meshes to draw
    }
}

// Example: containers with 3 and 2 materials; subset 4 is container 1's material 1, and subset 5
// or more changes nothing.
void SetSubsetTexture(int16_t slot, int16_t subset, int16_t texture)
{
    const char* method = "QXXfile.SetSubsetTexture";
    if (subset < 0) throw Error(QX_ERR_SUBSCRIPT, method, "negative subset");
    SkinPart& skin = skinFor(slot, method);
    int64_t base = 0;
    for (int16_t c = 0; c < skin.ContainerCount && size_t(c) < skin.Containers.size(); ++c) {
        MeshContainer& mc = skin.Containers[size_t(c)];
        if (subset < base + mc.MaterialCount) {
            meshaccess::element(mc.TextureIndices, subset - base, method, "texture") = texture;
            return;
        }
        base += mc.MaterialCount;
    }
}

// Errors such as a bad slot are swallowed, so release never throws a qx::Error.
void ReleaseSkinMesh(int16_t slot)
{
    try {
        releaseSkinMesh(skinFor(slot, "QXXfile.ReleaseSkinMesh"));
    } catch (const Error&) {
    }
}

} // namespace qx::QXXfile
