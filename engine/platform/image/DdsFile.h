// DdsFile: reader of DDS textures (uncompressed RGB and luminance, DXT1/3/5, cube maps), top level only.
#pragma once

#include "engine/platform/image/Image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qx::image {

struct DdsFile {
    bool cube = false;
    int32_t mipCount = 1;
    // Level 0 of each face: one face for a plain texture, six (+X, -X, +Y, -Y, +Z, -Z) for a cube map.
    std::vector<Image> faces;
};

// Whether the bytes start with the DDS magic.
bool isDds(std::span<const uint8_t> bytes);

// How many bytes from its start readDds takes of a file that starts with this header: the header and every
// level of every face; the header's own 128 when it is no DDS header readDds takes.
uint64_t ddsFileBytes(std::span<const uint8_t> header);

// Reads a DDS file's bytes. Every size, count and offset is checked against the data; a malformed or
// unsupported file gives nothing and says why in error. `beforeDecode` is called with the faces' size
// before their pixels are made, and the faces' pixel data grows the load's bound as `file`'s, as decodeImage
// does.
std::optional<DdsFile> readDds(std::span<const uint8_t> bytes, std::string* error = nullptr,
                               const BeforeDecode& beforeDecode = {}, const PictureFile& file = std::nullopt);

} // namespace qx::image
