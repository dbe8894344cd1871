// LandscapeDataFile: the "TERR" record of a landscape's heights, spheres and normals, read and written.
#include "engine/landscape/LandscapeDataFile.h"

#include "engine/core/Error.h"
#include "engine/core/LoadCharge.h"
#include "runtime/BinaryRecord.h"

#include <algorithm>
#include <cstring>

namespace qx::LandscapeDataFile {

namespace {

const char* const kLoad = "Landscape8.LoadTerrainData";
// 20 bytes are five 4-byte fields: magic, X, Z, vertices per side and content.
constexpr uint64_t kHeaderBytes = 20; // magic, X, Z, n and the content
constexpr uint64_t kSphereBytes = 16;

[[noreturn]] void refuse(const std::string& why)
{
    throw Error(QX_ERR_BAD_RECORD_NUMBER, kLoad, "the landscape data record " + why);
}

bool carriesHeights(int32_t content)
{
    return content == QX_LANDSAVE_HEIGHT || content == QX_LANDSAVE_NORMALHEIGHT;
}

// Entries of the heights (and of the normals) array: one per vertex of the grid and one spare.
uint64_t vertexEntries(int64_t chunks, int32_t n)
{
    // For example, 2 chunks of 17 vertices per side give 2 x 17 x 17 + 1 = 579 entries.
    return uint64_t(chunks) * uint64_t(n) * uint64_t(n) + 1;
}

// Bytes past the end of the data read as zeros, so the record's own counts (checked against the landscape)
// say how much is read: charged before it is.
std::vector<uint8_t> readAt(const ByteSource& source, uint64_t position, uint64_t count)
{
    // The charge comes before the source is asked, so a count past the load budget fails before
    // any bytes are fetched.
    chargeLoad(kLoad, count, 1);
    std::vector<uint8_t> bytes = source(position, static_cast<size_t>(count));
    // Padding a short result with zeros keeps every later fixed-size read within the vector.
    bytes.resize(static_cast<size_t>(count), 0);
    return bytes;
}

void checkLayout(const Record& r, const Layout& layout)
{
    if (r.ChunksX < 0 || r.ChunksZ < 0)
        refuse("has a negative chunk count (" + std::to_string(r.ChunksX) + " x " + std::to_string(r.ChunksZ) + ")");
    const int64_t have = static_cast<int64_t>(layout.VertsPerSide.size());
    // Spheres take X times Z, while the arrays count a 0 side as 1, and the layout must hold the
    // larger of the two. For example, X = 0 and Z = 3 need no spheres but 3 chunks.
    const int64_t spheres = int64_t(r.ChunksX) * r.ChunksZ;
    const int64_t chunks = gridChunks(r.ChunksX, r.ChunksZ);
    if (std::max(spheres, chunks) > have)
        refuse("describes " + std::to_string(r.ChunksX) + " x " + std::to_string(r.ChunksZ) +
               " chunks; the landscape has " + std::to_string(have));
}

void checkVertices(const Record& r, const Layout& layout)
{
    const int64_t chunks = gridChunks(r.ChunksX, r.ChunksZ);
    for (int64_t i = 0; i < chunks; ++i) {
        // Every chunk the arrays cover must have the record's vertex count, or the heights would
        // not line up with the chunks.
        if (layout.VertsPerSide[static_cast<size_t>(i)] != r.VertsPerSide)
            refuse("has " + std::to_string(r.VertsPerSide) + " vertices per side; chunk " + std::to_string(i + 1) +
                   " has " + std::to_string(layout.VertsPerSide[static_cast<size_t>(i)]));
    }
    // The whole record must stay within 32 bits of size; recordSize is worked out in 64 bits, so
    // this test cannot wrap.
    if (recordSize(r.ChunksX, r.ChunksZ, r.VertsPerSide, r.Content) > UINT32_MAX) refuse("is larger than 4 GB");
}

} // namespace

ByteSource spanSource(std::span<const uint8_t> bytes)
{
    // The lambda holds only the span, so the caller's bytes must outlive the source; a position
    // past the end yields all zeros.
    return [bytes](uint64_t position, size_t count) {
        std::vector<uint8_t> out(count, 0);
        if (position < bytes.size()) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(count, bytes.size() - position));
            std::memcpy(out.data(), bytes.data() + position, n);
        }
        return out;
    };
}

int64_t gridChunks(int32_t chunksX, int32_t chunksZ)
{
    return int64_t(chunksX == 0 ? 1 : chunksX) * int64_t(chunksZ == 0 ? 1 : chunksZ);
}

