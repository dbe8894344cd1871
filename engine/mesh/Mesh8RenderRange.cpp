// The group-range renderer: a range of a mesh's face groups, light-mapped groups in two passes.
#include "engine/mesh/GroupRangeRender.h"

#include "engine/core/CameraHeading.h"
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshRender.h"

namespace qx {

namespace QuillmarenGlobalTypes {

namespace {

constexpr const char* kMethod = "RenderGroupRange";

void setWorld(gfx::Device& dev, const QX_MATRIX& world)
{
    dev.SetTransform(gfx::TS_WORLD, world);
    engineState().core.DeviceWorldTransform = world;
}

// Scale, then the rotation (about Y by the camera heading for a billboard), then the position; a child
// is then placed by its parent's world transform.
void buildWorld(MeshRecord& rec, gfx::Device& dev)
{
    const MeshGeometry& g = rec.Geometry;
    if (rec.MatrixDirty != -1 && g.Billboard != -1 && rec.Parent == 0) return;
    const QX_MATRIX s = Math3D::MatrixScaling(g.Scale.x, g.Scale.y, g.Scale.z);
    const QX_MATRIX r = g.Billboard == -1 ? QuillmarenMath::RotateMatrixDegrees(s, 0, CameraHeading(), 0)
                                          : QuillmarenMath::RotateMatrixDegrees(s, g.Rotation.x, g.Rotation.y,
                                                g.Rotation.z);
    QX_MATRIX world;
    QXMath::MultiplyMatrix(world, r, Math3D::MatrixTranslation(g.Position.x, g.Position.y, g.Position.z));
    if (rec.Parent != 0) {
        const QX_MATRIX own = world;
        QXMath::MultiplyMatrix(world, own, meshaccess::slotRecord(rec.Parent, kMethod).WorldTransform);
    }
    rec.WorldTransform = world;
    setWorld(dev, world);
    rec.MatrixDirty = 0;
}

void setSphereMapping(const MeshRecord& rec, gfx::Device& dev)
{
    SetSphereMapStates(rec.Geometry, dev);
    // Unlike the mesh pipeline, a sphere-mapped mesh keeps its cull mode here.
    dev.SetRenderState(gfx::RS_CULLMODE, static_cast<uint32_t>(rec.CullMode));
}

// The group's texture (none below slot 1) and material (the default below slot 1), without caches.
void setTextureAndMaterial(const FaceGroup& fg, gfx::Device& dev)
{
    const SceneState& s = engineState().scene;
    if (fg.TextureSlot < 1) dev.SetTexture(0, nullptr);
    else dev.SetTexture(0, meshaccess::element(s.TextureTable, fg.TextureSlot, kMethod, "texture").Texture);
    const int16_t m = fg.MaterialSlot < 1 ? int16_t{0} : fg.MaterialSlot;
    dev.SetMaterial(meshaccess::element(s.MaterialTable, m, kMethod, "material").Material);
}

// Draws the group's vertices from the CPU arrays, checked against their real length.
void drawGroupVertices(const MeshGeometry& g, const FaceGroup& fg, gfx::Device& dev)
{
    if (fg.Count < 2) return;
    const bool list = g.PrimitiveType == QX_TRIANGLELIST;
    const int32_t prims = list ? static_cast<int32_t>((fg.Count + 1) / 3) : fg.Count - 2;
    // A strip of two vertices has no triangle: the device is not asked for none.
    if (prims < 1) return;
    const int64_t needed = list ? int64_t{prims} * 3 : int64_t{prims} + 2;
    const bool colour = g.VertexType == QX_COLOR_VERTEX;
    const size_t size = colour ? g.colorVertices().size() : g.Vertices.size();
    if (fg.First < 0 || int64_t{fg.First} + needed > static_cast<int64_t>(size))
        meshaccess::outOfRange(kMethod, "the group's vertices run past the vertex array");
    const void* first = colour ? static_cast<const void*>(&g.colorVertices()[static_cast<size_t>(fg.First)])
                               : static_cast<const void*>(&g.Vertices[static_cast<size_t>(fg.First)]);
    dev.DrawPrimitiveUP(list ? gfx::PT_TRIANGLELIST : gfx::PT_TRIANGLESTRIP, prims, first, colour ? 36 : 40);
}

void drawOptimized(MeshRecord& rec, int32_t first, int32_t last, gfx::Device& dev)
{
    dev.SetRenderState(gfx::RS_LIGHTING, 1);
    for (int32_t n = first; n <= last; ++n) {
        setTextureAndMaterial(meshaccess::group(rec.Geometry, n, kMethod), dev);
        if (!rec.OptimizedMesh) throw Error(QX_ERR_OBJECT_MISSING, kMethod, "the optimised mesh is missing");
        rec.OptimizedMesh->DrawSubset(static_cast<uint32_t>(n - 1));
    }
}

void drawPlain(MeshRecord& rec, int32_t first, int32_t last, gfx::Device& dev)
{
    const MeshGeometry& g = rec.Geometry;
    dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    dev.SetRenderState(gfx::RS_LIGHTING, g.VertexType == QX_COLOR_VERTEX ? 0 : 1);
    setWorld(dev, rec.WorldTransform);
    bool multiplying = false; // the factors of a texture pass over a light map are in force
    for (int32_t n = first; n <= last; ++n) {
        const FaceGroup& fg = meshaccess::group(g, n, kMethod);
        SetVertexFormat(g.VertexType);
        if (fg.LightMapSlot >= 1) {
            dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
            dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
            dev.SetTexture(0, meshaccess::element(engineState().lightmap.LightmapTextures, fg.LightMapSlot, kMethod,
                                  "light map"));
            SetVertexFormat(g.VertexType);
            drawGroupVertices(g, fg, dev);
            dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_SRCCOLOR);
            dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ZERO);
            multiplying = true;
        } else if (multiplying) {
            // A group without a light map is drawn as over the background, not multiplied.
            dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
            dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
            multiplying = false;
        }
        setTextureAndMaterial(fg, dev);
        SetVertexFormat(g.VertexType);
        drawGroupVertices(g, fg, dev);
    }
}

} // namespace

