// DecodeLimits: the declared-size check of uncompressed BMP and TGA files and the decoder's memory budget.
#include "engine/platform/image/DecodeLimits.h"

#include "engine/core/LargeBlocks.h"
#include "engine/platform/image/ByteOrder.h"
#include "engine/platform/image/DdsFile.h"
#include "engine/platform/image/TgaPixels.h"

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace qx::image {

namespace {

// Checks before decoding that an uncompressed BMP or TGA holds the bytes its header declares,
// recognises image headers, and meters the decoder's allocations against a per-thread budget.
// bmpLayout and tgaLayout read the header fields that the fit checks and tgaPictureEnd use.
// DecodeBudget sets this thread's budget from a load's limit and puts the previous one back when
// it is destroyed, so budgets nest. budgetMalloc, budgetRealloc and budgetFree charge and refund
// that budget through a size word stored in front of each block. The allocation counter runs with
// or without a budget.
thread_local size_t budgetLeft = 0;
thread_local bool budgetActive = false;
thread_local uint64_t decodesStarted = 0;
thread_local uint64_t bytesAllocated = 0;

// Each block carries its size in front, so freeing gives the budget back.
constexpr size_t kHeader = alignof(std::max_align_t);

// Types 1, 2 and 3 are the uncompressed colour-mapped, true-colour and grey TGAs. For example, 64
// x 64 at 24 bits with no ID and no palette needs 18 + 4096 * 3 = 12306 bytes.
bool tgaFits(std::span<const uint8_t> b)
{
    const auto layout = tgaLayout(b);
    if (!layout) return true; // too short to be a TGA: the decoder refuses it
    if (layout->type != 1 && layout->type != 2 && layout->type != 3) return true; // run-length packed
    return layout->dataStart + layout->pixels * layout->pixelBytes <= b.size();
}

bool bmpFits(std::span<const uint8_t> b)
{
    const auto layout = bmpLayout(b);
    if (!layout) return true;
    // Run-length and embedded JPEG or PNG data can be smaller than the picture.
    const uint64_t compression = layout->compression;
    // Compression 0, 3 and 6 store plain pixel rows, whose size follows from the header alone.
    if (compression != 0 && compression != 3 && compression != 6) return true;
    if (layout->height == 0) return true;
    // The 14-byte file header and the info header come first, then full rows. Only the last row
    // may lack padding. For example, width 10 at 24 bits gives rowBytes 32 and pixelBytes 30, so
    // height 4 needs 14 + 40 + 96 + 30 = 180 bytes.
    return 14 + layout->infoSize + layout->rowBytes * (layout->height - 1) + layout->pixelBytes <= b.size();
}

bool hasMagic(std::span<const uint8_t> b, const char* magic)
{
    const size_t n = std::strlen(magic);
    return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
}

} // namespace

std::optional<BmpLayout> bmpLayout(std::span<const uint8_t> b)
{
    if (b.size() < 26) return std::nullopt;
    BmpLayout l;
    l.infoSize = le32(b, 14);
    l.offBits = le32(b, 10);
    uint64_t width = 0, bits = 0;
    if (l.infoSize == 12) {
        width = le16(b, 18);
        l.height = le16(b, 20);
        bits = le16(b, 24);
    } else {
        if (b.size() < 34) return std::nullopt;
        const auto w = static_cast<int32_t>(le32(b, 18)), h = static_cast<int32_t>(le32(b, 22));
        // A negative height marks top-down rows. Widening to int64 first keeps negating INT32_MIN
        // defined.
        width = static_cast<uint64_t>(w < 0 ? -int64_t(w) : int64_t(w));
        l.height = static_cast<uint64_t>(h < 0 ? -int64_t(h) : int64_t(h));
        bits = le16(b, 28);
        l.compression = le32(b, 30);
    }
    l.rowBytes = (width * bits + 31) / 32 * 4;
    l.pixelBytes = (width * bits + 7) / 8;
    return l;
}

std::optional<TgaLayout> tgaLayout(std::span<const uint8_t> b)
{
    if (b.size() < 18) return std::nullopt;
    TgaLayout l;
    l.type = b[2];
    // The palette is present only when the colour-map type byte is nonzero: its entry count times
    // its entry bits rounded up to bytes.
    const uint64_t paletteBytes = b[1] != 0 ? uint64_t(le16(b, 5)) * ((uint64_t(b[7]) + 7) / 8) : 0;
    l.dataStart = 18 + uint64_t(b[0]) + paletteBytes;
    l.pixels = uint64_t(le16(b, 12)) * le16(b, 14);
    l.pixelBytes = (uint64_t(b[16]) + 7) / 8;
    return l;
}

uint64_t tgaPictureEnd(const TgaLayout& layout)
{
    const uint64_t packet = layout.type >= 9 ? 1 : 0;
    return layout.dataStart + layout.pixels * (layout.pixelBytes + packet);
}

bool isImageHeader(std::span<const uint8_t> head)
{
    return hasMagic(head, "BM") || hasMagic(head, "\xFF\xD8\xFF") || hasMagic(head, "\x89PNG\r\n\x1A\n") ||
           hasMagic(head, "GIF87a") || hasMagic(head, "GIF89a") || isDds(head) || isTga(head);
}

bool declaredSizeFits(std::span<const uint8_t> bytes)
{
    if (hasMagic(bytes, "BM")) return bmpFits(bytes);
    // PNG, JPEG and GIF are compressed; a TGA has no magic, so whatever else the decoder takes is one.
    if (hasMagic(bytes, "\x89PNG") || hasMagic(bytes, "\xFF\xD8") || hasMagic(bytes, "GIF8")) return true;
    return tgaFits(bytes);
}

void* budgetMalloc(size_t size)
{
    // This keeps size + kHeader from wrapping.
    if (size > std::numeric_limits<size_t>::max() - kHeader) return nullptr;
    if (budgetActive && size > budgetLeft) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) return nullptr;
    // A decoder's output and planes are written whole right away: fault them in 2 MB at a time.
    adviseHugePages(block, size + kHeader);
    std::memcpy(block, &size, sizeof size);
    if (budgetActive) budgetLeft -= size;
    bytesAllocated += size;
    return block + kHeader;
}

