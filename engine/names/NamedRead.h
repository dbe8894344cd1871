// NamedRead: the one read of a name's answer, a file on disk or an archive entry alike, its bounds as parameters.
#pragma once

#include "engine/names/LoadNames.h"
#include "engine/platform/image/PictureRead.h"
#include "runtime/LoadBudget.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qx {

// How a reader takes an answer's bytes.
struct NamedRead {
    uint64_t maxBytes = 0; // a larger file is refused ("file too large")
    // A picture: its first bytes read first, then (those of an image) only the bytes that carry its picture
    // (image::readImageRange, which holds it to image::kMaxImageFileBytes); its decode is what the load is
    // charged for, and grows the load's bound once per file when its reader passes the answer's boundIdentity.
    bool picture = false;
    bool nul = false; // a NUL kept after the bytes
    // What the bytes are charged to, once per file per load: the load's bound grows by the file's bytes times
    // the bound's factor (once per file, however many names reach it: boundIdentity).
    std::string format = "named file";
    rt::ExpansionBound bound{2, uint64_t(1) << 20};

    static NamedRead whole(uint64_t maxBytes) { return NamedRead{maxBytes}; }
    static NamedRead image()
    {
        NamedRead out{image::kMaxImageFileBytes};
        out.picture = true;
        return out;
    }
};

// An answer open for reading: its bytes as a range of an open file (a file on disk from its start, or an
// entry's range of the archive's file), read with pread whatever the descriptor's position. An archive entry is
// read only while the archive is still the file it indexed: checked before each read, and after the last.
class NamedBytes {
public:
    // The answer opened: nothing, with why in error, when it reaches no file ("file not found"), was refused
    // ("not a regular file", "file name refused") or its archive changed since it was opened.
    static std::optional<NamedBytes> open(const NamedFile& file, std::string& error);

    uint64_t size() const { return range_.size; }
    const image::FileRange& range() const { return range_; }
    // Fills `into` from `at` within the answer; false (why in error) when the answer ends first, a read fails
    // or the archive changed.
    bool read(uint64_t at, std::span<uint8_t> into, std::string& error) const;
    // Whether what was read came from the answer as it was opened (an archive entry's archive unchanged).
    bool unchanged(std::string& error) const;

private:
    std::shared_ptr<const HeldFile> held_;
    std::shared_ptr<PakOpened> archive_; // an entry's archive
    int32_t member_ = -1;
    std::string key_;
    image::FileRange range_;
};

// What an answer grows a load's bound as, once however many names reach it: the file on disk (its key), or the
// bytes of the archive an entry spans (entries of the directory naming the same bytes are one file to the bound;
// entries holding the same bytes at two places are two, as two files on disk are).
rt::LoadBudget::FileIdentity boundIdentity(const NamedFile& file);

// The bytes of an answer, read as `how` says. Nothing, with why in error, when there is no such file, it was
// refused, it is larger than how.maxBytes, cannot be read, is no picture (how.picture), or its archive changed.
// Throws rt::FormatError when the load refuses the charge.
std::optional<std::vector<uint8_t>> readNamedFile(const NamedFile& file, const NamedRead& how, std::string& error);

// The bytes of an answer read whole.
std::optional<std::vector<uint8_t>> readNamedFile(const NamedFile& file, uint64_t maxBytes, std::string& error);

} // namespace qx
