// A texture of the GL device: a GL texture with a CPU copy of each level while it is locked.
#pragma once

#include "engine/platform/gfx/Device.h"
#include "engine/platform/gfx/GlContext.h"

#include <vector>

namespace qx::gfx {

class GlTexture : public Texture {
public:
    // levels 0: the whole chain down to 1 x 1. Throws qx::Error for a bad size or format.
    GlTexture(GlContextPtr context, int32_t width, int32_t height, int32_t levels, int32_t format);
    // Face `face` (0 to 5) of the cube map `cubeName`, which `owner` keeps alive: its levels lock, read back
    // and take drawing as a texture's do.
    GlTexture(GlContextPtr context, std::shared_ptr<void> owner, unsigned cubeName, int32_t face, int32_t edge,
              int32_t levels, int32_t format);
    ~GlTexture() override;

    int32_t Width(int32_t level = 0) const override;
    int32_t Height(int32_t level = 0) const override;
    int32_t Format() const override { return format_; }
    int32_t LevelCount() const override { return levels_; }
    std::span<uint8_t> LockRect(int32_t level, int32_t* pitch) override;
    void UnlockRect(int32_t level) override;
    SurfaceData ReadLevel(int32_t level) override;
    // Uploads the caller's bytes as they are: no copy of the level is made.
    void WriteLevel(int32_t level, std::span<const uint8_t> bytes, int32_t pitch) override;

    unsigned name() const { return name_; }
    // The GL target the texture binds to, and the one of its images (a cube face's own).
    unsigned bindTarget() const { return bindTarget_; }
    unsigned imageTarget() const { return imageTarget_; }
    int64_t byteSize() const { return bytes_; }
    // Level 0 was drawn into by the device: a lock must read it back.
    void markDrawn() { written_[0] = true; }
    // An X8R8G8B8 texture stored with an alpha channel (sampled as one): drawn into, it keeps that alpha at
    // one, as the device's padded back buffer does.
    bool paddedAlpha() const { return paddedAlpha_; }
    // Whether the padding of level 0 may hold other values than one (written since it was last filled).
    bool paddingUnfilled() const { return paddedAlpha_ && !paddingFilled_; }
    void markPaddingFilled() { paddingFilled_ = true; }
    // Drawn by the device whose context `to` is: the same GL texture on the same platform (its contexts share
    // their objects), else one made again there from the levels read back. Throws qx::Error for a cube face
    // of another platform.
    void adopt(const GlContextPtr& to);

private:
    void createStorage();
    // Defines the levels in B, G, R, A byte order where the driver stores them so; false where it does not.
    bool defineBgraLevels();
    void remakeOn(const GlContextPtr& to);
    void checkLevel(int32_t level, const char* method) const;
    // Sends a level's texels, rows `rowTexels` apart, to GL.
    void upload(int32_t level, const uint8_t* texels, int32_t rowTexels);

    GlContextPtr context_;
    unsigned name_ = 0;
    unsigned bindTarget_ = 0, imageTarget_ = 0;
    std::shared_ptr<void> owner_; // a face's cube; none: the texture owns name_
    int32_t width_, height_, levels_, format_;
    int64_t bytes_ = 0;
    int32_t lockedLevel_ = -1;
    std::vector<uint8_t> staging_;
    std::vector<bool> written_; // levels that hold data; the others need no read before a lock
    bool paddedAlpha_ = false;   // X8R8G8B8 stored as B, G, R, A
    bool paddingFilled_ = false; // the padding of level 0 is known to hold one
};

} // namespace qx::gfx
