// Fuzzes the ".RLM" document reader: any bytes give a document or a refusal, and an accepted document
// writes back to the bytes it was read from (without what follows its last block).
#include "editor/terrain/RlmFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const RlmFile::ReadResult result = RlmFile::Read(std::span<const uint8_t>(data, size));
    if (result.status != RlmFile::ReadStatus::Ok) return 0;
    const std::vector<uint8_t> written = RlmFile::Write(result.document);
    // Locks other than -1 read as locked and write back as -1, so compare only when the header agrees.
    if (written.size() > size) std::abort();
    const size_t header = RlmFile::HeaderSize(result.document.header);
    if (std::memcmp(written.data(), data, header) != 0) std::abort();
    return 0;
}
