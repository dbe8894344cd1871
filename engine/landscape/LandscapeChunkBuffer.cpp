// LandscapeChunkBuffer: copies a chunk's vertex array into its vertex buffer.
#include "engine/landscape/LandscapeChunkBuffer.h"

#include "engine/core/Error.h"

#include <cstring>

namespace qx::LandscapeChunkBuffer {

void upload(LandscapeChunk& c)
{
    if (!c.VertexBuffer)
        throw Error(QX_ERR_OBJECT_MISSING, "Landscape8", "Object variable or With block variable not set");
    // The byte count asked of the lock is derived from VertexCount, the same count the vertex
    // array is checked against next.
    const int32_t bytes = c.VertexCount * int32_t(sizeof(NormalVertex));
    if (c.VertexCount < 0 || c.Vertices.size() < static_cast<size_t>(c.VertexCount))
        throw Error(QX_ERR_SUBSCRIPT, "Landscape8", "Subscript out of range");
    // Lock can hand back a span shorter than asked, so the copy happens only when it has room for
    // every byte.
    std::span<uint8_t> dst = c.VertexBuffer->Lock(0, bytes);
    const bool fits = dst.size() >= static_cast<size_t>(bytes);
    if (fits) std::memcpy(dst.data(), c.Vertices.data(), static_cast<size_t>(bytes));
    // Unlock runs before the short-buffer error is thrown, so a failed upload never leaves the
    // buffer locked.
    c.VertexBuffer->Unlock();
    if (!fits) throw Error(QX_ERR_SUBSCRIPT, "Landscape8", "Subscript out of range");
}

} // namespace qx::LandscapeChunkBuffer
