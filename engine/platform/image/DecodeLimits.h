// DecodeLimits: what an image file may cost to decode, checked before and during the decode.
#pragma once

#include "runtime/LoadBudget.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qx::image {

// What decoding an image file may build for each of its bytes: its pixels (4 bytes each) and what the
// decoder holds at once beside them (about twice the pixels). OpenArena's 2,176 textures and skies decode
// to at most 4 MB, a median 4.8 bytes per byte of file and at most 577 (a flat 1024 x 1024 sky of 7 KB):
// the allowance takes every picture up to 2048 x 2048 whatever its file, the factor photographs beyond.
inline constexpr rt::ExpansionBound kImageBound{128, uint64_t(64) << 20};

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
