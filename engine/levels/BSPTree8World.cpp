// BSPTree8 Half-Life world build: brush entities, face polygons and vertices, spheres, the vertex buffer.
#include "engine/levels/BSPTree8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/levels/LoadingPanel.h"
#include "engine/levels/LevelText.h"
#include "runtime/LoadBudget.h"
#include "runtime/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx {

using QuillmarenGlobal::WriteLog;

namespace {

// An Error gives its description and code; any other exception gives what() and code 0.
void logWorldError(const std::exception& e)
{
    const auto* qe = dynamic_cast<const Error*>(&e);
    WriteLog("BSPTREE : Error in creating world. STATE : ERROR (Level : 2/5)");
    WriteLog(std::string(qe ? qe->description() : e.what()) + " " + std::to_string(qe ? qe->code() : 0));
}

gfx::ColorValue colour(float r, float g, float b, float a)
{
    return gfx::ColorValue{r, g, b, a};
}

// The decimal numeric prefix of a text as a whole number (halves to even), clamped to 32 bits.
int32_t wholeNumber(const std::string& text)
{
    // For example "2.5" gives 2 and "3.5" gives 4. NaN or a value outside the range gives 0, not a
    // clamped value.
    const double v = std::nearbyint(rt::val(text));
    if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
    return int32_t(v);
}

} // namespace

// For each entity block with a model key of the form "*N", stores its renderamt in the faces of
// brush model N. A value from 1 to 254 also marks those faces Translucent. RenderFaces must
// already be sized, and buildFace must run after, since it copies both fields.
void BSPTree8::applyBrushEntities()
{
    const std::string& text = Level.EntityText;
    const std::string pattern = levels::entityPattern("model", "");
    std::string block;
    for (size_t at = 0; !levels::blankFrom(text, at);) {
        if (!levels::nextEntityBlockWith(text, pattern, at, block)) break;
        const HlModel* hm = nullptr;
        int32_t amount = 0;
        try {
            const std::string model = GetEntityValue(block, "model");
            if (!model.empty() && model[0] == '*') {
                const int64_t m = wholeNumber(model.substr(1));
                amount = wholeNumber(GetEntityValue(block, "renderamt"));
                if (m < 0 || m >= int64_t(Level.Models.size()))
                    throw Error(QX_ERR_SUBSCRIPT, "BSPTree8.BuildHalfLifeWorld",
                                "brush entity names model " + std::to_string(m));
                hm = &Level.Models[size_t(m)];
            } else {
                const std::string cls = GetEntityValue(block, "classname");
                // Sprite and glow blocks are only logged, whole.
                if (cls == "env_sprite" || cls == "env_glow") WriteLog(block);
            }
        } catch (const std::exception& e) {
            logWorldError(e);
        }
        if (hm == nullptr) continue;
        // Any number of entities may name one model: each visit of its faces is work of the load.
        rt::chargeLoad(uint64_t(std::max(hm->FaceCount, 0)), sizeof(int32_t));
        for (int32_t f = hm->FirstFace; f < hm->FirstFace + hm->FaceCount; ++f) {
            // A later entity naming the same model overwrites RenderAmount, but Translucent, once
            // set, stays set.
            RenderFaces[size_t(f)].RenderAmount = amount;
            if (amount > 0 && amount < 255) RenderFaces[size_t(f)].Translucent = true;
        }
    }
}

// Builds face f: a basis from its plane normal, one vertex per edge appended to LevelVertices (so
// FirstVertex is the total before this face), fan indices, and texture coordinates from the
// texinfo with X negated, divided by the texture's size.
void BSPTree8::buildFace(size_t f)
{
    const HlFace& hf = Level.Faces[f];
    const HlTexInfo& T = Level.TexInfo[size_t(hf.TexInfo)];
    if (T.MipTex < 0 || size_t(T.MipTex) >= Level.MipTex.size())
        throw Error(QX_ERR_SUBSCRIPT, "BSPTree8.BuildHalfLifeWorld",
                    "face " + std::to_string(f) + " names texture header " + std::to_string(T.MipTex));
    const HlMipTex& mt = Level.MipTex[size_t(T.MipTex)];
    LevelFace face;
    face.PlaneIndex = hf.PlaneIndex;
    QuillmarenMath::MakeBasis(Level.Planes[size_t(hf.PlaneIndex)].Normal, face.UpAxis, face.SideAxis);
    const int32_t n = hf.EdgeCount;
    face.Points.resize(size_t(n));
    face.IndexCount = (n - 2) * 3;
    face.Indices.resize(size_t(face.IndexCount));
    const int32_t base = LevelVertexTotal;
    for (int32_t e = 0; e < n; ++e) {
        const int32_t s = Level.SurfEdges[size_t(hf.FirstSurfEdge + e)];
        const HlEdge& edge = Level.Edges[size_t(std::abs(int64_t(s)))];
        // A negative surfedge walks its edge backwards, so the edge's second vertex starts it.
        const QX_VECTOR3 P = Level.Vertexes[edge.Vertex[s >= 0 ? 0 : 1]];
        gfx::NormalVertex v{};
        v.x = P.x;
        v.y = P.y;
        v.z = P.z;
        v.nz = 1;
        // A texture header of no size gives the face coordinates 0 rather than a division by zero.
        if (mt.Width != 0) v.tu1 = (-P.x * T.S.x + P.y * T.S.y + P.z * T.S.z + T.SOffset) / float(mt.Width);
        if (mt.Height != 0) v.tv1 = (-P.x * T.T.x + P.y * T.T.y + P.z * T.T.z + T.TOffset) / float(mt.Height);
        LevelVertices.push_back(v);
        face.Points[size_t(e)] = P;
    }
    // For n = 5 and base b: (b, b+1, b+2), (b, b+2, b+3), (b, b+3, b+4).
    for (int32_t e = 0; e + 2 < n; ++e) {
        face.Indices[size_t(3 * e)] = uint16_t(base);
        face.Indices[size_t(3 * e + 1)] = uint16_t(base + e + 1);
        face.Indices[size_t(3 * e + 2)] = uint16_t(base + e + 2);
    }
    face.PointCount = n;
    face.FirstVertex = base;
    LevelVertexTotal += n;
    face.TextureIndex = int16_t(T.MipTex & 0xffff);
    // Only the two entity fields survive from the slot; the rest of the face is replaced.
    LevelFace& kept = RenderFaces[f];
    face.Translucent = kept.Translucent;
    face.RenderAmount = kept.RenderAmount;
    const float a = face.Translucent ? float(face.RenderAmount) / 255.0f : 1.0f;
    face.Material.Diffuse = face.Material.Ambient = face.Material.Emissive = colour(1, 1, 1, a);
    face.Material.Specular = colour(2, 2, 2, 2);
    face.Material.Power = 1;
    kept = std::move(face);
}

