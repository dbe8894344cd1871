// The force-feedback effects a controller offers, by 1-based position or by effect GUID.
#include "engine/core/ForceFeedEffects8.h"

namespace qx {

std::shared_ptr<ForceFeedEffect8> ForceFeedEffects8::Add(const std::string& key, int32_t DynamicParams,
                                                         const std::string& Guid, const std::string& EffectName,
                                                         int32_t StaticParams, int32_t EffectType,
                                                         const std::string& collectionKey)
{
    auto effect = std::make_shared<ForceFeedEffect8>();
    effect->Key(key);
    effect->SetEffectInfo(DynamicParams, Guid, EffectName, StaticParams, EffectType);
    effect->Parent(shared_from_this());
    items_.Add(effect, collectionKey, "Add");
    return effect;
}

} // namespace qx
