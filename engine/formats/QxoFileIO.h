// Reading and writing whole object container files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// The file's bytes, opened read-only through the case-insensitive path mapping. A missing file fails
// with file-not-found (it is never created), an unreadable or too large one with a path-access error.
std::vector<uint8_t> readQxoFile(const std::string& fileName, const char* method);

// Writes through a temporary file renamed over the target (its folder matched without regard to case).
// Fails with a path-access error, and the target stays as it was.
void writeQxoFile(const std::string& fileName, const std::vector<uint8_t>& bytes, const char* method);

} // namespace qx
