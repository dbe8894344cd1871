// Textures of the GL device: storage, locking through a CPU copy, upload and readback.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gfx/GlTexture.h"

#include "engine/core/Error.h"
#include "engine/core/LargeBlocks.h"
#include "engine/platform/gfx/ExitGate.h"
#include "engine/platform/gfx/GlFormats.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

namespace qx::gfx {

int32_t fullChain(int32_t width, int32_t height)
{
    int32_t n = 1;
    while (width > 1 || height > 1) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++n;
    }
    return n;
}

int32_t checkedLevels(GlContext* context, bool driver, bool cube, int32_t width, int32_t height, int32_t levels,
                      int32_t format)
{
    const char* method = cube ? "CreateCubeTexture" : "CreateTexture";
    GLint maxSize = kSideWithoutDriver;
    if (driver) {
        context->use();
        glGetIntegerv(cube ? GL_MAX_CUBE_MAP_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &maxSize);
    }
    if (!GlFormats::color(format).internalFormat)
        throw Error(QX_ERR_DEVICE, method, "unsupported texture format " + std::to_string(format));
    if (width < 1 || height < 1 || width > maxSize || height > maxSize || levels < 0)
        throw Error(QX_ERR_DEVICE, method, cube ? "cube texture size out of range" : "texture size out of range");
    const int32_t chain = fullChain(width, height);
    return (levels == 0 || levels > chain) ? chain : levels;
}

GlTexture::GlTexture(GlContextPtr context, int32_t width, int32_t height, int32_t levels, int32_t format)
    : context_(std::move(context)), width_(width), height_(height), levels_(levels), format_(format)
{
    const DriverCall driver;
    levels_ = checkedLevels(context_.get(), bool(driver), false, width, height, levels, format);
    bindTarget_ = imageTarget_ = GL_TEXTURE_2D;
    for (int32_t l = 0; l < levels_; ++l)
        bytes_ += static_cast<int64_t>(Width(l)) * Height(l) * formatBytes(format);
    written_.assign(static_cast<size_t>(levels_), false);
    if (!driver) return; // past the exit gate: the texture is its sizes alone
    createStorage();
    context_->textureBytes += bytes_;
}

void GlTexture::createStorage()
{
    const GlFormats::ColorFormat cf = GlFormats::color(format_);
    context_->use();
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Set before any level is defined: a driver that sizes the storage at the first level makes the whole
    // chain at once (Mesa's software driver otherwise held level 0 again beside the chain).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels_ - 1);
    if (!defineBgraLevels()) glTexStorage2D(GL_TEXTURE_2D, levels_, cf.internalFormat, width_, height_);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name_);
        name_ = 0;
        throw Error(static_cast<int32_t>(0x8876017Cu), "CreateTexture", "out of texture memory");
    }
}

bool GlTexture::defineBgraLevels()
{
    // A8R8G8B8 and X8R8G8B8 texels are B, G, R, A (or X) bytes. Levels given as unsized RGBA from BGRA bytes
    // are stored in that order where the driver can (llvmpipe does; sized formats are R, G, B, A there), so
    // texels go in and out as copies instead of each being turned round. Only eight bits a channel will do.
    paddedAlpha_ = false;
    if (format_ != FMT_A8R8G8B8 && format_ != FMT_X8R8G8B8) return false;
    for (int32_t l = 0; l < levels_; ++l)
        glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA, Width(l), Height(l), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // The padding of an X8R8G8B8 texel samples as one, whatever it holds.
    const bool padded = format_ == FMT_X8R8G8B8;
    if (padded) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    if (!GlFormats::eightBitsAChannel() || glGetError() != GL_NO_ERROR) {
        // Sized storage on a fresh name: levels once defined cannot be taken back.
        glDeleteTextures(1, &name_);
        glGenTextures(1, &name_);
        glBindTexture(GL_TEXTURE_2D, name_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels_ - 1);
        return false;
    }
    paddedAlpha_ = padded;
    paddingFilled_ = false;
    return true;
}

void GlTexture::adopt(const GlContextPtr& to)
{
    if (to == context_) return;
    context_->settle();
    if (&to->platform() == &context_->platform()) {
        // The contexts of one platform share their textures.
        if (!owner_) {
            context_->textureBytes -= bytes_;
            to->textureBytes += bytes_;
        }
        context_ = to;
        return;
    }
    if (owner_)
        throw Error(ERR_NOTAVAILABLE, "SetTexture",
                    "the cube texture was made on a display server that has gone; make it again");
    remakeOn(to);
}

void GlTexture::remakeOn(const GlContextPtr& to)
{
    std::vector<SurfaceData> kept(static_cast<size_t>(levels_));
    for (int32_t l = 0; l < levels_; ++l)
        if (written_[static_cast<size_t>(l)]) kept[static_cast<size_t>(l)] = ReadLevel(l);
    context_->use();
    glDeleteTextures(1, &name_);
    name_ = 0;
    context_->textureBytes -= bytes_;
    context_ = to;
    context_->textureBytes += bytes_;
    createStorage();
    for (int32_t l = 0; l < levels_; ++l)
        if (written_[static_cast<size_t>(l)]) upload(l, kept[static_cast<size_t>(l)].bytes.data(), Width(l));
}

