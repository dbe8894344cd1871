// BSPTree8 Quake 3 drawing: camera cluster, visible clusters and faces, texture, lightmap and shader passes, sky.
#include "engine/levels/BSPTree8.h"

#include "engine/core/EngineClock.h"
#include "engine/core/EngineState.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

constexpr uint32_t kTransformCount2 = 2; // texture transform flags: two generated coordinates
// A kept face list older than this many milliseconds is rebuilt on the next frame, even when the
// camera has stayed within kListMargin and kept its direction.
constexpr int32_t kListLifeMs = 500;
// The frustum test passes spheres up to 30 units outside a plane: a list built from a camera no further away
// than that still holds every leaf the camera sees now.
constexpr float kListMargin = 30.0f;

// Swallows every exception without logging, so one failing cluster mark, leaf, shader run or sky
// draw skips only that part and the frame goes on.
template <typename Step>
void skipOnFailure(Step step)
{
    try {
        step();
    } catch (...) {
    }
}

// Triangles of the listed faces that the passes draw, each face once: plain faces, and faces whose shader has
// stages and is not the sky (the sky mesh stands for those and counts its own).
int64_t listedTriangles(const BSPTree8& level)
{
    const auto& shaders = engineState().shader.ShaderTable;
    int64_t n = 0;
    // Slot 0 of SortedFaces is never filled; the list runs from slot 1 to SortedFaceCount, which
    // is why the arrays hold one slot more than there are faces.
    for (int32_t slot = 1; slot <= level.SortedFaceCount; ++slot) {
        const LevelFace& R = level.RenderFaces[size_t(level.SortedFaces[size_t(slot)])];
        if (R.ShaderIndex >= 0) {
            // A shader number past the table counts nothing: the plain pass skips the face, and
            // DrawShaderRun's at() would throw for it.
            if (size_t(R.ShaderIndex) >= shaders.size()) continue;
            const ShaderRecord& S = shaders[size_t(R.ShaderIndex)];
            if ((S.Flags & kShaderSky) != 0 || S.StageCount < 1) continue;
        }
        // PointCount is the face's triangle count (its points divided by 3), so this adds
        // triangles, not corners.
        n += std::max(R.PointCount, 0);
    }
    return n;
}

} // namespace

// Walks the BSP tree from node 0 to a leaf and returns that leaf's cluster, or -1 when the tree is
// empty or a node, plane or leaf index is out of range. A negative child n names leaf -(n+1): n =
// -1 is leaf 0 and n = -5 is leaf 4.
int32_t BSPTree8::FindCameraCluster(const QX_VECTOR3& levelPoint) const
{
    const auto& nodes = Q3Level.Nodes;
    if (nodes.empty() || Q3Level.Leafs.empty()) return -1;
    const QX_VECTOR3 p{-levelPoint.x, levelPoint.y, levelPoint.z};
    int64_t n = 0;
    // A tree visits each node once at most: more steps than nodes means the children loop.
    for (size_t steps = 0; steps <= nodes.size(); ++steps) {
        if (n < 0) {
            const int64_t leaf = -(n + 1);
            return leaf < int64_t(Q3Level.Leafs.size()) ? Q3Level.Leafs[size_t(leaf)].Cluster : -1;
        }
        if (n >= int64_t(nodes.size())) return -1;
        const Q3Node& node = nodes[size_t(n)];
        if (node.Plane < 0 || size_t(node.Plane) >= Q3Level.Planes.size()) return -1;
        const Q3Plane& plane = Q3Level.Planes[size_t(node.Plane)];
        // A point on the plane or in front of it (dot minus distance >= 0) goes to child 0; a
        // point behind it goes to child 1.
        n = node.Children[Math3D::Vec3Dot(plane.Normal, p) - plane.Distance >= 0 ? 0 : 1];
    }
    return -1;
}

