// QxoWriter: the chunk stream of one object container being written, built in memory with its directory.
#pragma once

#include "engine/formats/QxoChunks.h"

#include "runtime/BinaryRecord.h"

#include <cstdint>
#include <vector>

namespace qx {

// The most directory entries a container holds: readers count them in 16 bits.
inline constexpr int32_t kMaxQxoEntries = 32767;

// Starts with "QXOF", a placeholder directory position and the version chunk (i32 8). Each beginChunk
// writes the type and records the entry; the previous entry's length is set then. The last chunk position
// belongs to this writer alone, so two containers written at the same time both get right lengths.
class QxoWriter {
public:
    QxoWriter();

    // Writes the i16 type and records its entry. Fails with an overflow error past kMaxQxoEntries entries
    // or past 2 GiB.
    void beginChunk(int16_t type);
    // The chunk data goes here, right after beginChunk.
    rt::BinaryWriter& out() { return out_; }
    // Appends the directory and writes its position into the header; with endChunk the end chunk (type 0)
    // is begun first. The writer is spent afterwards.
    std::vector<uint8_t> finish(bool endChunk);

    const std::vector<QXOChunkEntry>& directory() const { return directory_; }

private:
    int32_t position() const;

    rt::BinaryWriter out_;
    std::vector<QXOChunkEntry> directory_;
    int32_t lastChunkPosition_ = 0;
};

} // namespace qx
