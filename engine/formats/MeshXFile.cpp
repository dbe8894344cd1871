// MeshXFile: the steps the X readers share: the missing-file report, opening the file, frame matrices.
#include "engine/formats/MeshXFile.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/overlay/QuillmarenGUI.h"
#include "runtime/Errors.h"

namespace qx::MeshX {

// Reads the file capped at the X parser's size limit.
std::optional<ClientFile> readClientXFile(const std::string& fileName, const char* method)
{
    std::string error;
    ClientFileFault fault = ClientFileFault::None;
    auto file = readClientFile(fileName, xfile::XFile::kMaxFileBytes, error, &fault);
    // Only an unreadable file throws. Any other failure returns an empty result, which the caller
    // treats as a missing file.
    if (!file && fault == ClientFileFault::Unreadable)
        throw Error(QX_ERR_FILE_NOT_FOUND, method, "cannot read " + fileName + ": " + error);
    return file;
}

bool reportMissingFile(const std::optional<ClientFile>& found, const std::string& fileName, const std::string& logText,
                       const std::string& reportText)
{
    // When the file is missing and DebugMode is not 1, this still returns true. The caller then
    // goes on, and XFileLoad throws "file not found".
    if (found) return true;
    QuillmarenGlobal::WriteLog("MESH MANAGER : " + logText + " : " + fileName);
    if (engineState().core.DebugMode != 1) return true;
    QuillmarenGUI::ReportError("MESH MANAGER",
        reportText + fileName + ". File not found\r\nTODO : Check your path to this file and check the filename", 9);
    return false;
}

namespace {

// Turns an absent file into qx::Error, so the delegating constructor has a file to bind to.
const ClientFile& foundFile(const std::optional<ClientFile>& found, const std::string& fileName, const char* method)
{
    if (!found) throw Error(QX_ERR_FILE_NOT_FOUND, method, "cannot read " + fileName);
    return *found;
}

// Parse errors become qx::Error with the file name attached.
xfile::XFile parseXFile(const std::vector<uint8_t>& bytes, const std::string& fileName, const char* method)
{
    try {
        return xfile::XFile::parse(bytes);
    } catch (const rt::FormatError& e) {
        throw Error(QX_ERR_BAD_RECORD_NUMBER, method, fileName + ": " + e.what());
    }
}

} // namespace

// Delegates so the found-file check runs before any member is built.
XFileLoad::XFileLoad(const std::optional<ClientFile>& found, const std::string& fileName, const char* method)
    : XFileLoad(foundFile(found, fileName, method), fileName, method)
{
}

// Members are built in declaration order, so budget_ is already open while file_ parses. Putting
// file_ first would parse with no budget open.
XFileLoad::XFileLoad(const ClientFile& found, const std::string& fileName, const char* method)
    : budget_(xfile::XFile::kBudgetName, found.bytes.size(), xfile::XFile::expansionBound(found.bytes)),
      names_(found.file, LoadNames::AfterCurrentFolder{}), file_(parseXFile(found.bytes, fileName, method))
{
}

// Copies the first 16 floats starting at offset 0.
QX_MATRIX frameMatrix(const xfile::XDataObject& object)
{
    QX_MATRIX m;
    if (!object.dataFromOffset(0, &m.m, sizeof(m.m))) throw rt::FormatError("a frame matrix is too short");
    return m;
}

} // namespace qx::MeshX
