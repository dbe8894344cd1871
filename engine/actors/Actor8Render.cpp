// Actor8 drawing and placement: the studio-model renderer with its timer, world matrix, culling and
// processor skinning, the transform setters and the hidden mesh.
#include "engine/actors/Actor8.h"

#include "engine/core/EngineClock.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/mesh/MeshRecord.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace qx {

namespace {

constexpr uint32_t kDrawnVertexFormat = 274; // position, normal, one texture pair
// Caps one animation step, so a long pause between renders advances at most 100 ms of animation.
constexpr float kLongestStep = 100.0f;       // milliseconds

struct DrawnVertex {
    float x, y, z, nx, ny, nz, u, v;
};
// drawBodyParts passes 32 as the stride, so the struct must stay exactly eight floats that match
// kDrawnVertexFormat.
static_assert(sizeof(DrawnVertex) == 32);

// The largest factor by which the matrix stretches a length.
float largestScale(const QX_MATRIX& m)
{
    // Takes the length of each of the first three rows; a uniform scale of 2 gives 2. Using the
    // largest keeps the cull sphere big enough under uneven scaling.
    float largest = 0;
    for (int r = 0; r < 3; ++r) {
        largest = std::max(largest, std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]));
    }
    return largest;
}

// A failing drawing step is passed over, as the drawing goes on with the next one.
template <typename Step>
void skipOnFailure(Step&& step)
{
    // Only std::exception is caught; anything else still leaves the render.
    try {
        step();
    } catch (const std::exception&) {
    }
}

} // namespace

void Actor8::Render(bool JustUpdateKeyFrame)
{
    // An actor with no model draws nothing.
    if (modelKind_ == QX_MODEL_HALFLIFE_MDL) renderMDL(JustUpdateKeyFrame);
    else if (modelKind_ == QX_MODEL_QUAKE_MD2) renderMD2();
    else if (modelKind_ == QX_MODEL_QUAKE_MD3) renderMD3();
}

void Actor8::renderMDL(bool justUpdateKeyFrame)
{
    // The engine clock is monotonic and the difference is taken unsigned, so a step is never negative.
    const uint32_t tick = static_cast<uint32_t>(EngineClock::tickCount());
    // Example: a last tick of 1000 and a tick now of 1250 give 250, capped to 100.
    const float elapsed = std::min(float(tick - mdl_.LastTick), kLongestStep);
    mdl_.LastTick = tick;
    // The animation advances even when only the key frame is wanted. That mode returns before any
    // device work, so it needs no device.
    AdvanceFrame(elapsed);
    if (justUpdateKeyFrame) return;

    EngineState& es = engineState();
    if (!es.device.Device3D) throw Error(QX_ERR_OBJECT_MISSING, "Actor8.Render", "there is no device");
    gfx::Device& dev = *es.device.Device3D;
    buildWorldMatrix();
    dev.SetTransform(gfx::TS_WORLD, mdl_.WorldMatrix);
    // While BoundsReady is 0, the box is set to an inverted empty range so the first draw's
    // minimize and maximize take the real extents. Culling is skipped for that draw.
    if (mdl_.BoundsReady == 0) {
        mdl_.BoxMin = {9999, 9999, 9999};
        mdl_.BoxMax = {-9999, -9999, -9999};
    } else {
        // The sphere around the first drawn pose, carried into the world with its scale.
        const QX_VECTOR3 centre = QuillmarenMath::VectorMidpoint(mdl_.BoxMin, mdl_.BoxMax);
        // The radius is half the box diagonal times the largest stretch: a box 2 by 2 by 1 has a
        // diagonal of 3, giving 1.5 at unit scale.
        const float radius = Math3D::Vec3Length(Math3D::Vec3Subtract(mdl_.BoxMax, mdl_.BoxMin)) * 0.5f *
                             largestScale(mdl_.WorldMatrix);
        if (QuillmarenGlobal::SphereInFrustumMatrix(centre, radius, mdl_.WorldMatrix) == 0) return;
    }
    // Bones are posed only once the actor has passed culling, so culled actors skip that work.
    SetupBones(mdl_.Frame);

    const auto& materials = es.scene.MaterialTable;
    // A bad material index fails after the animation has advanced and the world matrix has been
    // set on the device.
    if (mdl_.MaterialIndex < 0 || static_cast<size_t>(mdl_.MaterialIndex) >= materials.size()) {
        throw Error(QX_ERR_SUBSCRIPT, "Actor8.Render", "no material " + std::to_string(mdl_.MaterialIndex));
    }
    dev.SetRenderState(gfx::RS_CULLMODE, 1);
    dev.SetRenderState(gfx::RS_LIGHTING, 1);
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    dev.SetRenderState(gfx::RS_ZWRITEENABLE, 1);
    dev.SetVertexShader(kDrawnVertexFormat);
    dev.SetMaterial(materials[size_t(mdl_.MaterialIndex)].Material);

    drawBodyParts();
    // After the first full draw the box is frozen. Later poses never grow it, so culling and
    // bounding-box hit tests keep using the first drawn pose.
    if (mdl_.BoundsReady == 0) mdl_.BoundsReady = -1;
}