// Marks the clusters that cluster c can see, one byte of the result per cluster. Each cluster owns
// a row of ClusterRowSize bytes in VisBytes. For an out-of-range c, the caller's cleared vector
// stays as it is, so no cluster is marked seen.
void BSPTree8::MarkVisibleClusters(int32_t c)
{
    const int64_t row = int64_t(c) * Q3Level.ClusterRowSize;
    if (c < 0 || c >= Q3Level.ClusterCount) return;
    VisibleLeaves.assign(size_t(Q3Level.ClusterCount), 0);
    // A row holds 8 clusters a byte; clusters past its end (a header whose rows are too short) stay unseen.
    const int64_t seen = std::min<int64_t>(Q3Level.ClusterCount, int64_t(Q3Level.ClusterRowSize) * 8);
    for (int32_t i = 0; i < seen; ++i)
        VisibleLeaves[size_t(i)] = Q3Level.VisBytes[size_t(row + i / 8)] & (1 << (i & 7));
}

// Appends a leaf's faces to the sorted list when three tests pass: the leaf's cluster is seen, its
// bounding sphere passes the frustum test, and the face has not been listed yet this rebuild.
void BSPTree8::AddLeafFaces(int32_t L)
{
    const Q3Leaf& leaf = Q3Level.Leafs[size_t(L)];
    if (leaf.Cluster < 0) return;
    // Without visibility data every cluster is visible; with it, a cluster outside the rows is not.
    if (Q3Level.ClusterCount > 0 &&
        (size_t(leaf.Cluster) >= VisibleLeaves.size() || VisibleLeaves[size_t(leaf.Cluster)] == 0))
        return;
    // at() throws when the build made fewer spheres than there are leaves; the caller's
    // skipOnFailure then drops only this leaf.
    const LevelSphere& s = LeafSpheres.at(size_t(L));
    if (QuillmarenGlobal::SphereInFrustumMatrix(s.Centre, s.Radius, LevelWorldMatrix) != 1) return;
    for (int64_t i = leaf.FirstLeafFace; i < int64_t(leaf.FirstLeafFace) + leaf.LeafFaceCount; ++i) {
        // A run that reaches past the leaf-face lump ends here, and the faces listed before that
        // point stay listed.
        if (i < 0 || i >= int64_t(Q3Level.LeafFaces.size())) return;
        const int32_t f = Q3Level.LeafFaces[size_t(i)];
        // Leaves share faces, so VisibleFaces keeps each face to one slot. That caps
        // SortedFaceCount at the face count, which fits the faceCount + 1 slots RenderQuake3
        // sized.
        if (f < 0 || size_t(f) >= VisibleFaces.size() || VisibleFaces[size_t(f)] != 0) continue;
        VisibleFaces[size_t(f)] = 1;
        ++SortedFaceCount;
        SortedFaces[size_t(SortedFaceCount)] = f;
        // The key is the face's shader number in the file, so sorting groups faces that share a
        // texture or shader.
        SortedFaceKeys[size_t(SortedFaceCount)] = Q3Level.Faces[size_t(f)].Shader;
    }
}

// Slots 1..SortedFaceCount by shader number; equal keys keep their order, so every run draws alike.
void BSPTree8::sortFaces()
{
    // Copies the 1-based slots into a 0-based list of pairs, sorts them by key and writes them
    // back. Keys 5, 2, 5 on faces a, b, c become 2:b, 5:a, 5:c.
    std::vector<std::pair<int32_t, int32_t>> slots;
    for (int32_t k = 1; k <= SortedFaceCount; ++k)
        slots.emplace_back(SortedFaceKeys[size_t(k)], SortedFaces[size_t(k)]);
    std::stable_sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int32_t k = 1; k <= SortedFaceCount; ++k) {
        SortedFaceKeys[size_t(k)] = slots[size_t(k - 1)].first;
        SortedFaces[size_t(k)] = slots[size_t(k - 1)].second;
    }
}

void BSPTree8::drawQ3Face(gfx::Device& dev, int32_t f)
{
    const LevelFace& R = RenderFaces[size_t(f)];
    // Faces refused at build time, or empty ones, have a PointCount of 0 and issue no draw;
    // FirstVertex is the face's start in the level vertex buffer.
    if (R.PointCount > 0) dev.DrawPrimitive(gfx::PT_TRIANGLELIST, R.FirstVertex, R.PointCount);
}

