// Mesh3DS: the 3D Studio chunk file reader, each triangle object one face group of the mesh.
#pragma once

#include "engine/mesh/Mesh8.h"

#include <string>

namespace qx::Mesh3DS {

// The file is a tree of chunks, each a 6-byte header (u16 id, u32 length with the header) and data, walked
// flat: a chunk the reader knows is entered (its own data read, its sub-chunks next) or read whole; every
// other chunk is skipped by its length. A length below 6 ends the load with an error.
//
// | id     | chunk                  | read                                                            |
// |--------|------------------------|-----------------------------------------------------------------|
// | 0x4D4D | main                   | enter                                                           |
// | 0x0002 | file version           | u32                                                             |
// | 0x3D3D | editor data            | enter                                                           |
// | 0x3D3E | mesh version           | u32                                                             |
// | 0x0100 | master scale           | f32                                                             |
// | 0x4000 | named object           | NUL-terminated name, enter                                      |
// | 0x4100 | triangle object        | the next face group becomes current; enter                      |
// | 0x4110 | vertex list            | u16 n, n x (3 f32)                                              |
// | 0x4140 | texture coordinates    | u16 n, n x (2 f32)                                              |
// | 0x4160 | local coordinates      | 48 bytes                                                        |
// | 0x4120 | face list              | u16 f, f x (u16 a, b, c, flags); the faces are built; enter     |
// | 0x4130 | face material group    | name, u16 n, n x u16 face number; the group takes the material  |
// | 0xAFFF | material               | a new entry and engine material; enter                          |
// | 0xA000 | material name          | name                                                            |
// | 0xA010, 0xA020, 0xA030 | ambient, diffuse, specular | the colour target becomes 0, 1, 2; enter       |
// | 0x0011 | 24-bit colour          | 3 bytes r, g, b for the target colour                           |
// | 0x0030 | integer percentage     | u16                                                             |
// | 0xA200, 0xA33A | texture maps   | the target becomes 1 (first map) or 0 (second); enter           |
// | 0xA300 | map file name          | name; the texture is loaded                                     |

// Mesh8.Load3DsMesh: adds the file's triangle objects to the mesh as groups 1, 2, ... (unindexed triangle
// lists with averaged normals), makes an engine material per file material and loads the texture maps.
// ConvertAxis negates x of every position and normal. A missing file is logged (and reported with DebugMode
// 1); a malformed one throws qx::Error, keeping what was added. One that would build more than its size allows
// (its maps' lookups included) throws qx::Error with the materials and textures it made freed. Filename may come
// back naming the file taken out of an open PAK archive.
void Load3DsMesh(std::string& Filename, Mesh8 mesh, bool ConvertAxis = true);

} // namespace qx::Mesh3DS
