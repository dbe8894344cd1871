// The landscape chunk table of the object container's reader.
#include "engine/formats/LandscapeChunkReader.h"

#include "engine/core/Error.h"
#include "engine/core/LoadCharge.h"
#include "engine/core/VectorRecord.h"
#include "engine/formats/LandscapeRebuild.h"
#include "engine/formats/QxoChunks.h"
#include "engine/landscape/LandscapeStrip.h"

#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"

#include <cmath>
#include <set>
#include <string>
#include <utility>

namespace qx {

// Called once per directory entry in file order. Chunks before the first 500 are skipped; after
// it, every chunk goes to act, which ignores types it does not handle. A layout read that runs
// short is reported as a qx::Error rather than a format error.
void LandscapeChunkReader::step(int16_t type, std::span<const uint8_t> data)
{
    if (type == CHUNK_LANDSCAPE) inLandscape_ = true;
    if (!inLandscape_) return;
    try {
        act(type, data);
    } catch (const rt::FormatError&) {
        throw Error(QX_ERR_INPUT_PAST_END, method_,
            "chunk " + std::to_string(type) + " holds fewer bytes than its layout needs");
    }
}

// counter_ names the chunk that the latest 510 opened; while it is 0, a grid, water or heights
// chunk has no chunk to belong to and is refused.
LandscapeChunkReader::StoredChunk& LandscapeChunkReader::current(int16_t type)
{
    if (counter_ == 0) {
        throw Error(QX_ERR_SUBSCRIPT, method_, "chunk " + std::to_string(type) + " comes before any chunk 510");
    }
    return chunks_[size_t(counter_)];
}

void LandscapeChunkReader::act(int16_t type, std::span<const uint8_t> data)
{
    rt::BinaryReader in(data);
    switch (type) {
    case CHUNK_LANDFEATURES1:
        // The count from 501 stands only until a 510 arrives, because each 510 overwrites count_
        // with its own index.
        count_ = in.readI16();
        if (count_ < 0) throw Error(QX_ERR_SUBSCRIPT, method_, "negative landscape chunk count");
        break;
    case CHUNK_TERRAIN:
        // The budget is charged before the vector grows, so a refused load allocates nothing more.
        chargeLoadOf<StoredChunk>(method_, 2); // and its copy when built
        chunks_.emplace_back();
        counter_ = int32_t(chunks_.size()) - 1;
        // After three 510 chunks, count_ is 3 whatever 501 said.
        count_ = counter_;
        break;
    case CHUNK_TERRAINFEATURES: readGrid(current(type), data); break;
    case CHUNK_LANDSCAPE_WATER: {
        LandscapeChunk& c = current(type).chunk;
        c.SphereCentre = readVector3(in);
        c.Radius = in.readF32();
        break;
    }
    case CHUNK_TERRAINHEIGHTMAP: readHeights(current(type), data); break;
    default: break;
    }
}

void LandscapeChunkReader::readGrid(StoredChunk& s, std::span<const uint8_t> data)
{
    rt::BinaryReader in(data);
    LandscapeChunk& c = s.chunk;
    c.Origin = readVector3(in);
    c.VertsX = in.readI32();
    c.VertsZ = in.readI32();
    c.CellSize = in.readF32();
    c.Texture = in.readI32();
    c.Material = in.readI32();
    c.Reserved = in.readI32();
    const std::string chunk = "landscape chunk " + std::to_string(counter_);
    // Every chunk is drawn with the square strip of its grid, numbered with 16-bit indices.
    if (c.VertsX < 2 || c.VertsX > 256 || c.VertsZ != c.VertsX) {
        throw Error(QX_ERR_SUBSCRIPT, method_, chunk + " has a grid of " + std::to_string(c.VertsX) + " x " +
            std::to_string(c.VertsZ) + " vertices, not a square of 2 to 256 a side");
    }
    // NaN and infinity fail isfinite; zero and negative sizes are refused too.
    if (!std::isfinite(c.CellSize) || c.CellSize <= 0) {
        throw Error(QX_ERR_INVALID_CALL, method_, chunk + " has a cell size that is not positive");
    }
    // Set only once both checks passed; readHeights and check rely on it.
    s.hasGrid = true;
}

void LandscapeChunkReader::readHeights(StoredChunk& s, std::span<const uint8_t> data)
{
    if (!s.hasGrid) {
        throw Error(QX_ERR_SUBSCRIPT, method_,
            "the heights of landscape chunk " + std::to_string(counter_) + " come before its grid");
    }
    // One height per grid vertex plus the trailing 0. For example, a 3 x 3 grid needs 10 heights,
    // which is 40 bytes, and any other size, shorter or longer, is refused.
    const size_t expected = size_t(s.chunk.VertsX) * size_t(s.chunk.VertsZ) + 1;
    if (data.size() != expected * sizeof(float)) {
        throw Error(QX_ERR_INPUT_PAST_END, method_, "landscape chunk " + std::to_string(counter_) + " stores " +
            std::to_string(data.size() / sizeof(float)) + " heights where its grid needs " +
            std::to_string(expected));
    }
    rt::BinaryReader in(data);
    // Charged before the resize, so an over-budget load fails before allocating.
    chargeLoadOf<float>(method_, expected);
    s.heights.resize(expected);
    // The exact size check above means these reads never run past the data.
    for (float& h : s.heights) h = in.readF32();
}

void LandscapeChunkReader::check() const
{
    // A count from 501 with no matching 510 chunks fails here: if 501 says 3 but only one 510
    // came, this reports "counts 3 but stores 1".
    if (size_t(count_) >= chunks_.size()) {
        throw Error(QX_ERR_SUBSCRIPT, method_, "the landscape counts " + std::to_string(count_) +
            " chunks but stores " + std::to_string(chunks_.size() - 1));
    }
    for (int32_t i = 1; i <= count_; ++i) {
        const StoredChunk& s = chunks_[size_t(i)];
        const size_t expected = size_t(s.chunk.VertsX) * size_t(s.chunk.VertsZ) + 1;
        // A 510 with no 511, or no 515, is caught here before any rebuilding starts.
        if (!s.hasGrid || s.heights.size() != expected) {
            throw Error(QX_ERR_SUBSCRIPT, method_,
                "landscape chunk " + std::to_string(i) + " lacks its grid or heights");
        }
    }
}

void LandscapeChunkReader::chargeRebuild() const
{
    // Holds the grid sides already charged, since build makes one strip per distinct side.
    std::set<int32_t> sides;
    for (int32_t i = 1; i <= count_; ++i) {
        const uint64_t n = uint64_t(chunks_[size_t(i)].chunk.VertsX);
        // The vertices, the vertex buffer and the mesh's vertices and buffer, the cells' indices (list, mesh,
        // buffer), attributes and subsets.
        chargeLoad(method_, n * n, 4 * sizeof(NormalVertex) + 3 * 6 * sizeof(uint16_t) + 2 * 4 + 2 * sizeof(int32_t));
        // Each size of grid has its strip, in memory and on the device.
        if (sides.insert(int32_t(n)).second) chargeLoad(method_, n * n, 2 * 2 * sizeof(uint16_t));
    }
}

// Checks, the device test and the budget charge all come before any allocation. state is assigned
// only after every chunk is rebuilt, so a failure leaves it untouched.
void LandscapeChunkReader::build(LandscapeState& state, gfx::DevicePtr device) const
{
    check();
    // A device is needed only when there is a chunk to rebuild; a count of 0 builds an empty state
    // without one.
    if (count_ > 0 && !device) {
        throw Error(QX_ERR_OBJECT_MISSING, method_, "Object variable or With block variable not set");
    }
    chargeRebuild();
    // Slot 0 stays default; chunks 1 to count_ are copied from the stored ones.
    std::vector<LandscapeChunk> chunks(size_t(count_) + 1);
    std::map<int32_t, StripBuffer> strips;
    for (int32_t i = 1; i <= count_; ++i) {
        const StoredChunk& s = chunks_[size_t(i)];
        LandscapeChunk& c = chunks[size_t(i)];
        c = s.chunk;
        LandscapeRebuild::rebuildChunk(c, s.heights, device);
        // Chunks with the same side share one strip.
        if (!strips.count(c.VertsX)) strips[c.VertsX] = LandscapeStrip::buffer(*device, c.VertsX, method_);
    }
    state.Chunks = std::move(chunks);
    state.ChunkCount = static_cast<int16_t>(count_);
    state.Strips = std::move(strips);
    const bool any = count_ > 0;
    // The index buffer and count come from the strip of the last chunk's side; with no chunks they
    // are null and 0.
    state.IndexBuffer = any ? state.Strips[state.Chunks.back().VertsX].Buffer : nullptr;
    state.IndexCount = any ? state.Strips[state.Chunks.back().VertsX].Count : 0;
}

} // namespace qx
