// OwnPictures: the dispatch to the BMP, TGA and GIF readers and the count of the pixels they allocate.
#include "engine/platform/image/OwnPictures.h"

#include "engine/core/LargeBlocks.h"
#include "engine/platform/image/BmpPixels.h"
#include "engine/platform/image/GifPixels.h"
#include "engine/platform/image/TgaPixels.h"

namespace qx::image {

namespace ownpictures {

// Counted per thread and never reset here, so a test reads it before and after a decode on the
// same thread and compares the two.
thread_local uint64_t allocatedPixels = 0;

} // namespace ownpictures

bool isOwnPicture(std::span<const uint8_t> bytes)
{
    return isBmp(bytes) || isGif(bytes) || isTga(bytes);
}

std::optional<PictureSize> ownPictureSize(std::span<const uint8_t> bytes)
{
    if (isBmp(bytes)) return bmpSize(bytes);
    if (isGif(bytes)) return gifSize(bytes);
    if (isTga(bytes)) return tgaSize(bytes);
    return std::nullopt;
}

std::optional<Image> decodeOwnPicture(std::span<const uint8_t> bytes)
{
    // BMP is tested before GIF and TGA, so the first reader whose test takes the bytes decodes
    // them; the same order holds for the size and the check above.
    if (isBmp(bytes)) return decodeBmp(bytes);
    if (isGif(bytes)) return decodeGif(bytes);
    if (isTga(bytes)) return decodeTga(bytes);
    return std::nullopt;
}

std::vector<uint32_t> picturePixels(const PictureSize& size)
{
    std::vector<uint32_t> argb;
    reserveLarge(argb, size_t(size.pixels()));
    argb.resize(size_t(size.pixels()));
    // The declared pixel count is added only after the vector has its full size, so a refused
    // picture that never reaches here adds nothing.
    ownpictures::allocatedPixels += size.pixels();
    return argb;
}

uint64_t picturePixelsAllocated()
{
    return ownpictures::allocatedPixels;
}

} // namespace qx::image
