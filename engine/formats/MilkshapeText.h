// MilkshapeText: the MilkShape 3D ASCII reader.
#pragma once

#include "engine/mesh/Mesh8.h"

#include <string>

namespace qx::MilkshapeText {

// The lines the reader uses (fields of vertex and triangle lines are separated by single blanks):
//
// | part              | lines                                                                          |
// |-------------------|--------------------------------------------------------------------------------|
// | mesh header       | "Meshes: " (any case) and the mesh count m                                     |
// | per mesh          | "name" flags material; vertex count; vertex lines flags x y z u v bone;         |
// |                   | normal count and its lines; triangle count; lines flags a b c n1 n2 n3 group    |
// | material header   | "Materials:" (any case) and the material count                                 |
// | per material      | "name"; ambient, diffuse, specular, emissive, shininess, transparency lines;  |
// |                   | "colour map"; "alpha map"                                                       |
//
// Every other line is passed over. Vertex numbers count from 0 within their mesh.

// Mesh8.LoadMilkshape3DAsciiFile: mesh i of the file becomes face group i (three vertices per triangle,
// opaque white, normal (0, 0, 1)); each material's colour map is loaded and goes to every group whose mesh
// name occurs in its file name (case aside). Ends with vertex type 706 and a triangle list. Nothing is reported: a part
// that cannot be read is passed over (a triangle naming a vertex its mesh lacks is left out whole).
// Filename may come back naming the file taken out of an open PAK archive.
void LoadMilkshape3DAsciiFile(std::string& Filename, Mesh8 mesh);

} // namespace qx::MilkshapeText
