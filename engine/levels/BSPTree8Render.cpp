// BSPTree8 Half-Life drawing: camera leaf, visible leaves and faces, lightmap and texture passes, brush models.
#include "engine/levels/BSPTree8.h"

#include "engine/core/EngineClock.h"
#include "engine/core/EngineState.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"

#include <cmath>
#include <cstring>

namespace qx {

namespace {

// Runs one step and drops any exception it throws, so a failing stage of the frame does not stop
// the stages after it; whatever the step changed before throwing stays changed.
template <typename Step>
void guarded(Step step)
{
    try {
        step();
    } catch (...) {
    }
}

} // namespace

// Decodes the camera leaf's run-length visibility bits into VisibleLeaves, from slot 1 on, and
// returns how many leaves it wrote. A non-zero byte covers 8 leaves, one bit each; a zero byte is
// followed by a count of 8-leaf groups to skip. Example: bytes 05 00 02 01 mark leaves 1 and 3 (k
// is now 9), skip 16 leaves to k = 25, then mark leaf 25.
int32_t BSPTree8::GatherVisibleLeaves(int32_t L)
{
    const int32_t leafCount = int32_t(Level.Leaves.size());
    // Slot 0 is never written and k only rises, so each leaf is written at most once; leafCount
    // slots hold leaves 1 to leafCount - 1 in slots 1 to leafCount - 1.
    VisibleLeaves.assign(size_t(std::max(leafCount, 1)), 0);
    // Leaf 0 is the solid outside: it sees nothing.
    if (L <= 0 || L >= leafCount) return 0;
    // n is the next free slot, so n - 1 is the number of leaves written.
    int32_t n = 1;
    const int32_t offset = Level.Leaves[size_t(L)].VisOffset;
    if (offset < 0) {
        // A leaf without visibility data sees every leaf.
        for (int32_t k = 1; k < leafCount; ++k)
            VisibleLeaves[size_t(n++)] = k;
        return n - 1;
    }
    const std::vector<uint8_t>& vis = Level.VisData;
    size_t v = size_t(offset);
    // k is 64-bit so a long skip of up to 255 groups cannot overflow; decoding ends at the last
    // leaf or the end of the data, whichever comes first.
    for (int64_t k = 1; k < leafCount && v < vis.size();) {
        const uint8_t b = vis[v];
        if (b != 0) {
            for (int bit = 0; bit < 8; ++bit, ++k)
                if ((b & (1 << bit)) != 0 && k < leafCount) VisibleLeaves[size_t(n++)] = int32_t(k);
            ++v;
        } else {
            // A zero byte with no count after it ends the data.
            if (v + 1 >= vis.size()) break;
            k += 8 * int64_t(vis[v + 1]);
            v += 2;
        }
    }
    return n - 1;
}

// Marks in VisibleFaces every face the leaf lists in MarkSurfaces, but only when the leaf's
// sphere, placed by LevelWorldMatrix, gives exactly 1 from the frustum test; any other result
// leaves the faces unmarked.
void BSPTree8::MarkVisibleLeaves(int32_t L)
{
    if (L < 0 || size_t(L) >= Level.Leaves.size() || size_t(L) >= LeafSpheres.size()) return;
    const LevelSphere& s = LeafSpheres[size_t(L)];
    if (QuillmarenGlobal::SphereInFrustumMatrix(s.Centre, s.Radius, LevelWorldMatrix) != 1) return;
    const HlLeaf& leaf = Level.Leaves[size_t(L)];
    for (uint32_t i = leaf.FirstMarkSurface; i < uint32_t(leaf.FirstMarkSurface) + leaf.MarkSurfaceCount; ++i) {
        const uint16_t face = Level.MarkSurfaces[i];
        if (face < VisibleFaces.size()) VisibleFaces[face] = 1;
    }
}

// Each frame runs these stages in order: look direction, world transform, frustum planes, camera
// leaf, face marks, drawing. Each later stage reads what the earlier ones set.
void BSPTree8::RenderHalfLife()
{
    EngineState& es = engineState();
    if (!es.device.Device3D) return;
    gfx::Device& dev = *es.device.Device3D;
    const QX_VECTOR3 cam = es.device.CameraPosition;
    QX_VECTOR3 d;
    bool leafChanged = false;
    // The unit look direction d is compared with LastViewDirection below to decide whether the
    // face marks can be kept.
    guarded([&] { d = QuillmarenMath::NormalizeVector(Math3D::Vec3Subtract(es.device.CameraLookAt, cam)); });
    guarded([&] {
        dev.SetTransform(gfx::TS_WORLD, LevelWorldMatrix);
        // The brush models' frustum test reads the world transform last given to the device.
        es.core.DeviceWorldTransform = LevelWorldMatrix;
    });
    guarded([&] {
        // Leaves and brush models are tested against the view this frame draws, not the planes the last
        // frame's end left: after a cut or a turn those would still hold the old view.
        QuillmarenGlobal::UpdateFrustumPlanes(dev.GetTransform(gfx::TS_VIEW), dev.GetTransform(gfx::TS_PROJECTION));
    });
    // The camera leaf is found only when the camera has moved, with the camera taken into level
    // space by the inverse of LevelWorldMatrix. The visible leaf list is rebuilt only when the
    // leaf differs, and leafChanged then forces new face marks.
    guarded([&] {
        if (QuillmarenMath::VectorsEqual(cam, LastCameraPosition)) return;
        CameraLeaf = FindCameraLeaf(QuillmarenMath::InverseTransformPoint(LevelWorldMatrix, cam));
        LastCameraPosition = cam;
        if (CameraLeaf == LastCameraLeaf) return;
        LastCameraLeaf = CameraLeaf;
        VisibleLeafCount = GatherVisibleLeaves(LastCameraLeaf);
        leafChanged = true;
    });
    guarded([&] {
        const int32_t now = EngineClock::tickCount();
        // The marks are kept for a camera that has not moved since they were made: any step, turn or change
        // of lens shows leaves they do not hold.
        const bool sameView = std::memcmp(es.core.FrustumPlanes.data(), LastVisibilityPlanes.data(),
                                          sizeof(LastVisibilityPlanes)) == 0;
        // The marks are kept only if at most 20 ticks have passed, the leaf is the same, the look
        // direction is within about 37 degrees of the last one (|cos| >= 0.8, either way along
        // it), and the planes are unchanged.
        const bool reuse = int64_t(now) - LastVisibilityTime <= 20 && !leafChanged &&
                           std::fabs(Math3D::Vec3Dot(d, LastViewDirection)) >= 0.8f && sameView;
        if (reuse) return;
        // Every mark is cleared, so a face stays visible only if a leaf visible this time lists
        // it.
        VisibleFaces.assign(RenderFaces.size(), 0);
        LastViewDirection = d;
        LastVisibilityPlanes = es.core.FrustumPlanes;
        // Leaves sit in slots 1 to VisibleLeafCount, as GatherVisibleLeaves wrote them.
        for (int32_t i = 1; i <= VisibleLeafCount && size_t(i) < VisibleLeaves.size(); ++i)
            MarkVisibleLeaves(VisibleLeaves[size_t(i)]);
        // The time is taken after marking, so the 20-tick window starts when the marks are ready.
        LastVisibilityTime = EngineClock::tickCount();
    });
    guarded([&] { DrawHalfLifeFaces(dev); });
}

// A face of n corners is drawn as a fan of n - 2 triangles from its own vertices in the bound
// buffer; for example 5 corners give 3 triangles. Fewer than 3 corners draw nothing.
void BSPTree8::drawFace(gfx::Device& dev, const LevelFace& face)
{
    if (face.PointCount >= 3) dev.DrawPrimitive(gfx::PT_TRIANGLEFAN, face.FirstVertex, face.PointCount - 2);
}

// Draws the world model's visible faces in two passes, then the brush models. With lightmaps, the
// first pass writes each face's lightmap page unblended. Dynamic lights are then added, and the
// texture pass multiplies each texture into that picture, using the ZERO/SRCCOLOR blend
// RenderDynamicLights leaves set. Without lightmaps, blending stays off and textures are drawn
// plainly.
void BSPTree8::DrawHalfLifeFaces(gfx::Device& dev)
{
    dev.SetRenderState(gfx::RS_LIGHTING, 0);
    dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_DESTCOLOR);
    dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ZERO);
    dev.SetRenderState(gfx::RS_CULLMODE, QX_FRONT_CULL);
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    dev.SetTextureStageState(1, gfx::TSS_MIPFILTER, gfx::TEXF_NONE);
    dev.SetTextureStageState(0, gfx::TSS_MIPFILTER, gfx::TEXF_POINT);
    dev.SetVertexShader(gfx::FVF_NORMALVERTEX);
    // 40 bytes per NormalVertex, the same stride the buffer was built with.
    dev.SetStreamSource(0, LevelVertexBuffer, 40);
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    dev.SetMaterial(LevelMaterial);
    // The lightmap pass reads the vertices' second texture coordinate set; the texture pass
    // switches back to set 0.
    dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 1);
    dev.SetTextureStageState(0, gfx::TSS_ADDRESSU, gfx::TADDRESS_CLAMP);
    dev.SetTextureStageState(0, gfx::TSS_ADDRESSV, gfx::TADDRESS_CLAMP);
    // Only model 0, the world, is drawn here, clipped to RenderFaces. With no models the range is
    // empty.
    const bool world = !Level.Models.empty();
    const size_t first = world ? size_t(Level.Models[0].FirstFace) : 0;
    const size_t last = world ? std::min(RenderFaces.size(), first + size_t(Level.Models[0].FaceCount)) : 0;
    if (UseLightMaps) {
        for (size_t f = first; f < last; ++f) {
            const LevelFace& face = RenderFaces[f];
            if (VisibleFaces[f] != 1 || face.LightmapPage < 0 || size_t(face.LightmapPage) >= LightmapPages.size())
                continue;
            dev.SetTexture(0, LightmapPages[size_t(face.LightmapPage)]);
            drawFace(dev, face);
        }
        dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
        RenderDynamicLights(dev);
    }
    dev.SetStreamSource(0, LevelVertexBuffer, 40);
    dev.SetTextureStageState(0, gfx::TSS_ADDRESSU, gfx::TADDRESS_WRAP);
    dev.SetTextureStageState(0, gfx::TSS_ADDRESSV, gfx::TADDRESS_WRAP);
    dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
    // -1 matches no face, so the first visible face always binds its texture; after that, faces in
    // a row that share a texture skip SetTexture.
    int32_t lastTexture = -1;
    for (size_t f = first; f < last; ++f) {
        const LevelFace& face = RenderFaces[f];
        dev.SetMaterial(face.Material);
        if (VisibleFaces[f] != 1) continue;
        if (face.TextureIndex != lastTexture) {
            // The index is read as unsigned 16-bit, so -1 becomes 65535; that lies past the table
            // and binds no texture.
            const size_t t = size_t(uint16_t(face.TextureIndex));
            dev.SetTexture(0, t < LevelTextures.size() ? LevelTextures[t] : nullptr);
            lastTexture = face.TextureIndex;
        }
        drawFace(dev, face);
    }
    DrawBrushModels(dev);
}

