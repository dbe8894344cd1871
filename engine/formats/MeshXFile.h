// MeshXFile: the steps the X readers share: the missing-file report, opening the file, frame matrices.
#pragma once

#include "engine/names/ClientFile.h"
#include "engine/names/LoadNames.h"
#include "engine/core/QxTypes.h"
#include "engine/platform/xfile/XDataObject.h"
#include "engine/platform/xfile/XFile.h"
#include "runtime/LoadBudget.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx::MeshX {

// The X file the client names through the names door (on disk, or an entry of the open archive read in
// memory): nothing when the name reaches no file; qx::Error (file not found) for the method when it cannot be
// read.
std::optional<ClientFile> readClientXFile(const std::string& fileName, const char* method);

// When the file was not found: logs "MESH MANAGER : " + logText + " : " + fileName; with DebugMode 1 also
// raises the error report (number 9) and returns false (the reader returns). Otherwise true: the reader goes
// on, and its load fails.
bool reportMissingFile(const std::optional<ClientFile>& found, const std::string& fileName, const std::string& logText,
                       const std::string& reportText);

// One load of an X file: the file parsed, and the budget of everything the load builds from it (tokens, objects,
// vertices, faces, weights, frames, keys and the work of finding names), open on this thread while the object
// lives, with the names of its textures looked up in the current folder, then in the folder the file's own
// answer lies in (whatever the client's spelling of its path). qx::Error
// (file not found, or a malformed file, or one that would build more than its size allows) for the method when
// the file cannot be read; what the load builds later is refused with rt::FormatError.
class XFileLoad {
public:
    XFileLoad(const std::optional<ClientFile>& found, const std::string& fileName, const char* method);
    XFileLoad(const XFileLoad&) = delete;
    XFileLoad& operator=(const XFileLoad&) = delete;

    const std::vector<std::shared_ptr<xfile::XDataObject>>& objects() const { return file_.objects(); }

private:
    XFileLoad(const ClientFile& found, const std::string& fileName, const char* method);

    rt::LoadBudget budget_;
    LoadNames names_;
    xfile::XFile file_;
};

// Work in the budget's units: comparing one name in a search, and looking at one child of an object. An object
// that references name many times is read as often, so each reading of its children is charged.
inline constexpr uint64_t kNameVisitBytes = 64;
inline constexpr uint64_t kChildVisitBytes = 16;

// The 16 floats of a FrameTransformMatrix object (its first 64 bytes); rt::FormatError when shorter.
QX_MATRIX frameMatrix(const xfile::XDataObject& object);

} // namespace qx::MeshX
