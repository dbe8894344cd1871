// The chunk stream writer shared by the container and the single-mesh file.
#include "engine/formats/QxoWriter.h"

#include "engine/core/Error.h"

#include <cstring>
#include <limits>
#include <utility>

namespace qx {

namespace {

constexpr int32_t kVersion = 8;

} // namespace

QxoWriter::QxoWriter()
{
    out_.writeFixedString("QXOF", 4);
    out_.writeI32(0); // directory position, set by finish
    directory_.push_back({});
    beginChunk(CHUNK_VERSION);
    out_.writeI32(kVersion);
}

int32_t QxoWriter::position() const
{
    // Room for the type, the directory and its position must stay inside 32-bit positions.
    const uint64_t tail = uint64_t(directory_.size() + 1) * kQxoEntryBytes + 16;
    if (out_.size() + tail > uint64_t(std::numeric_limits<int32_t>::max())) {
        throw Error(QX_ERR_OVERFLOW, "FileQXO", "the container would pass 2 GiB");
    }
    return static_cast<int32_t>(out_.size()) + 1;
}

void QxoWriter::beginChunk(int16_t type)
{
    if (directory_.size() >= size_t(kMaxQxoEntries)) {
        throw Error(QX_ERR_OVERFLOW, "FileQXO", "a container holds at most 32767 chunks");
    }
    out_.writeI16(type);
    const int32_t here = position();
    directory_.back().ChunkLength = here - lastChunkPosition_ - 2;
    directory_.push_back({type, 0, here});
    lastChunkPosition_ = here;
}

std::vector<uint8_t> QxoWriter::finish(bool endChunk)
{
    if (endChunk) beginChunk(CHUNK_END);
    const int32_t dirPosition = position();
    for (const QXOChunkEntry& e : directory_) {
        out_.writeI16(e.ChunkType);
        out_.writeI32(e.ChunkLength);
        out_.writeI32(e.ChunkOffset);
    }
    std::vector<uint8_t> bytes = std::move(out_.bytes());
    rt::BinaryWriter header;
    header.writeI32(dirPosition);
    std::memcpy(bytes.data() + 4, header.bytes().data(), 4);
    return bytes;
}

} // namespace qx
