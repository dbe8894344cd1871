// PictureRead: reads an open image file only as far as the bytes that carry its picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qx::image {

// Where an image file's bytes lie: `size` bytes from `start` of the file open on fd (a file on disk from its
// start, or an entry inside an archive). Nothing outside the range is read.
struct FileRange {
    int fd = -1;
    uint64_t start = 0;
    uint64_t size = 0;
};

// Larger image files (or archive entries) are not read.
inline constexpr uint64_t kMaxImageFileBytes = uint64_t(1) << 30;

// The picture's bytes of an image file's range, its first bytes read first: nothing, with why in error, when
// they are not those of an image ("not an image"), the range is larger than kMaxImageFileBytes ("file
// too large") or cannot be read ("file not found"); else readPicture's bytes.
std::optional<std::vector<uint8_t>> readImageRange(const FileRange& file, std::string* error);

// The bytes of the image file in the range (starting with a header isImageHeader takes) that its decoder
// reads, as a file of the same format, read with pread from the range's start:
// - PNG: the signature and the chunks that carry the picture (PictureBytes.h) up to the end chunk; text,
//   profiles and private chunks are passed over unread by their lengths;
// - JPEG: up to the end of image, without the comment and application segments the decoder does not read
//   (it reads the JFIF and Adobe ones), passed over unread by their lengths;
// - GIF: up to the end of the first image, with the fields of its graphic control extension; extensions
//   are walked over (their lengths are spread through them) and left out;
// - BMP, TGA, DDS: the headers, palette and pixel data the header declares.
// Whatever follows the picture is never read. Nothing when a read fails.
std::optional<std::vector<uint8_t>> readPicture(const FileRange& file);

// Fills `into` from offset `at` of the file open on fd, again after interruptions and short reads; false
// when the file ends first or a read fails. The descriptor's position is neither used nor moved.
bool readFileBytes(int fd, uint64_t at, std::span<uint8_t> into);

// The bytes this thread has read from files through these reads, for tests that a read stops at the picture.
uint64_t pictureBytesRead();

} // namespace qx::image
