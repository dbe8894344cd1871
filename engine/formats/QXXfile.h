// QXXfile: skinned X meshes kept in one mesh's skin part: loading, animation, drawing and release.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/mesh/Mesh8.h"
#include "engine/platform/xfile/XDataObject.h"

#include <cstdint>
#include <string>

namespace qx::QXXfile {

// Loading. Frame 0 is the root; sets are numbered from 1.

// Mesh8.LoadSkinMesh: the file's frames, meshes and animation sets into the mesh's skin part, which is emptied
// first (its speed and playing flag stay). A missing file is logged (with DebugMode 1 also reported, and the
// method returns); a file that cannot be read throws qx::Error after the reset. Once open, a failing object
// (damaged, or past the load's bound) is passed over, and the first such failure is logged when the load
// ends. Animation sets are read after the file's frames, wherever they stand, so their frame
// references find frames written later. Sets the skinned flag, and the current set to 1 when there is one.
void LoadSkinMesh(std::string& Filename, int16_t slot);
// KeyFrameAnim8.LoadAdditionalAnimations: every top-level object of another X file read with LoadXFileObject
// under frame 0, errors passed over (the first logged); a missing file is logged (and reported with DebugMode
// 1) and read not. Any other failure is a qx::Error.
void LoadAdditionalAnimations(std::string& Filename, int16_t slot);

// One data object with parent frame parentFrame: a frame (with everything below it), a mesh, a frame matrix or
// an animation set, appended to the tables. Others are passed over. Throws for a malformed object. A mesh's
// textures are looked up in the load's folders (the X file's load: beside its own answer), not by fileName.
void LoadXFileObject(int16_t slot, int16_t parentFrame, const xfile::XDataObject& object,
    const std::string& fileName = "");
void LoadMeshContainer(int16_t slot, const xfile::XDataObject& mesh, int16_t parentFrame,
    const std::string& fileName = "");
void ReadAnimationSet(int16_t slot, int16_t set, const xfile::XDataObject& object);
void ReadAnimation(int16_t slot, int16_t set, const xfile::XDataObject& object);
// Bone frames of every skinned container of frame f and the frames below it, by bone name.
void LinkBones(int16_t slot, int16_t frame);
// The first frame of that exact name, or 0.
int16_t FindFrameByName(int16_t slot, const std::string& name);

// Animation and drawing.

// Advances the playing set by the frame time times the speed, poses the hierarchy, and draws it at the mesh's
// world matrix. A playing mesh without a current set throws qx::Error.
void RenderHierarchy(int16_t slot);
// Sets the current set's time and poses frame f and the frames below it.
void AnimateFrame(int16_t slot, int16_t frame, float& time);
void InterpolateFrame(int16_t slot, int16_t frame, float time);
void UpdateCombinedMatrices(int16_t slot, int16_t frame, const QX_MATRIX& parent);
void DrawFrame(int16_t slot, int16_t frame);
void DrawMeshContainer(int16_t slot, int16_t container);
// Subsets number the X materials of all containers in container order; one past them changes nothing, a
// negative one throws qx::Error.
void SetSubsetTexture(int16_t slot, int16_t subset, int16_t texture);
// Releases the device meshes and empties the skin part, so a reused slot is not drawn as skinned.
void ReleaseSkinMesh(int16_t slot);

} // namespace qx::QXXfile
