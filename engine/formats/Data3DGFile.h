// Data3DGFile: the "3dg" data file of the sector level builder, written and read as one record.
#pragma once

#include "engine/formats/Data3DG.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qx::Data3DGFile {

// No signature, no version, no header: the fields of Data3DG in order, little-endian, no padding.
//
// | field                                         | encoding                                      |
// |-----------------------------------------------|-----------------------------------------------|
// | Walls, Floors, Ceilings, Triangles, Obliques  | lists                                         |
// | WallCount ... ObliqueCount                    | 5 x i32                                       |
// | Sectors                                       | list                                          |
// | SectorCount                                   | i32                                           |
// | SpareSectors                                  | list                                          |
// | SpareSectorCount, EnvMapCount                 | 2 x i32                                       |
// | EnvMapMeshes                                  | list of i32                                   |
//
// A list is i16 dimension count 1, i32 element count, i32 lower bound (0), then every element; a list
// never sized is the dimension count 0 alone. A string is a u16 length and its bytes. Elements, for a
// texture name of n bytes:
//
// | record      | bytes  | fields                                                                    |
// |-------------|--------|---------------------------------------------------------------------------|
// | Wall3DG     | 82 + n | x1 X2 High1 Bottom1 High2 Bottom2 z1 z2 TileW TileH Color (f32), Texture, |
// |             |        | Sector (i32), TexU[4], TexV[4] (f32)                                      |
// | Floor3DG    | 70 + n | Left Top Height Width High TileW TileH Color, Texture, Sector, TexU, TexV  |
// | Triangle3DG | 78 + n | x1 X2 X3 High1..3 z1 z2 Z3 TileW TileH Color, Texture, Sector, TexU[3], TexV[3] |
// | Oblique3DG  | 98 + n | x1..X4 High1..4 z1..Z4 TileW TileH Color, Texture, Sector, TexU[4], TexV[4] |
// | Sector3DG   | 36 + n | X Y Z (f32), 4 bytes, Texture, UseSectorTexture Additive (i16), Sector     |
// |             |        | (i32), ScaleX ScaleY (f32), 2 bytes                                        |
std::vector<uint8_t> write(const Data3DG& data);

// The record of a whole, valid file: every list of dimension 0 or 1 with lower bound 0 and its entries
// inside the file, every count from 0 to its list's valid entries. Bytes after the record are ignored.
// Throws qx::Error (past the end of the data, or a subscript error for a bad list or count).
Data3DG read(std::span<const uint8_t> bytes, const char* method);

} // namespace qx::Data3DGFile
