// LandscapeChunkReader: gathers the landscape runs of an object container, one directory entry at a time.
#pragma once

#include "engine/landscape/LandscapeRecords.h"

#include "runtime/LoadBudget.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qx {

// Chunk 500 opens the landscape part of the file for good; 501 gives the count, each 510 opens the next
// chunk (and makes the count its number), 511 its grid and slots, 512 its bounding sphere and 515 its
// X x Z + 1 heights. Every read is bounded by the chunk's data, and a chunk before its 510, a grid that is
// not square with 2 to 256 vertices per side, a cell size that is not positive, heights that do not match
// the grid, a negative count or a count past the chunks stored fail with a qx::Error naming `method`. What
// the chunks and their rebuild make is charged to the load running before it is made.
class LandscapeChunkReader {
public:
    // What loading a landscape may build per byte of its file: a stored height of 4 bytes becomes a vertex
    // of the chunk, of its vertex buffer and of its mesh with two triangles' indices (about 215 bytes): the
    // landscapes the engine stores load at 40 to 50 bytes per byte.
    static constexpr rt::ExpansionBound kLoadBound{64, 8u << 20};

    explicit LandscapeChunkReader(const char* method) : method_(method) {}

    void step(int16_t type, std::span<const uint8_t> data);

    // The counted chunks with their vertices, vertex buffers, D3DX meshes and the strips they draw with,
    // written into `state` only when every one of them was built.
    void build(LandscapeState& state, gfx::DevicePtr device) const;

private:
    struct StoredChunk {
        LandscapeChunk chunk;
        std::vector<float> heights;
        bool hasGrid = false;
    };

    void act(int16_t type, std::span<const uint8_t> data);
    StoredChunk& current(int16_t type);
    void readGrid(StoredChunk& s, std::span<const uint8_t> data);
    void readHeights(StoredChunk& s, std::span<const uint8_t> data);
    void check() const;
    // Charges what build() makes of the counted chunks.
    void chargeRebuild() const;

    const char* method_;
    bool inLandscape_ = false;
    int32_t counter_ = 0;
    int32_t count_ = 0;
    std::vector<StoredChunk> chunks_{1}; // element 0 is never used
};

} // namespace qx
