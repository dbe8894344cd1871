// Landscape8 data file: saving and loading the heights, spheres and normals of a built landscape.
#include "engine/landscape/Landscape8.h"

#include "engine/core/Error.h"
#include "engine/names/NamedRead.h"
#include "engine/names/WriteName.h"
#include "engine/core/LoadCharge.h"
#include "engine/core/LoadRefusal.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/landscape/LandscapeChunkBuffer.h"
#include "runtime/Paths.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace qx {

namespace {

const char* const kSave = "Landscape8.SaveTerrainData";
const char* const kLoadMethod = "Landscape8.LoadTerrainData";

uint64_t startOf(int32_t FileOffset, const char* method)
{
    // Positions count from 1: there is no byte before the first.
    if (FileOffset < 1) throw Error(QX_ERR_BAD_RECORD_NUMBER, method, "Bad record number " + std::to_string(FileOffset));
    // Example: FileOffset 1 gives byte 0, and 100 gives byte 99.
    return uint64_t(FileOffset) - 1;
}

// The answer read where the record asks (what lies past its end reads as zeros), on disk or in the archive alike.
LandscapeDataFile::ByteSource answerSource(const NamedBytes& file, const std::string& name)
{
    // The source keeps a reference to file, so it must not outlive the NamedBytes it reads;
    // loadTerrainData keeps both in one scope.
    return [&file, name](uint64_t position, size_t count) {
        std::vector<uint8_t> out(count, 0);
        if (position >= file.size()) return out;
        // Example: 8 bytes asked for at size-3 copy 3 real bytes and leave 5 zeros.
        const size_t n = size_t(std::min<uint64_t>(count, file.size() - position));
        std::string why;
        if (!file.read(position, {out.data(), n}, why))
            throw Error(QX_ERR_PATH_ACCESS, kLoadMethod, "cannot read " + name + ": " + why);
        return out;
    };
}

size_t vertexCount(int32_t n)
{
    // Computed in size_t, so n*n cannot overflow int32.
    return static_cast<size_t>(n) * static_cast<size_t>(n);
}

} // namespace

LandscapeDataFile::Record Landscape8::dataRecord(int32_t DataSaved) const
{
    LandscapeDataFile::Record r;
    r.ChunksX = State.ChunksX;
    r.ChunksZ = State.ChunksZ;
    // Chunk 1's vertices per side stand for the whole grid, and each grid chunk is checked against
    // it.
    r.VertsPerSide = chunk(1).VertsX;
    r.Content = DataSaved;
    // Negative counts are treated as zero. The grid must fit in the existing chunks 1 to
    // ChunksX*ChunksZ, which are taken in build order.
    const int64_t grid = int64_t(std::max(0, r.ChunksX)) * std::max(0, r.ChunksZ);
    if (grid > State.ChunkCount)
        throw Error(QX_ERR_SUBSCRIPT, kSave, "the grid of " + std::to_string(r.ChunksX) + " x " + std::to_string(r.ChunksZ) +
                                                 " chunks is larger than the landscape's " +
                                                 std::to_string(State.ChunkCount) + " chunks");
    const int32_t n = r.VertsPerSide;
    for (int32_t i = 1; i <= grid; ++i) {
        const LandscapeChunk& c = chunk(i);
        if (c.VertsX != n || c.Vertices.size() < vertexCount(n))
            throw Error(QX_ERR_INVALID_CALL, kSave, "chunk " + std::to_string(i) + " has " + std::to_string(c.VertsX) +
                                                        " vertices per side, chunk 1 has " + std::to_string(n));
        // One sphere per grid chunk is saved whatever the content value.
        r.Spheres.push_back({c.SphereCentre, c.Radius});
    }
    // Any other content value saves the spheres only.
    if (DataSaved != QX_LANDSAVE_HEIGHT && DataSaved != QX_LANDSAVE_NORMALHEIGHT) return r;
    for (int32_t i = 1; i <= grid; ++i) {
        const auto& v = chunk(i).Vertices;
        // Each chunk's n*n values go row by row, chunk after chunk. Example: two 33 x 33 chunks
        // give 2178 heights before the trailing one.
        for (size_t j = 0; j < vertexCount(n); ++j) {
            r.Heights.push_back(v[j].y);
            if (DataSaved == QX_LANDSAVE_NORMALHEIGHT) r.Normals.push_back({v[j].nx, v[j].ny, v[j].nz});
        }
    }
    r.Heights.push_back(0.0f);
    if (DataSaved == QX_LANDSAVE_NORMALHEIGHT) r.Normals.push_back({});
    return r;
}

