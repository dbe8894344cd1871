// NamedRead: the one read of a name's answer, a file on disk or an archive entry alike, its bounds as parameters.
#include "engine/names/NamedRead.h"

#include "engine/names/HeldFile.h"
#include "engine/names/PakArchive.h"
#include "engine/names/PakState.h"
#include "engine/platform/image/DecodeLimits.h"
#include "runtime/FileStart.h"

namespace qx {

std::optional<NamedBytes> NamedBytes::open(const NamedFile& file, std::string& error)
{
    if (file.status == NamedFile::Status::Refused) {
        error = file.why == kNotARegularFile ? "not a regular file" : "file name refused";
        return std::nullopt;
    }
    NamedBytes out;
    if (file.inArchive()) {
        if (!file.archive) {
            error = image::kFileNotFound;
            return std::nullopt;
        }
        const auto range = PakArchive::memberRange(*file.archive, file.member, file.key, error);
        if (!range) return std::nullopt;
        out.archive_ = file.archive;
        out.member_ = file.member;
        out.key_ = file.key;
        out.range_ = {range->fd, range->start, range->size};
        return out;
    }
    out.held_ = namedFileHeld(file);
    if (!out.held_) {
        error = image::kFileNotFound;
        return std::nullopt;
    }
    out.range_ = {out.held_->fd(), 0, out.held_->size()};
    return out;
}

bool NamedBytes::unchanged(std::string& error) const
{
    return member_ < 0 || PakArchive::unchanged(*archive_, error);
}

bool NamedBytes::read(uint64_t at, std::span<uint8_t> into, std::string& error) const
{
    image::FileRange range = range_;
    if (member_ >= 0) {
        // The archive as it is now: still open, and still the file it indexed.
        const auto now = PakArchive::memberRange(*archive_, member_, key_, error);
        if (!now) return false;
        range = {now->fd, now->start, now->size};
    }
    if (at > range.size || into.size() > range.size - at || !image::readFileBytes(range.fd, range.start + at, into)) {
        error = "file not readable";
        return false;
    }
    return true;
}

rt::LoadBudget::FileIdentity boundIdentity(const NamedFile& file)
{
    if (file.inArchive() && file.archive) return {PakArchive::memberBytesKey(*file.archive, file.member)};
    return {file.key};
}

std::optional<std::vector<uint8_t>> readNamedFile(const NamedFile& file, const NamedRead& how, std::string& error)
{
    const std::optional<NamedBytes> bytes = NamedBytes::open(file, error);
    if (!bytes) return std::nullopt;
    if (how.picture) {
        auto picture = image::readImageRange(bytes->range(), &error);
        if (!picture || !bytes->unchanged(error)) return std::nullopt;
        return picture;
    }
    if (bytes->size() > how.maxBytes) {
        error = "file too large";
        return std::nullopt;
    }
    // The bytes are part of the load that named them, as a file of its own would be: once per file.
    if (!namedFileCharged(file.key)) {
        rt::LoadBudget budget(how.format, bytes->size(), boundIdentity(file), how.bound);
        budget.charge(bytes->size() + (how.nul ? 1 : 0), 1);
        markNamedFileCharged(file.key);
    }
    std::vector<uint8_t> out(size_t(bytes->size()) + (how.nul ? 1 : 0), uint8_t(0));
    bool failed = false;
    const size_t done = rt::readUpToAt(bytes->range().fd, bytes->range().start, out.data(), size_t(bytes->size()), failed);
    if (failed || !bytes->unchanged(error)) {
        if (failed) error = "file not readable";
        return std::nullopt;
    }
    // A file that shrank since it was sized keeps what it holds (and its NUL).
    out.resize(done + (how.nul ? 1 : 0));
    if (how.nul) out.back() = 0;
    return out;
}

std::optional<std::vector<uint8_t>> readNamedFile(const NamedFile& file, uint64_t maxBytes, std::string& error)
{
    return readNamedFile(file, NamedRead::whole(maxBytes), error);
}

} // namespace qx
