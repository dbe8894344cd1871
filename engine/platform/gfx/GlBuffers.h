// Vertex and index buffers of the GL device: GL buffer objects written through a kept CPU copy.
#pragma once

#include "engine/platform/gfx/Device.h"
#include "engine/platform/gfx/GlContext.h"

#include <vector>

namespace qx::gfx {

// The storage both buffer kinds share: one GL buffer and a CPU copy of its bytes, so that a lock never
// reads back from the driver; the locked range is uploaded at unlock.
class GlBufferStorage {
public:
    GlBufferStorage(GlContextPtr context, int32_t length, const char* method);
    ~GlBufferStorage();
    GlBufferStorage(const GlBufferStorage&) = delete;
    GlBufferStorage& operator=(const GlBufferStorage&) = delete;

    std::span<uint8_t> lock(int32_t offset, int32_t size);
    void unlock(unsigned target);
    // Moves the buffer to another device's context: the same GL buffer on the same platform (its contexts
    // share their objects), else one made again there from the CPU copy.
    void adopt(const GlContextPtr& to);
    unsigned name() const { return name_; }
    int32_t length() const { return static_cast<int32_t>(bytes_.size()); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void create();

    GlContextPtr context_;
    unsigned name_ = 0;
    std::vector<uint8_t> bytes_;
    int32_t lockOffset_ = -1;
    int32_t lockSize_ = 0;
};

class GlVertexBuffer final : public VertexBuffer {
public:
    GlVertexBuffer(GlContextPtr context, int32_t length, uint32_t fvf);
    ~GlVertexBuffer() override;
    int32_t Length() const override { return storage_.length(); }
    uint32_t Fvf() const override { return fvf_; }
    std::span<uint8_t> Lock(int32_t offset, int32_t size) override;
    void Unlock() override;
    // Drawn by the device whose context `to` is (see GlBufferStorage::adopt).
    void adopt(const GlContextPtr& to);
    unsigned name() const { return storage_.name(); }
    const std::vector<uint8_t>& bytes() const { return storage_.bytes(); }
    // Unique over the process, and bumped at every unlock: together they name the buffer's contents.
    uint64_t id() const { return id_; }
    uint64_t version() const { return version_; }
    // The device notes here the batch of held-back draws that reads this buffer (see GlContext).
    void markQueued(uint64_t batch) { queuedIn_ = batch; }

private:
    void settleIfQueued();

    GlContextPtr context_;
    GlBufferStorage storage_;
    uint32_t fvf_;
    uint64_t id_;
    uint64_t version_ = 0;
    uint64_t queuedIn_ = 0;
};

class GlIndexBuffer : public IndexBuffer {
public:
    GlIndexBuffer(GlContextPtr context, int32_t length, int32_t format);
    int32_t Length() const override { return storage_.length(); }
    int32_t Format() const override { return format_; }
    std::span<uint8_t> Lock(int32_t offset, int32_t size) override { return storage_.lock(offset, size); }
    void Unlock() override;
    void adopt(const GlContextPtr& to) { storage_.adopt(to); }
    unsigned name() const { return storage_.name(); }
    const std::vector<uint8_t>& bytes() const { return storage_.bytes(); }
    // The largest index stored, for checking draws against their vertex buffer.
    uint32_t maxIndex() const { return maxIndex_; }

private:
    GlBufferStorage storage_;
    int32_t format_;
    uint32_t maxIndex_ = 0;
};

} // namespace qx::gfx
