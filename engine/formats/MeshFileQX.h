// MeshFileQX: the native mesh file, one mesh's geometry as the engine holds it.
#pragma once

#include "engine/mesh/Mesh8.h"

#include <string>

namespace qx::MeshFileQX {

// Little-endian, packed:
//
// | part     | content                                                                                  |
// |----------|------------------------------------------------------------------------------------------|
// | tag      | "QXMESH"                                                                                 |
// | name     | the mesh name's characters, no count, no terminator                                     |
// | geometry | the mesh geometry field by field, offsets from its start:                                |
//
// | offset | content                                  | offset | content                                    |
// |--------|------------------------------------------|--------|--------------------------------------------|
// | 0      | position (3 f32)                         | 80     | sprite flag, 6 reserved bytes              |
// | 12     | rotation in degrees (3 f32)              | 88     | sphere centre (3 f32)                      |
// | 24     | scale (3 f32)                            | 100    | sphere radius (f32)                        |
// | 36     | 8 reserved bytes                         | 104    | sphere-valid flag                          |
// | 44, 46 | optimised, level-of-detail flags         | 106    | box minimum, 118 maximum (3 f32 each)      |
// | 48     | 14 reserved bytes                        | 130    | velocity (3 f32), 142 gravity (f32)        |
// | 62     | sphere-mapping flag, 64 mode (i32)       | 146    | collision-off flag                         |
// | 68, 70 | environment-map flag, texture index      | 148    | own-transform flag                         |
// | 72, 74 | visible flag, a 16-bit field             | 150    | NormalVertex array (40 bytes each)         |
// | 76, 78 | billboard flag, billboard type           | ...    | ColorVertex array (36 bytes each)          |
//
// then i32 vertex count, i16 vertex type, i16 group count, the face-group array, i16 primitive type and a
// 16-bit field. Flags are 16-bit. An array is a header (i16 dimensions 1, i32 elements, i32 lower bound 0)
// and its elements; an array never sized has a header of 0 dimensions and 0 elements. Each face group is
// its vertex list (array of i32), 48 bytes (i32 count, i32 first vertex, i16 texture, material, light map,
// blending, disabled, advanced blending, i32 source, destination blend, alpha reference, i16 sphere
// mapping, shader, f32 stage time, 8 reserved bytes) and its name (i16 count and characters).
//
// What the file cannot carry: the name's length (the reader takes as many characters as the mesh's current
// name has), a mesh's optimised mesh and adjacency (loaded models, generated shapes: their vertices are
// not in the arrays), children, key frames, skins, the local matrix, and the textures and materials behind
// the slots. LoadMesh reads back only the name.

// Mesh8.SaveMesh: writes the file for the mesh, replacing any file of that name whole (through a temporary
// file). Throws qx::Error when it cannot be written.
void SaveMesh(const std::string& Filename, const Mesh8& mesh);

// Mesh8.LoadMesh: when the file starts with the tag, the mesh's name becomes the characters that follow, as
// many as the name has now (fewer when the file ends). A missing file or another tag changes nothing.
void LoadMesh(const std::string& Filename, const Mesh8& mesh);

} // namespace qx::MeshFileQX
