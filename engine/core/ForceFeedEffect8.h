// One force-feedback effect a controller offers, as its description.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qx {

class ForceFeedEffects8;

// Effect-type filter of the effect lists.
enum CONST_QX_EFFECT_TYPE : int32_t {
    qx_ALL = 0,
    qx_CONSTANTFORCE = 1,
    qx_RAMPFORCE = 2,
    qx_PERIODIC = 3,
    qx_CONDITION = 4,
    qx_CUSTOMFORCE = 5,
    qx_HARDWARE = 255,
};

class ForceFeedEffect8 {
public:
    const std::string& Key() const { return key_; }
    void Key(const std::string& value) { key_ = value; }
    std::shared_ptr<ForceFeedEffects8> Parent() const { return parent_.lock(); }
    void Parent(const std::shared_ptr<ForceFeedEffects8>& value) { parent_ = value; }
    int32_t EffectType() const { return effectType_; }
    int32_t StaticParams() const { return staticParams_; }
    const std::string& EffectName() const { return effectName_; }
    const std::string& Guid() const { return guid_; }
    int32_t DynamicParams() const { return dynamicParams_; }

    // Engine-internal: stores the description the device reported.
    void SetEffectInfo(int32_t DynamicParams, const std::string& Guid, const std::string& EffectName,
                       int32_t StaticParams, int32_t EffectType);

private:
    std::string key_;
    std::weak_ptr<ForceFeedEffects8> parent_; // the collection holds this effect, not the other way round
    int32_t dynamicParams_ = 0;
    std::string guid_;
    std::string effectName_;
    int32_t staticParams_ = 0;
    int32_t effectType_ = 0;
};

} // namespace qx
