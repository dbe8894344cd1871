// DecodeLimits: what an image file may cost to decode, checked before and during the decode.
#pragma once

#include "runtime/LoadBudget.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qx::image {

// The largest picture every load may hold whatever the sizes of its files: one 4096 x 4096 texture.
inline constexpr uint64_t kLargeTexturePixels = uint64_t(4096) * 4096;

// What the decoder holds beside the pixels it hands back while it runs, in bytes a pixel: a PNG's inflated
// rows, a progressive JPEG's coefficients (2 bytes a sample of each component). The decoders write the
// picture's words themselves.
inline constexpr uint64_t kDecoderBytesPerPixel = 8;

// What a picture of n pixels may cost a load as a texture, in bytes, at once while it is made: its decoded
// pixels (4 bytes each) and what the decoder holds beside them, the device texture with its chain (a third
// more than its top level, 4 bytes a texel at most), the staging of its top level and the halved levels (4
// bytes a pixel) come to about 22.7 bytes a pixel.
constexpr uint64_t textureBytes(uint64_t pixels)
{
    return pixels * 4 * 6;
}

// What decoding an image file may build for each byte that carries its picture (PictureBytes.h; comments
// and private chunks buy nothing). OpenArena's 2,176 textures and skies decode to at most 4 MB, a median
// 4.8 bytes per byte of file and at most 577 (a flat 1024 x 1024 sky of 7 KB): the factor takes
// photographs and the like. The allowance is one per load, shared by all its pictures: one 4096 x 4096
// texture whatever its file, so many small files that decode to large pictures are refused together once
// it is spent.
inline constexpr rt::ExpansionBound kImageBound{128, textureBytes(kLargeTexturePixels), true};

// Why a picture is refused: its file is too small for the picture it declares, it is no image at all, or
// its file cannot be opened or read (the text callers tell a missing texture by).
inline constexpr const char* kTooLargeForItsFile = "too large for its file";
inline constexpr const char* kNotAnImage = "not an image";
inline constexpr const char* kFileNotFound = "file not found";

// A refusal: why is put in error (when there is one to put it in), and nothing given back.
inline std::nullopt_t refuse(std::string* error, const char* why)
{
    if (error != nullptr) *error = why;
    return std::nullopt;
}

// How many bytes isImageHeader looks at.
inline constexpr size_t kImageHeaderBytes = 32;

// Whether a file's first bytes are those of a format the engine decodes (BMP, JPEG, PNG, GIF, DDS, and a
// TGA header whose fields the TGA decoder takes), so that no other file is read whole.
bool isImageHeader(std::span<const uint8_t> head);

// What a BMP's headers say of its pixel rows: where they start (offBits), the bytes of a row with its
// padding and of its pixels alone, the rows. Nothing when the file is too short to hold the headers.
struct BmpLayout {
    uint64_t infoSize = 0, offBits = 0, rowBytes = 0, pixelBytes = 0, height = 0, compression = 0;
};
std::optional<BmpLayout> bmpLayout(std::span<const uint8_t> bytes);

// What a TGA's header says of its pixel data: its type, where the data starts (after the identification
// and palette), its pixels and their bytes each. Nothing when the file is too short to hold the header.
struct TgaLayout {
    uint32_t type = 0;
    uint64_t dataStart = 0, pixels = 0, pixelBytes = 0;
};
std::optional<TgaLayout> tgaLayout(std::span<const uint8_t> bytes);
// Where a TGA's picture can end: its data start and every pixel's bytes, with a packet byte each when it is
// run-length packed (a packet takes at most one byte more per pixel).
uint64_t tgaPictureEnd(const TgaLayout& layout);

// False when an uncompressed BMP or TGA declares more pixels than its bytes can hold (a BMP's last row
// may lack its padding); other files pass.
bool declaredSizeFits(std::span<const uint8_t> bytes);

// Allocation functions of the decoder: they refuse (return null) once the running decode would hold
// more than its load has left. Outside a DecodeBudget nothing is refused.
void* budgetMalloc(size_t size);
void* budgetRealloc(void* block, size_t size);
void budgetFree(void* block);

// What the running decode may still allocate; without a DecodeBudget, all there is.
uint64_t decodeBytesLeft();

// The decode running on this thread while the object lives: what it holds at once (freed blocks come
// back) may take what was charged to `load`, the image file's own budget, for the decode (`charged`) and
// what the load has left.
class DecodeBudget {
public:
    DecodeBudget(const rt::LoadBudget& load, uint64_t charged);
    ~DecodeBudget();
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // How many decodes this thread has started, for tests that a file was refused before decoding.
    static uint64_t started();
    // How many bytes the decoders have allocated on this thread, freed or not, for tests of what a decode
    // makes on its way.
    static uint64_t allocated();

private:
    size_t previous_;
    bool previousActive_;
};

} // namespace qx::image
