// HalfLifeLevel: the Half-Life BSP reader; lumps, records and indices checked before use.
#include "engine/levels/HalfLifeLevel.h"

#include "engine/core/Error.h"
#include "engine/core/VectorRecord.h"
#include "engine/levels/LumpTable.h"
#include "runtime/BinaryRecord.h"
#include "runtime/LoadBudget.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace qx {

namespace {

// Names the failing method in every qx::Error thrown from this file, so a bad level reports as a
// BSPTree8.Load failure.
constexpr const char* kMethod = "BSPTree8.Load";
constexpr int kLumpCount = 15;
// A 4-byte version followed by 15 pairs of 32-bit offset and length: 4 + 15 * 8 = 124 bytes.
constexpr size_t kHeaderSize = 4 + kLumpCount * 8;

// The enumerators follow the order of the lump table, so each value is the lump's position passed
// to LumpTable.
enum Lump { ENTITIES, PLANES, TEXTURES, VERTEXES, VISIBILITY, NODES, TEXINFO, FACES, LIGHTING, CLIPNODES, LEAVES,
            MARKSURFACES, EDGES, SURFEDGES, MODELS };

[[noreturn]] void fail(int32_t code, const std::string& what)
{
    throw Error(code, kMethod, what);
}

// With a count of 0 every index fails, and the message then reads "outside 0 to -1".
void checkIndex(int64_t index, int64_t count, const char* what, size_t record)
{
    if (index < 0 || index >= count)
        fail(QX_ERR_SUBSCRIPT, std::string(what) + " " + std::to_string(index) + " of record " +
                                   std::to_string(record) + " is outside 0 to " + std::to_string(count - 1));
}

// The sum is taken in 64 bits, so 32-bit firsts and counts cannot wrap. For example, first 10 and
// count 5 against a total of 14 fails because 15 > 14.
void checkRange(int64_t first, int64_t count, int64_t total, const char* what, size_t record)
{
    if (first < 0 || count < 0 || first + count > total)
        fail(QX_ERR_SUBSCRIPT, std::string(what) + " " + std::to_string(first) + " + " + std::to_string(count) +
                                   " of record " + std::to_string(record) + " runs past " + std::to_string(total));
}

using HlLumps = levels::LumpTable;

template <typename T, typename ReadOne>
std::vector<T> readRecords(const HlLumps& t, Lump l, size_t size, ReadOne readOne)
{
    return t.records<T>(size_t(l), size, readOne);
}

// Reads three signed 16-bit values in file order, as used for the node and leaf bounding boxes.
std::array<int16_t, 3> readShort3(rt::BinaryReader& r)
{
    std::array<int16_t, 3> a{};
    for (auto& v : a)
        v = r.readI16();
    return a;
}

// Each reader must consume exactly its record size (plane 20, face 20, node 24, leaf 28, texinfo
// 40, model 64). The lump is read sequentially, so a wrong field width would shift every later
// record.
void readArrays(const HlLumps& t, HalfLifeLevel& L)
{
    // Vertices are kept as stored here; the X negation waits until every index has been checked.
    L.Vertexes = readRecords<QX_VECTOR3>(t, VERTEXES, 12, [](rt::BinaryReader& r) { return readVector3(r); });
    L.Planes = readRecords<HlPlane>(t, PLANES, 20, [](rt::BinaryReader& r) {
        HlPlane p;
        p.Normal = readVector3(r);
        p.Distance = r.readF32();
        p.Type = r.readI32();
        return p;
    });
    L.VisData = t.copy(VISIBILITY);
    L.Faces = readRecords<HlFace>(t, FACES, 20, [](rt::BinaryReader& r) {
        HlFace f;
        f.PlaneIndex = r.readI16();
        f.Side = r.readI16();
        f.FirstSurfEdge = r.readI32();
        f.EdgeCount = r.readI16();
        f.TexInfo = r.readI16();
        for (auto& s : f.Styles)
            s = r.readU8();
        f.LightOffset = r.readI32();
        return f;
    });
    L.Nodes = readRecords<HlNode>(t, NODES, 24, [](rt::BinaryReader& r) {
        HlNode n;
        n.PlaneIndex = r.readI32();
        n.Children = {r.readI16(), r.readI16()};
        n.Mins = readShort3(r);
        n.Maxs = readShort3(r);
        n.FirstFace = r.readU16();
        n.FaceCount = r.readU16();
        return n;
    });
    L.SurfEdges = readRecords<int32_t>(t, SURFEDGES, 4, [](rt::BinaryReader& r) { return r.readI32(); });
    L.Leaves = readRecords<HlLeaf>(t, LEAVES, 28, [](rt::BinaryReader& r) {
        HlLeaf l;
        l.Contents = r.readI32();
        l.VisOffset = r.readI32();
        l.Mins = readShort3(r);
        l.Maxs = readShort3(r);
        l.FirstMarkSurface = r.readU16();
        l.MarkSurfaceCount = r.readU16();
        for (auto& a : l.Ambient)
            a = r.readU8();
        return l;
    });
    L.TexInfo = readRecords<HlTexInfo>(t, TEXINFO, 40, [](rt::BinaryReader& r) {
        HlTexInfo ti;
        ti.S = readVector3(r);
        ti.SOffset = r.readF32();
        ti.T = readVector3(r);
        ti.TOffset = r.readF32();
        ti.MipTex = r.readI32();
        ti.Flags = r.readI32();
        return ti;
    });
    L.Edges = readRecords<HlEdge>(t, EDGES, 4, [](rt::BinaryReader& r) {
        HlEdge e;
        e.Vertex = {r.readU16(), r.readU16()};
        return e;
    });
    L.Models = readRecords<HlModel>(t, MODELS, 64, [](rt::BinaryReader& r) {
        HlModel m;
        m.Mins = readVector3(r);
        m.Maxs = readVector3(r);
        m.Origin = readVector3(r);
        for (auto& h : m.HeadNodes)
            h = r.readI32();
        m.VisLeaves = r.readI32();
        m.FirstFace = r.readI32();
        m.FaceCount = r.readI32();
        return m;
    });
    L.MarkSurfaces = readRecords<uint16_t>(t, MARKSURFACES, 2, [](rt::BinaryReader& r) { return r.readU16(); });
    L.Lighting = t.copy(LIGHTING);
    // The entity lump is kept byte for byte, including any trailing NUL, and is charged at one
    // byte per byte.
    const auto ent = t.lump(ENTITIES);
    rt::chargeLoad(ent.size(), 1);
    L.EntityText.assign(ent.begin(), ent.end());
}

void readTextureHeaders(const HlLumps& t, HalfLifeLevel& L)
{
    const auto lump = t.lump(TEXTURES);
    // An empty texture lump means the level has no texture headers; it is not an error.
    if (lump.empty()) return;
    rt::BinaryReader r(lump);
    const int32_t n = r.readI32();
    // The count is rejected while still signed, since converting a negative count to uint64_t
    // would make it enormous.
    if (n < 0) fail(QX_ERR_INPUT_PAST_END, "negative texture count " + std::to_string(n));
    r.requireRecords(uint64_t(n), 4);
    // Offsets may all name one header: every one becomes a header of its own (and its name).
    rt::chargeLoad(uint64_t(n), sizeof(int32_t) + sizeof(HlMipTex) + 16 + 1);
    std::vector<int32_t> offsets(static_cast<size_t>(n));
    for (auto& o : offsets)
        o = r.readI32();
    L.MipTex.reserve(size_t(n));
    for (size_t i = 0; i < offsets.size(); ++i) {
        const int64_t o = offsets[i];
        // A header is 40 bytes: a 16-byte name, width, height and four mip offsets. In a 100-byte
        // lump, offset 60 passes and offset 61 fails because 61 + 40 > 100. Offsets may repeat,
        // and each repeat adds another copy.
        if (o < 0 || uint64_t(o) + 40 > lump.size())
            fail(QX_ERR_INPUT_PAST_END, "texture header " + std::to_string(i) + " at " + std::to_string(o) +
                                            " lies outside the " + std::to_string(lump.size()) + "-byte texture lump");
        rt::BinaryReader h(lump.subspan(size_t(o), 40));
        HlMipTex m;
        // cutName16 always overwrites this flag; it only counts when a name fills all 16 bytes
        // with no NUL.
        bool hadNul = true;
        m.Name = cutName16(h.readBytes(16), &hadNul);
        if (!hadNul) ++L.UncutNames;
        m.Width = h.readI32();
        m.Height = h.readI32();
        for (auto& mo : m.Offsets)
            mo = h.readI32();
        L.MipTex.push_back(std::move(m));
    }
}

void checkFaces(const HalfLifeLevel& L)
{
    // Each face owns its run of surfedges: faces sharing runs could claim billions of corners.
    uint64_t corners = 0;
    // Negative edge counts add nothing to this total; the per-face check below rejects them
    // anyway.
    for (const HlFace& f : L.Faces)
        corners += uint64_t(std::max<int16_t>(f.EdgeCount, 0));
    if (corners > L.SurfEdges.size())
        fail(QX_ERR_SUBSCRIPT, "faces claim " + std::to_string(corners) + " corners of " +
                                   std::to_string(L.SurfEdges.size()) + " surfedges");
    for (size_t i = 0; i < L.Faces.size(); ++i) {
        const HlFace& f = L.Faces[i];
        checkIndex(f.PlaneIndex, int64_t(L.Planes.size()), "face plane", i);
        checkIndex(f.TexInfo, int64_t(L.TexInfo.size()), "face texinfo", i);
        // A face needs at least three edges to form a polygon, and this test also rejects negative
        // counts.
        if (f.EdgeCount < 3) fail(QX_ERR_SUBSCRIPT, "face " + std::to_string(i) + " has " +
                                                        std::to_string(f.EdgeCount) + " edges");
        checkRange(f.FirstSurfEdge, f.EdgeCount, int64_t(L.SurfEdges.size()), "face surfedges", i);
    }
    for (size_t i = 0; i < L.SurfEdges.size(); ++i) {
        const int64_t s = L.SurfEdges[i];
        // The sign of a surfedge only gives the walking direction, so its absolute value is the
        // edge number; for example, -7 names edge 7.
        checkIndex(std::llabs(s), int64_t(L.Edges.size()), "surfedge", i);
    }
    // Vertex numbers are unsigned 16-bit, so only the upper bound can fail.
    for (size_t i = 0; i < L.Edges.size(); ++i)
        for (uint16_t v : L.Edges[i].Vertex)
            checkIndex(v, int64_t(L.Vertexes.size()), "edge vertex", i);
}

// A negative child c names leaf -(c + 1): -1 is leaf 0 and -32768 is leaf 32767. The value is
// widened before adding 1.
void checkChild(int16_t c, const HalfLifeLevel& L, size_t node)
{
    if (c >= 0) checkIndex(c, int64_t(L.Nodes.size()), "node child", node);
    else checkIndex(-(int64_t(c) + 1), int64_t(L.Leaves.size()), "leaf child", node);
}

void checkTree(const HalfLifeLevel& L)
{
    for (size_t i = 0; i < L.Nodes.size(); ++i) {
        const HlNode& n = L.Nodes[i];
        checkIndex(n.PlaneIndex, int64_t(L.Planes.size()), "node plane", i);
        checkChild(n.Children[0], L, i);
        checkChild(n.Children[1], L, i);
        // First face and face count are both u16, so their sum is at most 131070 and cannot
        // overflow.
        checkRange(n.FirstFace, n.FaceCount, int64_t(L.Faces.size()), "node faces", i);
    }
    for (size_t i = 0; i < L.Leaves.size(); ++i) {
        const HlLeaf& l = L.Leaves[i];
        checkRange(l.FirstMarkSurface, l.MarkSurfaceCount, int64_t(L.MarkSurfaces.size()), "leaf mark surfaces", i);
        // A negative offset means the leaf has no visibility row. Only the start of the row is
        // checked to lie inside VisData.
        if (l.VisOffset >= 0) checkIndex(l.VisOffset, int64_t(L.VisData.size()), "leaf visibility offset", i);
    }
    for (size_t i = 0; i < L.MarkSurfaces.size(); ++i)
        checkIndex(L.MarkSurfaces[i], int64_t(L.Faces.size()), "mark surface face", i);
    // Model face ranges are signed 32-bit, so a negative first face or count fails here.
    for (size_t i = 0; i < L.Models.size(); ++i)
        checkRange(L.Models[i].FirstFace, L.Models[i].FaceCount, int64_t(L.Faces.size()), "model faces", i);
}

} // namespace