QX_MATRIX Actor8::geometryMatrix() const
{
    const MeshGeometry& g = mdl_.Geometry;
    QX_MATRIX m;
    // A zero on any axis skips scaling entirely rather than flattening the model.
    if (g.Scale.x != 0 && g.Scale.y != 0 && g.Scale.z != 0) {
        m = QuillmarenMath::ScaleMatrixSwapYZ(m, g.Scale.x, g.Scale.y, g.Scale.z);
    }
    m = QuillmarenMath::RotateMatrixDegrees(m, g.Rotation.x, g.Rotation.y, g.Rotation.z);
    // Scale, then rotation, then translation, each applied to the matrix built so far.
    return QuillmarenMath::TranslateMatrix(m, g.Position.x, g.Position.y, g.Position.z);
}

void Actor8::buildWorldMatrix()
{
    // A free actor whose transform is unchanged keeps its cached matrix. A follower is rebuilt
    // every frame, since its leader may have moved. The setters mark a change with -1.
    if (mdl_.TransformChanged != -1 && mdl_.ParentSlot == -1) return;
    QX_MATRIX m = geometryMatrix();
    mdl_.TransformChanged = 0;
    if (mdl_.ParentSlot >= 0) {
        const auto& list = engineState().actors.ActorList;
        // The list keeps every leader; an empty entry (a state released meanwhile) leaves the follower alone.
        std::shared_ptr<Actor8> leader;
        if (static_cast<size_t>(mdl_.ParentSlot) < list.size()) leader = list[size_t(mdl_.ParentSlot)];
        // The attachment matrix is applied after this actor's own transform, so its position,
        // rotation and scale act relative to the attachment point.
        if (leader) QXMath::MultiplyMatrix(m, m, leader->GetAttachmentMatrix(mdl_.ParentAttachment));
    }
    mdl_.WorldMatrix = m;
}

