// Quake3Level: the Quake 3 reader; lumps checked against the file, counts taken from whole records.
#include "engine/levels/Quake3Level.h"

#include "engine/core/Error.h"
#include "engine/core/VectorRecord.h"
#include "engine/levels/LumpTable.h"
#include "engine/levels/Quake3Patch.h"
#include "runtime/LoadBudget.h"

#include <algorithm>
#include <optional>

namespace qx {

namespace {

constexpr const char* kQ3Method = "BSPTree8.LoadQuake3Level";
constexpr int kQ3LumpCount = 17;
constexpr size_t kQ3HeaderSize = 8 + kQ3LumpCount * 8;

enum Q3Lump { Q3_ENTITIES, Q3_SHADERS, Q3_PLANES, Q3_NODES, Q3_LEAFS, Q3_LEAFFACES, Q3_LEAFBRUSHES, Q3_MODELS,
              Q3_BRUSHES, Q3_BRUSHSIDES, Q3_VERTEXES, Q3_MESHVERTS, Q3_EFFECTS, Q3_FACES, Q3_LIGHTMAPS,
              Q3_LIGHTVOLS, Q3_VISDATA };

std::array<int32_t, 3> readInt3(rt::BinaryReader& r)
{
    return {r.readI32(), r.readI32(), r.readI32()};
}

std::array<float, 2> readFloat2(rt::BinaryReader& r)
{
    return {r.readF32(), r.readF32()};
}

Q3Face readFace(rt::BinaryReader& r)
{
    Q3Face f;
    f.Shader = r.readI32();
    f.Effect = r.readI32();
    f.Type = r.readI32();
    f.FirstVertex = r.readI32();
    f.VertexCount = r.readI32();
    f.FirstMeshVert = r.readI32();
    f.MeshVertCount = r.readI32();
    f.Lightmap = r.readI32();
    f.LightmapStart = {r.readI32(), r.readI32()};
    f.LightmapSize = {r.readI32(), r.readI32()};
    f.LightmapOrigin = readVector3(r);
    f.LightmapS = readVector3(r);
    f.LightmapT = readVector3(r);
    f.Normal = readVector3(r);
    f.PatchSize = {r.readI32(), r.readI32()};
    return f;
}

Q3Vertex readVertex(rt::BinaryReader& r)
{
    Q3Vertex v;
    v.Position = readVector3(r);
    v.Surface = readFloat2(r);
    v.Lightmap = readFloat2(r);
    v.Normal = readVector3(r);
    for (auto& c : v.Colour)
        c = r.readU8();
    return v;
}

Q3Leaf readLeaf(rt::BinaryReader& r)
{
    Q3Leaf l;
    l.Cluster = r.readI32();
    l.Area = r.readI32();
    l.Mins = readInt3(r);
    l.Maxs = readInt3(r);
    l.FirstLeafFace = r.readI32();
    l.LeafFaceCount = r.readI32();
    l.FirstLeafBrush = r.readI32();
    l.LeafBrushCount = r.readI32();
    return l;
}

// The rows are kept only when the lump holds the header and every row: a short or empty lump (whose
// offset may point anywhere) means no visibility data.
void readVisibility(std::span<const uint8_t> lump, Quake3Level& L)
{
    L.VisLumpLength = int32_t(lump.size());
    if (lump.size() < 8) return;
    rt::BinaryReader r(lump);
    const int64_t clusters = r.readI32(), rowSize = r.readI32();
    if (clusters <= 0 || rowSize <= 0 || clusters * rowSize > int64_t(lump.size() - 8)) return;
    L.ClusterCount = int32_t(clusters);
    L.ClusterRowSize = int32_t(rowSize);
    rt::chargeLoad(uint64_t(clusters * rowSize), 1);
    const auto rows = r.readBytes(size_t(clusters * rowSize));
    L.VisBytes.assign(rows.begin(), rows.end());
}

// The OpenArena maps (0.7 to 7.6 MB) are charged at most 6 bytes per byte of file at curve level 0 (reader
// arrays, faces, vertices, lightmap textures, patches); what their patches add grows four times a level, at
// most 2.3 bytes per byte times 4^level (oa_ctf2: 42 patches, 1.03 million triangles and 401 MB charged at
// level 4, 591 bytes per byte of its 678 KB). The patch factor leaves a third to spare.
constexpr uint64_t kQuake3Factor = 8;
constexpr uint64_t kQuake3PatchFactor = 3;
constexpr uint64_t kQuake3Allowance = uint64_t(8) << 20;

} // namespace

rt::ExpansionBound quake3Bound(int32_t curveLevel)
{
    const uint64_t grid = uint64_t(1) << (2 * std::clamp(curveLevel, 0, kMaxCurveLevel));
    return {kQuake3Factor + kQuake3PatchFactor * grid, kQuake3Allowance};
}

Quake3Level readQuake3Level(std::span<const uint8_t> file)
{
    if (file.size() < kQ3HeaderSize)
        throw Error(QX_ERR_INPUT_PAST_END, kQ3Method, "file shorter than the 144-byte header");
    // Read alone (tools, tests) the reader holds itself to the file's bound; in a level's load, the load's
    // budget counts what it reads.
    std::optional<rt::LoadBudget> alone;
    if (rt::LoadBudget::current() == nullptr) alone.emplace("Quake 3 level", file.size(), quake3Bound(0));
    rt::BinaryReader header(file);
    header.skip(4);
    Quake3Level L;
    L.Version = header.readI32();
    const levels::LumpTable t(file, header, kQ3LumpCount, kQ3Method);
    const auto ent = t.lump(Q3_ENTITIES);
    rt::chargeLoad(ent.size(), 1);
    L.EntityText.assign(ent.begin(), ent.end());
    rt::chargeLoad(t.count(Q3_SHADERS, 72), 64 + 1); // each name's own block
    L.Shaders = t.records<Q3Shader>(Q3_SHADERS, 72, [](rt::BinaryReader& r) {
        Q3Shader s;
        s.Name = r.readFixedString(64);
        s.SurfaceFlags = r.readI32();
        s.ContentFlags = r.readI32();
        return s;
    });
    L.Vertexes = t.records<Q3Vertex>(Q3_VERTEXES, 44, readVertex);
    L.Faces = t.records<Q3Face>(Q3_FACES, 104, readFace);
    L.MeshVerts = t.records<int32_t>(Q3_MESHVERTS, 4, [](rt::BinaryReader& r) { return r.readI32(); });
    L.LeafFaces = t.records<int32_t>(Q3_LEAFFACES, 4, [](rt::BinaryReader& r) { return r.readI32(); });
    for (Q3Vertex& v : L.Vertexes)
        v.Position.x = -v.Position.x;
    readVisibility(t.lump(Q3_VISDATA), L);
    L.Nodes = t.records<Q3Node>(Q3_NODES, 36, [](rt::BinaryReader& r) {
        Q3Node n;
        n.Plane = r.readI32();
        n.Children = {r.readI32(), r.readI32()};
        n.Mins = readInt3(r);
        n.Maxs = readInt3(r);
        return n;
    });
    L.Leafs = t.records<Q3Leaf>(Q3_LEAFS, 48, readLeaf);
    L.Models = t.records<Q3Model>(Q3_MODELS, 40, [](rt::BinaryReader& r) {
        Q3Model m;
        m.Mins = readVector3(r);
        m.Maxs = readVector3(r);
        m.FirstFace = r.readI32();
        m.FaceCount = r.readI32();
        m.FirstBrush = r.readI32();
        m.BrushCount = r.readI32();
        return m;
    });
    L.Lighting = t.copy(Q3_LIGHTMAPS);
    L.Planes = t.records<Q3Plane>(Q3_PLANES, 16, [](rt::BinaryReader& r) {
        Q3Plane p;
        p.Normal = readVector3(r);
        p.Distance = r.readF32();
        return p;
    });
    return L;
}

} // namespace qx
