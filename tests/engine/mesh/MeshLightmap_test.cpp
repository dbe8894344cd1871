// Light maps: sizes, slots, texel colours from point lights and shadows, and the raw dump of the maps.
#include "MeshDeviceTestSupport.h"

#include <fstream>
#include <iterator>

namespace {

using namespace qx;

class MeshLightmap : public meshtest::MeshDeviceTest {
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        // Light maps are device textures that the tests read back, so the GL device is chosen
        // before any mesh is built.
        useGlDevice();
    }

    // A flat quad at height y: corner 0 at (x, y, 0), corner 1 `across` units along x, corner 2 `deep` along z.
    static void addQuad(Mesh8& m, float x, float y, float across, float deep, bool newFace)
    {
        // Passing newFace as true puts the quad in a group of its own, which the shadow and slot
        // tests use for their second and third quads.
        m.AddFaceFromPoint(Texture8{}, x, y, 0, x + across, y, 0, x, y, deep, x + across, y, deep, 1, 1, newFace);
    }

    static void pointLight(int slot, QX_VECTOR3 at, float range, float r, float g, float b)
    {
        auto& table = engineState().scene.LightTable;
        // The light table grows to reach the slot, so a light can sit at slot 17 without the slots
        // below being filled.
        if (table.size() <= size_t(slot)) table.resize(size_t(slot) + 1);
        LightRecord& rec = table[size_t(slot)];
        // -1 marks the record as in use.
        rec.InUse = -1;
        rec.Light.Type = gfx::LIGHT_POINT;
        rec.Light.Position = {at.x, at.y, at.z};
        rec.Light.Range = range;
        rec.Light.Diffuse = {r, g, b, 1};
    }

    static gfx::SurfaceData lightmap(const Mesh8& m, int16_t group)
    {
        // at() throws on a group or slot out of range, so a missing light map fails the test
        // instead of reading past the arrays.
        const int16_t slot = m.record().Geometry.Groups.at(size_t(group)).LightMapSlot;
        return engineState().lightmap.LightmapTextures.at(size_t(slot))->ReadLevel(0);
    }

    static std::pair<uint8_t, uint8_t> texelBytes(const gfx::SurfaceData& s, int x, int y)
    {
        const uint8_t* p = qxtest::pixelBytes(s, x, y);
        // A null pixel pointer reads as two zero bytes, the same as a black texel.
        if (p == nullptr) return {0, 0};
        // Only two bytes are taken because an R5G6B5 texel is 16 bits.
        return {p[0], p[1]};
    }

