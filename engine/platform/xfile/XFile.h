// XFile: an X file read whole: the header, the text, binary or compressed body, and its data objects.
#pragma once

#include "engine/platform/xfile/XDataObject.h"
#include "runtime/LoadBudget.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qx::xfile {

// Header: "xof ", a 4-digit version, a 4-character format ("txt ", "bin ", "tzip", "bzip") and the float size
// ("0032" or "0064"). Templates the file declares are used for its own objects; objects of undeclared templates
// are passed over.
class XFile {
public:
    // Throws rt::FormatError for a malformed file. The engine's readers read the file through the names door
    // and parse its bytes. The expanded body, the
    // tokens and the objects are charged to the load running on this thread; without one, a parse opens a
    // budget of its own for the bytes (see expansionBound), so no parse builds more than its bytes allow.
    static XFile parse(std::span<const uint8_t> bytes);
    static constexpr uint64_t kMaxFileBytes = 256ull << 20;

    // The budget's name and bound for a load of these bytes (the whole file, header first): the compressed
    // forms expand several times before they are tokenized, so they may build more per byte of the file.
    static constexpr const char* kBudgetName = "X file";
    static rt::ExpansionBound expansionBound(std::span<const uint8_t> bytes);

    // Top-level data objects in file order.
    const std::vector<std::shared_ptr<XDataObject>>& objects() const { return objects_; }

private:
    std::vector<std::shared_ptr<XDataObject>> objects_;
};

} // namespace qx::xfile
