// LightEngine8: creates, edits, enables and deletes the engine-wide lights, and edits materials.
#include "engine/scene/LightEngine8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QuillmarenMath.h"

namespace qx {

namespace {

// Bounds are checked against the table size, not LightCount, so slot 0 and deleted slots pass. A
// negative slot is refused before the unsigned cast, so -1 cannot wrap to a huge index.
LightRecord& lightSlot(int64_t slot, const char* method)
{
    auto& table = engineState().scene.LightTable;
    if (slot < 0 || static_cast<uint64_t>(slot) >= table.size())
        throw Error(QX_ERR_SUBSCRIPT, method, "light slot " + std::to_string(slot) + " outside the table");
    return table[static_cast<size_t>(slot)];
}

auto lightEntry()
{
    return inUseOf(engineState().scene.LightTable);
}

int32_t indexedLights()
{
    const SceneState& s = engineState().scene;
    return coveredSlots(s.LightCount, s.LightTable);
}

// The first free slot from 1, or a new one at the end; marked in use. Fails with the table unchanged when
// all 32767 slots are in use.
int16_t takeSlot()
{
    SceneState& s = engineState().scene;
    // Creates slot 0 on the first call. After each append the size is LightCount + 1: the first
    // light makes LightCount 1 and the size 2.
    if (s.LightTable.empty()) s.LightTable.resize(1);
    const int32_t slot = s.LightSlots.lowestFreeOrAppend(
        indexedLights(), INT16_MAX, lightEntry(),
        [&s] {
            s.LightCount += 1;
            // The count is raised before the resize, so the new last slot is at index LightCount.
            s.LightTable.resize(static_cast<size_t>(s.LightCount) + 1);
        },
        [] { throw Error(QX_ERR_OVERFLOW, "LightEngine8", "light table full"); });
    // -1 marks the slot in use and DeleteLight writes 0. sync is told the slot is taken, so the
    // slot index matches the flag.
    s.LightTable[static_cast<size_t>(slot)].InUse = -1;
    s.LightSlots.sync(slot, true);
    return static_cast<int16_t>(slot);
}

// What the device holds at the slot's index: its light, or once deleted all zeros but the type (the device
// refuses a light without one).
gfx::Light deviceLight(const LightRecord& r)
{
    if (r.InUse == -1) return r.Light;
    gfx::Light zero;
    // A record with no type is sent as LIGHT_POINT. A deleted directional light keeps
    // LIGHT_DIRECTIONAL, with zero colours, range and attenuation.
    zero.Type = r.Light.Type == 0 ? int32_t{gfx::LIGHT_POINT} : r.Light.Type;
    return zero;
}

// Writes a field of the light and hands the whole record to the device again.
template <typename Edit> void editLight(int16_t index, const char* method, Edit edit)
{
    LightRecord& r = lightSlot(index, method);
    edit(r.Light);
    // The whole record goes to the device, not just the edited field, so the device copy matches
    // the table after every edit.
    requireDevice(method).SetLight(index, r.Light);
}

} // namespace

LightEngine8::~LightEngine8()
{
    // keepLights_ is set only by KeepLightsOnTerminate; when it is set, the lights stay in the
    // table and on the device.
    if (keepLights_ != 0) return;
    // Destructors are noexcept by default, so an exception escaping DeleteAllLights would call
    // std::terminate; the catch stops that.
    try {
        DeleteAllLights();
    } catch (...) {
        // Releasing never fails.
    }
}

MaterialFactory8& LightEngine8::materials()
{
    // Built on first use and owned by this object; CreateMaterial and DeleteMaterial both go
    // through it.
    if (!materials_) materials_ = std::make_unique<MaterialFactory8>();
    return *materials_;
}

int16_t LightEngine8::CreateMaterial()
{
    // An empty name makes CreateMaterial name the material by its slot, e.g. "Material4".
    return materials().CreateMaterial("");
}

void LightEngine8::DeleteMaterial(int16_t MaterialIndex)
{
    materials().DeleteMaterial(MaterialIndex);
}

int16_t LightEngine8::CreatePointLight(QX_VECTOR3 Position, float Radius, float r, float g, float b, float a)
{
    const int16_t i = takeSlot();
    LightRecord& record = lightSlot(i, "LightEngine8.CreatePointLight");
    gfx::Light& l = record.Light;
    l.Ambient = l.Diffuse = gfx::ColorValue{r, g, b, a};
    l.Attenuation0 = 1.0f;
    l.Range = Radius;
    l.Attenuation1 = 0;
    l.Attenuation2 = 0;
    // The light is first sent and switched on at the origin. Only then is the real position
    // written and sent a second time, so the record and the device end with the given position.
    l.Position = {};
    l.Type = gfx::LIGHT_POINT;
    gfx::Device& dev = requireDevice("LightEngine8.CreatePointLight");
    dev.SetLight(i, l);
    dev.LightEnable(i, true);
    record.Enabled = true;
    l.Position = {Position.x, Position.y, Position.z};
    dev.SetLight(i, l);
    return i;
}

int16_t LightEngine8::CreateDirectionalLight(QX_VECTOR3 Orientation, float r, float g, float b, float a)
{
    const int16_t i = takeSlot();
    LightRecord& record = lightSlot(i, "LightEngine8.CreateDirectionalLight");
    gfx::Light& l = record.Light;
    l.Ambient = l.Diffuse = gfx::ColorValue{r, g, b, a};
    l.Attenuation0 = 1.0f;
    l.Attenuation1 = 1.0f;
    l.Attenuation2 = 0;
    l.Type = gfx::LIGHT_DIRECTIONAL;
    // Any non-zero length is accepted; for example (0, -5, 0) is stored as (0, -1, 0).
    const QX_VECTOR3 d = QuillmarenMath::NormalizeVector(Orientation);
    l.Direction = {d.x, d.y, d.z};
    gfx::Device& dev = requireDevice("LightEngine8.CreateDirectionalLight");
    dev.SetLight(i, l);
    dev.LightEnable(i, true);
    // Enabled is what setTableLights reads to switch the light on again on a new device.
    record.Enabled = true;
    return i;
}

void LightEngine8::DeleteLight(int16_t LightIndex)
{
    LightRecord& r = lightSlot(LightIndex, "LightEngine8.DeleteLight");
    // The slot is marked free before the refresh, so the slot index sees it as free. LightCount is
    // not lowered, so the table keeps its length.
    r.InUse = 0;
    r.Enabled = false;
    engineState().scene.LightSlots.refresh(indexedLights(), lightEntry(), LightIndex);
    auto& dev = engineState().device.Device3D;
    // Without a device, only the table records the deletion; setTableLights later sends the zeroed
    // light for this slot.
    if (!dev) return;
    dev->SetLight(LightIndex, deviceLight(r));
    dev->LightEnable(LightIndex, false);
}

void LightEngine8::DeleteAllLights()
{
    SceneState& s = engineState().scene;
    // Walks slots 1..LightCount, clipped to the table size, and deletes only slots in use; a
    // second call therefore makes no device calls.
    for (int32_t i = 1; i <= s.LightCount && static_cast<size_t>(i) < s.LightTable.size(); ++i)
        if (s.LightTable[static_cast<size_t>(i)].InUse == -1) DeleteLight(static_cast<int16_t>(i));
}

void LightEngine8::EnableLight(int16_t LightIndex, bool Enabled)
{
    // A light the table never held would be switched on as the device's default white light.
    LightRecord& r = lightSlot(LightIndex, "LightEngine8.EnableLight");
    requireDevice("LightEngine8.EnableLight").LightEnable(LightIndex, Enabled);
    // The record changes only after the device call returns.
    r.Enabled = Enabled;
}

void LightEngine8::SetLightAmbientColor(int16_t Index, float r, float g, float b, float a)
{
    editLight(Index, "LightEngine8.SetLightAmbientColor", [&](gfx::Light& l) { l.Ambient = gfx::ColorValue{r, g, b, a}; });
}

void LightEngine8::SetLightDiffuseColor(int16_t Index, float r, float g, float b, float a)
{
    editLight(Index, "LightEngine8.SetLightDiffuseColor", [&](gfx::Light& l) { l.Diffuse = gfx::ColorValue{r, g, b, a}; });
}

void LightEngine8::SetLightSpecularColor(int16_t Index, float r, float g, float b, float a)
{
    editLight(Index, "LightEngine8.SetLightSpecularColor", [&](gfx::Light& l) { l.Specular = gfx::ColorValue{r, g, b, a}; });
}

void LightEngine8::SetLightColor(int16_t Index, float r, float g, float b, float a)
{
    // Ambient and diffuse get the same colour; specular keeps its value.
    editLight(Index, "LightEngine8.SetLightColor", [&](gfx::Light& l) { l.Ambient = l.Diffuse = gfx::ColorValue{r, g, b, a}; });
}

void LightEngine8::SetLightDirection(int16_t Index, float X, float Y, float Z)
{
    // Stored as given, without the normalizing that CreateDirectionalLight applies.
    editLight(Index, "LightEngine8.SetLightDirection", [&](gfx::Light& l) { l.Direction = {X, Y, Z}; });
}

void LightEngine8::SetLightFalloff(int16_t Index, float Falloff)
{
    editLight(Index, "LightEngine8.SetLightFalloff", [&](gfx::Light& l) { l.Falloff = Falloff; });
}

void LightEngine8::SetLightAttenuation(int16_t Index, float a1, float a2, float a3)
{
    editLight(Index, "LightEngine8.SetLightAttenuation", [&](gfx::Light& l) {
        l.Attenuation0 = a1;
        l.Attenuation1 = a2;
        l.Attenuation2 = a3;
    });
}

void LightEngine8::SetLightPosition(int16_t LightIndex, QX_VECTOR3 Position)
{
    editLight(LightIndex, "LightEngine8.SetLightPosition", [&](gfx::Light& l) {
        l.Position = {Position.x, Position.y, Position.z};
    });
}

void LightEngine8::SetLightRadius(int16_t Index, float Radius)
{
    editLight(Index, "LightEngine8.SetLightRadius", [&](gfx::Light& l) { l.Range = Radius; });
}

void LightEngine8::SetMaterialAmbient(int16_t Index, float r, float g, float b, float a)
{
    // A temporary factory is enough here, because the setters act on the engine-wide material
    // table and do not read local_.
    MaterialFactory8{}.SetAmbient(Index, r, g, b, a);
}

void LightEngine8::SetMaterialDiffuse(int16_t Index, float r, float g, float b, float a)
{
    MaterialFactory8{}.SetDiffuse(Index, r, g, b, a);
}

void LightEngine8::SetMaterialEmissive(int16_t Index, float r, float g, float b, float a)
{
    MaterialFactory8{}.SetEmissive(Index, r, g, b, a);
}

void LightEngine8::SetMaterialSpecular(int16_t Index, float r, float g, float b, float a)
{
    MaterialFactory8{}.SetSpecular(Index, r, g, b, a);
}

void LightEngine8::SetMaterialPower(int16_t Index, float power)
{
    MaterialFactory8{}.SetPower(Index, power);
}

void setTableLights()
{
    const auto& table = engineState().scene.LightTable;
    gfx::Device& dev = requireDevice("Initialize");
    // Every slot is walked, slot 0 included, and table position is used as the device index, so
    // device lights keep their slot numbers.
    for (size_t i = 0; i < table.size(); ++i) {
        const LightRecord& r = table[i];
        const auto index = static_cast<int32_t>(i);
        // A slot never handed out has no light on the device.
        if (r.InUse == -1 || r.Light.Type != 0) dev.SetLight(index, deviceLight(r));
        // DeleteLight clears Enabled, so a light deleted through it is not switched back on.
        if (r.Enabled) dev.LightEnable(index, true);
    }
}

void releaseLightTable()
{
    SceneState& s = engineState().scene;
    // The table, the count and the slot index are cleared together so they agree. No device call
    // is made here.
    s.LightTable.clear();
    s.LightCount = 0;
    s.LightSlots.clear();
}

} // namespace qx