void RenderGroupRangeCore(int16_t slot, bool range, int32_t StartGroup, int32_t EndGroup)
{
    MeshRecord& rec = meshaccess::slotRecord(slot, kMethod);
    MeshGeometry& g = rec.Geometry;
    if (rec.Enabled == 0 || g.VertexCount <= 0) return;
    if (rec.DeathTime > 0.0f) {
        rec.DeathTime -= static_cast<float>(engineState().core.TimeElapsed);
        if (rec.DeathTime <= 0.0f) {
            rec.Enabled = 0;
            return;
        }
    }
    gfx::Device& dev = requireDevice(kMethod);
    setWorld(dev, rec.WorldTransform);
    if (g.SphereValid == -1 && rec.MatrixDirty == 0 &&
        QuillmarenGlobal::SphereInFrustumMatrix(g.SphereCenter, g.SphereRadius, rec.WorldTransform) == 0)
        return;
    int32_t first = 1, last = g.GroupCount;
    if (range) {
        first = StartGroup;
        last = EndGroup == 0 ? g.GroupCount : EndGroup;
    }
    buildWorld(rec, dev);
    setSphereMapping(rec, dev);
    if (g.Optimized == -1) drawOptimized(rec, first, last, dev);
    else drawPlain(rec, first, last, dev);
    // Children by slot number: the record may move while a child draws, so it is looked up again.
    for (int32_t c = 1; c <= meshaccess::slotRecord(slot, kMethod).ChildCount; ++c) {
        const int16_t child = meshaccess::element(meshaccess::slotRecord(slot, kMethod).Children, c, kMethod, "child");
        RenderGroupRangeCore(child, false, 1, 0);
    }
}

} // namespace QuillmarenGlobalTypes

void Mesh8::RenderGroupRange(int32_t StartGroup, int32_t EndGroup)
{
    QuillmarenGlobalTypes::RenderGroupRangeCore(GetIndex(), true, StartGroup, EndGroup);
}

} // namespace qx
