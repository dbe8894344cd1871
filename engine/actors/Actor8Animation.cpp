// Actor8 animation: the frame advance, sequence choice, controllers and the bone transforms decoded
// from the run-length animation values kept in the model's bytes.
#include "engine/actors/Actor8.h"

#include "engine/actors/ActorNames.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenMath.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx {

namespace {

using ActorNames::trimBlanks;
using rt::upperCase;

// Turns a rotating controller's degree range into radians.
constexpr float kPi = 3.141592653f;

// One animated channel at a frame: the run that covers it, read from the group's bytes.
class ChannelRun {
public:
    // Walks the runs from start, taking each passed run's frame count off k_: frame 7 with a first
    // run of 5 frames and 3 values leaves k_ at 2 and p_ 8 bytes on.
    ChannelRun(const std::vector<uint8_t>& bytes, int64_t start, int32_t frame) : bytes_(bytes)
    {
        p_ = start;
        k_ = frame;
        if (!header()) return;
        while (t_ <= k_) {
            // A run that covers no frame would never end the walk: the channel keeps its default.
            if (t_ == 0) return;
            k_ -= t_;
            // Skips the 2-byte header and the v_ stored 16-bit values.
            p_ += 2 * (int64_t(v_) + 1);
            // Running off the bytes leaves ok_ false; callers then keep the bone's default.
            if (!header()) return;
        }
        ok_ = true;
    }

    bool ok() const { return ok_; }
    int32_t valid() const { return v_; }
    int32_t total() const { return t_; }
    int32_t k() const { return k_; }
    // Value n of the run: the 16-bit number n x 2 bytes after its header.
    bool value(int64_t n, float& out) const
    {
        // n counts from the header, so value(1) is the first stored number and value(k+1) is frame
        // k's.
        const int64_t at = p_ + 2 * n;
        if (at < 0 || at + 1 >= int64_t(bytes_.size())) return false;
        // Low byte first, signed: 0xFE then 0xFF give -2.
        out = float(int16_t(uint16_t(bytes_[size_t(at)]) | uint16_t(bytes_[size_t(at) + 1]) << 8));
        return true;
    }

private:
    // Reads the stored-value count and the covered-frame count, one byte each; false when either
    // lies outside the data.
    bool header()
    {
        if (p_ < 0 || p_ + 1 >= int64_t(bytes_.size())) return false;
        v_ = bytes_[size_t(p_)];
        t_ = bytes_[size_t(p_) + 1];
        return true;
    }

    const std::vector<uint8_t>& bytes_;
    int64_t p_ = 0;
    int32_t k_ = 0, v_ = 0, t_ = 0;
    bool ok_ = false;
};

// Channels 0 to 2 are position and 3 to 5 rotation, both landing on x, y, z.
void setComponent(int32_t channel, QX_VECTOR3& v, float value)
{
    switch (channel) {
    case 0: case 3: v.x = value; break;
    case 1: case 4: v.y = value; break;
    case 2: case 5: v.z = value; break;
    default: break;
    }
}

} // namespace

// Only -1 loops (HoldLastFrame 0); any other value, False included, holds the last frame.
void Actor8::SetAnimationLoop(int16_t Enabled)
{
    mdl_.HoldLastFrame = Enabled == -1 ? 0 : 1;
}

// Any kind but studio and MD2, nothing loaded included, writes the MD3 frame.
void Actor8::SetFrame(float frame)
{
    if (modelKind_ == QX_MODEL_HALFLIFE_MDL) mdl_.Frame = frame;
    else if (modelKind_ == QX_MODEL_QUAKE_MD2) md2_.CurrentFrame = frame;
    else md3_.CurrentFrame = frame;
}

float Actor8::GetFrame() const
{
    if (modelKind_ == QX_MODEL_HALFLIFE_MDL) return mdl_.Frame;
    if (modelKind_ == QX_MODEL_QUAKE_MD2) return md2_.CurrentFrame;
    return md3_.CurrentFrame;
}

void Actor8::SetSpeed(float Speed)
{
    mdl_.Speed = Speed;
}

// Non-studio kinds go to setAnimationMD2; a studio model restarts at frame 1.0 and reloads its
// offsets.
void Actor8::SetAnimation(int16_t AnimationIndex)
{
    if (modelKind_ != QX_MODEL_HALFLIFE_MDL) {
        setAnimationMD2(AnimationIndex);
        return;
    }
    mdl_.Frame = 1.0f;
    mdl_.Sequence = AnimationIndex;
    SetSequence(AnimationIndex);
}

