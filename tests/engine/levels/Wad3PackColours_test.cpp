// Half-Life pack textures: a palette colour shows in its own channels, and only pure blue is keyed away in a
// texture whose name starts with "{"; colours one channel away from that blue stay opaque.
#include "LevelTestSupport.h"

namespace leveltest::wadcolours {

struct PackColour {
    const char* name;
    std::array<uint8_t, 3> rgb;
    uint16_t texel; // A1R5G5B5 for a keyed name, R5G6B5 for another
};

const PackColour kColours[] = {
    {"{KEY", {0, 0, 255}, 0x0000},         // transparent
    {"{RED8", {8, 0, 255}, 0x841F},        // red 1 over blue: shows
    {"{RED4", {4, 0, 255}, 0x801F},        // red lost to the 5 bits, but not the key: opaque blue
    {"{GREEN8", {0, 8, 255}, 0x803F},      // green 1 over blue
    {"{BLUE254", {0, 0, 254}, 0x801F},     // almost the key
    {"{MAGENTA", {255, 0, 255}, 0xFC1F},   //
    {"{ORDER", {200, 100, 48}, 0xE586},    // 25, 12, 6
    {"PLAINBLUE", {0, 0, 255}, 0x001F},    // not keyed: a plain blue
    {"PLAINORDER", {200, 100, 48}, 0xCB26}, // 25, 25, 6
    {"PLAINGREEN", {0, 4, 0}, 0x0020},     // green keeps its sixth bit
};

class Wad3PackColours : public LevelTest {};

TEST_F(Wad3PackColours, APaletteColourShowsOrIsKeyed)
{
    useRecordingDevice();
    BspFixture b = roomFixture();
    std::vector<std::pair<std::string, std::array<uint8_t, 3>>> textures;
    b.TextureNames.clear();
    for (const PackColour& c : kColours) {
        b.TextureNames.push_back(c.name);
        textures.emplace_back(c.name, c.rgb);
    }
    const std::string bsp = folder() + "/room.bsp", wad = folder() + "/room.wad";
    writeFile(bsp, b.bytes());
    writeFile(wad, wadPack(textures));
    auto level = BSPTree8::create();
    level->OpenPackWAD(wad);
    std::string name = bsp;
    level->Load(name);
    ASSERT_GE(level->LevelTextures.size(), std::size(kColours));
    for (size_t i = 0; i < std::size(kColours); ++i) {
        const PackColour& c = kColours[i];
        const gfx::TexturePtr& t = level->LevelTextures[i];
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->Format(), c.name[0] == '{' ? gfx::FMT_A1R5G5B5 : gfx::FMT_R5G6B5) << c.name;
        const gfx::SurfaceData s = t->ReadLevel(0);
        // Every texel of the pack's texture is its one colour; the corner farthest from the first is read.
        const size_t at = size_t(s.height - 1) * size_t(s.pitch) + 2 * size_t(s.width - 1);
        ASSERT_LT(at + 1, s.bytes.size()) << c.name;
        const uint16_t texel = uint16_t(s.bytes[at] | (s.bytes[at + 1] << 8));
        EXPECT_EQ(texel, c.texel) << c.name << std::hex << ": 0x" << texel;
    }
}

} // namespace leveltest::wadcolours
