// The device interface: the part of a Direct3D 8 device the engine draws with, and its resources.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/platform/gfx/GfxTypes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace qx::gfx {

// A texture with its mip levels. Lock hands out a CPU copy of one level in the texture's format,
// rows top to bottom with pitch width x bytes per pixel; Unlock uploads it.
class Texture {
public:
    virtual ~Texture() = default;
    virtual int32_t Width(int32_t level = 0) const = 0;
    virtual int32_t Height(int32_t level = 0) const = 0;
    virtual int32_t Format() const = 0;
    virtual int32_t LevelCount() const = 0;
    // Bytes of the level, valid until UnlockRect; throws qx::Error for a bad level or a second lock.
    virtual std::span<uint8_t> LockRect(int32_t level, int32_t* pitch) = 0;
    virtual void UnlockRect(int32_t level) = 0;
    // Copy of a level's pixels as they are stored on the device.
    virtual SurfaceData ReadLevel(int32_t level) = 0;
    // Writes a whole level from `bytes`, its rows `pitch` bytes apart in the texture's format: the same as
    // writing them through LockRect and UnlockRect, which a device may spare its copy of the level.
    virtual void WriteLevel(int32_t level, std::span<const uint8_t> bytes, int32_t pitch)
    {
        int32_t lockedPitch = 0;
        const std::span<uint8_t> data = LockRect(level, &lockedPitch);
        const auto row = static_cast<size_t>(std::max(0, std::min(pitch, lockedPitch)));
        for (size_t y = 0; y < static_cast<size_t>(Height(level)); ++y) {
            const size_t from = y * static_cast<size_t>(pitch), to = y * static_cast<size_t>(lockedPitch);
            if (from + row > bytes.size() || to + row > data.size()) break;
            std::memcpy(data.data() + to, bytes.data() + from, row);
        }
        UnlockRect(level);
    }
};

// A vertex buffer of a vertex type, kept on the device; Lock writes through a CPU copy.
class VertexBuffer {
public:
    virtual ~VertexBuffer() = default;
    virtual int32_t Length() const = 0;
    virtual uint32_t Fvf() const = 0;
    // Bytes [offset, offset + size) (size 0: to the end); throws qx::Error when out of range.
    virtual std::span<uint8_t> Lock(int32_t offset, int32_t size) = 0;
    virtual void Unlock() = 0;
};

// An index buffer of 16-bit (FMT_INDEX16) or 32-bit (FMT_INDEX32) indices.
constexpr int32_t FMT_INDEX16 = 101;
constexpr int32_t FMT_INDEX32 = 102;

class IndexBuffer {
public:
    virtual ~IndexBuffer() = default;
    virtual int32_t Length() const = 0;
    virtual int32_t Format() const = 0;
    virtual std::span<uint8_t> Lock(int32_t offset, int32_t size) = 0;
    virtual void Unlock() = 0;
};

using TexturePtr = std::shared_ptr<Texture>;

// The faces of a cube texture, in the device's order.
enum CubeMapFace : int32_t {
    CUBEMAP_FACE_POSITIVE_X = 0,
    CUBEMAP_FACE_NEGATIVE_X = 1,
    CUBEMAP_FACE_POSITIVE_Y = 2,
    CUBEMAP_FACE_NEGATIVE_Y = 3,
    CUBEMAP_FACE_POSITIVE_Z = 4,
    CUBEMAP_FACE_NEGATIVE_Z = 5,
};

// A cube texture: six square faces of one edge, each with its mip levels. It is bound to a stage like a
// texture. Face(f) is face f as a texture of its own: it locks, reads back and is a render target. A cube
// locks only through its faces: its own LockRect, UnlockRect and ReadLevel throw qx::Error.
class CubeTexture : public Texture {
public:
    // Throws qx::Error for a face outside 0 to 5.
    virtual TexturePtr Face(int32_t face) = 0;
};

using CubeTexturePtr = std::shared_ptr<CubeTexture>;
using VertexBufferPtr = std::shared_ptr<VertexBuffer>;
using IndexBufferPtr = std::shared_ptr<IndexBuffer>;

// The device. Calls run in the order they are made; a failing call throws qx::Error with the
// device's error code. Getters answer from copies kept by the device (no round trip to the driver).
class Device {
public:
    virtual ~Device() = default;

