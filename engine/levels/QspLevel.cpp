// QspLevel: the QSP reader; records read from their offsets, every cross-reference checked.
#include "engine/levels/QspLevel.h"

#include "engine/core/Error.h"
#include "engine/core/VectorRecord.h"
#include "runtime/BinaryRecord.h"
#include "runtime/LoadBudget.h"

#include <optional>

namespace qx {

namespace {

constexpr const char* kQspMethod = "BSPTree8.LoadQspLevel";
constexpr int kQspLumps = 12;
// 4 bytes of tag and 12 pairs of two 32-bit integers (4 + 12 × 8) make the 100-byte header.
constexpr size_t kQspHeaderSize = 100;

// Every reader failure goes through here, so each qx::Error it raises carries the same method
// name; it never returns.
[[noreturn]] void qspFail(int32_t code, const std::string& what)
{
    throw Error(code, kQspMethod, what);
}

// Both fields come from signed 32-bit header fields, and lumpReader catches a negative value
// before any cast to unsigned.
struct QspLump {
    int64_t Offset = 0, Count = 0;
};

// A reader at the lump's offset that holds count records of at least `size` bytes.
rt::BinaryReader lumpReader(std::span<const uint8_t> file, const QspLump& l, size_t size, int lump)
{
    // An offset equal to the file size passes and leaves an empty span, which only a lump of zero
    // records can use.
    if (l.Offset < 0 || l.Count < 0 || uint64_t(l.Offset) > file.size())
        qspFail(QX_ERR_INPUT_PAST_END, "lump " + std::to_string(lump) + " lies outside the file");
    rt::BinaryReader r(file.subspan(size_t(l.Offset)));
    try {
        // Any std::exception from the size check becomes the reader's own past-end error, naming
        // the lump and its count.
        r.requireRecords(uint64_t(l.Count), size);
    } catch (const std::exception&) {
        qspFail(QX_ERR_INPUT_PAST_END, "lump " + std::to_string(lump) + " holds " + std::to_string(l.Count) +
                                          " records past the end of the file");
    }
    return r;
}

template <typename T, typename ReadOne>
std::vector<T> qspRecords(std::span<const uint8_t> file, const QspLump& l, size_t size, int lump, ReadOne readOne)
{
    rt::BinaryReader r = lumpReader(file, l, size, lump);
    // Lumps may overlap: every lump's records count.
    rt::chargeLoad(uint64_t(l.Count), sizeof(T));
    std::vector<T> out;
    // The charge runs before the reserve, and lumpReader has already held the count to what the
    // file can hold, so a huge count fails before anything is allocated.
    out.reserve(size_t(l.Count));
    // Each readOne call must take exactly one record, because records are read back to back from
    // the lump's offset.
    for (int64_t i = 0; i < l.Count; ++i)
        out.push_back(readOne(r));
    return out;
}

void qspCheck(bool ok, const std::string& what)
{
    // Cross-reference failures use QX_ERR_SUBSCRIPT, unlike the past-end failures of the lump
    // checks.
    if (!ok) qspFail(QX_ERR_SUBSCRIPT, what);
}

void checkQsp(const QspLevel& L)
{
    for (size_t f = 0; f < L.Faces.size(); ++f) {
        const QspFace& F = L.Faces[f];
        // Signs are checked before widening, and both values are 16-bit, so the sum cannot
        // overflow; a face with first index 10 and count 3 needs at least 13 indices.
        qspCheck(F.indexCount() >= 0 && F.firstIndex() >= 0 &&
                     size_t(F.firstIndex()) + size_t(F.indexCount()) <= L.Indices.size(),
                 "face " + std::to_string(f) + " names indices outside the index lump");
        qspCheck(F.texture() >= 0 && size_t(F.texture()) < L.Textures.size(),
                 "face " + std::to_string(f) + " names texture record " + std::to_string(F.texture()));
    }
    // Indices are unsigned 16-bit, so only the upper bound needs checking.
    for (uint16_t i : L.Indices)
        qspCheck(i < L.Vertices.size(), "index " + std::to_string(i) + " names no vertex");
    for (size_t l = 0; l < L.Leaves.size(); ++l) {
        const QspLeaf& leaf = L.Leaves[l];
        qspCheck(leaf.LeafFaceCount >= 0 && leaf.FirstLeafFace >= 0 &&
                     size_t(leaf.FirstLeafFace) + size_t(leaf.LeafFaceCount) <= L.LeafFaces.size(),
                 "leaf " + std::to_string(l) + " names leaf faces outside their lump");
    }
    // Only the low 16 bits name the face: 0x00010005 names face 5, and -1 names face 65535.
    for (int32_t lf : L.LeafFaces)
        qspCheck(size_t(uint16_t(lf)) < L.Faces.size(), "leaf face names face " + std::to_string(uint16_t(lf)));
    for (size_t n = 0; n < L.Nodes.size(); ++n) {
        const QspNode& node = L.Nodes[n];
        qspCheck(node.Plane >= 0 && size_t(node.Plane) < L.Planes.size(), "node " + std::to_string(n) + " names no plane");
        // A negative child c names leaf -(c + 1), worked in 64 bits: c = -3 names leaf 2, and c =
        // -1 names leaf 0.
        for (int32_t c : {node.Back, node.Front})
            qspCheck(c >= 0 ? size_t(c) < L.Nodes.size() : size_t(-(int64_t(c) + 1)) < L.Leaves.size(),
                     "node " + std::to_string(n) + " names child " + std::to_string(c));
    }
}

} // namespace

QspLevel readQspLevel(std::span<const uint8_t> file)
{
    // The size check comes first, so the header reads below cannot run past the file.
    if (file.size() < kQspHeaderSize) qspFail(QX_ERR_INPUT_PAST_END, "file shorter than the 100-byte header");
    // Read alone (tools, tests) the reader holds itself to the file's bound; in a level's load, the load's
    // budget counts what it reads.
    std::optional<rt::LoadBudget> alone;
    // The local budget is made only when no load is running, and it lasts until this function
    // returns.
    if (rt::LoadBudget::current() == nullptr) alone.emplace("QSP level", file.size(), kQspBound);
    rt::BinaryReader h(file);
    // The 4-byte tag is skipped, not compared.
    h.skip(4);
    std::array<QspLump, kQspLumps> lumps{};
    for (auto& l : lumps) {
        l.Offset = h.readI32();
        l.Count = h.readI32();
    }
    QspLevel L;
    // Ten 32-bit floats (position, normal and two texture coordinate pairs) make the 40-byte
    // vertex.
    L.Vertices = qspRecords<gfx::NormalVertex>(file, lumps[6], 40, 6, [](rt::BinaryReader& r) {
        gfx::NormalVertex v{};
        for (float* f : {&v.x, &v.y, &v.z, &v.nx, &v.ny, &v.nz, &v.tu1, &v.tv1, &v.tu2, &v.tv2})
            *f = r.readF32();
        return v;
    });
    L.Indices = qspRecords<uint16_t>(file, lumps[7], 2, 7, [](rt::BinaryReader& r) { return r.readU16(); });
    L.Lump10 = qspRecords<std::array<uint8_t, 60>>(file, lumps[10], 60, 10, [](rt::BinaryReader& r) {
        std::array<uint8_t, 60> a{};
        const auto b = r.readBytes(60);
        std::copy(b.begin(), b.end(), a.begin());
        return a;
    });
    L.Planes = qspRecords<QspPlane>(file, lumps[3], 16, 3, [](rt::BinaryReader& r) {
        QspPlane p;
        p.Normal = readVector3(r);
        p.Distance = r.readF32();
        return p;
    });
    // The skips and fields add up to 42 + 2 + 2 + 2 + 2 + 4 = 54 bytes per leaf.
    L.Leaves = qspRecords<QspLeaf>(file, lumps[2], 54, 2, [](rt::BinaryReader& r) {
        QspLeaf l;
        r.skip(42);
        l.LeafFaceCount = r.readI16();
        r.skip(2);
        l.FirstLeafFace = r.readI16();
        r.skip(2);
        l.VisOffset = r.readI32();
        return l;
    });
    // 24 skipped bytes and three 32-bit fields make the 36-byte node.
    L.Nodes = qspRecords<QspNode>(file, lumps[1], 36, 1, [](rt::BinaryReader& r) {
        QspNode n;
        r.skip(24);
        n.Back = r.readI32();
        n.Front = r.readI32();
        n.Plane = r.readI32();
        return n;
    });
    L.LeafFaces = qspRecords<int32_t>(file, lumps[11], 4, 11, [](rt::BinaryReader& r) { return r.readI32(); });
    // Nine 16-bit fields make the 18-byte face.
    L.Faces = qspRecords<QspFace>(file, lumps[5], 18, 5, [](rt::BinaryReader& r) {
        QspFace f;
        for (auto& v : f.Fields)
            v = r.readI16();
        return f;
    });
    {
        // Lump 9's count is a byte length: it is checked as records of one byte, then charged and
        // copied whole.
        rt::BinaryReader r = lumpReader(file, lumps[9], 1, 9);
        rt::chargeLoad(uint64_t(lumps[9].Count), 1);
        const auto b = r.readBytes(size_t(lumps[9].Count));
        L.Visibility.assign(b.begin(), b.end());
    }
    // Texture records have no fixed size: each is read in turn, a record past the end fails.
    L.Textures = qspRecords<QspTexture>(file, lumps[0], 8, 0, [](rt::BinaryReader& r) {
        // The 2-byte length, the 32-bit field and the 16-bit index make 8 bytes with an empty
        // name, the minimum the lump check uses.
        QspTexture t;
        t.Name = r.readCountedString();
        // The name's bytes are charged on top of the record's own size.
        rt::chargeLoad(t.Name.size(), 1);
        t.Unused = r.readI32();
        t.TextureIndex = r.readI16();
        return t;
    });
    // Three factors and an offset make 4 + 4 + 2 + 4 = 14 bytes.
    const auto records = qspRecords<QspLightmapRecord>(file, lumps[4], 14, 4, [](rt::BinaryReader& r) {
        QspLightmapRecord m;
        m.Factor1 = r.readI32();
        m.Factor2 = r.readI32();
        m.Factor3 = r.readI16();
        m.Offset = r.readI32();
        return m;
    });
    for (size_t i = 0; i < records.size(); ++i) {
        const QspLightmapRecord& m = records[i];
        // Three factors from the file may pass 64 bits together: such a product is no page either.
        int64_t length = -1;
        // The product of the first two 32-bit factors always fits in 64 bits, so only the multiply
        // by the third can overflow, and an overflow leaves -1.
        if (__builtin_mul_overflow(int64_t(m.Factor1) * m.Factor2, int64_t(m.Factor3), &length)) length = -1;
        // Only 256 × 256 × 2 = 131,072 passes as the length; the offset sum runs in 64 bits, so an
        // offset near 2^31 cannot wrap.
        if (length != int64_t(kQspPageBytes) || m.Offset < 0 || uint64_t(m.Offset) + kQspPageBytes > file.size())
            qspFail(QX_ERR_INPUT_PAST_END, "lightmap page " + std::to_string(i) + " of " + std::to_string(length) +
                                               " bytes at " + std::to_string(m.Offset) +
                                               " is not a whole 256 x 256 page inside the file");
        // Records may share a page: each one is a copy of its own.
        rt::chargeLoad(1, kQspPageBytes);
        const auto page = file.subspan(size_t(m.Offset), kQspPageBytes);
        L.LightmapPages.emplace_back(page.begin(), page.end());
    }
    // Cross-references are checked only after every lump is read, because they point from one lump
    // into another.
    checkQsp(L);
    return L;
}

} // namespace qx