// For example, "ABC" followed by a NUL becomes "ABC" plus 13 blanks. A field shorter than 16 bytes
// is read whole and then padded.
std::string cutName16(std::span<const uint8_t> field, bool* hadNul)
{
    std::string name;
    bool nul = false;
    for (uint8_t c : field.first(std::min<size_t>(16, field.size()))) {
        if (c == 0) {
            nul = true;
            break;
        }
        name.push_back(static_cast<char>(c));
    }
    if (hadNul != nullptr) *hadNul = nul;
    // The loop stops after at most 16 characters, so this call only ever pads and never truncates.
    name.resize(16, ' ');
    return name;
}

HalfLifeLevel readHalfLifeLevel(std::span<const uint8_t> file)
{
    if (file.size() < kHeaderSize) fail(QX_ERR_INPUT_PAST_END, "file shorter than the 124-byte header");
    // Read alone (tools, tests) the reader holds itself to the file's bound; in a level's load, the load's
    // budget counts what it reads.
    std::optional<rt::LoadBudget> alone;
    // The optional keeps this stand-alone budget alive for the whole read; it is released on
    // return or on a throw.
    if (rt::LoadBudget::current() == nullptr) alone.emplace("Half-Life level", file.size(), kHalfLifeBound);
    rt::BinaryReader header(file);
    HalfLifeLevel L;
    L.Version = header.readI32();
    // Reads the 15 pairs from the header reader, which is positioned just after the version.
    const HlLumps table(file, header, kLumpCount, kMethod);
    // Every array is read before any check, because the checks cross-reference all the arrays.
    readArrays(table, L);
    readTextureHeaders(table, L);
    checkFaces(L);
    checkTree(L);
    // Mirrors X once all checks pass, to match the mirrored level space of LevelFace points.
    for (QX_VECTOR3& v : L.Vertexes)
        v.x = -v.x;
    // Each count is at most a lump length divided by a record size, and lump lengths are
    // non-negative 32-bit values, so every cast fits.
    L.PlaneCount = int32_t(L.Planes.size());
    L.VertexCount = int32_t(L.Vertexes.size());
    L.NodeCount = int32_t(L.Nodes.size());
    L.TexInfoCount = int32_t(L.TexInfo.size());
    L.FaceCount = int32_t(L.Faces.size());
    L.LeafCount = int32_t(L.Leaves.size());
    L.MarkSurfaceCount = int32_t(L.MarkSurfaces.size());
    L.EdgeCount = int32_t(L.Edges.size());
    L.SurfEdgeCount = int32_t(L.SurfEdges.size());
    L.ModelCount = int32_t(L.Models.size());
    L.VisDataSize = int32_t(L.VisData.size());
    return L;
}

} // namespace qx
