// Studio model reader: the header, bones, controllers, hit boxes, body parts with their triangles,
// attachments, sequence groups and sequences, all checked against the file before use.
#include "engine/actors/StudioModelReader.h"

#include "engine/actors/StudioModelFiles.h"

#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/VectorRecord.h"
#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"
#include "runtime/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace qx::StudioModelReader {

namespace {

// Byte sizes of each table's records, given to table() so a table's extent is checked before it is
// read. A controller is six 4-byte fields (24). A sub-model is a 64-byte name and twelve 4-byte
// fields (112). A sequence group is 32 + 64 + 4 + 4 (104).
constexpr size_t kBoneSize = 112, kControllerSize = 24, kHitBoxSize = 32, kSequenceSize = 176;
constexpr size_t kGroupSize = 104, kBodyPartSize = 76, kSubModelSize = 112, kMeshSize = 20;
constexpr size_t kAttachmentSize = 88, kTextureSize = 80;
// Caps each texture side, so one texture has at most 4096 × 4096 index bytes.
constexpr int32_t kMaxTextureSide = 4096;
constexpr int32_t kMaxSequenceGroups = 1000;
// Largest companion texture or sequence group file read, 256 MiB.
constexpr uint64_t kMaxGroupFileBytes = 256ull << 20;
// What a studio model may build per byte of its file. assimp's Half-Life models build 1.3 to 8.0 bytes
// per byte (a skin's texel is a byte in the file and seven in memory, a triangle's command vertex of eight
// bytes up to 36); body parts, sub-models and meshes may share records, so this bound is what keeps a small
// file whose records all name the same data from building gigabytes.
constexpr rt::ExpansionBound kModelBound{16, 8u << 20};

// Always throws, so callers need no return after a failed check.
[[noreturn]] void fault(const std::string& what)
{
    throw rt::FormatError(what);
}

// Only negatives fail: a count of zero is accepted.
void requireCount(int32_t count, const char* what)
{
    if (count < 0) fault(std::string("negative ") + what + " count " + std::to_string(count));
}

// A reader at `offset` with `count` records of `size` bytes left, or a fault naming the table.
rt::BinaryReader table(std::span<const uint8_t> file, int64_t offset, int64_t count, size_t size, const char* what)
{
    // Checked before the cast to uint64_t, where a negative count would turn into a huge one.
    if (count < 0) fault(std::string("negative ") + what + " count " + std::to_string(count));
    // An offset equal to the file size passes, which leaves room only for a table of zero records.
    if (offset < 0 || static_cast<uint64_t>(offset) > file.size()) {
        fault(std::string(what) + " offset " + std::to_string(offset) + " lies outside the file");
    }
    // Each table gets its own reader over the whole file, so the tables share no position.
    rt::BinaryReader r(file);
    r.seek(static_cast<size_t>(offset));
    // The reader's own error is replaced by one naming the table, its count and its offset.
    try {
        r.requireRecords(static_cast<uint64_t>(count), size);
    } catch (const rt::FormatError&) {
        fault(std::string(what) + ": " + std::to_string(count) + " records at offset " + std::to_string(offset) +
              " run past the end of the file");
    }
    return r;
}

MDLBone readBone(rt::BinaryReader& r)
{
    MDLBone b;
    b.Name = r.readFixedString(32);
    b.Parent = r.readI32();
    b.Flags = r.readI32();
    for (auto& c : b.BoneController) c = r.readI32();
    for (auto& v : b.Value) v = r.readF32();
    for (auto& s : b.Scale) s = r.readF32();
    return b;
}

void readBones(std::span<const uint8_t> file, const MDLHeader& h, MDLBlock& out)
{
    QuillmarenGlobal::WriteLog("Load bones...");
    const int32_t count = h.NumBones;
    rt::BinaryReader r = table(file, h.BoneIndex, count, kBoneSize, "bone");
    // The table check has already bounded the count by the file. This rejects counts above 32767.
    if (count > 0x7FFF) fault("bone count " + std::to_string(count) + " is too large");
    // Charged for one record more than the count, for the trailing extra bone.
    rt::chargeLoadOf<MDLBone>(uint64_t(count) + 1, 32);
    out.Bones.clear();
    out.Bones.reserve(static_cast<size_t>(count) + 1);
    for (int32_t i = 0; i < count; ++i) {
        MDLBone b = readBone(r);
        // A parent must be -1 or an earlier bone: bone 3 may name -1, 0, 1 or 2. Following parents
        // therefore always reaches -1 within i steps.
        if (b.Parent < -1 || b.Parent >= i) {
            fault("bone " + std::to_string(i) + " has parent " + std::to_string(b.Parent) +
                  ", not an earlier bone");
        }
        for (int32_t c : b.BoneController) {
            // The header's controller count is the limit here, since controllers are read after
            // bones; -1 means no controller.
            if (c < -1 || c >= h.NumBoneControllers) {
                fault("bone " + std::to_string(i) + " names bone controller " + std::to_string(c));
            }
        }
        out.Bones.push_back(std::move(b));
    }
    // The table keeps one record more than the bones: the bytes that follow it, zero past the file's end.
    MDLBone extra;
    // The default extra record has 32 NULs and zero controllers. It is replaced by the file's
    // bytes when a whole 112-byte record follows the table.
    extra.Name.assign(32, '\0');
    extra.BoneController.fill(0);
    if (r.remaining() >= kBoneSize) extra = readBone(r);
    // Whatever was read, the extra bone is forced to have no parent and no controllers, so it
    // never links to another bone.
    extra.Parent = -1;
    extra.BoneController.fill(-1);
    out.Bones.push_back(std::move(extra));
}

// The setting at which a controller adds nothing (its value 0 in its own units), as a whole step of its
// scale (0 to 255, the mouth 0 to 64) clamped into the range: 128 for a range centred on 0, 0 for one that
// starts at 0. A range of one value gives that value at any setting: it keeps the usual start.
float restingSetting(const MDLBoneController& c)
{
    // Start -30, End 30 gives t = 0.5, so 0.5 × 255 = 127.5 rounds to 128. Start 0, End 90 gives
    // 0. Start 10, End 20 gives t = -1, which is clamped to 0.
    const double t = -double(c.Start) / (double(c.End) - double(c.Start));
    // Catches both -x/0 (infinite) and 0/0 (NaN) when Start equals End. Index 0 to 2 then gives
    // 128, any other Index gives 0.
    if (!std::isfinite(t)) return c.Index < 3 ? 128.0f : 0.0f;
    const double scale = c.Index > 3 ? 64.0 : 255.0;
    // nearbyint uses the current rounding mode; the default rounds halves to even.
    return static_cast<float>(std::nearbyint(std::clamp(t, 0.0, 1.0) * scale));
}

void readControllers(std::span<const uint8_t> file, const MDLHeader& h, MDLBlock& out)
{
    QuillmarenGlobal::WriteLog("Load bone controllers...");
    const int32_t count = h.NumBoneControllers;
    rt::BinaryReader r = table(file, h.BoneControllerIndex, count, kControllerSize, "bone controller");
    // The extra two floats per controller pay for the value and adjustment arrays.
    rt::chargeLoadOf<MDLBoneController>(uint64_t(count), 2 * sizeof(float));
    out.BoneControllers.resize(static_cast<size_t>(count));
    // Values start at each controller's resting setting, and adjustments start at zero.
    out.ControllerValues.assign(static_cast<size_t>(count), 0.0f);
    out.ControllerAdjustments.assign(static_cast<size_t>(count), 0.0f);
    for (size_t i = 0; i < out.BoneControllers.size(); ++i) {
        MDLBoneController& c = out.BoneControllers[i];
        c.Bone = r.readI32();
        c.Type = r.readI32();
        c.Start = r.readF32();
        c.End = r.readF32();
        c.Rest = r.readI32();
        c.Index = r.readI32();
        out.ControllerValues[i] = restingSetting(c);
    }
}

void readHitBoxes(std::span<const uint8_t> file, const MDLHeader& h, MDLBlock& out)
{
    rt::BinaryReader r = table(file, h.HitBoxIndex, h.NumHitBoxes, kHitBoxSize, "hit box");
    rt::chargeLoadOf<MDLHitBox>(uint64_t(h.NumHitBoxes));
    out.HitBoxes.resize(static_cast<size_t>(h.NumHitBoxes));
    for (size_t i = 0; i < out.HitBoxes.size(); ++i) {
        MDLHitBox& b = out.HitBoxes[i];
        b.Bone = r.readI32();
        b.Group = r.readI32();
        b.BoxMin = readVector3(r);
        b.BoxMax = readVector3(r);
        // Unlike a bone's parent, a hit box may not name -1.
        if (b.Bone < 0 || b.Bone >= h.NumBones) {
            fault("hit box " + std::to_string(i) + " names bone " + std::to_string(b.Bone));
        }
    }
}

MDLSubModelEntry readSubModel(rt::BinaryReader& r)
{
    MDLSubModelEntry m;
    m.Name = r.readFixedString(64);
    m.Type = r.readI32();
    m.BoundingRadius = r.readF32();
    m.NumMesh = r.readI32();
    m.MeshIndex = r.readI32();
    m.NumVerts = r.readI32();
    m.VertInfoIndex = r.readI32();
    m.VertIndex = r.readI32();
    m.NumNorms = r.readI32();
    m.NormInfoIndex = r.readI32();
    m.NormIndex = r.readI32();
    m.NumGroups = r.readI32();
    m.GroupIndex = r.readI32();
    return m;
}

// One byte per vertex or normal, each naming a bone. With bones = 5, a byte of 5 faults; with no
// bones, any non-empty table faults.
std::vector<uint8_t> readBoneBytes(std::span<const uint8_t> file, int32_t offset, int32_t count, int32_t bones,
                                   const char* what)
{
    rt::BinaryReader r = table(file, offset, count, 1, what);
    rt::chargeLoadOf<uint8_t>(uint64_t(count) * 2 + 2);
    const auto bytes = r.readBytes(static_cast<size_t>(count));
    for (uint8_t b : bytes) {
        if (b >= bones) fault(std::string(what) + " names bone " + std::to_string(b));
    }
    return {bytes.begin(), bytes.end()};
}

// What one mesh's commands are checked against: the sub-model's vertex and normal counts, and the
// block's texture sizes through a pointer used only while the sub-model is read.
struct MeshContext {
    std::span<const uint8_t> file;
    int32_t vertices = 0, normals = 0;
    const std::vector<TextureSize>* sizes = nullptr;
};

// Unpacks the strips and fans of one mesh into three entries per triangle.
MeshTriangles unpackTriangles(const MeshContext& ctx, const MDLMesh& mesh)
{
    requireCount(mesh.NumTris, "triangle");
    // Every triangle takes at least one command vertex of 8 bytes.
    if (static_cast<uint64_t>(mesh.NumTris) > ctx.file.size() / 8) {
        fault("triangle count " + std::to_string(mesh.NumTris) + " exceeds what the file can hold");
    }
    MeshTriangles t;
    t.SkinRef = static_cast<int16_t>(mesh.SkinRef);
    const size_t entries = static_cast<size_t>(mesh.NumTris) * 3;
    rt::chargeLoadOf<QX_VECTOR2>(entries + 1, 2 * sizeof(int16_t));
    // Each array gets one entry past the 3 × NumTris corners, left zero.
    t.VertexIndices.assign(entries + 1, 0);
    t.NormalIndices.assign(entries + 1, 0);
    t.TexCoords.assign(entries + 1, QX_VECTOR2{});
    float w = 0, h = 0;
    // A SkinRef outside the sizes leaves w and h at 0, so every texture coordinate stays zero.
    if (mesh.SkinRef >= 0 && static_cast<size_t>(mesh.SkinRef) < ctx.sizes->size()) {
        w = (*ctx.sizes)[static_cast<size_t>(mesh.SkinRef)].Width;
        h = (*ctx.sizes)[static_cast<size_t>(mesh.SkinRef)].Height;
    }
    // Only the first 2-byte command word is checked here; each run is checked at 841 as it is met.
    rt::BinaryReader r = table(ctx.file, mesh.TriIndex, 1, 2, "triangle command");
    size_t p = 0;
    struct Corner {
        int16_t vertex, normal, s, t;
    };
    std::vector<Corner> run;
    for (;;) {
        // A word of 0 ends the commands, a negative word starts a fan and a positive one a strip.
        // |count| corners of 8 bytes follow.
        const int32_t count = r.readI16();
        if (count == 0) break;
        const bool fan = count < 0;
        const int32_t n = std::abs(count);
        // All n corners must lie in the file before any of them is read.
        r.requireRecords(static_cast<uint64_t>(n), 8);
        // Meshes may share their commands: each one that reads them again is work of the load.
        rt::chargeLoadOf<Corner>(static_cast<uint64_t>(n));
        run.resize(static_cast<size_t>(n));
        for (Corner& c : run) {
            c.vertex = r.readI16();
            c.normal = r.readI16();
            c.s = r.readI16();
            c.t = r.readI16();
            if (c.vertex < 0 || c.vertex >= ctx.vertices) fault("triangle vertex " + std::to_string(c.vertex));
            if (c.normal < 0 || c.normal >= ctx.normals) fault("triangle normal " + std::to_string(c.normal));
        }
        // A run of n corners makes n - 2 triangles. A strip of 4 gives (0,1,2),(1,2,3); a fan of 5
        // gives (0,1,2),(0,2,3),(0,3,4).
        for (int32_t q = 0; q + 2 < n; ++q) {
            const size_t corners[3] = {fan ? 0u : size_t(q), size_t(q) + 1, size_t(q) + 2};
            for (size_t k : corners) {
                // Corners beyond the mesh's own triangle count are dropped.
                if (p < entries) {
                    t.VertexIndices[p] = run[k].vertex;
                    t.NormalIndices[p] = run[k].normal;
                    // s = 64 on a texture 128 wide gives u = 0.5.
                    if (w != 0 && h != 0) t.TexCoords[p] = {float(run[k].s) / w, float(run[k].t) / h};
                }
                ++p;
            }
        }
    }
    return t;
}

void readSubModelGeometry(std::span<const uint8_t> file, const MDLHeader& h, const MDLBlock& block,
                          const MDLSubModelEntry& m, SubModelGeometry& g)
{
    // A sub-model with zero or negative vertices is left empty; its meshes are not read.
    if (m.NumVerts <= 0) return;
    requireCount(m.NumNorms, "normal");
    requireCount(m.NumMesh, "mesh");
    // Keeps the count within the int16_t MeshCount set at 901.
    if (m.NumMesh > 0x7FFF) fault("mesh count " + std::to_string(m.NumMesh) + " is too large");
    rt::BinaryReader rv = table(file, m.VertIndex, m.NumVerts, 12, "vertex");
    rt::chargeLoadOf<QX_VECTOR3>(uint64_t(m.NumVerts) + 1 + uint64_t(m.NumNorms));
    // One slot past the file's vertices, left default.
    g.Vertices.resize(static_cast<size_t>(m.NumVerts) + 1);
    for (int32_t i = 0; i < m.NumVerts; ++i) g.Vertices[size_t(i)] = readVector3(rv);
    rt::BinaryReader rn = table(file, m.NormIndex, m.NumNorms, 12, "normal");
    g.Normals.resize(static_cast<size_t>(m.NumNorms));
    for (auto& n : g.Normals) n = readVector3(rn);
    g.NormalBones = readBoneBytes(file, m.NormInfoIndex, m.NumNorms, h.NumBones, "normal bone");
    g.VertexBones = readBoneBytes(file, m.VertInfoIndex, m.NumVerts, h.NumBones, "vertex bone");
    // The vertex bone bytes are padded with two zeros.
    g.VertexBones.resize(static_cast<size_t>(m.NumVerts) + 2, 0);
    rt::BinaryReader rm = table(file, m.MeshIndex, m.NumMesh, kMeshSize, "mesh");
    rt::chargeLoadOf<MDLMesh>(uint64_t(m.NumMesh), sizeof(MeshTriangles));
    g.Meshes.resize(static_cast<size_t>(m.NumMesh));
    for (MDLMesh& mesh : g.Meshes) {
        mesh.NumTris = rm.readI32();
        mesh.TriIndex = rm.readI32();
        mesh.SkinRef = rm.readI32();
        mesh.NumNorms = rm.readI32();
        mesh.NormIndex = rm.readI32();
        // The SkinRef is checked against the textures only when there are some. Without any (no
        // companion file, say), any value from 0 to 32767 passes. This check relies on
        // readTexturesOf running before readSubModels.
        const bool known = !block.Textures.empty();
        if (mesh.SkinRef < 0 || mesh.SkinRef > 0x7FFF ||
            (known && static_cast<size_t>(mesh.SkinRef) >= block.Textures.size())) {
            fault("mesh skin reference " + std::to_string(mesh.SkinRef) + " names no texture");
        }
    }
    g.MeshCount = static_cast<int16_t>(m.NumMesh);
    const MeshContext ctx{file, m.NumVerts, m.NumNorms, &block.TextureSizes};
    g.Triangles.clear();
    g.Triangles.reserve(g.Meshes.size());
    // One entry per mesh, in mesh order.
    for (const MDLMesh& mesh : g.Meshes) g.Triangles.push_back(unpackTriangles(ctx, mesh));
}

void readBodyParts(std::span<const uint8_t> file, const MDLHeader& h, MDLBlock& out)
{
    QuillmarenGlobal::WriteLog("Load bodypart...");
    rt::BinaryReader r = table(file, h.BodyPartIndex, h.NumBodyParts, kBodyPartSize, "body part");
    rt::chargeLoadOf<BodyPartData>(uint64_t(h.NumBodyParts), 64);
    // Only the entries are read here. Their sub-models are read later by readSubModels, after the
    // textures.
    out.BodyParts.resize(static_cast<size_t>(h.NumBodyParts));
    for (BodyPartData& part : out.BodyParts) {
        part.Entry.Name = r.readFixedString(64);
        part.Entry.NumModels = r.readI32();
        part.Entry.Base = r.readI32();
        part.Entry.ModelIndex = r.readI32();
    }
}

void readSubModels(std::span<const uint8_t> file, const MDLHeader& h, MDLBlock& out)
{
    for (BodyPartData& part : out.BodyParts) {
        const int32_t count = part.Entry.NumModels;
        rt::BinaryReader r = table(file, part.Entry.ModelIndex, count, kSubModelSize, "sub-model");
        // Body parts may name the same sub-models: each one builds its own copy.
        rt::chargeLoadOf<MDLSubModelEntry>(uint64_t(count), sizeof(SubModelGeometry) + 64);
        part.Models.resize(static_cast<size_t>(count));
        part.ModelGeometry.resize(static_cast<size_t>(count));
        for (auto& m : part.Models) m = readSubModel(r);
        for (size_t j = 0; j < part.Models.size(); ++j) {
            readSubModelGeometry(file, h, out, part.Models[j], part.ModelGeometry[j]);
        }
    }
}

void readAttachments(std::span<const uint8_t> file, const MDLHeader& h, MDLBlock& out)
{
    rt::BinaryReader r = table(file, h.AttachmentIndex, h.NumAttachments, kAttachmentSize, "attachment");
    if (h.NumAttachments > 0x7FFF) fault("attachment count is too large");
    rt::chargeLoadOf<AttachmentPoint>(uint64_t(h.NumAttachments) + 1);
    out.AttachmentCount = static_cast<int16_t>(h.NumAttachments);
    // One default entry past the file's attachments.
    out.Attachments.assign(static_cast<size_t>(h.NumAttachments) + 1, AttachmentPoint{});
    for (int32_t i = 0; i < h.NumAttachments; ++i) {
        // Skips a 32-byte name and a 4-byte field.
        r.skip(32 + 4);
        const int32_t bone = r.readI32();
        if (bone < 0 || bone >= h.NumBones) fault("attachment " + std::to_string(i) + " names bone " +
                                                  std::to_string(bone));
        const QX_VECTOR3 origin = readVector3(r);
        QX_VECTOR3 axis[3];
        for (auto& a : axis) a = readVector3(r);
        AttachmentPoint& p = out.Attachments[size_t(i)];
        p.Bone = static_cast<int16_t>(bone);
        // Rows 0 to 2 are the three axes and row 3 is the origin; the fourth column is 0, 0, 0, 1.
        const QX_VECTOR3 rows[4] = {axis[0], axis[1], axis[2], origin};
        for (int row = 0; row < 4; ++row) {
            p.Matrix.m[row][0] = rows[row].x;
            p.Matrix.m[row][1] = rows[row].y;
            p.Matrix.m[row][2] = rows[row].z;
            p.Matrix.m[row][3] = row == 3 ? 1.0f : 0.0f;
        }
        // An axis left at zero in the file keeps the identity's one on the diagonal.
        for (int d = 0; d < 3; ++d) {
            // Only the diagonal is patched: an axis (0, 1, 0) in row 0 becomes (1, 1, 0).
            if (p.Matrix.m[d][d] == 0.0f) p.Matrix.m[d][d] = 1.0f;
        }
    }
}

void readSequenceGroups(std::span<const uint8_t> file, const MDLHeader& h, const std::string& fileName,
                        StudioModelFiles& files, MDLBlock& out)
{
    const int32_t count = h.NumSeqGroups;
    // Checked before the table, so a huge count faults without reading; negative counts fault in
    // table.
    if (count > kMaxSequenceGroups) fault("sequence group count " + std::to_string(count) + " is too large");
    rt::BinaryReader r = table(file, h.SeqGroupIndex, count, kGroupSize, "sequence group");
    rt::chargeLoadOf<MDLSequenceGroup>(uint64_t(count), 96 + sizeof(MDLFileBytes));
    out.SequenceGroups.resize(static_cast<size_t>(count));
    // Entry 0 holds the model's own bytes, set by read before this call; the resize keeps it.
    out.FileData.resize(std::max<size_t>(1, static_cast<size_t>(count)));
    for (int32_t g = 0; g < count; ++g) {
        MDLSequenceGroup& group = out.SequenceGroups[size_t(g)];
        group.Label = r.readFixedString(32);
        group.FileName = r.readFixedString(64);
        group.Cache = r.readI32();
        group.Data = r.readI32();
        // A missing group file leaves its bytes empty; its sequences then keep the default pose.
        if (g >= 1)
            out.FileData[size_t(g)].Shared =
                files.read(sequenceGroupName(fileName, g), "studio model sequence group", kMaxGroupFileBytes);
    }
}

void readSequences(std::span<const uint8_t> file, const MDLHeader& h, MDLBlock& out)
{
    rt::BinaryReader r = table(file, h.SeqIndex, h.NumSeq, kSequenceSize, "sequence");
    rt::chargeLoadOf<MDLSequence>(uint64_t(h.NumSeq), 32);
    out.Sequences.resize(static_cast<size_t>(h.NumSeq));
    for (size_t i = 0; i < out.Sequences.size(); ++i) {
        MDLSequence& s = out.Sequences[i];
        s.Label = r.readFixedString(32);
        s.FPS = r.readF32();
        // Ten 4-byte fields read in their file order.
        for (int32_t* f : {&s.Flags, &s.Activity, &s.ActWeight, &s.NumEvents, &s.EventIndex, &s.NumFrames,
                           &s.NumPivots, &s.PivotIndex, &s.MotionType, &s.MotionBone}) {
            *f = r.readI32();
        }
        s.LinearMovement = readVector3(r);
        s.AutoMovePosIndex = r.readI32();
        s.AutoMoveAngleIndex = r.readI32();
        s.BoxMin = readVector3(r);
        s.BoxMax = readVector3(r);
        s.NumBlends = r.readI32();
        s.AnimIndex = r.readI32();
        s.BlendType = {r.readI32(), r.readI32()};
        s.BlendStart = {r.readF32(), r.readF32()};
        s.BlendEnd = {r.readF32(), r.readF32()};
        for (int32_t* f : {&s.BlendParent, &s.SeqGroup, &s.EntryNode, &s.ExitNode, &s.NodeFlags, &s.NextSeq}) {
            *f = r.readI32();
        }
        if (s.NumFrames < 0) fault("sequence " + std::to_string(i) + " has a negative frame count");
        if (!std::isfinite(s.FPS)) fault("sequence " + std::to_string(i) + " has no finite frame rate");
        // With no sequence groups, group 0 is still accepted; it is the model's own bytes in
        // FileData[0].
        const int32_t groups = std::max(1, h.NumSeqGroups);
        if (s.SeqGroup < 0 || s.SeqGroup >= groups) {
            fault("sequence " + std::to_string(i) + " names sequence group " + std::to_string(s.SeqGroup));
        }
    }
}

void readTexturesOf(std::span<const uint8_t> file, const MDLHeader& h, const std::string& fileName,
                    StudioModelFiles& files, LoadedModel& out)
{
    QuillmarenGlobal::WriteLog("Load textures...");
    // Textures come from the model when it has some, or else from the companion "…t.mdl" file.
    if (h.NumTextures > 0) {
        QuillmarenGlobal::WriteLog("Internal textures...");
        readTextures(file, h, out.Block.Textures, out.Images);
    } else {
        // The companion file is optional: without it the meshes have no textures.
        std::string companion = companionTextureName(fileName);
        QuillmarenGlobal::WriteLog("Load External texture file in MDL " + companion);
        try {
            const auto bytes = files.read(companion, "studio model textures", kMaxGroupFileBytes);
            // A missing file becomes an exception, so the handler below clears the textures and
            // the load goes on without them.
            if (!bytes) throw rt::IoError("the file " + companion + " cannot be read");
            // StudioModelFiles keeps a NUL after the bytes, so the size is at least 1 and dropping
            // the last byte leaves the file alone.
            const std::span<const uint8_t> texturesFile(bytes->data(), bytes->size() - 1); // without the NUL
            readTextures(texturesFile, readHeader(texturesFile), out.Block.Textures, out.Images);
        } catch (const std::exception& e) {
            QuillmarenGlobal::WriteLog(std::string("MDL Texture loading error...") + e.what() + " 53");
            out.Block.Textures.clear();
            out.Images.clear();
        }
    }
    const size_t count = out.Block.Textures.size();
    rt::chargeLoadOf<TextureSize>(count + 1, sizeof(int16_t));
    // Both arrays get one entry past the textures, left default.
    out.Block.TextureSlots.assign(count + 1, 0);
    out.Block.TextureSizes.assign(count + 1, TextureSize{});
    for (size_t i = 0; i < count; ++i) {
        out.Block.TextureSizes[i].Width = float(out.Block.Textures[i].Width);
        out.Block.TextureSizes[i].Height = float(out.Block.Textures[i].Height);
    }
}

} // namespace

