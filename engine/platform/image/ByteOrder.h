// ByteOrder: the unsigned fields of image headers, little- and big-endian; callers check the bytes are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qx::image {

inline uint32_t le16(std::span<const uint8_t> b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8);
}

inline uint32_t le32(std::span<const uint8_t> b, size_t at)
{
    return le16(b, at) | (le16(b, at + 2) << 16);
}

inline uint32_t be32(std::span<const uint8_t> b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | uint32_t(b[at + 3]);
}

} // namespace qx::image
