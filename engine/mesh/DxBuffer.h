// DxBuffer: a block of bytes a mesh keeps beside it (the face adjacency of an optimised mesh).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qx {

// Held in 32-bit words, so that adjacency entries can be read in place; the size is rounded up to whole words.
class DxBuffer {
public:
    explicit DxBuffer(size_t bytes) : words_((bytes + 3) / 4, 0) {}

    size_t GetBufferSize() const { return words_.size() * 4; }
    std::span<uint32_t> words() { return words_; }
    std::span<const uint32_t> words() const { return words_; }

private:
    std::vector<uint32_t> words_;
};

} // namespace qx
