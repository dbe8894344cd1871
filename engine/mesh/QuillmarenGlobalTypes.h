// Module procedures of the mesh code that other subsystems call: the text cut at NUL and the box-in-box test.
#pragma once

#include "engine/core/QxTypes.h"

#include <string>

namespace qx::QuillmarenGlobalTypes {

// The part of the text before its first NUL character, or the whole text.
std::string CutAtNul(const std::string& text);

// Whether a corner of box A (in A's space, placed by worldA) lies inside box B (placed by worldB), inclusive.
// One-sided: B's corners inside A and crossing edges are not found.
bool BoxInBox(const QX_MATRIX& worldA, const QX_MATRIX& worldB, QX_VECTOR3 minA, QX_VECTOR3 maxA, QX_VECTOR3 minB,
    QX_VECTOR3 maxB);

} // namespace qx::QuillmarenGlobalTypes
