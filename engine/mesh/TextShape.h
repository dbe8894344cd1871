// TextShape: extruded 3D text from font outlines, and the font of the hidden text form that shapes it.
#pragma once

#include "engine/mesh/ShapeGeometry.h"

#include <string>
#include <string_view>

namespace qx {

// The font of the engine's hidden text form. The 3D-text generator sets it and leaves it so.
struct TextFormFont {
    std::string Name = "MS Sans Serif";
    float Size = 8.25f; // points
    bool Bold = false;
    bool Underline = false;
};

// The calling thread's text form font.
TextFormFont& textFormFont();

// The text (UTF-8, other bytes as Latin-1) in the font as a solid: glyph outlines laid along +x from the origin
// on the baseline at one unit per em, flattened so that no chord strays more than deviation (em units; 0 means
// one font unit) from the curve, filled by the non-zero rule and extruded from z = 0 to z = -extrude. Fronts
// face outwards; a bold request on a face without a bold style thickens the outlines; underline adds a bar
// below the text. A family that is not installed gives the engine's fallback face, as all engine text does.
// Throws qx::Error for an empty font name, a size not above 0 or past 2048 points, a negative or non-finite
// deviation, a non-finite extrusion, no font at all, and text that yields no outline (the empty text too).
ShapeGeometry buildTextShape(std::string_view text, const TextFormFont& font, float deviation, float extrude);

} // namespace qx
