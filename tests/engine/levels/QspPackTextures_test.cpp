// Pack textures of compiled (QSP) levels: keyed 16-bit A1R5G5B5 with blue transparent, at their own size,
// beside the Half-Life loader's raised R5G6B5 textures from the same pack.
#include "LevelTestSupport.h"
#include "QspFixture.h"

#include "engine/scene/SceneState.h"

namespace leveltest::qsppack {

// Palette entries and the A1R5G5B5 texel each becomes in a keyed texture.
struct PaletteColour {
    std::array<uint8_t, 3> rgb;
    uint16_t keyed;
};
const PaletteColour kColours[] = {
    {{0, 0, 255}, 0x0000},    // the key colour: transparent
    {{255, 0, 0}, 0xFC00},    // red
    {{8, 200, 64}, 0x8728},   // 1, 25, 8
    {{3, 2, 1}, 0x0000},      // opaque black after conversion: made transparent by the load's colour key
    {{0, 0, 254}, 0x801F},    // almost the key: an opaque blue
    {{128, 64, 32}, 0xC104},  // 16, 8, 4
};

// Palette index of texel (x, y): every colour in every row, shifted per row so that rows differ.
uint8_t indexAt(int32_t x, int32_t y)
{
    return uint8_t((x + 2 * y) % 6);
}

// A WAD3 pack of textures (name, width, height) filled by indexAt over the palette above.
std::vector<uint8_t> pack(const std::vector<std::tuple<std::string, int32_t, int32_t>>& textures)
{
    rt::BinaryWriter w;
    w.writeFixedString("WAD3", 4);
    w.writeI32(int32_t(textures.size()));
    std::vector<std::pair<int32_t, int32_t>> lumps;
    std::vector<uint8_t> body;
    int32_t at = 12;
    for (const auto& [name, width, height] : textures) {
        rt::BinaryWriter l;
        l.writeFixedString(name, 16, '\0');
        l.writeI32(width);
        l.writeI32(height);
        for (int k = 0; k < 4; ++k)
            l.writeI32(40);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                l.writeU8(indexAt(x, y));
        l.writeU16(256);
        for (int n = 0; n < 256; ++n)
            for (int c = 0; c < 3; ++c)
                l.writeU8(n < 6 ? kColours[n].rgb[size_t(c)] : 0);
        l.writeU16(0);
        lumps.emplace_back(at, int32_t(l.bytes().size()));
        at += int32_t(l.bytes().size());
        body.insert(body.end(), l.bytes().begin(), l.bytes().end());
    }
    w.writeI32(at);
    w.writeBytes(body);
    for (size_t i = 0; i < textures.size(); ++i) {
        w.writeI32(lumps[i].first);
        w.writeI32(lumps[i].second);
        w.writeI32(lumps[i].second);
        w.writeU8(0x43);
        w.writeU8(0);
        w.writeU16(0);
        w.writeFixedString(std::get<0>(textures[i]), 16, '\0');
    }
    return w.bytes();
}

uint16_t texel(const gfx::SurfaceData& s, int32_t x, int32_t y)
{
    const size_t at = size_t(y) * size_t(s.pitch) + 2 * size_t(x);
    return uint16_t(s.bytes.at(at) | (s.bytes.at(at + 1) << 8));
}

class QspPackTextures : public LevelTest {
protected:
    gfx::TexturePtr slotTexture(int16_t slot) const
    {
        const auto& table = engineState().scene.TextureTable;
        return slot > 0 && size_t(slot) < table.size() ? table[size_t(slot)].Texture : nullptr;
    }
};

TEST_F(QspPackTextures, PackTexturesAreKeyedOnBlueAndKeepTheirSize)
{
    useRecordingDevice();
    const std::string wad = folder() + "/level.wad";
    writeFile(wad, pack({{"WIDE16X4", 16, 4}, {"tiny4x2", 4, 2}, {"TALL2X8", 2, 8}}));
    QspFixture q = QspFixture::floor();
    q.Textures = {"wide16x4", "TINY4X2", "Tall2x8"}; // names match without regard to case
    const std::string path = folder() + "/level.qsp";
    writeFile(path, q.bytes());
    auto level = BSPTree8::create();
    level->OpenPackWAD(wad);
    std::string name = path;
    level->Load(name);
    ASSERT_EQ(level->LevelFormat, 2);
    const struct {
        int32_t width, height;
    } sizes[] = {{16, 4}, {4, 2}, {2, 8}};
    for (size_t i = 0; i < 3; ++i) {
        const int16_t slot = level->Qsp.Textures.at(i).TextureIndex;
        const gfx::TexturePtr t = slotTexture(slot);
        ASSERT_NE(t, nullptr) << q.Textures[i];
        EXPECT_EQ(engineState().scene.TextureTable[size_t(slot)].ColorKey, 0) << q.Textures[i];
        EXPECT_EQ(level->QspBatches.at(i).TextureIndex, slot);
        EXPECT_EQ(t->Format(), gfx::FMT_A1R5G5B5) << q.Textures[i];
        EXPECT_EQ(t->Width(0), sizes[i].width) << q.Textures[i] << ": not raised to 8";
        EXPECT_EQ(t->Height(0), sizes[i].height) << q.Textures[i] << ": not raised to 8";
        const gfx::SurfaceData s = t->ReadLevel(0);
        for (int32_t y = 0; y < sizes[i].height; ++y)
            for (int32_t x = 0; x < sizes[i].width; ++x)
                EXPECT_EQ(texel(s, x, y), kColours[indexAt(x, y)].keyed)
                    << q.Textures[i] << " texel " << x << ", " << y << std::hex << " is " << texel(s, x, y);
    }
}

TEST_F(QspPackTextures, TheHalfLifeLoaderStillRaisesItsPackTexturesToEightUnkeyed)
{
    useRecordingDevice();
    const std::string wad = folder() + "/room.wad", bsp = folder() + "/room.bsp";
    // The room's two textures: FLOOR 4 x 2, WALL 16 x 4.
    writeFile(wad, pack({{"FLOOR", 4, 2}, {"WALL", 16, 4}}));
    writeFile(bsp, roomFixture().bytes());
    auto level = BSPTree8::create();
    level->OpenPackWAD(wad);
    std::string name = bsp;
    level->Load(name);
    ASSERT_GE(level->LevelTextures.size(), 2u); // sized by the texinfo count, filled by texture header
    const struct {
        int32_t width, height;
    } sizes[] = {{8, 8}, {16, 8}};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_NE(level->LevelTextures[i], nullptr);
        EXPECT_EQ(level->LevelTextures[i]->Format(), gfx::FMT_R5G6B5);
        EXPECT_EQ(level->LevelTextures[i]->Width(0), sizes[i].width);
        EXPECT_EQ(level->LevelTextures[i]->Height(0), sizes[i].height);
    }
}

} // namespace leveltest::qsppack