    static std::vector<uint8_t> fileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // The whole file is read in binary, so the dump is compared byte for byte.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(MeshLightmap, PrecisionIsDividedInTheCallersVariableAndSizesFollowTheEdges)
{
    Mesh8 m = createMeshInTable("");
    addQuad(m, 0, 0, 4, 8, false);
    float precision = 32;
    // GenerateLightMap takes precision by reference and divides it by 16 in place: 32 comes back
    // as 2.
    m.GenerateLightMap(precision, false);
    EXPECT_EQ(precision, 2.0f);
    // precision is reset because the first call rewrote it; 16 / 16 = 1 gives one texel per unit
    // and the 4 × 8 size below.
    precision = 16;
    m.GenerateLightMap(precision, false);
    const gfx::SurfaceData s = lightmap(m, 1);
    EXPECT_EQ(s.width, 4) << "width from the edge to corner 1";
    EXPECT_EQ(s.height, 8) << "height from the edge to corner 2";
    EXPECT_EQ(s.format, gfx::FMT_R5G6B5);
}

TEST_F(MeshLightmap, PointLightsAndAmbientGiveTheTexelColours)
{
    Mesh8 m = createMeshInTable("");
    addQuad(m, 0, 0, 8, 8, false);
    struct Case {
        const char* what;
        std::function<void()> lights;
        int32_t ambient;
        std::pair<uint8_t, uint8_t> texel00;
    };
    // Texels are R5G6B5, stored little endian. (127, 63, 0) packs as (127>>3)<<11 | (63>>2)<<5 =
    // 0x79E0, read as bytes E0 79. In the second case, ambient red 0x2D = 45 is added to the
    // light's 255; the sum 300 is kept at 255, and 255, 20 packs to 0xF8A0. Grey 128 packs as
    // 16<<11 | 32<<5 | 16 = 0x8410.
    const std::vector<Case> cases = {
        {"range 10 at distance 5, diffuse (1, 0.5, 0): (127, 63, 0)",
            [] { pointLight(0, {0, 5, 0}, 10, 1, 0.5f, 0); }, 0, {0xE0, 0x79}},
        {"(300, 20, 0) is stored as (255, 20, 0)", [] { pointLight(3, {0, 0, 0}, 10, 1, 20.5f / 255, 0); },
            int32_t(0xFF2D0000), {0xA0, 0xF8}},
        {"ambient grey 128", [] {}, int32_t(0xFF808080), {0x10, 0x84}},
        {"a light at its range adds nothing", [] { pointLight(0, {0, 10, 0}, 10, 1, 1, 1); }, 0, {0, 0}},
        {"a directional light adds nothing",
            [] {
                pointLight(0, {0, 1, 0}, 10, 1, 1, 1);
                // The light is built as a point light and then only its type is switched, so the
                // type is the one thing that differs from a light that would count.
                engineState().scene.LightTable[0].Light.Type = gfx::LIGHT_DIRECTIONAL;
            },
            0, {0, 0}},
        {"a light past slot 16 is not read", [] { pointLight(17, {0, 1, 0}, 10, 1, 1, 1); }, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        // The table is cleared before each case, so lights from earlier cases do not add in.
        engineState().scene.LightTable.clear();
        c.lights();
        // precision is reset on every pass because GenerateLightMap divides the variable in place.
        float precision = 16;
        m.GenerateLightMap(precision, false, c.ambient);
        EXPECT_EQ(texelBytes(lightmap(m, 1), 0, 0), c.texel00) << c.what;
    }
}

TEST_F(MeshLightmap, AnotherGroupBetweenLightAndTexelCastsAShadow)
{
    Mesh8 m = createMeshInTable("");
    addQuad(m, 0, 0, 8, 8, false);
    addQuad(m, -4, 5, 16, 16, true); // a roof over the floor, with the light above it
    // The roof's slot is set to -1, so the roof gets no light map of its own yet still stands
    // between the light and the floor.
    m.record().Geometry.Groups[2].LightMapSlot = -1;
    pointLight(0, {4, 10, 4}, 40, 1, 1, 1);
    float precision = 16;
    // With the last argument false, the roof is ignored and texel (4, 4) is lit.
    m.GenerateLightMap(precision, false);
    EXPECT_NE(texelBytes(lightmap(m, 1), 4, 4), std::make_pair(uint8_t(0), uint8_t(0)));
    precision = 16;
    // With true, group 2 blocks the light from (4, 10, 4) down to the floor texel, which stays
    // black.
    m.GenerateLightMap(precision, true);
    EXPECT_EQ(texelBytes(lightmap(m, 1), 4, 4), std::make_pair(uint8_t(0), uint8_t(0)));
    EXPECT_EQ(m.record().Geometry.Groups[2].LightMapSlot, -1) << "a group wanting no light map is passed over";
}

TEST_F(MeshLightmap, GroupsTakeTheHighestEmptySlotAndKeepTheirOwn)
{
    LightmapState& lm = engineState().lightmap;
    // Five slots are counted, with textures in 1, 3 and 4. That leaves 0, 2 and 5 empty, and slot
    // 0 is never handed out, so 5 and 2 remain.
    lm.LightmapCount = 5;
    lm.LightmapTextures.assign(6, nullptr);
    for (const int used : {1, 3, 4})
        lm.LightmapTextures[size_t(used)] = engineState().device.Device3D->CreateTexture(2, 2, 1, gfx::FMT_R5G6B5);
    // The old texture pointer is kept, to show below that group 3's slot receives a new texture.
    const gfx::TexturePtr three = lm.LightmapTextures[3];
    Mesh8 m = createMeshInTable("");
    addQuad(m, 0, 0, 4, 4, false);
    addQuad(m, 0, 1, 4, 4, true);
    addQuad(m, 0, 2, 4, 4, true);
    m.record().Geometry.Groups[3].LightMapSlot = 3;
    float precision = 16;
    m.GenerateLightMap(precision, false);
    // Group 1 takes the highest empty slot, 5, and group 2 takes the next one, 2.
    EXPECT_EQ(m.record().Geometry.Groups[1].LightMapSlot, 5);
    EXPECT_EQ(m.record().Geometry.Groups[2].LightMapSlot, 2);
    EXPECT_EQ(m.record().Geometry.Groups[3].LightMapSlot, 3);
    EXPECT_NE(lm.LightmapTextures[3], three) << "relit into its own slot";
    // The count stays at 5 because slot 5 already lay within it.
    EXPECT_EQ(lm.LightmapCount, 5);
    Mesh8 more = createMeshInTable("");
    addQuad(more, 0, 0, 4, 4, false);
    more.GenerateLightMap(precision, false);
    // Slots 1 to 5 are all filled now, so the table grows by one.
    EXPECT_EQ(more.record().Geometry.Groups[1].LightMapSlot, 6) << "a new slot when none is empty";
}

TEST_F(MeshLightmap, ConsoleShowsThePanelOnceAndTheBarOncePerGroup)
{
    auto gl = engineState().device.Device3D;
    // The recording device wraps the GL one, so its calls are listed while drawing still happens.
    auto dev = std::make_shared<gfx::RecordingDevice>(gl);
    engineState().device.Device3D = dev;
    // The console must be on for the progress panel and bar to be presented.
    engineState().core.ConsoleEnabled = true;
    Mesh8 m = createMeshInTable("");
    addQuad(m, 0, 0, 4, 4, false);
    addQuad(m, 0, 1, 4, 4, true);
    float precision = 16;
    m.GenerateLightMap(precision, false);
    engineState().core.ConsoleEnabled = false;
    const auto& calls = dev->calls();
    // Three presents are expected: one for the panel and one bar for each of the two groups.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Present(0)"), 3);
    EXPECT_EQ(lightmap(m, 2).width, 4);
    const std::vector<std::string> expected = {"SCREEN INTERFACE 2D : Initialized"};
    EXPECT_EQ(logLines(), expected) << "no step failed";
}

TEST_F(MeshLightmap, MeshWithoutGroupsOnlyLogs)
{
    Mesh8 m = createMeshInTable("");
    // With the count at 0 there is no group to light, and the call only writes the line below.
    m.record().Geometry.GroupCount = 0;
    float precision = 16;
    m.GenerateLightMap(precision, false);
    const std::vector<std::string> expected = {"Can't do lightmapping on more than 4 vertexes"};
    EXPECT_EQ(logLines(), expected);
}

TEST_F(MeshLightmap, SixthVertexIsLoggedAndPassedOver)
{
    Mesh8 m = createMeshInTable("");
    addQuad(m, 0, 0, 4, 4, false);
    // Two more vertices after the quad's four bring group 1 to six.
    m.AddVertex(9, 9, 9, -1, 0, 0);
    m.AddVertex(9, 9, 9, -1, 0, 0);
    float precision = 16;
    m.GenerateLightMap(precision, false);
    const std::vector<std::string> expected = {"Generate LightMap 9"};
    EXPECT_EQ(logLines(), expected);
    // The first four vertices still produce a map 4 texels wide.
    EXPECT_EQ(lightmap(m, 1).width, 4);
}

TEST_F(MeshLightmap, DumpWritesOneRecordPerLightMap)
{
    Mesh8 m = createMeshInTable("");
    // At precision 1, the 64 × 64 quad gives 64 × 64 texels of 2 bytes each, 8192 bytes, and the 2
    // × 2 quad gives 8 bytes.
    addQuad(m, 0, 0, 64, 64, false);
    addQuad(m, 0, 1, 2, 2, true);
    pointLight(0, {0, 5, 0}, 10, 1, 0.5f, 0);
    float precision = 16;
    m.GenerateLightMap(precision, false);
    const std::string path = folder() + "/maps.raw";
    m.SaveLightmaps(path);
    const std::vector<uint8_t> bytes = fileBytes(path);
    // Each record is a 16-byte header and its texel bytes, followed by one more byte: 16 + 8192 +
    // 1 for the first record, then 16 + 8 + 1 for the second.
    ASSERT_EQ(bytes.size(), size_t(16 + 8192 + 1 + 16 + 8 + 1));
    // This reads a little-endian int32 from four bytes, low byte first.
    const auto int32At = [&bytes](size_t at) {
        return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                       uint32_t(bytes[at + 3]) << 24);
    };
    // The header holds the width, the height, a format code and the texel byte count.
    EXPECT_EQ(int32At(0), 64);
    EXPECT_EQ(int32At(4), 64);
    EXPECT_EQ(int32At(8), 23);
    EXPECT_EQ(int32At(12), 8192);
    // The first texel matches the lit corner from the colour test, E0 79, since the light and its
    // distance are the same.
    EXPECT_EQ(bytes[16], 0xE0);
    EXPECT_EQ(bytes[17], 0x79);
    EXPECT_EQ(bytes[16 + 8192], 0) << "the byte past the first record";
    const size_t second = 16 + 8193;
    EXPECT_EQ(int32At(second + 12), 8);
    // The byte past the second record is the first record's byte at the same place.
    EXPECT_EQ(bytes[second + 16 + 8], bytes[16 + 8]);
}

TEST_F(MeshLightmap, DumpWithoutLightMapsOrWithAMissingOneLeavesTheFile)
{
    const std::string path = folder() + "/maps.raw";
    {
        // The temporary ofstream writes and closes within the braces, before the mesh touches the
        // file.
        std::ofstream(path, std::ios::binary) << "old contents";
    }
    Mesh8 m = createMeshInTable("");
    addQuad(m, 0, 0, 4, 4, false);
    // With no group holding a light map, SaveLightmaps writes nothing, and the old contents stay.
    m.record().Geometry.Groups[1].LightMapSlot = -1;
    m.SaveLightmaps(path);
    // Slot 4 holds no texture, so the call raises an error and the file is still left as it was.
    m.record().Geometry.Groups[1].LightMapSlot = 4;
    EXPECT_NE(errorCode([&] { m.SaveLightmaps(path); }), 0);
    const std::vector<uint8_t> bytes = fileBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old contents");
    m.record().Geometry.Groups[1].LightMapSlot = -1;
    // A path that does not exist yet is not created when there is nothing to write.
    m.SaveLightmaps(folder() + "/none.raw");
    EXPECT_FALSE(std::filesystem::exists(folder() + "/none.raw"));
}

// The light-map table filled by one mesh of as many groups as a mesh holds, on a device that records.
class LightmapTable : public meshtest::MeshDeviceTest {
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        useRecordingDevice();
        // The recording device and an offscreen platform let 32767 light maps be made without a
        // window.
        engineState().device.Direct3D = scenetest::offscreenPlatform();
    }
};