uint64_t recordSize(int32_t chunksX, int32_t chunksZ, int32_t n, int32_t content)
{
    // Negative counts are clamped to 0 here, so recordSize itself never throws.
    const uint64_t spheres = uint64_t(std::max(0, chunksX)) * uint64_t(std::max(0, chunksZ));
    uint64_t size = kHeaderBytes + spheres * kSphereBytes;
    // A content without heights, or a negative n, sizes only the header and the spheres.
    if (!carriesHeights(content) || n < 0) return size;
    const uint64_t entries = vertexEntries(gridChunks(std::max(0, chunksX), std::max(0, chunksZ)), n);
    size += entries * 4;
    // Normals add 12 bytes per entry. For example, X = 2, Z = 1, n = 3 with normals give 20 + 32 +
    // 19 x 4 + 19 x 12 = 356 bytes.
    if (content == QX_LANDSAVE_NORMALHEIGHT) size += entries * 12;
    return size;
}

ReadStatus read(const ByteSource& source, uint64_t position, const Layout& layout, Record& out)
{
    // The first read covers only the magic, X and Z, so the counts can be checked before anything
    // sized by them is read.
    const std::vector<uint8_t> head = readAt(source, position, 12);
    if (std::memcmp(head.data(), "TERR", 4) != 0) return ReadStatus::WrongMagic;
    rt::BinaryReader h(head);
    h.skip(4);
    Record r;
    r.ChunksX = h.readI32();
    r.ChunksZ = h.readI32();
    // checkLayout refuses negative counts before they are cast to unsigned for the sphere read.
    checkLayout(r, layout);
    const uint64_t spheres = uint64_t(r.ChunksX) * uint64_t(r.ChunksZ);
    // The 8 extra bytes hold the vertices per side and the content, which follow the spheres.
    const std::vector<uint8_t> middle = readAt(source, position + 12, spheres * kSphereBytes + 8);
    rt::BinaryReader m(middle);
    chargeLoadOf<Sphere>(kLoad, spheres);
    r.Spheres.resize(static_cast<size_t>(spheres));
    for (Sphere& s : r.Spheres) {
        s.Centre.x = m.readF32();
        s.Centre.y = m.readF32();
        s.Centre.z = m.readF32();
        s.Radius = m.readF32();
    }
    r.VertsPerSide = m.readI32();
    r.Content = m.readI32();
    if (carriesHeights(r.Content)) {
        // Only content that carries heights is checked against the layout and reads arrays; any
        // other value, QX_LANDSAVE_ALL included, ends after the content field.
        checkVertices(r, layout);
        const uint64_t entries = vertexEntries(gridChunks(r.ChunksX, r.ChunksZ), r.VertsPerSide);
        // Each entry is 4 bytes of height, plus 12 of normal with normals; all the heights come
        // first, then all the normals.
        const uint64_t bytes = entries * (r.Content == QX_LANDSAVE_NORMALHEIGHT ? 16 : 4);
        const std::vector<uint8_t> data = readAt(source, position + 12 + middle.size(), bytes);
        rt::BinaryReader d(data);
        const bool normals = r.Content == QX_LANDSAVE_NORMALHEIGHT;
        chargeLoad(kLoad, entries, normals ? sizeof(float) + sizeof(QX_VECTOR3) : sizeof(float));
        r.Heights.resize(static_cast<size_t>(entries));
        for (float& y : r.Heights) y = d.readF32();
        if (r.Content == QX_LANDSAVE_NORMALHEIGHT) {
            r.Normals.resize(static_cast<size_t>(entries));
            for (QX_VECTOR3& v : r.Normals) {
                v.x = d.readF32();
                v.y = d.readF32();
                v.z = d.readF32();
            }
        }
    }
    // out is written only on success; a wrong magic or a throw leaves it as it was.
    out = std::move(r);
    return ReadStatus::Ok;
}

std::vector<uint8_t> encode(const Record& record)
{
    rt::BinaryWriter w;
    w.writeFixedString("TERR", 4);
    w.writeI32(record.ChunksX);
    w.writeI32(record.ChunksZ);
    // The Spheres vector is written as it stands, not as X times Z entries, so the caller must
    // keep the two consistent for read to take the record back.
    for (const Sphere& s : record.Spheres) {
        w.writeF32(s.Centre.x);
        w.writeF32(s.Centre.y);
        w.writeF32(s.Centre.z);
        w.writeF32(s.Radius);
    }
    w.writeI32(record.VertsPerSide);
    w.writeI32(record.Content);
    if (carriesHeights(record.Content)) {
        // Heights are written for both height-carrying contents and normals only for NORMALHEIGHT,
        // in the same order read expects.
        for (float y : record.Heights) w.writeF32(y);
    }
    if (record.Content == QX_LANDSAVE_NORMALHEIGHT) {
        for (const QX_VECTOR3& v : record.Normals) {
            w.writeF32(v.x);
            w.writeF32(v.y);
            w.writeF32(v.z);
        }
    }
    return std::move(w.bytes());
}

} // namespace qx::LandscapeDataFile
