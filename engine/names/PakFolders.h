// PakFolders: the open archive's entries as folders, the archive source of a load's names.
#pragma once

#include "engine/names/NameSource.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qx {

// The archive's directory indexed as a tree of folders when it opens, so a name is found in it by the same
// walk, part by part, as on disk: each folder knows its folders and files by name, and by upper-cased name the
// byte-order first of its entries equal but for case. The first entry of a name is the one found.
class PakFolders final : public NameSource {
public:
    // What one kept name costs (its node and key) besides the name's bytes.
    static constexpr uint64_t kNodeBytes = sizeof(std::string) + sizeof(uint32_t) + 4 * sizeof(void*) + 8;

    // What adding an entry of these parts would keep (charged before it is added).
    uint64_t costOf(const std::vector<std::string>& parts) const;
    // Adds the entry `index` at its normalised parts.
    void add(const std::vector<std::string>& parts, int32_t index);

    std::optional<SourceFolder> start(bool fromRoot, LookTally& tally) override;
    std::optional<SourceStep> step(SourceFolder at, const std::string& part, bool exact, LookTally& tally) override;
    std::optional<SourceFile> file(SourceFolder at, const std::string& name, bool exact, LookTally& tally) override;

private:
    static std::string key(uint32_t folder, std::string_view name);
    // The name `part` takes in a folder: as spelt when the folder has an entry of that kind so spelt, else
    // (unless exact) the byte-order first of its entries equal but for case, when it is of that kind.
    template <typename Map>
    const typename Map::mapped_type* lookUp(const Map& kind, uint32_t at, const std::string& part, bool exact,
                                            std::string_view& entry) const;

    std::unordered_map<std::string, uint32_t> folders_; // by folder and name: the folder
    std::unordered_map<std::string, int32_t> files_;    // by folder and name: the first entry
    std::unordered_map<std::string, std::string> byCase_; // by folder and upper-cased name: the byte-order first
    uint32_t count_ = 1;                                // folder 0 is the root
};

} // namespace qx