uint16_t packR5G6B5(uint8_t r, uint8_t g, uint8_t b)
{
    // r = 255, g = 128, b = 64 gives 31 << 11 | 32 << 5 | 8 = 64520.
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

std::string companionTextureName(const std::string& fileName)
{
    // The last four characters are dropped, whatever they are: "hero.mdl" becomes "herot.mdl", and
    // a name shorter than four becomes "t.mdl".
    return fileName.substr(0, fileName.size() >= 4 ? fileName.size() - 4 : 0) + "t.mdl";
}

std::string sequenceGroupName(const std::string& fileName, int32_t group)
{
    char digits[16];
    // Group 3 gives "03", group 12 gives "12" and group 100 gives "100".
    std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(group));
    return fileName.substr(0, fileName.size() >= 4 ? fileName.size() - 4 : 0) + digits + ".mdl";
}

MDLHeader readHeader(std::span<const uint8_t> file)
{
    // A file shorter than the header reads zeros past its end rather than failing. This matters
    // for companion files, which read does not size-check.
    std::vector<uint8_t> bytes(kMdlHeaderSize, 0);
    std::copy_n(file.begin(), std::min(file.size(), kMdlHeaderSize), bytes.begin());
    rt::BinaryReader r(bytes);
    MDLHeader h;
    h.Magic = r.readFixedString(4);
    h.Version = r.readI32();
    h.Name = r.readFixedString(64);
    h.Length = r.readI32();
    h.EyePosition = readVector3(r);
    h.Min = readVector3(r);
    h.Max = readVector3(r);
    h.BoxMin = readVector3(r);
    h.BoxMax = readVector3(r);
    // Twenty-seven 4-byte fields in file order.
    for (int32_t* f : {&h.Flags, &h.NumBones, &h.BoneIndex, &h.NumBoneControllers, &h.BoneControllerIndex,
                       &h.NumHitBoxes, &h.HitBoxIndex, &h.NumSeq, &h.SeqIndex, &h.NumSeqGroups, &h.SeqGroupIndex,
                       &h.NumTextures, &h.TextureIndex, &h.TextureDataIndex, &h.NumSkinRef, &h.NumSkinFamilies,
                       &h.SkinIndex, &h.NumBodyParts, &h.BodyPartIndex, &h.NumAttachments, &h.AttachmentIndex,
                       &h.SoundTable, &h.SoundIndex, &h.SoundGroups, &h.SoundGroupIndex, &h.NumTransitions,
                       &h.TransitionIndex}) {
        *f = r.readI32();
    }
    return h;
}

