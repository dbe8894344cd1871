// One OpenGL compatibility context of a device, shared by the device and its resources.
#pragma once

#include "engine/platform/gfx/Platform.h"

#include <memory>

namespace qx::gfx {

class GlContext {
public:
    // Creates a compatibility-profile context with no fixed config. Throws qx::Error when refused.
    explicit GlContext(PlatformPtr platform);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Makes the context current with its surface (none: surfaceless).
    void use();
    // The surface the context draws on when current (nullptr: none).
    void setSurface(void* surface);
    void* surface() const { return surface_; }
    void* context() const { return context_; }
    Platform& platform() const { return *platform_; }

    // Bytes of the textures alive on this context, for the free-memory estimate.
    int64_t textureBytes = 0;

private:
    PlatformPtr platform_;
    void* context_ = nullptr;
    void* surface_ = nullptr;
};

using GlContextPtr = std::shared_ptr<GlContext>;

} // namespace qx::gfx