void budgetFree(void* block)
{
    if (block == nullptr) return;
    auto* start = static_cast<unsigned char*>(block) - kHeader;
    size_t size = 0;
    std::memcpy(&size, start, sizeof size);
    if (budgetActive) budgetLeft += size;
    std::free(start);
}

void* budgetRealloc(void* block, size_t size)
{
    if (block == nullptr) return budgetMalloc(size);
    // The new block is taken before the old is freed, so growing 1 MB to 2 MB needs 2 MB left
    // while the 1 MB is still charged.
    void* grown = budgetMalloc(size);
    if (grown == nullptr) return nullptr;
    size_t old = 0;
    std::memcpy(&old, static_cast<unsigned char*>(block) - kHeader, sizeof old);
    std::memcpy(grown, block, old < size ? old : size);
    budgetFree(block);
    return grown;
}

uint64_t decodeBytesLeft()
{
    return budgetActive ? budgetLeft : std::numeric_limits<uint64_t>::max();
}

DecodeBudget::DecodeBudget(const rt::LoadBudget& load, uint64_t charged)
    : previous_(budgetLeft), previousActive_(budgetActive)
{
    const uint64_t left = load.limit() - load.used();
    // What was charged for this decode is already in used(), so it is handed back, capped at
    // used(). For example, limit 100, used 60 and charged 20 give 40 + 20 = 60.
    budgetLeft = size_t(std::min<uint64_t>(std::numeric_limits<size_t>::max(), left + std::min(charged, load.used())));
    budgetActive = true;
    ++decodesStarted;
}

uint64_t DecodeBudget::started()
{
    return decodesStarted;
}

uint64_t DecodeBudget::allocated()
{
    return bytesAllocated;
}

DecodeBudget::~DecodeBudget()
{
    // Restoring the saved state lets an inner budget end without clearing an outer one.
    budgetLeft = previous_;
    budgetActive = previousActive_;
}

} // namespace qx::image
