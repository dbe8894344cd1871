// Engine-wide state of one area: scene, camera, texture, material and light tables.
#pragma once

#include "engine/core/SlotIndex.h"
#include "engine/platform/gfx/Device.h"
#include "engine/platform/gfx/GfxTypes.h"
#include "engine/scene/Texture8.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx {

// One slot of the texture table.
struct TextureRecord {
    gfx::TexturePtr Texture;
    Texture8 Handle;
    int32_t Width = 0;
    int32_t Height = 0;
    std::string Name;
    std::string FileName;
    int32_t ColorKey = 0;
    int16_t InUse = 0;
    std::shared_ptr<void> RenderToSurface;
    // The device cube texture of a cube slot; none for plain textures.
    gfx::CubeTexturePtr CubeTexture;
    // What a texture named by a file was made from (the file it reached and how it was made), so that
    // every spelling of that file finds this slot; empty for every other texture.
    std::string SourceKey;
};

// One slot of the material table: the device material block and the slot's name and flag.
struct MaterialRecord {
    std::string Name;
    gfx::Material Material;
    int16_t InUse = 0;
};

// One slot of the light table: the device light block, the slot's flag, and whether the device light of the
// slot is switched on (a new device gets the lights as the old one had them).
struct LightRecord {
    gfx::Light Light;
    int16_t InUse = 0;
    bool Enabled = false;
};

// The software mouse cursor.
struct CursorStateRecord {
    int16_t TextureIndex = 0;
    bool Enabled = false;
    float Width = 0;
    float Height = 0;
    float HotSpotX = 0;
    float HotSpotY = 0;
};

struct SceneState {
    // Slots 0..TextureCount; slot 0 exists once the table has grown and is never handed out.
    std::vector<TextureRecord> TextureTable;
    int16_t TextureCount = 0;
    // Free slots and in-use names of slots 1..TextureCount (loads match names as written, lookups ignore case).
    SlotIndex TextureSlots{SlotIndex::kExactNames | SlotIndex::kFoldedNames};
    // Slots holding textures named by files, by SourceKey; an entry whose slot has since changed is stale.
    std::unordered_map<std::string, int16_t> TexturesBySource;
    // The formats every texture is made in (the second with a colour key): picked by each device start-up
    // from what the device takes, changed by SetTextureMode; 32-bit until a start-up picks them.
    int32_t DefaultTextureFormat = gfx::FMT_X8R8G8B8;
    int32_t DefaultAlphaTextureFormat = gfx::FMT_A8R8G8B8;

    // Slots 0..MaterialCount; slot 0 is the default material.
    std::vector<MaterialRecord> MaterialTable;
    int16_t MaterialCount = 0;
    SlotIndex MaterialSlots; // free slots of 1..MaterialCount

    // Slots 0..LightCount; the slot number is the device light index.
    std::vector<LightRecord> LightTable;
    int32_t LightCount = 0;
    SlotIndex LightSlots; // free slots of 1..LightCount

    // Render caches of the mesh pipeline: -1 means nothing is known.
    int16_t CurrentTextureIndex = -1;
    int16_t CurrentMaterialIndex = -1;

    int32_t AutoTransparentColor = 0;
    float PickingPrecision = 1000.0f;
    CursorStateRecord CursorState;

    // The font of the hidden engine form that SelectFont edits and the system font is made from.
    std::string FontFaceName = "Tahoma";
    double FontPointSize = 8.0;
    bool FontBold = false;
    bool FontItalic = false;
    bool FontUnderline = false;
};

} // namespace qx
