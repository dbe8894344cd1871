// Globals8: the engine's global helper object, reached through globals(); lookups over the engine tables.
#include "engine/core/Globals8.h"

#include "engine/core/QuillmarenGlobal.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/scene/TextureFactory8.h"

#include <utility>

namespace qx {

const Globals8& globals()
{
    static const Globals8 instance;
    return instance;
}

void Globals8::DestroyMesh(Mesh8& MeshObject) const
{
    Mesh8 released; // the table's reference, let go only after the slot lookup is done
    try {
        if (!MeshObject.isNothing()) {
            MeshRecord& rec = meshaccess::slotRecord(MeshObject.GetIndex(), "DestroyMesh");
            // A stale handle whose slot now holds another mesh must not drop that mesh.
            if (rec.Owner == MeshObject) released = std::move(rec.Owner);
        }
    } catch (...) {
        // passes over every failure
    }
    MeshObject = Mesh8();
}

std::optional<Texture8> Globals8::GetTex(const std::string& Name) const
{
    const int16_t slot = textureSlotByName(Name);
    if (slot != 0) return Texture8{slot};
    QuillmarenGlobal::WriteLog("TEXTURE MANAGER : '" + Name + "' texture not found in library.");
    return std::nullopt;
}

} // namespace qx
