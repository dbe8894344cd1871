// Connects the frame cycle and device start-up to the scene, texture table and 2D layer, and the scene's
// queries to the level, actors and landscape.
#include "engine/core/AreaLinks.h"

#include "engine/actors/ActorQueries.h"
#include "engine/core/EngineState.h"
#include "engine/core/MessagePump.h"
#include "engine/formats/QXXfile.h"
#include "engine/landscape/Landscape8.h"
#include "engine/levels/BSPTree8.h"
#include "engine/overlay/QuillmarenGUI.h"
#include "engine/overlay/Screen8.h"
#include "engine/overlay/ScreenEffects.h"
#include "engine/scene/LightEngine8.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/Scene8.h"
#include "engine/scene/TextureFactory8.h"

namespace qx {

namespace {

// Fills the engine state's hook slots with lambdas, so the frame cycle, device start-up, overlay,
// landscape, actor, level and mesh code can reach the scene, texture table, screens and loaders
// without including them. linkAreas runs one link step per area. Most lambdas look up
// engineState(), currentScene() or Screen8::current() only when they are called, not when they are
// linked. They therefore act on whatever is current at call time.
void linkFrame(EngineState& es)
{
    // The background is engine-wide: a client's own Screen8 loads it, the engine's CurrentScreen draws it.
    es.core.Frame.DrawBackground = [] { Screen8::current()->DrawBackground(); };
    // The last argument is fixed to true, so callers of the hook cannot choose it.
    es.core.Frame.DrawFilledBox = [](float x1, float y1, float x2, float y2, int32_t argb) {
        Screen8::current()->DrawFilledBox(x1, y1, x2, y2, argb, true);
    };
    es.core.Frame.CursorEnabled = [] { return engineState().scene.CursorState.Enabled; };
    es.core.Frame.RenderCursor = [] { currentScene().RenderCursor(); };
    es.core.Frame.ApplyGamma = [] { ScreenEffects::ApplyGamma(); };
    // The raw slot number is wrapped in a Texture8, and -1 and false are fixed for the last two
    // arguments.
    es.core.Frame.DrawTexture = [](int16_t slot, float x1, float y1, float x2, float y2) {
        Screen8::current()->DrawTexture(Texture8{slot}, x1, y1, x2, y2, -1, false);
    };
    // The place, description and number are handed unchanged to the GUI's error report.
    es.core.ReportError = [](const std::string& place, const std::string& description, int32_t number) {
        QuillmarenGUI::ReportError(place, description, number);
    };
}

void linkDevice(EngineState& es)
{
    // Drawing needs the default material in slot 0 from start-up on; a new device draws the lights the
    // table holds.
    es.device.CreateDefaultMaterial = [] { createDefaultMaterial(); };
    es.device.SetTableLights = [] { setTableLights(); };
    es.device.ResetGammaRamp = [] { ScreenEffects::ResetGammaRamp(); };
    es.device.CreateGUIFont = [] { QuillmarenGUI::CreateGUIFont(); };
    // This undoes CreateGUIFont by dropping the overlay's reference to the font, without calling
    // into QuillmarenGUI.
    es.device.ReleaseGUIFont = [] { engineState().overlay.GUIFont.reset(); };
}

void linkOverlay(EngineState& es)
{
    auto& hooks = es.overlay.hooks;
    hooks.DeviceTexture = [](int16_t slot) -> gfx::TexturePtr {
        const auto& table = engineState().scene.TextureTable;
        // Slot 0, negative slots and slots past the table yield nullptr. For example, with a table
        // of size 5, slot 4 returns its texture and slot 5 returns null.
        if (slot <= 0 || static_cast<size_t>(slot) >= table.size()) return nullptr;
        return table[static_cast<size_t>(slot)].Texture;
    };
    hooks.LoadTexture = [](const std::string& file, const std::string& name, int32_t colorKey) {
        return TextureFactory8().LoadTexture(file, name, -1, -1, colorKey);
    };
    hooks.AllocateTextureSlot = [](gfx::TexturePtr texture) {
        // The caller gets the record's Handle, not the slot index.
        const int16_t slot = TextureFactory8().AllocateTextureSlot();
        auto& record = engineState().scene.TextureTable[static_cast<size_t>(slot)];
        record.Texture = std::move(texture);
        return record.Handle;
    };
    hooks.AllocateCubeTextureSlot = [](gfx::CubeTexturePtr cube) {
        const int16_t slot = TextureFactory8().AllocateTextureSlot();
        auto& record = engineState().scene.TextureTable[static_cast<size_t>(slot)];
        // A cube slot holds its cube texture only; its plain texture stays empty.
        record.Texture.reset();
        // Width and height are both taken from Width(0). A null cube leaves the size fields as
        // they were, while still clearing the plain texture.
        if (cube) record.Width = record.Height = cube->Width(0);
        record.CubeTexture = std::move(cube);
        return record.Handle;
    };
    hooks.SceneDrawText = [](const std::string& text, int32_t x, int32_t y, int32_t color) {
        currentScene().DrawText(text, x, y, color);
    };
    // The colour is converted to uint32_t for the overlay.
    hooks.BackgroundColor = [] { return static_cast<uint32_t>(engineState().core.BackgroundColor); };
    hooks.InScene = [] { return engineState().core.InScene; };
    hooks.Pump = [] { MessagePump::runOnce(); };
}

void linkLandscape(EngineState& es)
{
    es.landscape.CollideRay = [](Landscape8& land, QX_VECTOR3 start, QX_VECTOR3 end) {
        return land.CollideRay(start, end);
    };
    es.landscape.GetHeight = [](const Landscape8& land, float x, float z) { return land.GetHeight(x, z); };
}

void linkActors(EngineState& es)
{
    // Plain functions are assigned here, so nothing is looked up at call time for these two slots.
    es.core.Actors.HitListedActors = ActorQueries::hitListedActors;
    es.core.Actors.PickActor = ActorQueries::pickActor;
}

void linkLevels(EngineState& es)
{
    es.level.DetectCollision = [](QX_VECTOR3& start, QX_VECTOR3& end) {
        // Copying the shared_ptr keeps the tree alive through the test even if CurrentLevelTree is
        // replaced meanwhile. With no level loaded, the lambda reports no collision and leaves
        // start and end untouched.
        const std::shared_ptr<BSPTree8> level = engineState().core.CurrentLevelTree;
        return level && level->DetectCollision(start, end);
    };
}

void linkMesh(EngineState& es)
{
    es.mesh.RenderSkinned = [](int16_t slot) { QXXfile::RenderHierarchy(slot); };
    es.mesh.SetSubsetTexture = [](int16_t slot, int16_t subset, int16_t texture) {
        QXXfile::SetSubsetTexture(slot, subset, texture);
    };
    // 0 is passed as the middle argument and the given time is passed through.
    es.mesh.AnimateSkinned = [](int16_t slot, float time) { QXXfile::AnimateFrame(slot, 0, time); };
    es.mesh.LoadSkinAnimations = [](int16_t slot, std::string& fileName) {
        // The argument order is swapped relative to the hook: the file name comes first, then the
        // slot.
        QXXfile::LoadAdditionalAnimations(fileName, slot);
    };
}

} // namespace

// Each step writes only its own slots, so the order of these calls does not change the result.
// Running linkAreas again simply reassigns the same slots.
void linkAreas()
{
    EngineState& es = engineState();
    linkFrame(es);
    linkDevice(es);
    linkOverlay(es);
    linkLandscape(es);
    linkActors(es);
    linkLevels(es);
    linkMesh(es);
}

} // namespace qx
