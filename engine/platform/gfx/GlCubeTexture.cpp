// Cube textures of the GL device: a GL cube map, its faces locked, uploaded, read back and drawn into.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gfx/GlCubeTexture.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/ExitGate.h"
#include "engine/platform/gfx/GlFormats.h"
#include "engine/platform/gfx/GlTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <string>

namespace qx::gfx {

// The GL cube map, deleted when the cube and every face handed out are gone.
struct GlCubeStorage {
    // The context whose texture-byte count holds this cube map and whose held-back draws are
    // settled before the map goes; adopt moves it to the device that draws with the cube next.
    GlContextPtr context;
    unsigned name = 0;
    // edge is the level-0 side, levels the count checkedLevels settled on (never 0 once made),
    // format the device format every face shares.
    int32_t edge = 0, levels = 0, format = 0;
    // Sum over all six faces and every level of side × side × formatBytes. It is added to the
    // context's textureBytes only after the map exists, moved between contexts by adopt and taken
    // off again here.
    int64_t bytes = 0;

    // The faces share this storage, so it runs only once the cube and every face handed out are
    // gone.
    ~GlCubeStorage()
    {
        const DriverCall driver;
        // Name 0 means the map was never made (past the exit gate, or createCubeMap failed and
        // cleared it), so nothing is deleted and no bytes are taken off that were never added.
        if (!name || !driver) return;
        // Held-back draws may still sample this map, so they are issued before the name is
        // deleted, on the owning context made current.
        context->settle();
        context->use();
        glDeleteTextures(1, &name);
        context->textureBytes -= bytes;
    }
    // The clamp keeps the shift defined for any level. Edge 256: level 3 gives 32, level 10 shifts
    // to 0 and the max turns it into 1.
    int32_t side(int32_t level) const { return std::max(1, edge >> std::clamp(level, 0, 30)); }
};

namespace {

// Allocates every level of every face without data, then checks GL once for all of it.
void createCubeMap(GlCubeStorage& s, const GlFormats::ColorFormat& cf)
{
    // Drains errors left by earlier calls, so the single check below sees only this allocation's.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &s.name);
    glBindTexture(GL_TEXTURE_CUBE_MAP, s.name);
    // f runs over GL's face targets in their own order, starting at POSITIVE_X.
    for (int32_t f = 0; f < 6; ++f) {
        for (int32_t l = 0; l < s.levels; ++l) {
            glTexImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), l,
                         static_cast<GLint>(cf.internalFormat), s.side(l), s.side(l), 0, cf.pixelFormat, cf.pixelType,
                         nullptr);
            // Edge 64, 7 levels, 4-byte format: each face holds 4096+1024+256+64+16+4+1 = 5461
            // texels, 21844 bytes; six faces make 131064.
            s.bytes += static_cast<int64_t>(s.side(l)) * s.side(l) * formatBytes(s.format);
        }
    }
    // MAX_LEVEL is set to the last level allocated, so a chain shorter than the full one still
    // counts as complete for mipmapped sampling.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, s.levels - 1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    // Lookups near an edge blend the neighbouring faces, as the device's cube maps do.
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // The name is deleted and zeroed before the throw, so the storage's destructor neither deletes
    // it again nor subtracts bytes that were never added to the context.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &s.name);
        s.name = 0;
        throw Error(static_cast<int32_t>(0x8876017Cu), "CreateCubeTexture", "out of texture memory");
    }
    // Only a map that was made counts against the context's texture memory.
    s.context->textureBytes += s.bytes;
}

} // namespace

// The storage is made first so that the faces made below can share it and keep the map alive.
GlCubeTexture::GlCubeTexture(GlContextPtr context, int32_t edge, int32_t levels, int32_t format)
    : storage_(std::make_shared<GlCubeStorage>())
{
    const DriverCall driver;
    GlCubeStorage& s = *storage_;
    // checkedLevels throws before anything is made; a levels of 0 (or more than the chain holds)
    // becomes the full chain.
    s.levels = checkedLevels(context.get(), bool(driver), true, edge, edge, levels, format);
    s.context = std::move(context);
    s.edge = edge;
    s.format = format;
    // Past the exit gate the driver cannot be asked: the cube is its sizes alone.
    if (driver) createCubeMap(s, GlFormats::color(format));
    // Each face gets the shared storage, the cube's GL name and its own index; past the exit gate
    // that name is 0.
    for (int32_t f = 0; f < 6; ++f)
        faces_[static_cast<size_t>(f)] = std::make_shared<GlTexture>(s.context, storage_, s.name, f, edge, s.levels,
                                                                     format);
}

GlCubeTexture::~GlCubeTexture() = default;

int32_t GlCubeTexture::Width(int32_t level) const
{
    return storage_->side(level);
}

int32_t GlCubeTexture::Format() const
{
    return storage_->format;
}

int32_t GlCubeTexture::LevelCount() const
{
    return storage_->levels;
}

// Locking, unlocking and reading go through the GlTexture that Face returns.
std::span<uint8_t> GlCubeTexture::LockRect(int32_t, int32_t*)
{
    throw Error(QX_ERR_DEVICE, "LockRect", "a cube texture is locked one face at a time");
}

void GlCubeTexture::UnlockRect(int32_t)
{
    throw Error(QX_ERR_DEVICE, "UnlockRect", "a cube texture is locked one face at a time");
}

SurfaceData GlCubeTexture::ReadLevel(int32_t)
{
    throw Error(QX_ERR_DEVICE, "ReadLevel", "a cube texture is read one face at a time");
}

// Only 0 to 5 are faces; each call hands out the same face object made by the constructor.
TexturePtr GlCubeTexture::Face(int32_t face)
{
    if (face < 0 || face > 5) throw Error(QX_ERR_DEVICE, "Face", "no such cube face " + std::to_string(face));
    return faces_[static_cast<size_t>(face)];
}

unsigned GlCubeTexture::name() const
{
    return storage_->name;
}

// Nothing happens when the cube already belongs to `to`. Otherwise the held-back draws of the old
// context are settled first, the byte count moves across, and every face follows.
void GlCubeTexture::adopt(const GlContextPtr& to)
{
    GlCubeStorage& s = *storage_;
    if (to == s.context) return;
    // Contexts share objects only within one platform, so a cube made on another platform's
    // display cannot be drawn here.
    if (&to->platform() != &s.context->platform())
        throw Error(ERR_NOTAVAILABLE, "SetTexture", "the cube texture was made on a display server that has gone; make it again");
    s.context->settle();
    s.context->textureBytes -= s.bytes;
    to->textureBytes += s.bytes;
    s.context = to;
    for (const TexturePtr& face : faces_)
        static_cast<GlTexture&>(*face).adopt(to);
}

// A cube map binds as a cube and gives its first face, POSITIVE_X, as its image target; any other
// kind of texture yields the empty GlImage, name 0.
GlImage glImageOf(const Texture* texture)
{
    if (const auto* plain = dynamic_cast<const GlTexture*>(texture))
        return {plain->name(), plain->bindTarget(), plain->imageTarget()};
    if (const auto* cube = dynamic_cast<const GlCubeTexture*>(texture))
        return {cube->name(), GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X};
    return {};
}

// Textures of any other kind are left alone.
void adoptImage(Texture* texture, const GlContextPtr& to)
{
    if (auto* plain = dynamic_cast<GlTexture*>(texture))
        plain->adopt(to);
    else if (auto* cube = dynamic_cast<GlCubeTexture*>(texture))
        cube->adopt(to);
}

} // namespace qx::gfx
