// Image: decoded pixels as packed ARGB, rows top to bottom, and the decoders of image files.
#pragma once

#include "runtime/LoadBudget.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qx::image {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> argb; // width x height, row by row from the top

    uint32_t at(int32_t x, int32_t y) const
    {
        return argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// The largest side the decoders accept; larger images are refused before any allocation.
inline constexpr int32_t kMaxImageSide = 16384;

// Called with a picture's size from its file's header, after its decode was charged and before decoding,
// to charge the load for what will be made of the picture. What it throws (a charge the load refuses)
// passes to the caller, and nothing is decoded.
using BeforeDecode = std::function<void(int32_t width, int32_t height)>;

// The file a picture's bytes were read from, known by what it is (qx::boundIdentity of the names door's
// answer): its picture's bytes grow a load's bound once however many names reach it, and a copy of it, a
// file of its own, grows it again. Bytes given with no file grow it once per content: the same picture's
// bytes decoded again within a load add nothing.
using PictureFile = std::optional<rt::LoadBudget::FileIdentity>;

// Decodes a BMP, JPG, PNG, TGA or GIF (first frame) file's bytes, rows from the top whichever way the file
// stores them (a BMP stored top-down, its height negative, gives the same Image as stored bottom-up).
// Nothing for anything else ("not an image"), a broken file (a JPEG without a scan, or whose scans code
// with a table it never defines, among them), a declared size the file's bytes cannot make ("file too short
// for its declared image size": for a JPEG, first scans too short to code its blocks, JpegScans.h), a JPEG
// whose scans ask too much work, or a picture its bytes cannot make or whose decode passes what the load may
// build ("too large for its file": a PNG's rows past what its image data can inflate to, PngData.h, and
// DecodeLimits.h); why is put in error. The decode is charged against the bound the bytes grow (as `file`'s).
std::optional<Image> decodeImage(std::span<const uint8_t> bytes, std::string* error = nullptr,
                                 const BeforeDecode& beforeDecode = {}, const PictureFile& file = std::nullopt);

// The bytes of the image file open on fd that carry its picture (PictureRead.h: what follows the picture,
// comments and private chunks are never read), read with pread from its start whatever the descriptor's
// position (the descriptor stays open, the caller's). The file is sized and its first bytes read before the
// rest: nothing, with why in error, when the descriptor is no regular file ("not a regular file", nothing
// read), the file does not start as an image ("not an image"), is larger than any image the engine reads
// ("file too large") or cannot be read ("file not found").
std::optional<std::vector<uint8_t>> readImageFile(int fd, std::string* error = nullptr);

// The same for the file at path, opened once, not blocking (a FIFO swapped in never holds the read), and
// checked on its descriptor: "file not found" when it cannot be opened.
std::optional<std::vector<uint8_t>> readImageFile(const std::string& path, std::string* error = nullptr);

// Decodes an image file of either kind: DDS files by their magic, the rest through decodeImage.
// Cube maps give their first face. Nothing when the file is unreadable or malformed; why is put in error.
std::optional<Image> loadImageFile(int fd, std::string* error = nullptr, const BeforeDecode& beforeDecode = {});
std::optional<Image> loadImageFile(const std::string& path, std::string* error = nullptr,
                                   const BeforeDecode& beforeDecode = {});

// Scales an image to the given size, by nearest point or by linear filtering. An image already of that
// size is copied, or given back as it is when the caller gives it up.
Image resize(const Image& source, int32_t width, int32_t height, bool linear);
Image resize(Image&& source, int32_t width, int32_t height, bool linear);

// The next mip level: half the size (at least 1), each texel the mean of the 2 x 2 block it covers.
Image halve(const Image& source);
// The same in the picture's own words: it becomes its next level, nothing allocated.
void halveInPlace(Image& picture);

} // namespace qx::image
