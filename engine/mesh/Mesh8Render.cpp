// The mesh render pipeline: drawing one mesh with its children, one face group, and its helpers.
#include "engine/mesh/MeshRender.h"

#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/DeviceBuffers.h"
#include "engine/mesh/DxProgressiveMesh.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/ShaderStages.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace qx {

struct MeshDeviceBuffer {
    std::weak_ptr<gfx::Device> device; // the buffer belongs to this device only
    const gfx::Device* deviceAddress = nullptr;
    uint32_t fvf = 0;
    gfx::VertexBufferPtr buffer;
    std::vector<uint8_t> shadow; // what the buffer holds
    uint64_t change = 0;         // the geometry's VertexChange when the shadow was taken
};

namespace QuillmarenGlobalTypes {

namespace {

QX_MATRIX multiply(const QX_MATRIX& a, const QX_MATRIX& b)
{
    QX_MATRIX out;
    QXMath::MultiplyMatrix(out, a, b);
    return out;
}

QX_MATRIX sphereMapMatrix()
{
    QX_MATRIX m;
    m.m[0][0] = 0.5f;
    m.m[1][1] = -0.5f;
    m.m[3][0] = 0.5f;
    m.m[3][1] = 0.5f;
    return m;
}

// Whether the buffer was made on this device, which still exists (a new device may reuse an address).
bool onDevice(const MeshDeviceBuffer& b, const gfx::DevicePtr& devPtr)
{
    return b.deviceAddress == devPtr.get() && !b.device.expired();
}

// Brings the device copy of the mesh's vertices in step with its CPU copy, writing only the changed bytes.
MeshDeviceBuffer& syncBuffer(MeshRecord& rec, const gfx::DevicePtr& devPtr)
{
    gfx::Device& dev = *devPtr;
    const MeshGeometry& g = rec.Geometry;
    const bool color = g.VertexType == QX_COLOR_VERTEX;
    const auto* bytes = color ? reinterpret_cast<const uint8_t*>(g.colorVertices().data())
                              : reinterpret_cast<const uint8_t*>(g.Vertices.data());
    const size_t size =
        color ? g.colorVertices().size() * sizeof(ColorVertex) : g.Vertices.size() * sizeof(NormalVertex);
    const uint32_t fvf = color ? gfx::FVF_COLORVERTEX : gfx::FVF_NORMALVERTEX;
    if (!rec.DeviceBuffer) rec.DeviceBuffer = std::make_shared<MeshDeviceBuffer>();
    MeshDeviceBuffer& b = *rec.DeviceBuffer;
    if (!onDevice(b, devPtr) || b.fvf != fvf || b.shadow.size() != size || !b.buffer) {
        b.buffer = dev.CreateVertexBuffer(static_cast<int32_t>(size), fvf);
        b.device = devPtr;
        b.deviceAddress = devPtr.get();
        b.fvf = fvf;
        b.shadow.assign(bytes, bytes + size);
        b.change = g.VertexChange;
        std::span<uint8_t> out = b.buffer->Lock(0, 0);
        std::memcpy(out.data(), bytes, std::min(size, out.size()));
        b.buffer->Unlock();
        return b;
    }
    // Most frames change nothing: the vertex arrays were not written since the shadow was taken.
    if (b.change == g.VertexChange) return b;
    b.change = g.VertexChange;
    if (size == 0 || std::memcmp(b.shadow.data(), bytes, size) == 0) return b;
    size_t first = 0;
    while (first < size && b.shadow[first] == bytes[first])
        ++first;
    if (first == size) return b;
    size_t last = size;
    while (last > first && b.shadow[last - 1] == bytes[last - 1])
        --last;
    std::span<uint8_t> out = b.buffer->Lock(static_cast<int32_t>(first), static_cast<int32_t>(last - first));
    std::memcpy(out.data(), bytes + first, last - first);
    b.buffer->Unlock();
    std::memcpy(b.shadow.data() + first, bytes + first, last - first);
    return b;
}

// Builds the world matrix of the mesh (step "world matrix"); false when the stored one is kept.
void buildWorldMatrix(EngineState& es, MeshRecord& rec)
{
    MeshGeometry& g = rec.Geometry;
    if (rec.MatrixDirty != -1 && g.Billboard != -1 && rec.Parent == 0) return;
    const DeviceState& ds = es.device;
    QX_MATRIX m;
    const bool storedLocal = rec.Parent != 0 && g.BuildLocalMatrix != -1;
    if (storedLocal) {
        m = rec.LocalTransform;
    } else {
        m = g.Billboard == 0 ? rec.RotationMatrix : (g.BillboardType == 0 ? ds.BillboardMatrix : ds.BillboardMatrixY);
        m.m[3][0] = g.Position.x;
        m.m[3][1] = g.Position.y;
        m.m[3][2] = g.Position.z;
        const float scale[3] = {g.Scale.x, g.Scale.y, g.Scale.z};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m.m[r][c] *= scale[r];
    }
    if (rec.Parent != 0) {
        if (g.BuildLocalMatrix == -1) rec.LocalTransform = m;
        const MeshRecord& parent = meshaccess::slotRecord(es.mesh, rec.Parent, "Render");
        rec.WorldTransform = multiply(rec.LocalTransform, parent.WorldTransform);
    } else {
        rec.WorldTransform = m;
    }
    rec.MatrixDirty = 0;
}

// The device reflects in the space of the view it draws with (a render surface's while one draws); turned
// back by that view's rotation the reflection points along world axes, as a cube map is laid out, so a mirror
// shows what lies in the reflected direction whichever way the camera looks.
QX_MATRIX environmentMatrix(const gfx::Device& dev)
{
    QX_MATRIX rotation = dev.GetTransform(gfx::TS_VIEW);
    rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0;
    QX_MATRIX back; // a degenerate view draws nothing: any transform will do
    Math3D::MatrixInverse(rotation, back);
    return back;
}

// The cube texture of the mesh's environment slot; none for slot 0 or a slot without one.
gfx::CubeTexturePtr environmentCube(const EngineState& es, const MeshGeometry& g)
{
    if (g.EnvironmentTexture <= 0) return nullptr;
    return meshaccess::element(es.scene.TextureTable, g.EnvironmentTexture, "Render", "texture").CubeTexture;
}

// Stage 1 adds the cube map seen along the reflection vector.
void setEnvironmentStage(const EngineState& es, const MeshGeometry& g, gfx::Device& dev)
{
    dev.SetTexture(1, environmentCube(es, g));
    dev.SetTransform(gfx::TS_TEXTURE1, environmentMatrix(dev));
    dev.SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, 0x30001);
    dev.SetRenderState(gfx::RS_NORMALIZENORMALS, 1);
    dev.SetRenderState(gfx::RS_LOCALVIEWER, 1);
    dev.SetTextureStageState(1, gfx::TSS_TEXTURETRANSFORMFLAGS, 259);
    dev.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_ADD);
    dev.SetTextureStageState(1, gfx::TSS_COLORARG1, gfx::TA_CURRENT);
    dev.SetTextureStageState(1, gfx::TSS_COLORARG2, gfx::TA_TEXTURE);
    dev.SetTextureStageState(1, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
}

void sphereMapStates(const MeshGeometry& g, gfx::Device& dev)
{
    if (g.SphereMapping == -1) {
        dev.SetTransform(gfx::TS_TEXTURE0, sphereMapMatrix());
        dev.SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
        dev.SetTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, 2);
        dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, static_cast<uint32_t>(g.SphereMapMode));
        dev.SetRenderState(gfx::RS_NORMALIZENORMALS, 1);
    } else {
        static const QX_MATRIX identity;
        dev.SetTransform(gfx::TS_TEXTURE0, identity);
        dev.SetTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
        dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
    }
}

