// Reading and checking the directory of an object container.
#include "engine/formats/QxoDirectory.h"

#include "engine/formats/QxoWriter.h"

#include "runtime/BinaryRecord.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace qx {

namespace {

// (length - DirPosition) / 10, halves to even, without floating point.
int64_t entryCount(int64_t difference)
{
    // Worked values: 25 gives 2 (a half, 2 even), 35 gives 4 (a half, 3 odd) and 27 gives 3. The
    // smallest difference, -1 when DirPosition is length + 1, gives 0.
    int64_t q = difference / 10;
    const int64_t r = difference % 10;
    if (r > 5 || (r == 5 && (q % 2) != 0)) ++q;
    return q;
}

QXOChunkEntry readEntry(std::span<const uint8_t> file, size_t at)
{
    // Bytes past the end read as zeros.
    std::array<uint8_t, kQxoEntryBytes> raw{};
    // An entry starting at or past the end copies nothing, and an entry cut by the end copies only
    // the bytes present.
    if (at < file.size()) {
        std::memcpy(raw.data(), file.data() + at, std::min<size_t>(raw.size(), file.size() - at));
    }
    rt::BinaryReader in(raw);
    QXOChunkEntry e;
    e.ChunkType = in.readI16();
    e.ChunkLength = in.readI32();
    e.ChunkOffset = in.readI32();
    return e;
}

} // namespace

QxoDirectory::Status QxoDirectory::damaged(std::string& reason, std::string why)
{
    // file_ keeps what read set, but with no entries chunkNumber is 0, so chunkData returns empty
    // for every index.
    entries_.clear();
    dirPosition_ = 0;
    reason = std::move(why);
    return Status::Damaged;
}

QxoDirectory::Status QxoDirectory::read(std::span<const uint8_t> file, std::string& reason)
{
    file_ = file;
    entries_.clear();
    dirPosition_ = 0;
    if (file.size() < 4 || std::memcmp(file.data(), "QXOF", 4) != 0) {
        reason = "no QXOF header";
        return Status::NotQxo;
    }
    if (file.size() < 8) return damaged(reason, "the header is cut short");
    if (file.size() > size_t(INT32_MAX)) return damaged(reason, "the file is larger than 2 GiB");
    rt::BinaryReader header(file.subspan(4, 4));
    const int32_t dirPosition = header.readI32();
    const int64_t length = int64_t(file.size());
    // 9 is the first position after the 8-byte header; length + 1 allows an empty directory.
    if (dirPosition < 9 || dirPosition > length + 1) {
        return damaged(reason, "the directory position " + std::to_string(dirPosition) + " is outside the file");
    }
    const int64_t count = entryCount(length - dirPosition);
    if (count > kMaxQxoEntries) return damaged(reason, "more than 32767 directory entries");
    for (int64_t i = 0; i <= count; ++i) {
        entries_.push_back(readEntry(file, size_t(dirPosition - 1 + i * kQxoEntryBytes)));
    }
    dirPosition_ = dirPosition;
    int64_t previous = 9; // the first chunk's data starts at 11 at the earliest
    for (int64_t i = 1; i < count; ++i) {
        const int64_t offset = entries_[size_t(i)].ChunkOffset;
        // Entry 0 and the past-the-end entry are not checked. Each checked offset leaves two bytes
        // after the previous one for the next type, which keeps every chunkData span from running
        // backwards.
        if (offset < previous + 2 || offset > dirPosition) {
            return damaged(reason, "chunk " + std::to_string(i) + " has the bad data position " +
                std::to_string(offset));
        }
        previous = offset;
    }
    return Status::Ok;
}

std::span<const uint8_t> QxoDirectory::chunkData(int32_t index) const
{
    const int32_t count = chunkNumber();
    // Entry 0 and entry E have no data span.
    if (index < 1 || index >= count) return {};
    // Positions are 1-based. Data at 11 and the next chunk at 17 gives bytes 10 to 13, with the
    // next type at bytes 14 and 15.
    const size_t begin = size_t(entries_[size_t(index)].ChunkOffset) - 1;
    const size_t end = index + 1 < count ? size_t(entries_[size_t(index) + 1].ChunkOffset) - 3
                                         : size_t(dirPosition_) - 1;
    return file_.subspan(begin, end - begin);
}

} // namespace qx
