// QxoDirectory: the directory of an object container, read from the file's bytes and checked against them.
#pragma once

#include "engine/formats/QxoChunks.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx {

// Reading rules, on top of the layout the container's class comment gives:
// - the entry count E is (file length - DirPosition) / 10 rounded halves to even; entry E lies past the
//   end and reads as zeros;
// - DirPosition lies between 9 and the file length + 1, and E is at most 32767;
// - entries 1 to E - 1 have data positions that rise by 2 at least (room for the next type) and lie
//   between 11 and DirPosition;
// - a chunk's data runs from its position to the next chunk's type (the directory for the last one).
//   Stored lengths are reported, never trusted.
class QxoDirectory {
public:
    enum class Status { Ok, NotQxo, Damaged };

    // Reads the header and directory of `file`. On NotQxo and Damaged the directory stays empty and
    // `reason` says why.
    Status read(std::span<const uint8_t> file, std::string& reason);

    int32_t dirPosition() const { return dirPosition_; }
    // E: the stored entries, placeholder included.
    int16_t chunkNumber() const { return static_cast<int16_t>(entries_.empty() ? 0 : entries_.size() - 1); }
    // Entries 0 to E, the last the all-zero one past the end.
    const std::vector<QXOChunkEntry>& entries() const { return entries_; }
    // The data bytes of entry 1 to E - 1, bounded as above.
    std::span<const uint8_t> chunkData(int32_t index) const;

private:
    Status damaged(std::string& reason, std::string why);

    std::span<const uint8_t> file_;
    int32_t dirPosition_ = 0;
    std::vector<QXOChunkEntry> entries_;
};

} // namespace qx