// Order matters: the faces must be sized before the brush entities, the entities applied before
// the faces are built, and the faces built before the buffer is sized from LevelVertexTotal.
void BSPTree8::BuildHalfLifeWorld(bool LoadLightMaps)
{
    RenderFaces.assign(Level.Faces.size(), LevelFace{});
    try {
        LoadingPanel::drawLine("Create world...", 62);
    } catch (const std::exception& e) {
        logWorldError(e);
    }
    applyBrushEntities();
    for (size_t f = 0; f < Level.Faces.size(); ++f) {
        try {
            buildFace(f);
        } catch (const std::exception& e) {
            logWorldError(e);
        }
    }
    LevelMaterial = gfx::Material{};
    LevelMaterial.Diffuse = LevelMaterial.Ambient = LevelMaterial.Specular = LevelMaterial.Emissive =
        colour(1, 1, 1, 1);
    try {
        // At 40 bytes a vertex, the buffer's byte count must fit in int32_t: at most 53,687,091
        // vertices.
        if (LevelVertexTotal > INT32_MAX / 40)
            throw Error(QX_ERR_OVERFLOW, "BSPTree8.BuildHalfLifeWorld", "too many vertices for one buffer");
        if (auto& dev = engineState().device.Device3D; dev && LevelVertexTotal > 0) {
            LevelVertexBuffer = dev->CreateVertexBuffer(LevelVertexTotal * 40, gfx::FVF_NORMALVERTEX);
            LevelVertexBufferCount = LevelVertexTotal;
        }
    } catch (const std::exception& e) {
        logWorldError(e);
    }
    if (LoadLightMaps) LoadHalfLifeLightmaps();
    else writeVertexBuffer();
    ModelSpheres.clear();
    for (const HlModel& m : Level.Models) {
        // Centre is the box midpoint with X negated; radius is half the diagonal. For example Mins
        // (0,0,0) and Maxs (2,4,4) give centre (-1,2,2) and radius 3.
        QX_VECTOR3 c = Math3D::Vec3Scale(Math3D::Vec3Add(m.Mins, m.Maxs), 0.5f);
        c.x = -c.x;
        ModelSpheres.push_back({c, Math3D::Vec3Length(Math3D::Vec3Subtract(m.Maxs, m.Mins)) / 2});
    }
    LeafSpheres.clear();
    for (const HlLeaf& l : Level.Leaves)
        LeafSpheres.push_back(sphereOfBox({float(l.Mins[0]), float(l.Mins[1]), float(l.Mins[2])},
                                          {float(l.Maxs[0]), float(l.Maxs[1]), float(l.Maxs[2])}));
    // After this the level's vertices, edges and texinfo are gone; anything that reads them must
    // run before.
    Level.Vertexes.clear();
    Level.Edges.clear();
    Level.TexInfo.clear();
    VisibleFaces.assign(Level.Faces.size(), 0);
}

void BSPTree8::writeVertexBuffer()
{
    try {
        if (!LevelVertexBuffer || LevelVertexBufferCount <= 0) return;
        const int32_t bytes = LevelVertexBufferCount * 40;
        std::span<uint8_t> data = LevelVertexBuffer->Lock(0, bytes);
        // Copies no more than the locked span holds.
        std::memcpy(data.data(), LevelVertices.data(), std::min<size_t>(data.size(), size_t(bytes)));
        LevelVertexBuffer->Unlock();
    } catch (const std::exception& e) {
        logWorldError(e);
    }
}

} // namespace qx