void readTextures(std::span<const uint8_t> file, const MDLHeader& header, std::vector<MDLTexture>& textures,
                  std::vector<MDLTextureImage>& images)
{
    rt::BinaryReader r = table(file, header.TextureIndex, header.NumTextures, kTextureSize, "texture");
    rt::chargeLoadOf<MDLTexture>(uint64_t(header.NumTextures), 64 + sizeof(MDLTextureImage));
    textures.resize(static_cast<size_t>(header.NumTextures));
    images.resize(textures.size());
    for (size_t i = 0; i < textures.size(); ++i) {
        MDLTexture& t = textures[i];
        t.Name = r.readFixedString(64);
        t.Flags = r.readI32();
        t.Width = r.readI32();
        t.Height = r.readI32();
        t.Index = r.readI32();
        QuillmarenGlobal::WriteLog("Load texture : " + t.Name);
        // Each side must be 1 to 4096.
        if (t.Width <= 0 || t.Height <= 0 || t.Width > kMaxTextureSide || t.Height > kMaxTextureSide) {
            fault("texture " + std::to_string(i) + " has the size " + std::to_string(t.Width) + " x " +
                  std::to_string(t.Height));
        }
        // The index bytes are followed directly by 768 palette bytes: 256 RGB triples.
        const int64_t texels = int64_t(t.Width) * t.Height;
        rt::BinaryReader p = table(file, t.Index, texels + 768, 1, "texture pixels");
        // Textures may share their pixels. Each texel is read (1 byte), converted (2) and, stretched to
        // eight texels a side at least (2), becomes a device texture (2).
        const uint64_t deviceTexels = uint64_t(std::max(8, t.Width)) * uint64_t(std::max(8, t.Height));
        rt::chargeLoad(uint64_t(texels), 3);
        rt::chargeLoad(deviceTexels, 4);
        const auto index = p.readBytes(static_cast<size_t>(texels));
        const auto palette = p.readBytes(768);
        uint16_t colours[256];
        for (size_t c = 0; c < 256; ++c) colours[c] = packR5G6B5(palette[3 * c], palette[3 * c + 1], palette[3 * c + 2]);
        images[i].Pixels.resize(static_cast<size_t>(texels));
        // A byte index is always below 256, so every index names a palette entry.
        for (size_t c = 0; c < index.size(); ++c) images[i].Pixels[c] = colours[index[c]];
    }
}