// Draws slots a to b, which all share one shader key, once for each stage of shader-table entry s.
// Stages are numbered from 1 and capped by the Stages vector, and a sky shader draws nothing here.
void BSPTree8::DrawShaderRun(gfx::Device& dev, int32_t s, int32_t a, int32_t b)
{
    const ShaderRecord& S = engineState().shader.ShaderTable.at(size_t(s));
    if ((S.Flags & kShaderSky) != 0) return;
    const auto& textures = engineState().scene.TextureTable;
    const auto textureOf = [&](int16_t slot) {
        return slot >= 0 && size_t(slot) < textures.size() ? textures[size_t(slot)].Texture : nullptr;
    };
    for (int32_t g = 1; g <= S.StageCount && size_t(g) < S.Stages.size(); ++g) {
        const ShaderStage& G = S.Stages[size_t(g)];
        if ((G.Flags & 1) != 0) {
            dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
            dev.SetRenderState(gfx::RS_SRCBLEND, uint32_t(G.SourceBlend));
            dev.SetRenderState(gfx::RS_DESTBLEND, uint32_t(G.DestBlend));
        } else {
            dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
        }
        dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
        bool lightmaps = false;
        // For an animated stage, frame = floor(frequency × ms / 1000) mod FrameCount. Frequency 2
        // at 1750 ms gives floor(3.5) = 3, which with 4 frames picks Frames[4], since frames are
        // 1-based. A negative frequency gives a negative remainder, which is wrapped back into
        // range.
        if ((G.Flags & 8) != 0 && G.FrameCount > 0) {
            // The tick count as unsigned milliseconds: frames stay in range when it wraps.
            const double ticks = double(uint32_t(EngineClock::tickCount()));
            const int64_t n = int64_t(std::floor(double(G.Frequency) * ticks * 0.001)) % G.FrameCount;
            dev.SetTexture(0, textureOf(G.Frames.at(size_t((n < 0 ? n + G.FrameCount : n) + 1))));
        } else if ((G.Flags & 16) != 0) {
            dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 1);
            lightmaps = true;
        } else {
            dev.SetTexture(0, textureOf(G.Frames.at(1)));
        }
        // Flag 2 makes coordinates from the camera-space reflection vector. Flag 64 scales them
        // through the texture matrix's diagonal, and flag 128 adds a translation to its last row
        // that grows with the tick count.
        if ((G.Flags & 2) != 0) {
            dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, gfx::TCI_CAMERASPACEREFLECTIONVECTOR);
            dev.SetTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, kTransformCount2);
            QX_MATRIX M = Math3D::MatrixIdentity();
            if ((G.Flags & 64) != 0) {
                M.m[0][0] = G.ScaleU;
                M.m[1][1] = G.ScaleV;
            }
            if ((G.Flags & 128) != 0) {
                M.m[3][1] = G.ScrollU * float(EngineClock::tickCount()) * 0.001f;
                M.m[3][0] = G.ScrollV * float(EngineClock::tickCount()) * 0.001f;
            }
            dev.SetTransform(gfx::TS_TEXTURE0, M);
        } else {
            dev.SetTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
        }
        for (int32_t slot = a; slot <= b; ++slot) {
            const int32_t f = SortedFaces[size_t(slot)];
            if (lightmaps) {
                const int32_t page = RenderFaces[size_t(f)].LightmapPage;
                dev.SetTexture(0, page >= 0 && size_t(page) < LightmapPages.size() ? LightmapPages[size_t(page)] : nullptr);
            }
            drawQ3Face(dev, f);
        }
    }
    // Puts back the texture state that later draws expect: no texture transform, coordinate set 0,
    // and the world matrix as the texture transform.
    dev.SetTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
    dev.SetTransform(gfx::TS_TEXTURE0, engineState().core.WorldMatrix);
}

