// PakFolders: the open archive's entries as folders, the archive source of a load's names.
#include "engine/names/PakFolders.h"

#include "runtime/TextCase.h"

#include <cstring>

namespace qx {

// Packs the folder's four bytes, in host order, ahead of the name, so each folder and name pair
// gets its own key; for example folder 3 with "maps" gives four bytes then "maps".
std::string PakFolders::key(uint32_t folder, std::string_view name)
{
    std::string out(sizeof folder, '\0');
    std::memcpy(out.data(), &folder, sizeof folder);
    out += name;
    return out;
}

// Follows folders already kept at no cost; from the first part not kept, every part costs two
// nodes. For example, with "maps" kept at the root, {"maps","e1.bsp"} costs 2 × (kNodeBytes + 2 ×
// (4 + 6)).
uint64_t PakFolders::costOf(const std::vector<std::string>& parts) const
{
    uint64_t cost = 0;
    uint32_t at = 0;
    bool known = true; // the folders so far are kept already
    for (size_t i = 0; i < parts.size(); ++i) {
        const uint64_t node = kNodeBytes + 2 * (sizeof at + parts[i].size());
        // A new name costs its node and its entry in the case index.
        const bool last = i + 1 == parts.size();
        if (known && !last) {
            const auto folder = folders_.find(key(at, parts[i]));
            if (folder != folders_.end()) {
                at = folder->second;
                continue;
            }
        }
        // A last part already held as a file costs nothing, because add's emplace keeps the first
        // entry and does not replace it.
        if (known && last && files_.count(key(at, parts[i])) != 0) continue;
        known = false;
        cost += 2 * node;
    }
    return cost;
}

void PakFolders::add(const std::vector<std::string>& parts, int32_t index)
{
    uint32_t at = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // byCase_ keeps the byte-order smallest spelling seen under each upper-cased name.
        const auto [first, added] = byCase_.emplace(key(at, rt::upperCase(part)), part);
        if (!added && part < first->second) first->second = part;
        if (i + 1 == parts.size()) {
            files_.emplace(key(at, part), index);
            return;
        }
        // A new folder takes the next number from count_. Numbering starts at 1, because 0 is the
        // root.
        const auto [folder, made] = folders_.emplace(key(at, part), count_);
        if (made) ++count_;
        at = folder->second;
    }
}

template <typename Map>
const typename Map::mapped_type* PakFolders::lookUp(const Map& kind, uint32_t at, const std::string& part, bool exact,
                                                    std::string_view& entry) const
{
    if (const auto spelt = kind.find(key(at, part)); spelt != kind.end()) {
        entry = part;
        return &spelt->second;
    }
    if (exact) return nullptr;
    const auto first = byCase_.find(key(at, rt::upperCase(part)));
    // A case entry spelt exactly like part was already missed above. The case match must also be
    // of this map's kind, a folder or a file.
    if (first == byCase_.end() || first->second == part) return nullptr;
    const auto matched = kind.find(key(at, first->second));
    if (matched == kind.end()) return nullptr;
    entry = first->second;
    return &matched->second;
}

std::optional<SourceFolder> PakFolders::start(bool fromRoot, LookTally&)
{
    // An entry's name is a name inside the archive: none is from the root.
    if (fromRoot) return std::nullopt;
    return SourceFolder{};
}

std::optional<SourceStep> PakFolders::step(SourceFolder at, const std::string& part, bool exact, LookTally&)
{
    std::string_view entry;
    // at.first is the folder number that step and add hand out.
    const uint32_t* folder = lookUp(folders_, uint32_t(at.first), part, exact, entry);
    if (folder == nullptr) return std::nullopt;
    return SourceStep{SourceFolder{*folder, 0}, entry};
}

std::optional<SourceFile> PakFolders::file(SourceFolder at, const std::string& name, bool exact, LookTally&)
{
    std::string_view entry;
    const int32_t* member = lookUp(files_, uint32_t(at.first), name, exact, entry);
    if (member == nullptr) return std::nullopt;
    return SourceFile{nullptr, *member, std::string(entry)};
}

} // namespace qx