// Upper-cased substring match: "run" finds "Run_Fast"; the first match wins and no match changes
// nothing.
void Actor8::SetAnimationName(const std::string& AnimationName)
{
    const std::string wanted = upperCase(AnimationName);
    if (modelKind_ != QX_MODEL_HALFLIFE_MDL) {
        // The table's trailing empty slot is not searched; an actor without a table has nothing to find.
        const auto& table = md2_.Animations;
        if (table.empty()) throw Error(QX_ERR_SUBSCRIPT, "Actor8.SetAnimationName", "the actor has no animation table");
        for (size_t i = 0; i + 1 < table.size() && i <= 0x7FFF; ++i) {
            if (upperCase(table[i].Name).find(wanted) != std::string::npos) {
                SetAnimation(static_cast<int16_t>(i));
                return;
            }
        }
        return;
    }
    // Studio sequences are searched by Label to the end, with no trailing slot skipped.
    for (size_t i = 0; i < mdl_.Sequences.size() && i <= 0x7FFF; ++i) {
        if (upperCase(mdl_.Sequences[i].Label).find(wanted) != std::string::npos) {
            SetAnimation(static_cast<int16_t>(i));
            return;
        }
    }
}

// Throws for no controllers or a negative Index; an Index past the value list is ignored.
void Actor8::SetProgrammicController(int16_t Index, float value)
{
    if (modelKind_ != QX_MODEL_HALFLIFE_MDL) return;
    if (mdl_.BoneControllers.empty() || Index < 0) {
        throw Error(QX_ERR_SUBSCRIPT, "Actor8.SetProgrammicController", "no bone controller " + std::to_string(Index));
    }
    if (static_cast<size_t>(Index) < mdl_.ControllerValues.size()) mdl_.ControllerValues[size_t(Index)] = value;
}

void Actor8::SetMouthController(float value)
{
    if (modelKind_ != QX_MODEL_HALFLIFE_MDL) return;
    if (mdl_.ControllerValues.empty()) {
        throw Error(QX_ERR_SUBSCRIPT, "Actor8.SetMouthController", "the model has no bone controllers");
    }
    // Controllers with Index above 3 get the value; bounding j by both lists keeps the inner call
    // from throwing.
    for (size_t j = 0; j < mdl_.ControllerValues.size() && j < mdl_.BoneControllers.size(); ++j) {
        if (mdl_.BoneControllers[j].Index > 3) SetProgrammicController(static_cast<int16_t>(j), value);
    }
}

// elapsed is in thousandths of a second: 30 FPS, 100 elapsed and speed 1 add 3 frames.
void Actor8::AdvanceFrame(float elapsed)
{
    if (mdl_.Sequence < 0 || static_cast<size_t>(mdl_.Sequence) >= mdl_.Sequences.size()) return;
    const MDLSequence& s = mdl_.Sequences[size_t(mdl_.Sequence)];
    // A sequence of no frames plays as one frame.
    const float last = float(std::max(s.NumFrames, 1) - 1);
    mdl_.Frame = mdl_.Frame + elapsed * s.FPS / 1000.0f * mdl_.Speed;
    // With 10 frames (last 9), 8.5 plus 3 gives 11.5, then 9 when holding or 2.5 when looping.
    if (mdl_.Frame > last) mdl_.Frame = mdl_.HoldLastFrame != 0 ? last : mdl_.Frame - last;
}

// Stores the sequence and zeroes one offset record per bone entry, so an invalid sequence or group
// leaves every bone in its default pose.
void Actor8::SetSequence(int16_t sequence)
{
    mdl_.Sequence = sequence;
    CurrentAnimationData& a = mdl_.CurrentAnimation;
    a.Offsets.assign(static_cast<size_t>(std::max(mdl_.BoneTable.Count, 0)) + 1, AnimationOffsets{});
    mdl_.TransformChanged = -1;
    if (sequence < 0 || static_cast<size_t>(sequence) >= mdl_.Sequences.size()) return;
    const MDLSequence& s = mdl_.Sequences[size_t(sequence)];
    const int32_t g = s.SeqGroup;
    if (g < 0 || static_cast<size_t>(g) >= mdl_.FileData.size()) return;
    a.Group = static_cast<int16_t>(g);
    // A group without a SequenceGroups entry adds 0.
    const int64_t groupData = static_cast<size_t>(g) < mdl_.SequenceGroups.size() ? mdl_.SequenceGroups[size_t(g)].Data : 0;
    const int64_t start = int64_t(s.AnimIndex) + groupData;
    if (start < 0 || start > INT32_MAX) return;
    a.DataOffset = static_cast<int32_t>(start);
    const std::vector<uint8_t>& bytes = mdl_.FileData[size_t(g)].bytes();
    // Records that lie outside the group's bytes stay 0, which keeps their bones in the default pose.
    for (size_t b = 0; b < a.Offsets.size(); ++b) {
        // Each bone's 12-byte record holds six little-endian 16-bit offsets, position x, y, z then
        // rotation x, y, z.
        const uint64_t at = uint64_t(start) + 12 * b;
        if (at + 12 > bytes.size()) break;
        for (size_t c = 0; c < 6; ++c) {
            a.Offsets[b].Offset[c] = uint16_t(bytes[at + 2 * c] | bytes[at + 2 * c + 1] << 8);
        }
    }
}

