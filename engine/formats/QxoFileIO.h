// Reading and writing whole object container files.
#pragma once

#include "engine/names/ClientFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// The client's file through the names door (findClientFile: on disk, then in the open archive), read in
// memory. Nothing when the name reaches no file (missing, refused, a FIFO or device); an unreadable or too
// large one fails with a path-access error.
std::optional<ClientFile> readClientModel(const std::string& fileName, const char* method);

// The file's bytes the same way. A missing file fails with file-not-found (it is never created), an
// unreadable or too large one with a path-access error.
std::vector<uint8_t> readQxoFile(const std::string& fileName, const char* method);

// Writes through a temporary file renamed over the target (its folder matched without regard to case).
// Fails with a path-access error, and the target stays as it was.
void writeQxoFile(const std::string& fileName, const std::vector<uint8_t>& bytes, const char* method);

} // namespace qx
