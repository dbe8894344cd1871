// OwnPictures: the BMP, TGA and GIF readers behind one door, and what a picture's bytes can make.
#pragma once

#include "engine/platform/image/Image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qx::image {

// A picture's size from its file's header, and the most pixels the file's bytes can make whatever the
// header says: a picture of more pixels than canMake cannot be filled from the file and is refused before
// anything of its size is allocated.
struct PictureSize {
    int32_t width = 0;
    int32_t height = 0;
    uint64_t canMake = 0;

    uint64_t pixels() const { return uint64_t(width) * uint64_t(height); }
    bool fillable() const { return pixels() <= canMake; }
    // Sides the decoders take, and bytes that can fill them.
    bool decodable() const
    {
        return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide && fillable();
    }
};

// Whether the bytes are a BMP ("BM"), a GIF ("GIF87a", "GIF89a") or a TGA whose header fields the TGA
// reader takes: the files these readers decode.
bool isOwnPicture(std::span<const uint8_t> bytes);

// The size and what the bytes can make of a BMP, TGA or GIF, read from its headers without decoding;
// nothing for other files and for headers the reader refuses.
std::optional<PictureSize> ownPictureSize(std::span<const uint8_t> bytes);

// The pixels of a BMP, TGA or GIF; nothing for other files, broken ones and pictures their bytes cannot
// fill.
std::optional<Image> decodeOwnPicture(std::span<const uint8_t> bytes);

// Room for a picture's pixels, sized and counted: every reader here allocates its picture through it.
std::vector<uint32_t> picturePixels(const PictureSize& size);

// How many pixels the readers here have allocated on this thread, for tests that a picture whose bytes
// cannot fill it was refused before its room was made.
uint64_t picturePixelsAllocated();

} // namespace qx::image