rt::LoadBudget loadBudget(std::span<const uint8_t> file)
{
    return rt::LoadBudget("studio model", file.size(), kModelBound);
}

LoadedModel read(std::span<const uint8_t> file, const std::string& fileName, const NamedFile* model)
{
    LoadedModel out;
    MDLBlock& b = out.Block;
    QuillmarenGlobal::WriteLog("Load the entire file...");
    // Checked before the budget opens or anything is copied.
    if (file.size() < kMdlHeaderSize) fault("the file is shorter than its header");
    std::optional<rt::LoadBudget> alone;
    // A budget of its own is opened only when no load is running on the thread, and it lives until
    // read returns.
    if (rt::LoadBudget::current() == nullptr) alone.emplace("studio model", file.size(), kModelBound);
    rt::chargeLoad(file.size() + 1, 1);
    b.FileData.resize(1);
    // The model's own bytes are copied with a NUL after them, like the companion files, and kept
    // as FileData[0] for group 0.
    auto own = std::make_shared<std::vector<uint8_t>>();
    own->reserve(file.size() + 1);
    own->assign(file.begin(), file.end());
    own->push_back(0);
    b.FileData[0].Shared = std::move(own);
    b.Header = readHeader(file);
    const MDLHeader& h = b.Header;
    b.FileName = fileName;
    // The order matters: textures are read before sub-models, whose meshes check SkinRef against
    // Block.Textures and scale coordinates by TextureSizes. The StudioModelFiles object is made
    // before readTexturesOf, so the companion textures and group files share its one cache.
    readBones(file, h, b);
    readControllers(file, h, b);
    readHitBoxes(file, h, b);
    readBodyParts(file, h, b);
    StudioModelFiles files(model);
    readTexturesOf(file, h, fileName, files, out);
    readAttachments(file, h, b);
    readSubModels(file, h, b);
    readSequenceGroups(file, h, fileName, files, b);
    readSequences(file, h, b);
    // The frame and sequence start at 1.
    b.Frame = 1.0f;
    b.Sequence = 1;
    return out;
}

} // namespace qx::StudioModelReader
