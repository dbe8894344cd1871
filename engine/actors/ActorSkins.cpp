// Studio model skins: 16-bit device textures made from the palette images the reader converted.
#include "engine/actors/ActorSkins.h"

#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/scene/TextureFactory8.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace qx::ActorSkins {

namespace {

// Each side is raised to at least 8, so a 4x20 skin becomes an 8x20 texture with the image
// stretched over it. Rows are copied one at a time because the locked pitch may be wider than the
// row's bytes.
gfx::TexturePtr makeTexture(gfx::Device& device, const MDLTexture& t, const MDLTextureImage& image)
{
    const int32_t width = std::max(8, t.Width), height = std::max(8, t.Height);
    gfx::TexturePtr texture = device.CreateTexture(width, height, 1, gfx::FMT_R5G6B5);
    if (!texture) throw std::runtime_error("the device made no texture");
    const std::vector<uint16_t> texels = stretch(image.Pixels, t.Width, t.Height, width, height);
    int32_t pitch = 0;
    std::span<uint8_t> level = texture->LockRect(0, &pitch);
    const size_t row = size_t(width) * 2;
    // The last row needs only its own bytes. At width 8 (16-byte rows), a pitch of 32 and height
    // 8, the level must hold at least 32*7+16 = 240 bytes. The lock is released before the throw.
    if (pitch < int32_t(row) || level.size() < size_t(pitch) * size_t(height - 1) + row) {
        texture->UnlockRect(0);
        throw std::runtime_error("the texture's level is smaller than its size");
    }
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(level.data() + size_t(y) * size_t(pitch), texels.data() + size_t(y) * size_t(width), row);
    }
    texture->UnlockRect(0);
    return texture;
}

} // namespace

// Nearest-texel scaling by integer division: with h = 4 and height = 8, output row 5 reads source
// row 5*4/8 = 2. The products are taken in 64 bits. A non-positive source size or too few pixels
// gives an all-zero image of the requested size.
std::vector<uint16_t> stretch(const std::vector<uint16_t>& pixels, int32_t w, int32_t h, int32_t width,
                              int32_t height)
{
    std::vector<uint16_t> out(size_t(width) * size_t(height), 0);
    if (w <= 0 || h <= 0 || pixels.size() < size_t(w) * size_t(h)) return out;
    for (int32_t y = 0; y < height; ++y) {
        const size_t sy = size_t(int64_t(y) * h / height);
        for (int32_t x = 0; x < width; ++x) {
            const size_t sx = size_t(int64_t(x) * w / width);
            out[size_t(y) * size_t(width) + size_t(x)] = pixels[sy * size_t(w) + sx];
        }
    }
    return out;
}

// Nothing is made without a device. The factory is created the first time it is needed. Only as
// many skins as both lists hold are made. A slot is allocated only after its texture exists, so a
// failed texture takes no slot. The first exception is logged and ends the loop, and the slots set
// before it stay.
void createTextures(MDLBlock& block, const std::vector<MDLTextureImage>& images)
{
    EngineState& es = engineState();
    if (!es.device.Device3D) return;
    auto& factory = es.core.CurrentTextureFactory;
    if (!factory) factory = std::make_shared<TextureFactory8>();
    const size_t count = std::min(block.Textures.size(), images.size());
    for (size_t i = 0; i < count; ++i) {
        try {
            gfx::TexturePtr texture = makeTexture(*es.device.Device3D, block.Textures[i], images[i]);
            const int16_t slot = factory->AllocateTextureSlot();
            es.scene.TextureTable[static_cast<size_t>(slot)].Texture = std::move(texture);
            block.TextureSlots[i] = slot;
        } catch (const std::exception& e) {
            QuillmarenGlobal::WriteLog(std::string("MDL/MD2 ACTOR : texture ") + std::to_string(i) + ": " + e.what());
            return;
        }
    }
}

} // namespace qx::ActorSkins