// Draws every face of a brush model, with no visibility marks, binding each face's material and
// texture. It stops at the end of RenderFaces.
void BSPTree8::drawModel(gfx::Device& dev, const HlModel& m)
{
    for (int32_t f = m.FirstFace; f < m.FirstFace + m.FaceCount && size_t(f) < RenderFaces.size(); ++f) {
        const LevelFace& face = RenderFaces[size_t(f)];
        dev.SetMaterial(face.Material);
        const size_t t = size_t(uint16_t(face.TextureIndex));
        dev.SetTexture(0, t < LevelTextures.size() ? LevelTextures[t] : nullptr);
        drawFace(dev, face);
    }
}

// Model 0 is the world and is skipped. A model's first face decides its pass, and trigger-textured
// models are never drawn. Opaque models must pass the sphere frustum test. Translucent models are
// then drawn without that test, alpha-blended with depth writes off and lighting on, so their
// material alpha (RenderAmount / 255) takes effect.
void BSPTree8::DrawBrushModels(gfx::Device& dev)
{
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    const auto firstFace = [&](const HlModel& m) -> const LevelFace* {
        if (m.FaceCount <= 0 || size_t(m.FirstFace) >= RenderFaces.size()) return nullptr;
        return &RenderFaces[size_t(m.FirstFace)];
    };
    for (size_t m = 1; m < Level.Models.size(); ++m) {
        const LevelFace* f = firstFace(Level.Models[m]);
        if (f == nullptr || f->Translucent || f->TextureIndex == TriggerTexture || m >= ModelSpheres.size()) continue;
        if (QuillmarenGlobal::SphereInFrustum(ModelSpheres[m].Centre, ModelSpheres[m].Radius) == 1)
            drawModel(dev, Level.Models[m]);
    }
    dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    dev.SetRenderState(gfx::RS_ZWRITEENABLE, 0);
    dev.SetRenderState(gfx::RS_LIGHTING, 1);
    for (size_t m = 1; m < Level.Models.size(); ++m) {
        const LevelFace* f = firstFace(Level.Models[m]);
        if (f != nullptr && f->Translucent && f->TextureIndex != TriggerTexture) drawModel(dev, Level.Models[m]);
    }
    // Leaves blending off, depth writes on and lighting off for whatever draws next.
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    dev.SetRenderState(gfx::RS_ZWRITEENABLE, 1);
    dev.SetRenderState(gfx::RS_LIGHTING, 0);
}

