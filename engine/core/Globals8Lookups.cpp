// Globals8: lookups over the engine tables by name or number, decals, texture dumps and mesh release.
#include "engine/core/Globals8.h"
#include "engine/actors/ActorQXMTable.h"
#include "engine/actors/ActorT8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshRender.h"
#include "engine/overlay/QuillmarenGUI.h"
#include "engine/scene/Scene8.h"
#include "engine/scene/TextureFactory8.h"
#include "runtime/TextCase.h"

#include <utility>

namespace qx {

namespace {

// In debug mode a miss also raises the engine's error report.
void reportMiss(const std::string& place, const std::string& description)
{
    // Only a DebugMode of exactly 1 raises the report. The log line is written by the callers, not
    // here.
    if (engineState().core.DebugMode == 1) QuillmarenGUI::ReportError(place, description, 15);
}

} // namespace

std::optional<Texture8> Globals8::GetTex(const std::string& Name) const
{
    // A slot of 0 is taken as a miss, so slot 0 is never handed out as a texture.
    const int16_t slot = textureSlotByName(Name);
    if (slot != 0) return Texture8{slot};
    // The log line is written in every mode; the report below is raised only in debug mode.
    QuillmarenGlobal::WriteLog("TEXTURE MANAGER : '" + Name + "' texture not found in library.");
    reportMiss("TEXTURE MANAGER", "'" + Name + "' texture not found in texture library. \r\n" +
                                      "TODO : Check the GetTex() macro in your code and doublecheck the texture names");
    // A miss gives an empty optional, not an exception.
    return std::nullopt;
}

// Unlike GetTex, returns the raw slot, 0 on a miss, and writes no log or report.
int16_t Globals8::GetTexIndex(const std::string& Name) const { return textureSlotByName(Name); }

std::string Globals8::GetTexNameFromId(int16_t TexIndex) const
{
    const auto& table = engineState().scene.TextureTable;
    // Negative or past-the-end slots throw a subscript error. Slot 0 is inside the table, so it
    // returns whatever name that entry holds.
    if (TexIndex < 0 || static_cast<size_t>(TexIndex) >= table.size())
        throw Error(QX_ERR_SUBSCRIPT, "Globals8.GetTexNameFromId", "texture slot " + std::to_string(TexIndex) +
                                                                      " is outside the table");
    return table[static_cast<size_t>(TexIndex)].Name;
}

// Goes through the texture's slot, so a slot outside the table throws the same subscript error.
std::string Globals8::GetTexNameFromObject(Texture8 Texture) const { return GetTexNameFromId(Texture.GetIndex()); }

int16_t Globals8::GetMat(const std::string& MaterialName) const
{
    // The lookup writes the miss line itself.
    const int16_t slot = QuillmarenGlobalTypes::MaterialIndexByName(MaterialName);
    // 0 is the miss value and is still returned, so callers must test for 0 themselves.
    if (slot == 0) {
        reportMiss("MATERIAL MANAGER",
                   "'" + MaterialName + "' material not found in material library. \r\n" +
                       "TODO : Check the GetMat() macro in your code and doublecheck the material names");
    }
    return slot;
}

Mesh8 Globals8::GetMesh(const std::string& MeshName) const
{
    MeshState& ms = engineState().mesh;
    // Scans slots 1..MeshCount and stops early if the table is shorter than the count; slot 0 is
    // never searched. Names compare case-insensitively and the first match wins, so with duplicate
    // names the lowest slot is returned.
    for (int32_t slot = 1; slot <= ms.MeshCount && static_cast<size_t>(slot) < ms.MeshTable.size(); ++slot) {
        const MeshRecord& rec = ms.MeshTable[static_cast<size_t>(slot)];
        if (rt::equalNoCase(rec.Name, MeshName)) return rec.Owner;
    }
    // A miss gives a default-constructed Mesh8, with no log or report.
    return {};
}

Mesh8 Globals8::GetMesh2(int16_t MeshID) const
{
    const auto& table = engineState().mesh.MeshTable;
    // Unlike GetMesh, only the table size is checked, not MeshCount, so a slot past the count but
    // inside the table returns whatever Owner that record holds.
    if (MeshID < 0 || static_cast<size_t>(MeshID) >= table.size())
        throw Error(QX_ERR_SUBSCRIPT, "Globals8.GetMesh2", "mesh slot " + std::to_string(MeshID) +
                                                             " is outside the table");
    return table[static_cast<size_t>(MeshID)].Owner;
}

std::shared_ptr<Shader8> Globals8::GetShader(const std::string& ShaderName) const
{
    const ShaderState& st = engineState().shader;
    // Same scan as GetMesh over slots 1..ShaderCount. The returned pointer shares ownership with
    // the table record.
    for (int32_t i = 1; i <= st.ShaderCount && static_cast<size_t>(i) < st.ShaderTable.size(); ++i) {
        const ShaderRecord& rec = st.ShaderTable[static_cast<size_t>(i)];
        if (rt::equalNoCase(rec.Name, ShaderName)) return rec.Handle;
    }
    return nullptr;
}

int16_t Globals8::GetSprite(const std::string& Name) const
{
    const OverlayState& o = engineState().overlay;
    // Returns the slot number itself rather than a record. 0 means not found, since the scan
    // starts at 1.
    for (int32_t i = 1; i <= o.SpriteCount && static_cast<size_t>(i) < o.SpriteTable.size(); ++i) {
        if (rt::equalNoCase(o.SpriteTable[static_cast<size_t>(i)].Name, Name)) return static_cast<int16_t>(i);
    }
    return 0;
}

std::shared_ptr<ActorT8> Globals8::GetActorQXM(const std::string& ActorName) const
{
    // 0 is the miss. A hit builds a new ActorT8 that carries only the slot, so two calls with one
    // name give distinct objects for the same slot.
    const int16_t slot = ActorQXMTable::findSlot(ActorName);
    if (slot == 0) return nullptr;
    auto actor = std::make_shared<ActorT8>();
    actor->SetIndex(slot);
    return actor;
}

int32_t Globals8::GetSound(const std::string& /*SoundName*/) const { return 0; }

int32_t Globals8::GetTerrain(const std::string& /*Name*/) const { return 0; }

Mesh8 Globals8::CreateDecal(const QX_VECTOR3& Position, const QX_VECTOR3& normal, Texture8 Texture, float Size,
                            float DeathTime) const
{
    Mesh8 mesh = currentScene().CreateMeshBuilder("Decal");
    // a and b span the plane across normal. For normal (0,0,1): side = (0,1,0)×(0,0,1) = (1,0,0),
    // a = (0,0,1)×(1,0,0) = (0,1,0), b = (1,0,0), so the quad lies in x and y.
    const QX_VECTOR3 side = VCrossProduct({0, 1, 0}, normal);
    QX_VECTOR3 a = VNormalize(VCrossProduct(normal, side));
    QX_VECTOR3 b = VNormalize(side);
    // Straight up or down the cross products vanish; the axes are set by hand.
    if (normal.x == 0 && normal.y == 1 && normal.z == 0) {
        a.x = 1;
        b.z = 1;
    } else if (normal.x == 0 && normal.y == -1 && normal.z == 0) {
        a.x = -1;
        b.z = -1;
    }
    // The corners are ±a±b scaled by half the size. With Size 2: p1=-a-b, p2=a-b, p3=-a+b, p4=a+b.
    // As a strip, (p1,p2,p3) and (p2,p3,p4) cover the square.
    const float h = Size / 2;
    const QX_VECTOR3 p1 = VScale(VSubtract(VScale(a, -1), b), h);
    const QX_VECTOR3 p2 = VScale(VSubtract(a, b), h);
    const QX_VECTOR3 p3 = VScale(VAdd(VScale(a, -1), b), h);
    const QX_VECTOR3 p4 = VScale(VAdd(a, b), h);
    // The corners are relative to the mesh position, which sits at Position plus normal. The gap
    // above the surface is therefore the length of normal.
    const QX_VECTOR3 at = VAdd(Position, normal);
    try {
        mesh.SetPosition(at.x, at.y, at.z);
        mesh.SetDeathTime(DeathTime);
        mesh.AddFaceFromPoint(Texture, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z, p3.x, p3.y, p3.z, p4.x, p4.y, p4.z, 1.0f,
                              1.0f, true, false);
        mesh.SetPrimitiveType(5);  // triangle strip
        mesh.SetVertexType(706);   // coloured vertices
        mesh.SetBlendingMode(3, -1); // colour blending, every group
    } catch (...) {
        // A half-built decal would be drawn until the table is reset: it goes with the failure.
        DestroyMesh(mesh);
        // DestroyMesh swallows its own failures, so the original exception is the one rethrown.
        throw;
    }
    return mesh;
}

void Globals8::SaveTexture(Texture8 Texture, const std::string& Filename) const
{
    // The factory takes the filename first. A fresh TextureFactory8 is made on every call.
    TextureFactory8().SaveTexture(Filename, Texture);
}

void Globals8::RestoreScreen() const
{
    QuillmarenGlobal::WriteLog("GLOBALS : RestoreScreen skipped, there is no desktop to repaint");
}

void Globals8::DestroyMesh(Mesh8& MeshObject) const
{
    // The record's Owner is moved into released, which is destroyed only when the function
    // returns.
    Mesh8 released; // the table's reference, let go only after the slot lookup is done
    try {
        if (!MeshObject.isNothing()) {
            // slotRecord may throw on a bad index; the catch below absorbs it.
            MeshRecord& rec = meshaccess::slotRecord(MeshObject.GetIndex(), "DestroyMesh");
            // A stale handle whose slot now holds another mesh must not drop that mesh.
            if (rec.Owner == MeshObject) released = std::move(rec.Owner);
        }
    } catch (...) {
        // passes over every failure
    }
    // The caller's handle is cleared in every case, even when nothing was released or the lookup
    // failed.
    MeshObject = Mesh8();
}

} // namespace qx
