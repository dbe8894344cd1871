// LightEngine8: creates, edits, enables and deletes the engine-wide lights, and edits materials.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/scene/MaterialFactory8.h"

#include <cstdint>
#include <memory>

namespace qx {

class LightEngine8 {
public:
    LightEngine8() = default;
    LightEngine8(const LightEngine8&) = delete;
    LightEngine8& operator=(const LightEngine8&) = delete;
    // Unless KeepLightsOnTerminate was called, deletes every light of the table, whoever made it.
    ~LightEngine8();

    int16_t CreateMaterial();
    int16_t CreatePointLight(QX_VECTOR3 Position, float Radius, float r, float g, float b, float a);
    int16_t CreateDirectionalLight(QX_VECTOR3 Orientation, float r, float g, float b, float a);
    void DeleteAllLights();
    void DeleteLight(int16_t LightIndex);
    void DeleteMaterial(int16_t MaterialIndex);
    void EnableLight(int16_t LightIndex, bool Enabled);
    void SetLightAmbientColor(int16_t Index, float r, float g, float b, float a);
    void SetLightDiffuseColor(int16_t Index, float r, float g, float b, float a);
    void SetLightDirection(int16_t Index, float X, float Y, float Z);
    void SetLightFalloff(int16_t Index, float Falloff);
    void SetLightColor(int16_t Index, float r, float g, float b, float a);
    void SetLightAttenuation(int16_t Index, float a1, float a2, float a3);
    void SetLightPosition(int16_t LightIndex, QX_VECTOR3 Position);
    void SetLightRadius(int16_t Index, float Radius);
    void SetMaterialAmbient(int16_t Index, float r, float g, float b, float a);
    void SetMaterialDiffuse(int16_t Index, float r, float g, float b, float a);
    void SetMaterialEmissive(int16_t Index, float r, float g, float b, float a);
    void SetMaterialSpecular(int16_t Index, float r, float g, float b, float a);
    void SetMaterialPower(int16_t Index, float power);

    // Engine-internal.
    void SetLightSpecularColor(int16_t Index, float r, float g, float b, float a);
    void KeepLightsOnTerminate() { keepLights_ = 1; }

private:
    MaterialFactory8& materials();
    std::unique_ptr<MaterialFactory8> materials_;
    int16_t keepLights_ = 0;
};

// Hands every light of the table to a new device, switched on as it was on the old one (device start-up).
void setTableLights();
// Empties the light table (engine teardown, tests).
void releaseLightTable();

} // namespace qx