void setMeshStates(EngineState& es, MeshRecord& rec, gfx::Device& dev)
{
    const MeshGeometry& g = rec.Geometry;
    dev.SetTransform(gfx::TS_WORLD, rec.WorldTransform);
    es.core.DeviceWorldTransform = rec.WorldTransform;
    if (g.VertexType == QX_COLOR_VERTEX) {
        dev.SetRenderState(gfx::RS_NORMALIZENORMALS, 0);
        dev.SetRenderState(gfx::RS_LIGHTING, 0);
    } else {
        dev.SetRenderState(gfx::RS_LIGHTING, 1);
        dev.SetRenderState(gfx::RS_NORMALIZENORMALS, 1);
    }
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    dev.SetRenderState(gfx::RS_CULLMODE, static_cast<uint32_t>(rec.CullMode));
    sphereMapStates(g, dev);
    if (g.EnvironmentMap == -1) setEnvironmentStage(es, g, dev);
}

void undoEnvironmentMap(gfx::Device& dev)
{
    dev.SetTexture(1, nullptr);
    dev.SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, 0);
    dev.SetRenderState(gfx::RS_LOCALVIEWER, 0);
    dev.SetTextureStageState(1, gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    dev.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
}

void setBlendFactors(const FaceGroup& fg, gfx::Device& dev)
{
    uint32_t src = 0, dest = 0;
    if (fg.AdvancedBlending == -1) {
        src = static_cast<uint32_t>(fg.SourceBlend);
        dest = static_cast<uint32_t>(fg.DestBlend);
    } else if (fg.Blending == 0 || fg.Blending == 1) {
        src = gfx::BLEND_SRCALPHA;
        dest = gfx::BLEND_INVSRCALPHA;
    } else if (fg.Blending == 3) {
        src = gfx::BLEND_SRCCOLOR;
        dest = gfx::BLEND_ONE;
    } else if (fg.Blending == 2) {
        src = dest = gfx::BLEND_ONE;
    } else {
        return;
    }
    dev.SetRenderState(gfx::RS_SRCBLEND, src);
    dev.SetRenderState(gfx::RS_DESTBLEND, dest);
}

