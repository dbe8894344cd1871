// The global helper's mesh procedure under its earlier name: destroying a mesh.
#include "engine/mesh/MeshGlobals.h"

#include "engine/core/Globals8.h"

namespace qx {

void destroyMesh(Mesh8& MeshObject)
{
    globals().DestroyMesh(MeshObject);
}

} // namespace qx
