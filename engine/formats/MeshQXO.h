// MeshQXO: a mesh's chunk run in the object container, and the single-mesh file.
#pragma once

#include "engine/formats/QxoWriter.h"
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshRecord.h"

#include "runtime/LoadBudget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx::MeshQXO {

// The chunk run of one mesh (chunk layouts in FileQXO.h):
//
// | chunk   | data                                                                                  |
// |---------|---------------------------------------------------------------------------------------|
// | 2       | none                                                                                  |
// | 25      | the name: 32 characters blank-padded (container) or its characters only (single-mesh) |
// | [1000]  | container only, when given: the save name, 32 characters blank-padded                 |
// | 3       | position, rotation (degrees), scale, sphere centre (3 f32 each), sphere radius (f32)  |
// | 7       | i32 vertex count                                                                      |
// | 6 or 11 | every element of the vertex array (count + 1): 40-byte NormalVertex / 36-byte ColorVertex |
// | 12      | i16 primitive type                                                                    |
// | [13]    | billboard; [8] sprite                                                                 |
// | 5       | i16 face-group count                                                                  |
// | per group: 4; 14 (i16 sphere mapping); 25 (i16 blending); with texture references 19, 18, 17     |
// |         | (i16 light map, material, texture slot, each only above 0); 21 (i32 count); 20 (i32   |
// |         | first vertex); 15                                                                     |
// | 16      | none                                                                                  |
//
// A single-mesh file with texture references then holds 10 (i16 texture count) and 9: count + 1
// records of counted file name, counted name, 4 zero bytes, i32 height, i32 width (record 0 empty).

enum class NameForm { Fixed32, Characters };

// What reading a mesh run may build per byte of its file: a stored vertex of 40 (or 36) bytes is read into
// one of its size, and the files the engine writes build up to 1.0 byte per byte. Two bytes of a chunk 5
// make up to 32768 face groups (5 MB): a run that repeats the chunk is bounded here.
inline constexpr rt::ExpansionBound kLoadBound{4, 8u << 20};

// Appends the mesh's run. `textures` collects the texture slots in order of first use when texture
// references are wanted, and is null otherwise.
void writeMeshRun(QxoWriter& w, MeshRecord& rec, NameForm form, const std::string& saveName,
    std::vector<int16_t>* textures, const char* method);

// Mesh8's single-mesh file: written atomically to the mapped path, no end chunk.
void WriteMeshQXO(const std::string& fileName, const Mesh8& mesh, bool texDesc);
// Reads every mesh run of the file into the mesh; the stored name (the length its entry gives) too.
// A file without the header is logged and leaves the mesh untouched.
void ReadMeshQXO(const std::string& fileName, const Mesh8& mesh);

} // namespace qx::MeshQXO
