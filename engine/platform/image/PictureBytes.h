// PictureBytes: the bytes of an image file that carry its picture, by which the file grows a load's bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace qx::image {

// The stretches [from, to) of an image file the decoder reads as picture: for a PNG its signature and its
// critical chunks with the transparency chunk, up to the end chunk; for a JPEG every segment but
// application and comment ones, and the entropy-coded data of its scans; for a GIF its header and colour
// table and its first image's descriptor, colour table and data sub-blocks; for a BMP or TGA its pixel data.
// Comments, private chunks, extensions and bytes after the picture carry none. Other files give nothing.
std::vector<std::pair<size_t, size_t>> pictureStretches(std::span<const uint8_t> file);

// Whether a PNG chunk of this type (its four letters) carries picture: the critical chunks, whose type
// starts with a capital letter, and the transparency chunk, ancillary but the picture's alpha.
bool pngChunkCarriesPicture(std::span<const uint8_t> type);

// The picture's bytes of a file, side by side: the file's own when they are one stretch, else a copy.
class PictureBytes {
public:
    explicit PictureBytes(std::span<const uint8_t> file);
    PictureBytes(const PictureBytes&) = delete;
    PictureBytes& operator=(const PictureBytes&) = delete;
    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    std::vector<uint8_t> gathered_;
    std::span<const uint8_t> bytes_;
};

} // namespace qx::image
