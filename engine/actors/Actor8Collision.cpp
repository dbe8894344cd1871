// Actor8 collision and attachments: segment tests against hit boxes or the model's box, and the links
// that make one actor follow an attachment point of another.
#include "engine/actors/Actor8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/actors/ActorErrors.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

// Where the segment from s to e first enters the box, as a fraction of its length (0 when s lies inside).
std::optional<float> segmentBoxEntry(const QX_VECTOR3& s, const QX_VECTOR3& e, const QX_VECTOR3& lo,
                                     const QX_VECTOR3& hi)
{
    // Slab test: each axis narrows the interval from enter to leave, the fractions where the
    // segment lies between that axis's two planes. It starts as the whole segment, 0 to 1, so a
    // box wholly behind the start or beyond the end is missed.
    const float start[3] = {s.x, s.y, s.z}, end[3] = {e.x, e.y, e.z};
    const float minimum[3] = {lo.x, lo.y, lo.z}, maximum[3] = {hi.x, hi.y, hi.z};
    float enter = 0.0f, leave = 1.0f;
    for (int a = 0; a < 3; ++a) {
        const float d = end[a] - start[a];
        // A segment parallel to this axis never crosses its planes, so it can hit only if its
        // start already lies between them; this also keeps the division below from dividing by
        // zero.
        if (d == 0.0f) {
            if (start[a] < minimum[a] || start[a] > maximum[a]) return std::nullopt;
            continue;
        }
        // Example: start x 0, end x 10 and a box from x 2 to 4 give t0 0.2 and t1 0.4. A segment
        // running the other way gives them reversed, and the swap puts them back in order.
        float t0 = (minimum[a] - start[a]) / d, t1 = (maximum[a] - start[a]) / d;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        // Once the latest entry passes the earliest exit, no point of the segment is inside on
        // every axis at once. The negated test also treats a NaN fraction as a miss.
        if (!(enter <= leave)) return std::nullopt;
    }
    return enter;
}

using actors::subscript;

} // namespace

bool Actor8::HasHitBoxes() const
{
    // Only Half-Life MDL models report hit boxes; another model kind reports none even if the MDL
    // data still holds some.
    return modelKind_ == QX_MODEL_HALFLIFE_MDL && !mdl_.HitBoxes.empty();
}

std::optional<ActorHit> Actor8::HitTest(QX_VECTOR3 StartPos, QX_VECTOR3 EndPos, int16_t TestType) const
{
    // Both ends are taken into model space through the inverse of the world matrix from the last
    // render, so the boxes are tested without being transformed. An actor moved since its last
    // render is tested at its drawn placement.
    const QX_VECTOR3 s = QuillmarenMath::InverseTransformPoint(mdl_.WorldMatrix, StartPos);
    const QX_VECTOR3 e = QuillmarenMath::InverseTransformPoint(mdl_.WorldMatrix, EndPos);
    if (TestType == QX_TESTTYPE_BOUNDINGBOX) {
        // Bounding-box mode tests mdl_.BoxMin and BoxMax and always reports bone 0.
        const auto t = segmentBoxEntry(s, e, mdl_.BoxMin, mdl_.BoxMax);
        if (!t) return std::nullopt;
        return ActorHit{*t, 0};
    }
    // Any test type other than the two handled is no hit, not an error.
    if (TestType != QX_TESTTYPE_MDL_HITBOXES) return std::nullopt;
    if (!HasHitBoxes()) subscript("Actor8.Collide", "the model has no hit boxes");
    const BoneTable& bones = mdl_.BoneTable;
    std::optional<ActorHit> nearest;
    for (const MDLHitBox& box : mdl_.HitBoxes) {
        // The bone must lie within both the table's Count and its Entries, since the two can
        // differ.
        if (box.Bone < 0 || box.Bone >= bones.Count || size_t(box.Bone) >= bones.Entries.size()) {
            subscript("Actor8.Collide", "a hit box names bone " + std::to_string(box.Bone));
        }
        // Bone space keeps the fractions along the segment, so hits on different bones compare.
        const QX_MATRIX& m = bones.Entries[size_t(box.Bone)].Transform;
        const QX_VECTOR3 si = QuillmarenMath::InverseTransformPoint(m, s);
        const QX_VECTOR3 ei = QuillmarenMath::InverseTransformPoint(m, e);
        const auto t = segmentBoxEntry(si, ei, box.BoxMin, box.BoxMax);
        // Only a strictly smaller fraction replaces the kept hit, so the reported bone is the one
        // the segment enters first; on a tie the earlier hit box in the list wins.
        if (t && (!nearest || *t < nearest->Fraction)) nearest = ActorHit{*t, static_cast<int16_t>(box.Bone)};
    }
    return nearest;
}

