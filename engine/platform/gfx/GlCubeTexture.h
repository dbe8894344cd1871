// A cube texture of the GL device: one GL cube map, whose faces lock, read back and take drawing apart.
#pragma once

#include "engine/platform/gfx/Device.h"
#include "engine/platform/gfx/GlContext.h"

#include <array>
#include <memory>

namespace qx::gfx {

struct GlCubeStorage;

class GlCubeTexture : public CubeTexture {
public:
    // levels 0: the whole chain down to 1 x 1. Throws qx::Error for a bad size or format.
    GlCubeTexture(GlContextPtr context, int32_t edge, int32_t levels, int32_t format);
    ~GlCubeTexture() override;

    int32_t Width(int32_t level = 0) const override;
    int32_t Height(int32_t level = 0) const override { return Width(level); }
    int32_t Format() const override;
    int32_t LevelCount() const override;
    std::span<uint8_t> LockRect(int32_t level, int32_t* pitch) override;
    void UnlockRect(int32_t level) override;
    SurfaceData ReadLevel(int32_t level) override;
    TexturePtr Face(int32_t face) override;

    unsigned name() const;
    // Drawn by the device whose context `to` is: its contexts share the cube map with the others of the same
    // platform; throws qx::Error for another platform's.
    void adopt(const GlContextPtr& to);

private:
    // Shared with the faces, so that a face handed out keeps the GL texture alive.
    std::shared_ptr<GlCubeStorage> storage_;
    std::array<TexturePtr, 6> faces_;
};

// The GL image of a texture of this device: the texture name, the target it binds to and the target of
// its level-0 image (a cube face's own). Name 0 for a texture of another device.
struct GlImage {
    unsigned name = 0;
    unsigned bindTarget = 0;
    unsigned imageTarget = 0;
};
GlImage glImageOf(const Texture* texture);
// Hands a texture of this device kind to the device whose context `to` is (GlTexture::adopt).
void adoptImage(Texture* texture, const GlContextPtr& to);

} // namespace qx::gfx
