// The global helper's mesh procedure: destroying a mesh.
#include "engine/mesh/MeshGlobals.h"

#include "engine/mesh/MeshAccess.h"

#include <utility>

namespace qx {

void destroyMesh(Mesh8& MeshObject)
{
    Mesh8 released; // the table's reference, let go only after the slot lookup is done
    try {
        if (!MeshObject.isNothing()) {
            MeshRecord& rec = meshaccess::slotRecord(MeshObject.GetIndex(), "DestroyMesh");
            // A stale handle whose slot now holds another mesh must not drop that mesh.
            if (rec.Owner == MeshObject) {
                released = std::move(rec.Owner);
            }
        }
    } catch (...) {
        // passes over every failure
    }
    MeshObject = Mesh8();
}

} // namespace qx