bool Actor8::Collide(QX_VECTOR3 StartPos, QX_VECTOR3 EndPos, int16_t TestType)
{
    int16_t bone = 0;
    // For callers that do not need the bone: the touched bone goes to a local and is dropped.
    return Collide(StartPos, EndPos, TestType, bone);
}

bool Actor8::Collide(QX_VECTOR3 StartPos, QX_VECTOR3 EndPos, int16_t TestType, int16_t& BoneTouched)
{
    // The out value is reset only for hit-box tests; for other test types the caller's value is
    // left as it was.
    if (TestType == QX_TESTTYPE_MDL_HITBOXES) BoneTouched = 0;
    const std::optional<ActorHit> hit = HitTest(StartPos, EndPos, TestType);
    if (hit && TestType == QX_TESTTYPE_MDL_HITBOXES) BoneTouched = hit->Bone;
    return hit.has_value();
}

void Actor8::SetHitboxesEnable(bool Enable)
{
    // True is stored as -1 and false as 0, the same convention TransformChanged and BoundsReady
    // use.
    mdl_.HitBoxesEnabled = Enable ? -1 : 0;
}

void Actor8::AttachTo(const std::shared_ptr<Actor8>& Actor, int16_t AttachmentPoint)
{
    if (!Actor) throw Error(QX_ERR_OBJECT_MISSING, "Actor8.AttachTo", "the leader actor is nothing");
    // The leader records this actor's list slot on its point first. This actor then keeps the
    // leader's index and point, in the MDL fields for MDL models and in the MD3 fields for every
    // other kind, which buildWorldMatrix and renderMD3 read each frame.
    Actor->LinkAttachment(listSlot_, AttachmentPoint);
    if (modelKind_ == QX_MODEL_HALFLIFE_MDL) {
        mdl_.ParentAttachment = AttachmentPoint;
        mdl_.ParentSlot = Actor->GetIndex();
    } else {
        md3_.ParentAttachment = AttachmentPoint;
        md3_.ParentSlot = Actor->GetIndex();
    }
}

void Actor8::LinkAttachment(int16_t followerSlot, int16_t point)
{
    // MD3 leaders link through tags. The tag's matrix is reset to a default-constructed matrix
    // until updateMD3Tags fills it from the blended frames.
    if (modelKind_ == QX_MODEL_QUAKE_MD3) {
        if (point < 0 || point >= md3_.TagCount || size_t(point) >= md3_.Tags.size()) {
            subscript("Actor8.AttachTo", "the MD3 model has no tag " + std::to_string(point));
        }
        md3_.Tags[size_t(point)].LinkedSlot = followerSlot;
        md3_.Tags[size_t(point)].Matrix = QX_MATRIX{};
        return;
    }
    // Leaders of any other kind, MD2 among them, keep no link and report nothing.
    if (modelKind_ != QX_MODEL_HALFLIFE_MDL) return;
    // The spare entry after the last attachment is no attachment point.
    if (point < 0 || point >= mdl_.AttachmentCount || size_t(point) >= mdl_.Attachments.size()) {
        subscript("Actor8.AttachTo", "the leader has no attachment " + std::to_string(point));
    }
    mdl_.Attachments[size_t(point)].LinkedSlot = followerSlot;
}

QX_MATRIX Actor8::GetAttachmentMatrix(int16_t point) const
{
    if (modelKind_ == QX_MODEL_QUAKE_MD3) {
        // Only the size of the tag vector is checked here, not TagCount as LinkAttachment does.
        if (point < 0 || size_t(point) >= md3_.Tags.size()) {
            subscript("Actor8.Render", "the MD3 leader has no tag " + std::to_string(point));
        }
        QX_MATRIX m;
        QXMath::MultiplyMatrix(m, md3_.Tags[size_t(point)].Matrix, mdl_.WorldMatrix);
        return m;
    }
    // Kinds other than MD3 and MDL give a matrix of zeros, which maps every point of a follower
    // placed by it to the origin.
    if (modelKind_ != QX_MODEL_HALFLIFE_MDL) return QX_MATRIX{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
    if (point < 0 || point >= mdl_.AttachmentCount || size_t(point) >= mdl_.Attachments.size()) {
        subscript("Actor8.Render", "the leader has no attachment " + std::to_string(point));
    }
    const AttachmentPoint& p = mdl_.Attachments[size_t(point)];
    if (p.Bone < 0 || size_t(p.Bone) >= mdl_.BoneTable.Entries.size()) {
        subscript("Actor8.Render", "the attachment names bone " + std::to_string(p.Bone));
    }
    QX_MATRIX m;
    // The attachment's own matrix is taken through its bone's current transform and then the
    // leader's world matrix, so the point follows both the animated bone and the leader's
    // placement.
    QXMath::MultiplyMatrix(m, p.Matrix, mdl_.BoneTable.Entries[size_t(p.Bone)].Transform);
    QXMath::MultiplyMatrix(m, m, mdl_.WorldMatrix);
    return m;
}

} // namespace qx