    virtual const PresentParameters& GetPresentParameters() const = 0;
    virtual Caps GetDeviceCaps() const = 0;
    virtual int64_t GetAvailableTextureMem() const = 0;
    // Resizes the back buffer and window surface to the new parameters; throws when refused.
    virtual void Reset(const PresentParameters& params) = 0;

    virtual void SetTransform(int32_t type, const QX_MATRIX& m) = 0;
    virtual QX_MATRIX GetTransform(int32_t type) const = 0;
    virtual void SetViewport(const Viewport& vp) = 0;
    virtual Viewport GetViewport() const = 0;

    virtual void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    // Shows the back buffer on the device window, or on overrideWindow (an X11 window id) when non-zero.
    virtual void Present(int32_t overrideWindow = 0) = 0;
    // Lets go of the surface on the device window once that window is gone with its client: the server hands
    // the window's id to a later window, and no surface can be made on that one while this one holds the id.
    // Present shows nothing on the device window afterwards; drawing into the back buffer goes on.
    virtual void ReleaseWindowSurface() = 0;

    virtual void SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual uint32_t GetRenderState(uint32_t state) const = 0;
    virtual void SetTextureStageState(int32_t stage, uint32_t type, uint32_t value) = 0;
    virtual uint32_t GetTextureStageState(int32_t stage, uint32_t type) const = 0;
    virtual void SetTexture(int32_t stage, const TexturePtr& texture) = 0;
    virtual TexturePtr GetTexture(int32_t stage) const = 0;

    virtual void SetMaterial(const Material& material) = 0;
    virtual Material GetMaterial() const = 0;
    virtual void SetLight(int32_t index, const Light& light) = 0;
    virtual void LightEnable(int32_t index, bool enable) = 0;
    virtual void SetClipPlane(int32_t index, const QX_PLANE& plane) = 0;

    virtual TexturePtr CreateTexture(int32_t width, int32_t height, int32_t levels, int32_t format) = 0;
    virtual VertexBufferPtr CreateVertexBuffer(int32_t length, uint32_t fvf) = 0;
    virtual IndexBufferPtr CreateIndexBuffer(int32_t length, int32_t format) = 0;
    // A cube texture of edge x edge texels per face; levels 0: the whole chain.
    virtual CubeTexturePtr CreateCubeTexture(int32_t edge, int32_t levels, int32_t format) = 0;

    virtual void SetVertexShader(uint32_t fvf) = 0;
    virtual uint32_t GetVertexShader() const = 0;
    virtual void SetStreamSource(int32_t stream, const VertexBufferPtr& buffer, int32_t stride) = 0;
    virtual void SetIndices(const IndexBufferPtr& buffer, int32_t baseVertexIndex) = 0;
    virtual void DrawPrimitive(int32_t type, int32_t startVertex, int32_t primCount) = 0;
    virtual void DrawIndexedPrimitive(int32_t type, int32_t minIndex, int32_t numVertices, int32_t startIndex,
                                      int32_t primCount) = 0;
    virtual void DrawPrimitiveUP(int32_t type, int32_t primCount, const void* vertices, int32_t stride) = 0;
    virtual void DrawIndexedPrimitiveUP(int32_t type, int32_t minIndex, int32_t numVertices, int32_t primCount,
                                        const void* indices, int32_t indexFormat, const void* vertices,
                                        int32_t stride) = 0;

    // Where drawing and Clear go: level 0 of a texture (with a depth buffer of its size that the device
    // keeps), or the back buffer for none. Sets the viewport to the whole target. The texture's rows
    // read top to bottom as the picture does, as on the back buffer.
    virtual void SetRenderTarget(TexturePtr target) = 0;
    virtual TexturePtr GetRenderTarget() const = 0;

    // The back buffer's pixels in its format, rows top to bottom.
    virtual SurfaceData ReadBackBuffer() = 0;
    // Copies pixels (any colour format of the device) onto the back buffer with its top-left at (x, y),
    // ignoring every render state, as a raw surface copy does.
    virtual void CopyToBackBuffer(const SurfaceData& pixels, int32_t x, int32_t y) = 0;
};

using DevicePtr = std::shared_ptr<Device>;

} // namespace qx::gfx