// An optimised mesh draws group g as subset g - 1 of its optimised mesh.
void drawOptimizedSubset(const MeshRecord& rec, int16_t group)
{
    if (rec.Geometry.LODEnabled == -1) {
        if (!rec.ProgressiveMesh) throw Error(QX_ERR_OBJECT_MISSING, "Render", "the progressive mesh is missing");
        rec.ProgressiveMesh->DrawSubset(static_cast<uint32_t>(group - 1));
        return;
    }
    if (!rec.OptimizedMesh) throw Error(QX_ERR_OBJECT_MISSING, "Render", "the optimised mesh is missing");
    rec.OptimizedMesh->DrawSubset(static_cast<uint32_t>(group - 1));
}

// One group of a mesh whose record and group were looked up by the caller.
// known: the device when the caller has it, else it is looked up where drawing first needs it.
void drawGroup(EngineState& es, MeshRecord& rec, int16_t group, const FaceGroup& fg, int16_t texture, int16_t material,
               gfx::Device* known)
{
    const MeshGeometry& g = rec.Geometry;
    SceneState& s = es.scene;
    const bool list = g.PrimitiveType == QX_TRIANGLELIST;
    const int32_t prims = list ? fg.Count / 3 : fg.Count - 2;
    es.core.TriangleCount += prims;
    if (fg.Count < 2) return;
    gfx::Device& dev = known ? *known : requireDevice(es, "Render");
    if (texture != s.CurrentTextureIndex) {
        s.CurrentTextureIndex = texture;
        if (texture <= 0) {
            dev.SetTexture(0, nullptr);
        } else {
            if (static_cast<size_t>(texture) >= s.TextureTable.size())
                throw Error(QX_ERR_SUBSCRIPT, "Render", "texture slot outside the table");
            dev.SetTexture(0, s.TextureTable[static_cast<size_t>(texture)].Texture);
        }
    }
    if (material != s.CurrentMaterialIndex) {
        const int16_t m = material > 0 ? material : int16_t{0};
        if (static_cast<size_t>(m) >= s.MaterialTable.size())
            throw Error(QX_ERR_SUBSCRIPT, "Render", "material slot outside the table");
        s.CurrentMaterialIndex = m;
        dev.SetMaterial(s.MaterialTable[static_cast<size_t>(m)].Material);
    }
    if (g.Optimized == -1) {
        drawOptimizedSubset(rec, group);
        return;
    }
    if (prims < 1) return;
    dev.SetVertexShader(static_cast<uint32_t>(g.VertexType));
    MeshDeviceBuffer& b = syncBuffer(rec, es.device.Device3D);
    const int32_t stride = g.VertexType == QX_COLOR_VERTEX ? 36 : 40;
    dev.SetStreamSource(0, b.buffer, stride);
    dev.DrawPrimitive(list ? gfx::PT_TRIANGLELIST : gfx::PT_TRIANGLESTRIP, fg.First, prims);
}

