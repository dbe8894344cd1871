// Vertex and index buffers of the GL device.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gfx/GlBuffers.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/ExitGate.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>

namespace qx::gfx {

namespace {
// The largest buffer accepted, 256 MiB; the constructor refuses anything above it or below 1 byte.
constexpr int32_t maxBufferBytes = 256 * 1024 * 1024;
// The source of GlVertexBuffer ids: it is pre-incremented, so the first id is 1, and atomic, so
// buffers made on different threads never share one.
std::atomic<uint64_t> lastBufferId{0};
}

GlBufferStorage::GlBufferStorage(GlContextPtr context, int32_t length, const char* method)
    : context_(std::move(context))
{
    if (length < 1 || length > maxBufferBytes) throw Error(QX_ERR_DEVICE, method, "buffer length out of range");
    bytes_.assign(static_cast<size_t>(length), 0);
    // Past the exit gate the buffer is its CPU copy alone.
    const DriverCall driver;
    if (driver) create();
}

void GlBufferStorage::create()
{
    context_->use();
    glGenBuffers(1, &name_);
    // The copy-write target is not used for drawing, so uploading through it leaves the array and
    // element bindings as they were.
    glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    glBufferData(GL_COPY_WRITE_BUFFER, length(), bytes_.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

void GlBufferStorage::adopt(const GlContextPtr& to)
{
    if (to == context_) return;
    const DriverCall driver;
    if (!driver) return;
    // Contexts of one platform share their objects, so only the owning context changes; otherwise
    // the old name is deleted in the old context and the buffer is made again from the CPU copy.
    const bool shared = &to->platform() == &context_->platform();
    if (!shared) {
        context_->use();
        glDeleteBuffers(1, &name_);
    }
    // context_ must change before create(), which makes the new context current.
    context_ = to;
    if (!shared) create();
}

GlBufferStorage::~GlBufferStorage()
{
    const DriverCall driver;
    if (!driver) return;
    context_->use();
    glDeleteBuffers(1, &name_);
}

std::span<uint8_t> GlBufferStorage::lock(int32_t offset, int32_t size)
{
    // A lockOffset_ of -1 marks the buffer as unlocked; only one lock may be open at a time.
    if (lockOffset_ >= 0) throw Error(QX_ERR_DEVICE, "Lock", "the buffer is already locked");
    const int32_t len = length();
    // Comparing size with len - offset avoids the overflow that offset + size could give; a size
    // of 0 means up to the end, so length 100 and offset 40 give 60 bytes.
    if (offset < 0 || size < 0 || offset > len || size > len - offset)
        throw Error(QX_ERR_DEVICE, "Lock", "range outside the buffer");
    if (size == 0) size = len - offset;
    lockOffset_ = offset;
    lockSize_ = size;
    return std::span<uint8_t>(bytes_.data() + offset, static_cast<size_t>(size));
}

void GlBufferStorage::unlock(unsigned target)
{
    if (lockOffset_ < 0) throw Error(QX_ERR_DEVICE, "Unlock", "the buffer is not locked");
    const DriverCall driver;
    if (driver) {
        context_->use();
        glBindBuffer(target, name_);
        if (lockOffset_ == 0 && lockSize_ == length())
            glBufferData(target, lockSize_, bytes_.data(), GL_DYNAMIC_DRAW); // whole buffer: orphan, no stall
        else
            glBufferSubData(target, lockOffset_, lockSize_, bytes_.data() + lockOffset_);
        glBindBuffer(target, 0);
    }
    lockOffset_ = -1;
    lockSize_ = 0;
}

GlVertexBuffer::GlVertexBuffer(GlContextPtr context, int32_t length, uint32_t fvf)
    : context_(context), storage_(std::move(context), length, "CreateVertexBuffer"), fvf_(fvf), id_(++lastBufferId)
{
}

GlVertexBuffer::~GlVertexBuffer()
{
    const DriverCall driver;
    if (driver) settleIfQueued();
}

// Held-back draws read the CPU copy when they go out, so it must not change or vanish before.
void GlVertexBuffer::settleIfQueued()
{
    // A queuedIn_ of 0 means no batch was noted; the context settles only when the noted batch is
    // still its pending one.
    if (queuedIn_ != 0 && queuedIn_ == context_->pendingBatch) context_->settle();
}

std::span<uint8_t> GlVertexBuffer::Lock(int32_t offset, int32_t size)
{
    const DriverCall driver;
    if (driver) settleIfQueued();
    return storage_.lock(offset, size);
}

void GlVertexBuffer::adopt(const GlContextPtr& to)
{
    if (to == context_) return;
    const DriverCall driver;
    if (!driver) return;
    settleIfQueued();
    storage_.adopt(to);
    context_ = to;
}

void GlVertexBuffer::Unlock()
{
    storage_.unlock(GL_COPY_WRITE_BUFFER);
    // Every unlock bumps the version even if no byte changed, so (id, version) changes with each
    // write.
    ++version_;
}

GlIndexBuffer::GlIndexBuffer(GlContextPtr context, int32_t length, int32_t format)
    : storage_(std::move(context), length, "CreateIndexBuffer"), format_(format)
{
    if (format != FMT_INDEX16 && format != FMT_INDEX32)
        throw Error(QX_ERR_DEVICE, "CreateIndexBuffer", "unknown index format");
}

void GlIndexBuffer::Unlock()
{
    storage_.unlock(GL_COPY_WRITE_BUFFER);
    const std::vector<uint8_t>& b = storage_.bytes();
    // Scans the whole CPU copy, not only the locked range, reading little-endian indices: bytes
    // 0x34 0x12 give 0x1234, and trailing bytes short of a full index are ignored.
    uint32_t m = 0;
    if (format_ == FMT_INDEX16) {
        for (size_t i = 0; i + 1 < b.size(); i += 2)
            m = std::max<uint32_t>(m, static_cast<uint32_t>(b[i] | (b[i + 1] << 8)));
    } else {
        for (size_t i = 0; i + 3 < b.size(); i += 4)
            m = std::max(m, static_cast<uint32_t>(b[i]) | (static_cast<uint32_t>(b[i + 1]) << 8) |
                                (static_cast<uint32_t>(b[i + 2]) << 16) | (static_cast<uint32_t>(b[i + 3]) << 24));
    }
    maxIndex_ = m;
}

} // namespace qx::gfx
