// MeshXFile: the steps the X readers share: the missing-file report, opening the file, frame matrices.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/platform/xfile/XDataObject.h"
#include "engine/platform/xfile/XFile.h"

#include <string>

namespace qx::MeshX {

// When the file does not exist: logs "MESH MANAGER : " + logText + " : " + fileName; with DebugMode 1 also
// raises the error report (number 9) and returns false (the reader returns). Otherwise true: the reader goes
// on, and opening the file fails.
bool reportMissingFile(const std::string& fileName, const std::string& logText, const std::string& reportText);

// The parsed file; qx::Error (file not found, or a malformed file) for the method when it cannot be read.
xfile::XFile openXFile(const std::string& fileName, const char* method);

// The 16 floats of a FrameTransformMatrix object (its first 64 bytes); rt::FormatError when shorter.
QX_MATRIX frameMatrix(const xfile::XDataObject& object);

} // namespace qx::MeshX