// Projects a light's texture onto one face. The light only counts when its distance to the face's
// plane is under its Range.
void BSPTree8::lightFace(gfx::Device& dev, const LevelFace& face, const DynamicLight& light)
{
    const auto& table = engineState().scene.LightTable;
    if (light.LightID < 0 || size_t(light.LightID) >= table.size()) return;
    const gfx::Light& l = table[size_t(light.LightID)].Light;
    const float R = l.Range;
    // Light, plane and face corners all in the file's space.
    const QX_VECTOR3 P = worldToFile({l.Position.x, l.Position.y, l.Position.z});
    if (size_t(face.PlaneIndex) >= Level.Planes.size() || face.PointCount < 3) return;
    const HlPlane& plane = Level.Planes[size_t(face.PlaneIndex)];
    const float dist = std::fabs(Math3D::Vec3Dot(plane.Normal, P) - plane.Distance);
    // Written as !(dist < R) so a NaN distance also skips the face.
    if (!(dist < R)) return;
    QX_VECTOR3 C;
    QuillmarenMath::ProjectOntoPlane(P, face.UpAxis, face.SideAxis, C);
    // The spot shrinks as the light leaves the plane. With R = 100: at dist 0, s = 1/200, so a
    // corner 100 units from C gets tu1 = 1.0; at dist 50, s = 1/150, and the same corner gets
    // about 1.17.
    const float s = 1.0f / (2 * R - dist);
    // Keeps the writes below inside LevelVertices.
    if (size_t(face.FirstVertex) + size_t(face.PointCount) > LevelVertices.size()) return;
    for (int32_t v = 0; v < face.PointCount; ++v) {
        const QX_VECTOR3& p = face.Points[size_t(v)];
        // X is negated as buildFace negates it in its texture coordinates.
        const QX_VECTOR3 Q = Math3D::Vec3Subtract({-p.x, p.y, p.z}, C);
        gfx::NormalVertex& vert = LevelVertices[size_t(face.FirstVertex + v)];
        vert.tu1 = Math3D::Vec3Dot(Q, face.UpAxis) * s + 0.5f;
        vert.tv1 = Math3D::Vec3Dot(Q, face.SideAxis) * s + 0.5f;
    }
    const auto& textures = engineState().scene.TextureTable;
    const size_t t = size_t(uint16_t(light.TextureIndex));
    dev.SetTexture(0, t < textures.size() ? textures[t].Texture : nullptr);
    // Draws straight from LevelVertices, where the new coordinates were written. The texture pass
    // reads the device buffer, so it never sees them.
    dev.DrawPrimitiveUP(gfx::PT_TRIANGLEFAN, face.PointCount - 2, &LevelVertices[size_t(face.FirstVertex)], 40);
}

// Adds each in-use light in slots 1 to DynamicLightCount onto the world's visible faces with
// ONE/ONE blending, one light and face pair at a time. It always ends on the ZERO/SRCCOLOR blend
// the texture pass multiplies with.
void BSPTree8::RenderDynamicLights(gfx::Device& dev)
{
    guarded([&] { dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0); });
    if (DynamicLightCount > 0 && !Level.Models.empty()) {
        guarded([&] {
            dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ONE);
            dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
            dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
        });
        const HlModel& world = Level.Models[0];
        for (int32_t f = world.FirstFace; f < world.FirstFace + world.FaceCount && size_t(f) < RenderFaces.size(); ++f) {
            if (size_t(f) >= VisibleFaces.size() || VisibleFaces[size_t(f)] != 1) continue;
            for (int32_t i = 1; i <= DynamicLightCount && size_t(i) < DynamicLights.size(); ++i)
                if (DynamicLights[size_t(i)].InUse == 1)
                    guarded([&] { lightFace(dev, RenderFaces[size_t(f)], DynamicLights[size_t(i)]); });
        }
    }
    guarded([&] {
        dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ZERO);
        dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_SRCCOLOR);
    });
}

} // namespace qx