void drawGroups(EngineState& es, int16_t slot, MeshRecord& rec, int32_t first, int32_t last, gfx::Device& dev)
{
    for (int32_t g = first; g <= last; ++g) {
        const FaceGroup& fg = meshaccess::group(rec.Geometry, g, "Render");
        if (fg.Disabled != 0) continue;
        if (fg.ShaderSlot != 0) {
            DrawShaderStages(slot, static_cast<int16_t>(g));
            continue;
        }
        setBlendFactors(fg, dev);
        drawGroup(es, rec, static_cast<int16_t>(g), fg, fg.TextureSlot, fg.MaterialSlot, &dev);
    }
}

// rec: the record of the slot.
void renderMesh(EngineState& es, int16_t slot, MeshRecord& rec, bool range, int32_t StartGroup, int32_t EndGroup)
{
    MeshGeometry& g = rec.Geometry;
    if (rec.Enabled == 0) return;
    const bool skinned = rec.SkinPart.Skinned == 1;
    if (!skinned) {
        if (g.VertexCount <= 0 && rec.ObjectType == QX_NORMAL_MESH) return;
        if (rec.DrawnThisFrame == 0 && rec.DeathTime > 0.0f) {
            rec.DeathTime -= static_cast<float>(es.core.TimeElapsed);
            if (rec.DeathTime <= 0.0f) {
                rec.Enabled = 0;
                return;
            }
        }
        if (g.SphereValid == -1 && rec.MatrixDirty == 0 &&
            QuillmarenGlobal::SphereInPlanes(es.core.FrustumPlanes, g.SphereCenter, g.SphereRadius,
                                             rec.WorldTransform) == 0) {
            g.Visible = 0;
            return;
        }
        // Written only when it changes: a record left clean is not written back to memory after the frame.
        if (g.Visible != 1) g.Visible = 1;
    }
    int32_t first = 1, last = g.GroupCount;
    if (range) {
        first = StartGroup;
        last = EndGroup == 0 ? g.GroupCount : EndGroup;
    }
    if (skinned) rec.MatrixDirty = -1;
    buildWorldMatrix(es, rec);
    // Skinned meshes are drawn whole, at this world matrix, by the skin code.
    if (skinned) {
        const auto& renderSkinned = es.mesh.RenderSkinned;
        if (renderSkinned) renderSkinned(slot);
        return;
    }
    if (rec.Water.IsWater == -1) {
        RenderWaterSurface(slot);
        return;
    }
    gfx::Device& dev = requireDevice(es, "Render");
    if (rec.ObjectType == QX_NORMAL_MESH) {
        setMeshStates(es, rec, dev);
        drawGroups(es, slot, rec, first, last, dev);
    }
    if (rec.DrawnThisFrame != -1) rec.DrawnThisFrame = -1;
    if (g.EnvironmentMap == -1 && rec.ObjectType == QX_NORMAL_MESH) undoEnvironmentMap(dev);
    if (rec.ChildCount < 1) return;
    // Children by slot number: the record may move while a child draws, so it is looked up again.
    for (int32_t c = 1; c <= meshaccess::slotRecord(es.mesh, slot, "Render").ChildCount; ++c) {
        const int16_t child =
            meshaccess::element(meshaccess::slotRecord(es.mesh, slot, "Render").Children, c, "Render", "child");
        renderMesh(es, child, meshaccess::slotRecord(es.mesh, child, "Render"), false, 1, 0);
    }
}

