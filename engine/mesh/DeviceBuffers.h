// The device buffers a water grid keeps: one index buffer and one vertex buffer, shared by duplicated meshes.
#pragma once

#include "engine/platform/gfx/Device.h"

namespace qx {

class DeviceIndexBuffer {
public:
    explicit DeviceIndexBuffer(gfx::IndexBufferPtr buffer) : Buffer(std::move(buffer)) {}
    gfx::IndexBufferPtr Buffer;
};

class DeviceVertexBuffer {
public:
    explicit DeviceVertexBuffer(gfx::VertexBufferPtr buffer) : Buffer(std::move(buffer)) {}
    gfx::VertexBufferPtr Buffer;
};

} // namespace qx
