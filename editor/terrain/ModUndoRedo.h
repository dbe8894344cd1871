// Undo and redo of point heights: three levels of whole-map copies and one redo copy.
#pragma once

#include "runtime/Array1.h"

#include <cstdint>

namespace ModUndoRedo {

// Number of filled undo levels, 0 to 3.
inline int16_t UndoLevel = 0;
// Heights before the newest snapshotted edit (1), the one before (2), the oldest (3); index = point.
inline rt::Array1<float> UndoHeights1;
inline rt::Array1<float> UndoHeights2;
inline rt::Array1<float> UndoHeights3;
// The heights the last undo replaced; valid while Redo is enabled.
inline rt::Array1<float> RedoHeights;

// The four copies allocated zero-filled for the current point count (every new or loaded terrain).
void AllocateArrays();

// The map reset's part: no undo level, Undo and Redo disabled.
void ResetUndo();

// Keeps the current heights as the newest undo level (before an edit changes them).
void SaveUndo();
// One level back; only while Undo is enabled (UndoLevel at least 1).
void Undo();
// Takes the last undo back; only while Redo is enabled.
void Redo();

} // namespace ModUndoRedo
