// Whole-file reads and atomic writes of object container files.
#include "engine/formats/QxoFileIO.h"

#include "engine/core/Error.h"
#include "engine/names/WriteName.h"
#include "runtime/Paths.h"

#include <cstdint>
#include <utility>

namespace qx {

namespace {

// Positions in the file are 32-bit.
constexpr uint64_t kMaxQxoBytes = 0x7FFFFFFFull;

} // namespace

std::optional<ClientFile> readClientModel(const std::string& fileName, const char* method)
{
    std::string error;
    ClientFileFault fault = ClientFileFault::None;
    // Only an Unreadable fault raises here. Every other failure falls through as an empty optional
    // for the caller to judge.
    auto file = readClientFile(fileName, kMaxQxoBytes, error, &fault);
    if (!file && fault == ClientFileFault::Unreadable)
        throw Error(QX_ERR_PATH_ACCESS, method, fileName + ": " + (error.empty() ? "cannot be read" : error));
    return file;
}

std::vector<uint8_t> readQxoFile(const std::string& fileName, const char* method)
{
    auto file = readClientModel(fileName, method);
    // Any failure readClientModel lets through, whatever its fault, is reported as file-not-found.
    if (!file) throw Error(QX_ERR_FILE_NOT_FOUND, method, fileName + ": file not found");
    return std::move(file->bytes);
}

void writeQxoFile(const std::string& fileName, const std::vector<uint8_t>& bytes, const char* method)
{
    std::string error;
    // The name goes through nameForWrite first, and the error text the write fills in is appended
    // to the message.
    if (!rt::writeFileAtomically(nameForWrite(fileName), bytes, &error)) {
        throw Error(QX_ERR_PATH_ACCESS, method, fileName + ": " + error);
    }
}

} // namespace qx
