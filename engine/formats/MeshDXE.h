// MeshDXE: the DXE vertex list reader.
#pragma once

#include "engine/mesh/Mesh8.h"

#include <string>

namespace qx::MeshDXE {

// A text file, one item per line:
//
// | line            | content                                                                     |
// |-----------------|-----------------------------------------------------------------------------|
// | 1               | not read                                                                    |
// | 2               | triangle count n (its leading number)                                       |
// | 3 .. 2 + 24 n   | 3 n vertices of 8 lines each: x, y, z, nx, ny, nz, u, v (whole-line numbers) |
//
// Anything after the last vertex is not read.

// Mesh8.LoadDXE: restarts face group 1 and adds the 3 n vertices to it, opaque white, as an unindexed
// triangle list. A missing file is logged (and reported with DebugMode 1) and changes nothing. A file that
// ends early or holds a value that is not a number throws qx::Error; the vertices added so far stay.
void LoadDXE(const std::string& Filename, Mesh8 mesh);

} // namespace qx::MeshDXE