// Drawing many small meshes waits on memory for each: these ask for what drawing a record will read, the
// record itself first, then, some meshes later, what it points to, and last the vertex buffer.
void prefetchRecord(const MeshRecord& rec)
{
    // Every line of the record: drawing reads fields all over it, and asking for a chosen few of them left
    // the drawing waiting on the record about as long as asking for none.
    const auto* from = reinterpret_cast<const char*>(&rec);
    for (size_t offset = 0; offset < sizeof(MeshRecord); offset += 64)
        __builtin_prefetch(from + offset);
    __builtin_prefetch(from + sizeof(MeshRecord) - 1);
}

void prefetchRecordData(const MeshRecord& rec)
{
    // Groups 1 and 2 (a mesh's first group is often empty, its faces in the second).
    const std::vector<FaceGroup>& groups = rec.Geometry.Groups;
    if (groups.size() > 1) {
        const auto* from = reinterpret_cast<const char*>(groups.data() + 1);
        const auto* end = reinterpret_cast<const char*>(groups.data() + std::min<size_t>(groups.size(), 3));
        for (; from < end; from += 64)
            __builtin_prefetch(from);
        __builtin_prefetch(end - 1);
    }
    if (rec.DeviceBuffer) {
        const MeshDeviceBuffer* b = rec.DeviceBuffer.get();
        __builtin_prefetch(b);
        __builtin_prefetch(&b->change);
    }
}

void prefetchDeviceBuffer(const MeshRecord& rec)
{
    if (!rec.DeviceBuffer || !rec.DeviceBuffer->buffer) return;
    // The device reads the buffer object and counts a reference: the count of a buffer made by make_shared
    // sits just before the object. The lines of 128 bytes from there are asked for (a prefetch of an address
    // past the object does no harm).
    const auto* from = reinterpret_cast<const char*>(rec.DeviceBuffer->buffer.get()) - 16;
    for (int offset = 0; offset < 128; offset += 63)
        __builtin_prefetch(from + offset);
}

// Every mesh without a parent, slot by slot (children are drawn by their parents).
void renderTopLevel(EngineState& es)
{
    auto& table = es.mesh.MeshTable;
    const int16_t count = es.mesh.MeshCount;
    // How many meshes ahead the records, then what they point to, then the device buffers are asked for.
    constexpr ptrdiff_t kRecordsAhead = 12, kDataAhead = 6, kBufferAhead = 3;
    // The table is a deque: indexing it costs more than stepping along it. A mesh drawn may add slots,
    // which leaves the records where they are but not the iterators: then the walk starts again from
    // the slot it is at.
    size_t size = table.size();
    auto record = table.begin();
    for (int32_t slot = 1; slot <= count; ++slot) {
        const auto at = static_cast<size_t>(slot);
        const bool changed = table.size() != size;
        size = table.size();
        if (at >= size) break;
        record = changed ? table.begin() + static_cast<ptrdiff_t>(at) : std::next(record);
        const auto left = static_cast<ptrdiff_t>(size - at);
        if (kRecordsAhead < left) prefetchRecord(record[kRecordsAhead]);
        if (kDataAhead < left) prefetchRecordData(record[kDataAhead]);
        if (kBufferAhead < left) prefetchDeviceBuffer(record[kBufferAhead]);
        if (record->Parent != 0) continue;
        renderMesh(es, static_cast<int16_t>(slot), *record, false, 1, 0);
    }
}

} // namespace

