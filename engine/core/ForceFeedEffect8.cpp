// One force-feedback effect a controller offers, as its description.
#include "engine/core/ForceFeedEffect8.h"

namespace qx {

void ForceFeedEffect8::SetEffectInfo(int32_t DynamicParams, const std::string& Guid, const std::string& EffectName,
                                     int32_t StaticParams, int32_t EffectType)
{
    dynamicParams_ = DynamicParams;
    guid_ = Guid;
    effectName_ = EffectName;
    staticParams_ = StaticParams;
    effectType_ = EffectType;
}

} // namespace qx
