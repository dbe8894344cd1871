// MeshX: Mesh8's X file readers: the whole file as one static mesh, and the file's frame hierarchy.
#pragma once

#include "engine/mesh/Mesh8.h"

#include <string>

namespace qx::MeshX {

// Mesh8.LoadXFile: every mesh of the file, placed by its frames' matrices (a skinned mesh by its bones in their
// rest pose, as it is drawn unanimated), as the mesh's one device mesh, with
// one group per X material (materials of the meshes one after another in file order). A file not found is
// logged; with DebugMode 1 the error report follows and the method returns. A file that cannot be read or
// parsed throws qx::Error and leaves the mesh as it was. Filename may come back naming a file expanded from
// the open PAK archive.
void LoadXFile(std::string& Filename, const Mesh8& mesh);

// Mesh8.LoadXFileHierarchy: a child mesh per frame (object type 1, carrying the frame's matrix) and per X mesh
// (object type 0, its geometry as LoadXFile makes it), and every animation key track in the key set of the
// frame mesh its animation names. Both options are accepted and change nothing. A parse failure throws
// qx::Error; the meshes made until then stay. Failures inside animations are passed over.
void LoadXFileHierarchy(std::string& Filename, const Mesh8& mesh, bool WithAnimation = false,
    bool WithMaterials = true);

// Mesh8.LoadSkinMesh: the file as a skinned mesh kept whole in the mesh's skin part (see QXXfile.h).
void LoadSkinMesh(std::string& Filename, const Mesh8& mesh);

} // namespace qx::MeshX