GlTexture::GlTexture(GlContextPtr context, std::shared_ptr<void> owner, unsigned cubeName, int32_t face,
                     int32_t edge, int32_t levels, int32_t format)
    : context_(std::move(context)), name_(cubeName), bindTarget_(GL_TEXTURE_CUBE_MAP),
      imageTarget_(static_cast<unsigned>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)), owner_(std::move(owner)),
      width_(edge), height_(edge), levels_(levels), format_(format)
{
    written_.assign(static_cast<size_t>(levels_), false);
}

GlTexture::~GlTexture()
{
    if (owner_) return; // the cube deletes the GL texture
    const DriverCall driver;
    if (!driver) return;
    context_->settle();
    context_->use();
    glDeleteTextures(1, &name_);
    context_->textureBytes -= bytes_;
}

int32_t GlTexture::Width(int32_t level) const
{
    return std::max(1, width_ >> std::clamp(level, 0, 30));
}

int32_t GlTexture::Height(int32_t level) const
{
    return std::max(1, height_ >> std::clamp(level, 0, 30));
}

void GlTexture::checkLevel(int32_t level, const char* method) const
{
    if (level < 0 || level >= levels_) throw Error(QX_ERR_DEVICE, method, "no such texture level");
}

std::span<uint8_t> GlTexture::LockRect(int32_t level, int32_t* pitch)
{
    checkLevel(level, "LockRect");
    if (lockedLevel_ >= 0) throw Error(QX_ERR_DEVICE, "LockRect", "the texture is already locked");
    const int32_t rowBytes = Width(level) * formatBytes(format_);
    if (written_[static_cast<size_t>(level)]) {
        staging_ = ReadLevel(level).bytes;
    } else {
        const size_t bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(Height(level));
        reserveLarge(staging_, bytes);
        staging_.resize(bytes);
    }
    lockedLevel_ = level;
    if (pitch) *pitch = rowBytes;
    return staging_;
}

void GlTexture::upload(int32_t level, const uint8_t* texels, int32_t rowTexels)
{
    const GlFormats::ColorFormat cf = GlFormats::color(format_);
    context_->settle();
    context_->use();
    glBindTexture(bindTarget_, name_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowTexels);
    glTexSubImage2D(imageTarget_, level, 0, 0, Width(level), Height(level), cf.pixelFormat, cf.pixelType, texels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(bindTarget_, 0);
    written_[static_cast<size_t>(level)] = true;
    if (level == 0) paddingFilled_ = false;
}

void GlTexture::WriteLevel(int32_t level, std::span<const uint8_t> bytes, int32_t pitch)
{
    checkLevel(level, "WriteLevel");
    if (lockedLevel_ >= 0) throw Error(QX_ERR_DEVICE, "WriteLevel", "the texture is locked");
    const int32_t texel = formatBytes(format_);
    const int32_t rowBytes = Width(level) * texel;
    const size_t need = static_cast<size_t>(pitch) * static_cast<size_t>(Height(level) - 1) + size_t(rowBytes);
    if (texel < 1 || pitch < rowBytes || pitch % texel != 0 || bytes.size() < need)
        throw Error(QX_ERR_DEVICE, "WriteLevel", "too few bytes for the level");
    const DriverCall driver;
    if (driver) upload(level, bytes.data(), pitch / texel);
}

void GlTexture::UnlockRect(int32_t level)
{
    if (level != lockedLevel_) throw Error(QX_ERR_DEVICE, "UnlockRect", "the level is not locked");
    const DriverCall driver;
    if (driver) upload(level, staging_.data(), 0);
    lockedLevel_ = -1;
    // The driver holds the texels now: the copy is not kept for the texture's life.
    std::vector<uint8_t>().swap(staging_);
}

SurfaceData GlTexture::ReadLevel(int32_t level)
{
    checkLevel(level, "ReadLevel");
    const DriverCall driver;
    const GlFormats::ColorFormat cf = GlFormats::color(format_);
    SurfaceData out;
    out.width = Width(level);
    out.height = Height(level);
    out.format = format_;
    out.pitch = out.width * formatBytes(format_);
    out.bytes.resize(static_cast<size_t>(out.pitch) * static_cast<size_t>(out.height));
    if (!driver) return out; // past the exit gate: zeros
    context_->settle();
    context_->use();
    glBindTexture(bindTarget_, name_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(imageTarget_, level, cf.pixelFormat, cf.pixelType, out.bytes.data());
    glBindTexture(bindTarget_, 0);
    // The padding reads back as an X8R8G8B8 texture stored without it does.
    if (paddedAlpha_)
        for (size_t i = 3; i < out.bytes.size(); i += 4)
            out.bytes[i] = 0xFF;
    return out;
}

} // namespace qx::gfx