TEST_F(LightmapTable, AMeshOfThe32767GroupsFillsTheTableAndAGroupPastItIsLeftWithoutALightMap)
{
    Mesh8 full = createMeshInTable("");
    for (int32_t g = 0; g < 32767; ++g) {
        // Placing 181 faces per row lays the 32767 unit quads side by side, none overlapping.
        const float x = float(g % 181), z = float(g / 181);
        // g > 0 starts a new group for every face after the first, so the groups run from 1 to
        // 32767.
        full.AddFaceFromPoint(Texture8{}, x, 0, z, x + 1, 0, z, x, 0, z + 1, x + 1, 0, z + 1, 1, 1, g > 0);
    }
    ASSERT_EQ(full.record().Geometry.GroupCount, 32767);
    float precision = 16;
    full.GenerateLightMap(precision, false);
    const LightmapState& lm = engineState().lightmap;
    // Slots 1 to 32767 fill, one map per group.
    ASSERT_EQ(lm.LightmapCount, 32767);
    EXPECT_EQ(full.record().Geometry.Groups[32767].LightMapSlot, 32767);
    EXPECT_TRUE(lm.LightmapTextures[32767]);

    Mesh8 more = createMeshInTable("");
    more.AddFaceFromPoint(Texture8{}, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, false);
    precision = 16;
    more.GenerateLightMap(precision, false);
    // With the table full, the new mesh's group is given slot 0, which means no light map.
    EXPECT_EQ(more.record().Geometry.Groups[1].LightMapSlot, 0);
    EXPECT_EQ(lm.LightmapCount, 32767);
    // The vector holds slots 0 to 32767.
    EXPECT_EQ(lm.LightmapTextures.size(), 32768u);
    EXPECT_FALSE(lm.LightmapTextures[0]) << "slot 0 is never filled";
    const std::vector<std::string> lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Generate LightMap 6"), lines.end());
}

} // namespace
