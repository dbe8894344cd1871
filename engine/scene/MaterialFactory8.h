// MaterialFactory8: creates, names and edits the materials of the engine-wide material table.
#pragma once

#include "engine/platform/gfx/GfxTypes.h"

#include <cstdint>
#include <string>

namespace qx {

class MaterialFactory8 {
public:
    // The first slot in use whose name matches without regard to case; 0 (the default material) otherwise.
    int16_t Item(const std::string& Name) const;
    int16_t CreateMaterial(const std::string& Name = "");
    int16_t CreateMaterialQuick(float r, float g, float b, float a, const std::string& MaterialName = "");
    void DeleteMaterial(int16_t MaterialIndex);
    void SetAmbient(int16_t MaterialIndex, float r, float g, float b, float a);
    void SetDiffuse(int16_t MaterialIndex, float r, float g, float b, float a);
    void SetLocal() { local_ = true; }
    void SetSpecular(int16_t MaterialIndex, float r, float g, float b, float a);
    void SetEmissive(int16_t MaterialIndex, float r, float g, float b, float a);
    void SetPower(int16_t MaterialIndex, float power);

    // Engine-internal: the slot's device material block.
    static void GetMaterialData(int16_t slot, gfx::Material& destination);

private:
    bool local_ = false;
};

// The default material in slot 0 ("Blank", all white, power 0) and an empty slot 1; earlier materials are
// dropped and the count kept.
void resetMaterialTable();
// The table of resetMaterialTable when it has no slot yet; else the table is kept whole (every device
// start-up, and the first material made before one).
void createDefaultMaterial();
// Empties the table and sets the count to 0 (engine teardown).
void releaseMaterialTable();

} // namespace qx
