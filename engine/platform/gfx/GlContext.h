// One OpenGL compatibility context of a device, shared by the device and its resources.
#pragma once

#include "engine/platform/gfx/Platform.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qx::gfx {

// The largest side a texture made past the exit gate may have, where the driver cannot be asked: llvmpipe's.
constexpr int32_t kSideWithoutDriver = 16384;

class GlContext;

// Mip levels from width x height down to 1 x 1.
int32_t fullChain(int32_t width, int32_t height);

// The levels a new texture (a cube: its faces, width and height its edge) of `format` gets: `levels`, or the
// full chain for 0 or more than it holds. The largest side is the driver's for the kind (asked on the
// context, when `driver` is open), else kSideWithoutDriver. Throws qx::Error (CreateTexture or
// CreateCubeTexture) for a format the device does not store, a side out of range or levels below 0.
int32_t checkedLevels(GlContext* context, bool driver, bool cube, int32_t width, int32_t height, int32_t levels,
                      int32_t format);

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

    // Issues the device's held-back draws; resources call it before their contents change or are read, so
    // that every draw sees what was there when it was made.
    std::function<void()> settleDraws;
    void settle() const
    {
        if (settleDraws) settleDraws();
    }
    // Serial of the batch of held-back draws now open (0: none).
    uint64_t pendingBatch = 0;

    // Bytes of the textures alive on this context, for the free-memory estimate.
    int64_t textureBytes = 0;

private:
    PlatformPtr platform_;
    void* context_ = nullptr;
    void* surface_ = nullptr;
};

using GlContextPtr = std::shared_ptr<GlContext>;

} // namespace qx::gfx