void Actor8::drawBodyParts()
{
    EngineState& es = engineState();
    gfx::Device& dev = *es.device.Device3D;
    const auto& bones = mdl_.BoneTable.Entries;
    // A bad bone index throws here, and the surrounding skipOnFailure then leaves the rest of that
    // loop's entries at their default values.
    const auto boneTransform = [&](uint8_t b) -> const QX_MATRIX& {
        if (b >= bones.size()) throw Error(QX_ERR_SUBSCRIPT, "Actor8.Render", "no bone " + std::to_string(b));
        return bones[b].Transform;
    };
    // The header count and the loaded parts can disagree; only parts present in both are drawn.
    const size_t parts = std::min(size_t(std::max(mdl_.Header.NumBodyParts, 0)), mdl_.BodyParts.size());
    for (size_t bp = 0; bp < parts; ++bp) {
        const BodyPartData& part = mdl_.BodyParts[bp];
        const int16_t m = part.CurrentModel;
        // A part whose chosen sub-model is out of range is skipped without error.
        if (m < 0 || size_t(m) >= part.Models.size() || size_t(m) >= part.ModelGeometry.size()) continue;
        const MDLSubModelEntry& e = part.Models[size_t(m)];
        const SubModelGeometry& g = part.ModelGeometry[size_t(m)];
        std::vector<QX_VECTOR3> positions(g.Vertices.size()), normals(g.Normals.size());
        skipOnFailure([&] {
            for (size_t i = 0; i < g.Vertices.size() && i < g.VertexBones.size(); ++i) {
                QXMath::TransformCoord(positions[i], g.Vertices[i], boneTransform(g.VertexBones[i]));
            }
        });
        skipOnFailure([&] {
            for (size_t i = 0; i < g.Normals.size() && i < g.NormalBones.size(); ++i) {
                normals[i] = Math3D::Vec3TransformNormal(g.Normals[i], boneTransform(g.NormalBones[i]));
            }
        });
        const size_t meshes = std::min({size_t(std::max(e.NumMesh, 0)), g.Triangles.size(), g.Meshes.size()});
        for (size_t k = 0; k < meshes; ++k) {
            const MeshTriangles& r = g.Triangles[k];
            std::vector<DrawnVertex> drawn(r.VertexIndices.size());
            // NumTris limits how many indexes are filled, three per triangle; the remaining
            // entries of drawn keep default values.
            const size_t n = std::min(size_t(std::max(g.Meshes[k].NumTris, 0)) * 3, drawn.size());
            for (size_t i = 0; i < n && i < r.NormalIndices.size() && i < r.TexCoords.size(); ++i) {
                // Indexes are read as unsigned 16-bit values; one past the transformed arrays
                // gives a zero position or normal instead of failing.
                const size_t vi = size_t(uint16_t(r.VertexIndices[i])), ni = size_t(uint16_t(r.NormalIndices[i]));
                const QX_VECTOR3 p = vi < positions.size() ? positions[vi] : QX_VECTOR3{};
                const QX_VECTOR3 nn = ni < normals.size() ? normals[ni] : QX_VECTOR3{};
                drawn[i] = {p.x, p.y, p.z, nn.x, nn.y, nn.z, r.TexCoords[i].x, r.TexCoords[i].y};
                if (mdl_.BoundsReady == 0) {
                    mdl_.BoxMin = Math3D::Vec3Minimize(mdl_.BoxMin, p);
                    mdl_.BoxMax = Math3D::Vec3Maximize(mdl_.BoxMax, p);
                }
            }
            const size_t skin = size_t(uint16_t(r.SkinRef));
            skipOnFailure([&] {
                // A skin whose Flags equal 3 takes its texture coordinates from camera-space
                // normals through the sphere-map matrix; other skins use their stored coordinates.
                const bool chrome = skin < mdl_.Textures.size() && mdl_.Textures[skin].Flags == 3;
                dev.SetTransform(gfx::TS_TEXTURE0, chrome ? es.device.SphereMapMatrix : mdl_.WorldMatrix);
                dev.SetTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, chrome ? 2 : 0);
                dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, chrome ? uint32_t(gfx::TCI_CAMERASPACENORMAL) : 0u);
            });
            skipOnFailure([&] {
                // A mesh whose texture is missing is drawn with the texture still bound.
                if (skin >= mdl_.TextureSlots.size()) return;
                const int16_t slot = mdl_.TextureSlots[skin];
                const auto& table = es.scene.TextureTable;
                if (slot <= 0 || size_t(slot) >= table.size()) return;
                dev.SetTexture(0, table[size_t(slot)].Texture);
            });
            skipOnFailure([&] {
                const int32_t triangles = drawn.empty() ? 0 : int32_t((drawn.size() - 1) / 3);
                if (triangles > 0) dev.DrawPrimitiveUP(gfx::PT_TRIANGLELIST, triangles, drawn.data(), 32);
            });
        }
    }
}

void Actor8::SetMaterial(int16_t MaterialIndex)
{
    // The index is checked only at render time, where an invalid one raises an error.
    mdl_.MaterialIndex = MaterialIndex;
}

// The request is accepted and ignored.
void Actor8::EnableShadowing(bool /*OnOff*/)
{
}

void Actor8::SetPosition(float X, float Y, float Z)
{
    mdl_.Geometry.Position = {X, Y, Z};
    // -1 makes the next buildWorldMatrix rebuild the world matrix.
    mdl_.TransformChanged = -1;
}

void Actor8::SetRotation(float X, float Y, float Z)
{
    mdl_.Geometry.Rotation = {X, Y, Z};
    mdl_.TransformChanged = -1;
}

void Actor8::SetScale(const Variant& X, const Variant& Y, const Variant& Z)
{
    const QX_VECTOR3 s = QuillmarenMath::MakeVectorFromVariants(X, Y, Z);
    // X and Z are stored negated, and geometryMatrix passes these signed values to
    // ScaleMatrixSwapYZ.
    mdl_.Geometry.Scale = {-s.x, s.y, -s.z};
    mdl_.TransformChanged = -1;
}

QX_VECTOR3 Actor8::GetPosition() const
{
    return mdl_.Geometry.Position;
}

QX_VECTOR3 Actor8::GetRotation() const
{
    return mdl_.Geometry.Rotation;
}

Mesh8 Actor8::GetModelMesh() const
{
    auto& table = engineState().mesh.MeshTable;
    // Slot 0 and negative slots count as no mesh.
    if (meshSlot_ <= 0 || static_cast<size_t>(meshSlot_) >= table.size()) {
        throw Error(QX_ERR_SUBSCRIPT, "Actor8.GetModelMesh", "the mesh table has no slot " + std::to_string(meshSlot_));
    }
    MeshRecord& rec = table[static_cast<size_t>(meshSlot_)];
    // The record is refreshed with this actor's geometry and its world matrix from the last render
    // before the owner is returned.
    rec.Geometry = mdl_.Geometry;
    rec.WorldTransform = mdl_.WorldMatrix;
    return rec.Owner;
}

} // namespace qx