void Actor8::calcBoneControllers()
{
    const size_t count = std::min({mdl_.BoneControllers.size(), mdl_.ControllerValues.size(),
                                   mdl_.ControllerAdjustments.size()});
    for (size_t j = 0; j < count; ++j) {
        const MDLBoneController& c = mdl_.BoneControllers[j];
        const float setting = mdl_.ControllerValues[j];
        float t = 0;
        // Controllers 0 to 3 map 0..255 onto 0..1; higher ones divide by 64 and are capped only
        // above, so 32 gives 0.5 and a negative setting extrapolates past Start.
        if (c.Index <= 3) {
            t = std::clamp(setting / 255.0f, 0.0f, 1.0f);
        } else {
            t = setting / 64.0f;
            if (t > 1.0f) t = 1.0f;
        }
        // Start 0, End 90 and t 0.5 give 45.
        const float v = (1.0f - t) * c.Start + t * c.End;
        // A turning controller's range is in degrees; the channels it drives are in radians.
        if ((c.Type & (8 | 16 | 32)) != 0) mdl_.ControllerAdjustments[j] = v * (kPi / 180.0f);
        // With both kinds of bit this line wins, unconverted; with neither, the previous
        // adjustment stays.
        if ((c.Type & (1 | 2 | 4)) != 0) mdl_.ControllerAdjustments[j] = v;
    }
}

// Each coordinate is the default value plus the decoded run value times the bone's scale, then any
// linked controller adjustment.
QX_VECTOR3 Actor8::calcBonePosition(int32_t frame, float s, size_t bone) const
{
    const MDLBone& b = mdl_.Bones[bone];
    const CurrentAnimationData& a = mdl_.CurrentAnimation;
    const std::vector<uint8_t>* bytes =
        size_t(a.Group) < mdl_.FileData.size() ? &mdl_.FileData[size_t(a.Group)].bytes() : nullptr;
    QX_VECTOR3 result;
    for (int32_t c = 0; c < 3; ++c) {
        float value = b.Value[size_t(c)];
        // Offset 0 marks an unanimated channel; others count from the bone's own record.
        const uint16_t offset = bone < a.Offsets.size() ? a.Offsets[bone].Offset[size_t(c)] : 0;
        if (offset != 0 && bytes) {
            const ChannelRun run(*bytes, int64_t(a.DataOffset) + 12 * int64_t(bone) + offset, frame);
            float v = 0, v1 = 0, v2 = 0;
            bool ok = run.ok();
            const int32_t k = run.k(), V = run.valid(), T = run.total();
            // Stored values at k and k+1 blend by s; a lone stored value at k is used alone; a
            // frame in the run's repeated tail takes the last stored value; the run's final frame
            // blends it with the next run's first, value(V + 2), past that run's header. V 3, T 5
            // and k 4 blend value(3) and value(5).
            if (ok && k < V && V > k + 1) {
                ok = run.value(k + 1, v1) && run.value(k + 2, v2);
                v = v1 * (1.0f - s) + v2 * s;
            } else if (ok && k < V) {
                ok = run.value(k + 1, v);
            } else if (ok && T > k + 1) {
                ok = run.value(V, v);
            } else if (ok) {
                ok = run.value(V, v1) && run.value(int64_t(V) + 2, v2);
                v = v1 * (1.0f - s) + v2 * s;
            }
            if (ok) value += v * b.Scale[size_t(c)];
        }
        setComponent(c, result, value);
    }
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t j = b.BoneController[size_t(c)];
        if (j >= 0 && size_t(j) < mdl_.ControllerAdjustments.size()) {
            const float add = mdl_.ControllerAdjustments[size_t(j)];
            if (c == 0) result.x += add;
            else if (c == 1) result.y += add;
            else result.z += add;
        }
    }
    return result;
}

