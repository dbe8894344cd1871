// The force-feedback effects a controller offers, by 1-based position or by effect GUID.
#pragma once

#include "engine/core/ForceFeedEffect8.h"
#include "engine/platform/input/KeyedCollection.h"

#include <memory>
#include <vector>

namespace qx {

class GameController8;

class ForceFeedEffects8 : public std::enable_shared_from_this<ForceFeedEffects8> {
public:
    std::shared_ptr<GameController8> Parent() const { return parent_.lock(); }
    void Parent(const std::shared_ptr<GameController8>& value) { parent_ = value; }
    void Clear() { items_.Clear(); }
    std::shared_ptr<ForceFeedEffect8> Item(const IndexKey& vntIndexKey) const { return items_.Item(vntIndexKey, "Item"); }
    int32_t Count() const { return items_.Count(); }
    void Remove(const IndexKey& vntIndexKey) { items_.Remove(vntIndexKey, "Remove"); }
    std::vector<std::shared_ptr<ForceFeedEffect8>> NewEnum() const { return items_.Items(); }

    // Engine-internal: a new description under `collectionKey` (none when empty).
    std::shared_ptr<ForceFeedEffect8> Add(const std::string& key, int32_t DynamicParams, const std::string& Guid,
                                          const std::string& EffectName, int32_t StaticParams, int32_t EffectType,
                                          const std::string& collectionKey);

private:
    KeyedCollection<ForceFeedEffect8> items_;
    std::weak_ptr<GameController8> parent_; // the controller holds this collection
};

} // namespace qx