// Draws the level in a fixed order. It first rebuilds or reuses the visible face list, then draws
// the plain faces with their textures, then multiplies the lightmaps over them, then draws the
// shader runs, then resets blending, and finally draws the sky around the camera.
void BSPTree8::RenderQuake3()
{
    EngineState& es = engineState();
    if (!es.device.Device3D) return;
    gfx::Device& dev = *es.device.Device3D;
    dev.SetTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    dev.SetTransform(gfx::TS_WORLD, LevelWorldMatrix);
    const QX_VECTOR3 cam = es.device.CameraPosition;
    const QX_VECTOR3 d = QuillmarenMath::NormalizeVector(Math3D::Vec3Subtract(es.device.CameraLookAt, cam));
    bool clusterChanged = false;
    // The cluster is looked up only when the camera has moved. A result of -1, or the same cluster
    // again, keeps the visibility already marked.
    if (!QuillmarenMath::VectorsEqual(cam, LastCameraPosition)) {
        LastCameraPosition = cam;
        const int32_t c = FindCameraCluster(QuillmarenMath::InverseTransformPoint(LevelWorldMatrix, cam));
        if (c != LastCameraLeaf && c != -1) {
            VisibleLeaves.assign(Q3Level.Leafs.size(), 0);
            LastCameraLeaf = c;
            skipOnFailure([&] { MarkVisibleClusters(c); });
            clusterChanged = true;
        }
    }
    // A build that ended early leaves fewer drawn faces than the file has.
    const size_t faceCount = std::min(Q3Level.Faces.size(), RenderFaces.size());
    // Resizing in both modes keeps slot 0 spare and the slots in step with the faces the build
    // actually made.
    SortedFaces.resize(faceCount + 1);
    SortedFaceKeys.resize(faceCount + 1);
    if (UsePVSInfo) {
        const int32_t now = EngineClock::tickCount();
        // The list is kept only when all four hold: it is no older than kListLifeMs, the cluster
        // is unchanged, the absolute cosine between the view directions is at least 0.8 (an angle
        // of about 37 degrees), and the camera has moved no more than kListMargin.
        const bool keep = int64_t(now) - LastVisibilityTime <= kListLifeMs && !clusterChanged &&
                          std::fabs(Math3D::Vec3Dot(d, LastViewDirection)) >= 0.8f &&
                          Math3D::Vec3Length(Math3D::Vec3Subtract(cam, LastListPosition)) <= kListMargin;
        if (!keep) {
            // The list is kept for frames to come: its leaves are tested against the view being drawn, not
            // the planes of the last frame's end (a camera set far away since would keep the old view).
            QuillmarenGlobal::UpdateFrustumPlanes(dev.GetTransform(gfx::TS_VIEW), dev.GetTransform(gfx::TS_PROJECTION));
            VisibleFaces.assign(faceCount, 0);
            SortedFaceCount = 0;
            LastViewDirection = d;
            LastListPosition = cam;
            for (int32_t L = 1; L < int32_t(Q3Level.Leafs.size()); ++L)
                skipOnFailure([&] { AddLeafFaces(L); });
            LastVisibilityTime = EngineClock::tickCount();
            sortFaces();
        }
    } else {
        // Without PVS every built face is listed and then sorted, so the key runs that the passes
        // below rely on hold in this mode too.
        SortedFaceCount = int32_t(faceCount);
        for (size_t f = 0; f < faceCount; ++f) {
            SortedFaces[f + 1] = int32_t(f);
            SortedFaceKeys[f + 1] = Q3Level.Faces[f].Shader;
        }
        sortFaces();
    }
    // The alpha test drops pixels whose alpha is 0.
    dev.SetRenderState(gfx::RS_ALPHAFUNC, gfx::CMP_GREATER);
    dev.SetRenderState(gfx::RS_ALPHAREF, 0);
    dev.SetRenderState(gfx::RS_LIGHTING, 0);
    dev.SetRenderState(gfx::RS_CULLMODE, uint32_t(Culling));
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    dev.SetTextureStageState(1, gfx::TSS_MIPFILTER, gfx::TEXF_POINT);
    dev.SetTextureStageState(0, gfx::TSS_MIPFILTER, gfx::TEXF_POINT);
    dev.SetVertexShader(gfx::FVF_COLORVERTEX);
    dev.SetStreamSource(0, LevelVertexBuffer, 36);
    dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
    // Adds the listed triangles to the frame's count, stopping at INT32_MAX instead of wrapping.
    es.core.TriangleCount = int32_t(std::min<int64_t>(int64_t(es.core.TriangleCount) + listedTriangles(*this), INT32_MAX));
    int32_t key = -1;
    for (int32_t slot = 1; slot <= SortedFaceCount; ++slot) {
        const int32_t f = SortedFaces[size_t(slot)];
        const LevelFace& R = RenderFaces[size_t(f)];
        // Only faces with no parsed shader draw here. Because slots are sorted by key, the texture
        // changes once per run of equal keys.
        if (R.ShaderIndex != -1) continue;
        if (SortedFaceKeys[size_t(slot)] != key) {
            // A TextureIndex of -1 becomes 65535 through uint16_t; when there are fewer textures
            // than that, the face draws with no texture bound.
            const size_t t = size_t(uint16_t(R.TextureIndex));
            dev.SetTexture(0, t < LevelTextures.size() ? LevelTextures[t] : nullptr);
            key = SortedFaceKeys[size_t(slot)];
        }
        drawQ3Face(dev, f);
    }
    if (UseLightMaps) {
        dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 1);
        // The lightmap pass multiplies the colour already drawn by the lightmap, with source times
        // DESTCOLOR plus nothing, so a texel of 0.8 under a lightmap of 0.5 shows as 0.4.
        dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_DESTCOLOR);
        dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ZERO);
        dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
        int32_t page = -1;
        for (int32_t slot = 1; slot <= SortedFaceCount; ++slot) {
            const int32_t f = SortedFaces[size_t(slot)];
            const LevelFace& R = RenderFaces[size_t(f)];
            // Faces without a valid page are skipped and keep their unlit texture.
            if (R.ShaderIndex != -1 || R.LightmapPage < 0 || size_t(R.LightmapPage) >= LightmapPages.size()) continue;
            if (R.LightmapPage != page) {
                dev.SetTexture(0, LightmapPages[size_t(R.LightmapPage)]);
                page = R.LightmapPage;
            }
            drawQ3Face(dev, f);
        }
    }
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    for (int32_t a = 1; a <= SortedFaceCount;) {
        int32_t b = a;
        // Extends b while the next slot has the same key, so slots a to b form one run of equal
        // keys.
        while (b < SortedFaceCount && SortedFaceKeys[size_t(b + 1)] == SortedFaceKeys[size_t(a)])
            ++b;
        const int32_t k = SortedFaceKeys[size_t(a)];
        // Only file shaders that resolved to a shader-table entry draw stages. A failing run is
        // skipped alone.
        if (k >= 0 && size_t(k) < Q3Level.Shaders.size() && Q3Level.Shaders[size_t(k)].SurfaceFlags >= 0)
            skipOnFailure([&] { DrawShaderRun(dev, Q3Level.Shaders[size_t(k)].SurfaceFlags, a, b); });
        a = b + 1;
    }
    skipOnFailure([&] {
        dev.SetTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
        dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
        dev.SetTransform(gfx::TS_TEXTURE0, es.core.WorldMatrix);
        // The lightmap pass and the shaders' stages leave their blending behind: meshes and actors drawn
        // after the level (and the sky mesh, which blends) would multiply into the picture.
        dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
        dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    });
    // The sky is enabled only for its own draw and then switched off again, so whatever else draws
    // enabled meshes skips it. It is centred on the camera, so the radius-2048 sphere surrounds
    // the view.
    if (SkyMeshIndex > 0 && DisplaySky)
        skipOnFailure([&] {
            auto& rec = es.mesh.MeshTable.at(size_t(SkyMeshIndex));
            rec.Enabled = 1;
            SkyMesh.SetCullMode(QX_DOUBLESIDED);
            SkyMesh.SetPosition(cam.x, cam.y, cam.z);
            SkyMesh.Render();
            SkyMesh.EnableSphereMapping(true, 0);
            rec.Enabled = 0;
        });
}

} // namespace qx
