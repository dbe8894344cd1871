// DecodeLimits: what an image file may cost to decode, checked before and during the decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qx::image {

// The most memory one decode may hold at once (its output included).
inline constexpr size_t kMaxDecodeBytes = size_t(256) << 20;

// False when an uncompressed BMP or TGA declares more pixels than its bytes can hold; other files pass.
bool declaredSizeFits(std::span<const uint8_t> bytes);

// Allocation functions of the decoder: they refuse (return null) once the running decode would hold
// more than its budget. Outside a DecodeBudget nothing is refused.
void* budgetMalloc(size_t size);
void* budgetRealloc(void* block, size_t size);
void budgetFree(void* block);

// The budget of the decode running on this thread while the object lives.
class DecodeBudget {
public:
    explicit DecodeBudget(size_t bytes);
    ~DecodeBudget();
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

private:
    size_t previous_;
    bool previousActive_;
};

} // namespace qx::image