void SetSphereMapStates(const MeshGeometry& g, gfx::Device& dev)
{
    sphereMapStates(g, dev);
}

void RenderMeshCore(int16_t slot, bool range, int32_t StartGroup, int32_t EndGroup)
{
    EngineState& es = engineState();
    renderMesh(es, slot, meshaccess::slotRecord(es.mesh, slot, "Render"), range, StartGroup, EndGroup);
}

void RenderAllMeshes(EngineState& es)
{
    renderTopLevel(es);
}

void DrawGroup(int16_t slot, int16_t group, int16_t texture, int16_t material)
{
    EngineState& es = engineState();
    MeshRecord& rec = meshaccess::slotRecord(es.mesh, slot, "Render");
    drawGroup(es, rec, group, meshaccess::group(rec.Geometry, group, "Render"), texture, material, nullptr);
}

void RenderWaterSurface(int16_t slot)
{
    const MeshRecord& rec = meshaccess::slotRecord(slot, "Render");
    const WaterGrid& w = rec.Water;
    const FaceGroup& fg = meshaccess::group(rec.Geometry, 1, "Render");
    const EngineState& es = engineState();
    const SceneState& s = es.scene;
    gfx::Device& dev = requireDevice("Render");
    // Bound directly: the texture and material caches are left as they are.
    if (fg.TextureSlot != 0)
        dev.SetTexture(0, meshaccess::element(s.TextureTable, fg.TextureSlot, "Render", "texture").Texture);
    else
        dev.SetTexture(0, nullptr);
    dev.SetMaterial(meshaccess::element(s.MaterialTable, std::max<int16_t>(fg.MaterialSlot, 0), "Render", "material").Material);
    const bool environment = rec.Geometry.EnvironmentMap == -1;
    if (environment) setEnvironmentStage(es, rec.Geometry, dev);
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    dev.SetRenderState(gfx::RS_LIGHTING, 0);
    dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ONE);
    dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
    dev.SetRenderState(gfx::RS_COLORVERTEX, 0xFFFFFFFFu);
    dev.SetTransform(gfx::TS_WORLD, rec.WorldTransform);
    dev.SetVertexShader(0x152);
    if (!w.GridVertexBuffer || !w.GridIndexBuffer) throw Error(QX_ERR_OBJECT_MISSING, "Render", "the water has no buffers");
    dev.SetStreamSource(0, w.GridVertexBuffer->Buffer, 36);
    dev.SetIndices(w.GridIndexBuffer->Buffer, 0);
    dev.DrawIndexedPrimitive(gfx::PT_TRIANGLESTRIP, 0, w.GridVertexCount, 0, w.GridIndexCount - 2);
    dev.SetStreamSource(0, nullptr, 0);
    if (environment) {
        dev.SetTexture(1, nullptr);
        dev.SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, 0);
        dev.SetTextureStageState(1, gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
        dev.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    }
}

void SetVertexFormat(int16_t fvf)
{
    requireDevice("Render").SetVertexShader(static_cast<uint32_t>(fvf));
}

int16_t MaterialIndexByName(const std::string& name)
{
    SceneState& s = engineState().scene;
    for (int32_t i = 1; i <= s.MaterialCount && static_cast<size_t>(i) < s.MaterialTable.size(); ++i) {
        const MaterialRecord& r = s.MaterialTable[static_cast<size_t>(i)];
        // A deleted material keeps its name until the slot is reused; it is not found.
        if (r.InUse != 0 && rt::equalNoCase(r.Name, name)) return i;
    }
    QuillmarenGlobal::WriteLog("MATERIAL MANAGER : '" + name + "' material not found in library.");
    return 0;
}

} // namespace QuillmarenGlobalTypes

void Mesh8::Render()
{
    const int16_t slot = GetIndex();
    SceneState& s = engineState().scene;
    s.CurrentTextureIndex = -1;
    s.CurrentMaterialIndex = -1;
    QuillmarenGlobalTypes::RenderMeshCore(slot, false, 1, 0);
}

} // namespace qx