// Builds angles for frame k and the next frame by the same run rules, then slerps their
// quaternions by s.
QX_QUATERNION Actor8::calcBoneQuaternion(int32_t frame, float s, size_t bone) const
{
    const MDLBone& b = mdl_.Bones[bone];
    const CurrentAnimationData& a = mdl_.CurrentAnimation;
    const std::vector<uint8_t>* bytes =
        size_t(a.Group) < mdl_.FileData.size() ? &mdl_.FileData[size_t(a.Group)].bytes() : nullptr;
    QX_VECTOR3 a1, a2;
    for (int32_t c = 3; c < 6; ++c) {
        const float def = b.Value[size_t(c)];
        float r1 = def, r2 = def;
        const uint16_t offset = bone < a.Offsets.size() ? a.Offsets[bone].Offset[size_t(c)] : 0;
        if (offset != 0 && bytes) {
            const ChannelRun run(*bytes, int64_t(a.DataOffset) + 12 * int64_t(bone) + offset, frame);
            const int32_t k = run.k(), V = run.valid(), T = run.total();
            float v1 = 0, v2 = 0;
            bool ok = run.ok();
            // The next frame takes the following stored value, repeats v1 inside the run, or takes
            // the next run's first value at its end.
            if (ok && k < V) {
                ok = run.value(k + 1, v1);
                if (V > k + 1) ok = ok && run.value(k + 2, v2);
                else if (T > k + 1) v2 = v1;
                else ok = ok && run.value(int64_t(V) + 2, v2);
            } else if (ok) {
                ok = run.value(V, v1);
                if (T > k + 1) v2 = v1;
                else ok = ok && run.value(int64_t(V) + 2, v2);
            }
            if (ok) {
                r1 = def + v1 * b.Scale[size_t(c)];
                r2 = def + v2 * b.Scale[size_t(c)];
            }
        }
        // Added to both ends, so the shift doesn't change the blend.
        const int32_t j = b.BoneController[size_t(c)];
        if (j >= 0 && size_t(j) < mdl_.ControllerAdjustments.size()) {
            r1 += mdl_.ControllerAdjustments[size_t(j)];
            r2 += mdl_.ControllerAdjustments[size_t(j)];
        }
        setComponent(c, a1, r1);
        setComponent(c, a2, r2);
    }
    QX_QUATERNION q1, q2;
    QXMath::EulerToQuaternion(a1, q1);
    // Equal angles skip the second conversion and the slerp.
    if (QuillmarenMath::VectorsEqual(a1, a2)) return q1;
    QXMath::EulerToQuaternion(a2, q2);
    return Math3D::QuaternionSlerp(q1, q2, s);
}

// 3.25 gives f 3 and s 0.25, -0.5 gives -1 and 0.5, and a non-finite frame gives 0 and 0.
void Actor8::SetupBones(float frame)
{
    // Frames far outside a 16-bit number only come from damaged data or runaway speeds.
    const double whole = std::isfinite(frame) ? std::clamp(std::floor(double(frame)), -32768.0, 32767.0) : 0.0;
    const int32_t f = static_cast<int32_t>(whole);
    const float s = std::isfinite(frame) ? static_cast<float>(double(frame) - whole) : 0.0f;
    // Refreshed first, because both per-bone calculations read the adjustments.
    if (mdl_.Header.NumBoneControllers > 0) calcBoneControllers();
    const size_t bones = mdl_.Bones.size();
    std::vector<QX_VECTOR3> positions(bones);
    std::vector<QX_QUATERNION> rotations(bones);
    for (size_t b = 0; b < bones; ++b) {
        positions[b] = calcBonePosition(f, s, b);
        rotations[b] = calcBoneQuaternion(f, s, b);
    }
    BoneTable& t = mdl_.BoneTable;
    // Only the first BoneTable.Count bones, one fewer than buildBoneTable's bone list, get a
    // transform.
    for (size_t b = 0; b < bones && b < size_t(std::max(t.Count, 0)) && b < t.Entries.size(); ++b) {
        QX_MATRIX m = Math3D::MatrixRotationQuaternion(rotations[b]);
        m.m[3][0] = positions[b].x;
        m.m[3][1] = positions[b].y;
        m.m[3][2] = positions[b].z;
        m.m[3][3] = 1.0f;
        const int32_t parent = t.Entries[b].Parent;
        // A parent combines only when its index is below b, so its transform is already built;
        // otherwise the bone stays in its own space.
        if (parent >= 0 && size_t(parent) < b) QXMath::MultiplyMatrix(m, m, t.Entries[size_t(parent)].Transform);
        t.Entries[b].Transform = m;
    }
}

} // namespace qx
