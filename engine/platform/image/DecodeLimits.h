// DecodeLimits: what an image file may cost to decode, checked before and during the decode.
#pragma once

#include "runtime/LoadBudget.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qx::image {

// The largest picture every load may hold whatever the sizes of its files: one 4096 x 4096 texture.
inline constexpr uint64_t kLargeTexturePixels = uint64_t(4096) * 4096;

// What a picture of n pixels may cost a load as a texture, in bytes: its decoded pixels and their copy in
// the engine's form (4 bytes each), its mip chain below the top (a third), the staging of its top level and
// the device texture with its chain (4 bytes a texel at most) come to about 4.7 times its 4 bytes a pixel;
// while the decoder runs, it holds about twice the pixels beside the first two.
constexpr uint64_t textureBytes(uint64_t pixels)
{
    return pixels * 4 * 6;
}

// What decoding an image file may build for each of its bytes. OpenArena's 2,176 textures and skies decode
// to at most 4 MB, a median 4.8 bytes per byte of file and at most 577 (a flat 1024 x 1024 sky of 7 KB):
// the factor takes photographs and the like. The allowance is one per load, shared by all its pictures:
// one 4096 x 4096 texture whatever its file, so many small files that decode to large pictures are refused
// together once it is spent.
inline constexpr rt::ExpansionBound kImageBound{128, textureBytes(kLargeTexturePixels), true};

// Why a picture is refused: its file is too small for the picture it declares, or it is no image at all.
inline constexpr const char* kTooLargeForItsFile = "too large for its file";
inline constexpr const char* kNotAnImage = "not an image";

// How many bytes isImageHeader looks at.
inline constexpr size_t kImageHeaderBytes = 32;

// Whether a file's first bytes are those of a format the engine decodes (BMP, JPEG, PNG, GIF, DDS, and a
// TGA header whose fields the TGA decoder takes), so that no other file is read whole.
bool isImageHeader(std::span<const uint8_t> head);

// False when an uncompressed BMP or TGA declares more pixels than its bytes can hold; other files pass.
bool declaredSizeFits(std::span<const uint8_t> bytes);

// Allocation functions of the decoder: they refuse (return null) once the running decode would hold
// more than its load has left. Outside a DecodeBudget nothing is refused.
void* budgetMalloc(size_t size);
void* budgetRealloc(void* block, size_t size);
void budgetFree(void* block);

// The decode running on this thread while the object lives: what it holds at once (freed blocks come
// back) may take what `load`, the image file's own budget, has left after the decode's output.
class DecodeBudget {
public:
    explicit DecodeBudget(const rt::LoadBudget& load);
    ~DecodeBudget();
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

private:
    size_t previous_;
    bool previousActive_;
};

} // namespace qx::image
