// XFileInflate: the compressed X forms (tzip, bzip): MSZIP blocks that each share the last output as dictionary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qx::xfile {

// "xof ", the version, the format and the float size: the header of every X file.
inline constexpr size_t kHeaderBytes = 16;

// The body after the 16-byte header: a 32-bit size of the whole expanded file (header included), then blocks
// of a 16-bit expanded size, a 16-bit packed size, "CK" and raw deflate data. Returns the expanded body.
// Throws rt::FormatError on a bad block, a block that expands to more than it claims, or a total that differs
// from the size given. The total is capped at maxBytes, and charged to the load running on this thread.
std::vector<uint8_t> inflateMsZip(std::span<const uint8_t> body, uint64_t maxBytes = 256ull << 20);

} // namespace qx::xfile
