// A collection of shared objects addressed by 1-based position or by an optional key (case ignored).
#pragma once

#include "engine/core/Error.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qx {

// A position (1-based) or a key.
using IndexKey = std::variant<int32_t, std::string>;

template <typename T> class KeyedCollection {
public:
    // Counts every entry, keyed or not.
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }

    // Adds `item` under `key` (none when empty). A key already held fails.
    void Add(std::shared_ptr<T> item, const std::string& key, const char* method)
    {
        // An empty key means unkeyed, and any number of unkeyed items may be added. Keys are
        // compared without regard to case, so "Pad" and "PAD" clash.
        if (!key.empty() && find(key) >= 0) {
            throw Error(457, method, "This key is already associated with an element of this collection");
        }
        items_.push_back(Entry{std::move(item), key});
    }

    std::shared_ptr<T> Item(const IndexKey& which, const char* method) const
    {
        // position throws for a bad index or key, so the subscript is always in range.
        return items_[static_cast<size_t>(position(which, method))].item;
    }

    void Remove(const IndexKey& which, const char* method)
    {
        // Later items move down one place, so their 1-based positions change.
        items_.erase(items_.begin() + position(which, method));
    }

    void Clear() { items_.clear(); }

    std::vector<std::shared_ptr<T>> Items() const
    {
        std::vector<std::shared_ptr<T>> list;
        // A snapshot in position order; later Add or Remove calls do not change it.
        for (const Entry& e : items_) list.push_back(e.item);
        return list;
    }

private:
    struct Entry {
        std::shared_ptr<T> item;
        std::string key;
    };

    int64_t find(const std::string& key) const
    {
        for (size_t i = 0; i < items_.size(); ++i) {
            // Unkeyed entries are skipped, so looking up an empty key never matches and position
            // throws.
            if (!items_[i].key.empty() && rt::equalNoCase(items_[i].key, key)) {
                return static_cast<int64_t>(i);
            }
        }
        return -1;
    }

    int64_t position(const IndexKey& which, const char* method) const
    {
        int64_t index = -1;
        if (const int32_t* p = std::get_if<int32_t>(&which)) {
            // For example, with 3 items, Item(3) uses index 2, while 0 or 4 leave -1 and throw.
            if (*p >= 1 && *p <= Count()) index = *p - 1;
        } else {
            index = find(std::get<std::string>(which));
        }
        if (index < 0) throw Error(QX_ERR_INVALID_CALL, method, "Invalid procedure call or argument");
        return index;
    }

    std::vector<Entry> items_;
};

} // namespace qx