void Landscape8::SaveTerrainData(const std::string& Filename, int32_t DataSaved, bool Append, int32_t FileOffset,
                                 int32_t RetFillOffsetStart)
{
    (void)RetFillOffsetStart;
    // The record is built and encoded before the file is touched, so a failed grid check leaves
    // the file alone.
    const std::vector<uint8_t> record = LandscapeDataFile::encode(dataRecord(DataSaved));
    rt::WriteTarget target = nameForWrite(Filename);
    std::string why;
    // The file replaced keeps its bytes around the record.
    auto old = target.readExisting(1ull << 31, why);
    if (!old) throw Error(QX_ERR_PATH_ACCESS, kSave, "cannot read " + Filename + ": " + why);
    std::vector<uint8_t> file = std::move(*old);
    // Append writes at the current end of the file; otherwise FileOffset, counted from 1, sets the
    // start.
    const uint64_t at = Append ? file.size() : startOf(FileOffset, kSave);
    if (at + record.size() > (1ull << 31))
        throw Error(QX_ERR_BAD_RECORD_NUMBER, kSave, "the record would end beyond 2 GB in " + Filename);
    // Every byte before and after the record stays; a gap before it reads as zeros.
    file.resize(std::max<size_t>(file.size(), static_cast<size_t>(at) + record.size()), 0);
    std::memcpy(file.data() + at, record.data(), record.size());
    // The whole file content is written back, not just the record.
    if (!rt::writeFileAtomically(std::move(target), file, &why))
        throw Error(QX_ERR_PATH_ACCESS, kSave, "cannot write " + Filename + ": " + why);
}

void Landscape8::LoadTerrainData(const std::string& Filename, int32_t FileOffset)
{
    try {
        loadTerrainData(Filename, FileOffset);
    } catch (...) {
        // A record past the load's bound (or any failure below the reader) is the reader's error.
        LoadRefusal::rethrowAsError(kLoadMethod, Filename);
    }
}

void Landscape8::loadTerrainData(const std::string& Filename, int32_t FileOffset)
{
    // The offset is checked before the file is looked up.
    const uint64_t at = startOf(FileOffset, kLoadMethod);
    // The name reaches a regular file on disk (a FIFO or device is never opened) or an entry of the open archive.
    const NamedFile found = findClientFile(Filename);
    if (!found.found()) throw Error(QX_ERR_FILE_NOT_FOUND, kLoadMethod, "File not found: " + Filename);
    std::string why;
    const std::optional<NamedBytes> file = NamedBytes::open(found, why);
    if (!file) throw Error(QX_ERR_PATH_ACCESS, kLoadMethod, "cannot read " + Filename + ": " + why);
    const LandscapeDataFile::ByteSource source = answerSource(*file, Filename);
    rt::LoadBudget budget("landscape data", file->size(), LandscapeDataFile::kLoadBound);
    LandscapeDataFile::Layout layout;
    // One entry per existing chunk: its vertices per side, or -1 when its vertex storage is
    // shorter than its grid. The layout is handed to the reader.
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        const LandscapeChunk& c = chunk(i);
        const bool whole = c.Vertices.size() >= vertexCount(c.VertsX) && c.VertexCount >= c.VertsX * c.VertsX;
        layout.VertsPerSide.push_back(whole ? c.VertsX : -1);
    }
    LandscapeDataFile::Record r;
    // Only a wrong magic is handled here: it is logged and the landscape stays unchanged.
    if (LandscapeDataFile::read(source, at, layout, r) == LandscapeDataFile::ReadStatus::WrongMagic) {
        QuillmarenGlobal::WriteLog("LANDSCAPE : Unable to load Terrain data, wrong file format");
        return;
    }
    // Every vertex the record covers is written into its chunk's buffer again.
    if (!r.Heights.empty()) chargeLoadOf<NormalVertex>(kLoadMethod, r.Heights.size());
    applyRecord(r);
}

void Landscape8::applyRecord(const LandscapeDataFile::Record& r)
{
    // Spheres go to chunks 1, 2 and onward in order, even when the record has no heights.
    for (size_t i = 0; i < r.Spheres.size(); ++i) {
        LandscapeChunk& c = chunk(static_cast<int32_t>(i) + 1);
        c.SphereCentre = r.Spheres[i].Centre;
        c.Radius = r.Spheres[i].Radius;
    }
    if (r.Heights.empty()) return;
    const size_t per = vertexCount(r.VertsPerSide);
    const int64_t grid = LandscapeDataFile::gridChunks(r.ChunksX, r.ChunksZ);
    for (int32_t i = 1; i <= grid; ++i) {
        LandscapeChunk& c = chunk(i);
        // Example: with per = 1089, chunk 3's first height is at index 2178.
        const size_t first = static_cast<size_t>(i - 1) * per;
        for (size_t j = 0; j < per; ++j) {
            c.Vertices[j].y = r.Heights[first + j];
            // Without normals in the record, each vertex keeps its current normal.
            if (r.Normals.empty()) continue;
            c.Vertices[j].nx = r.Normals[first + j].x;
            c.Vertices[j].ny = r.Normals[first + j].y;
            c.Vertices[j].nz = r.Normals[first + j].z;
        }
        // Each chunk's buffer is uploaded again as soon as its vertices change.
        LandscapeChunkBuffer::upload(c);
    }
}

} // namespace qx
