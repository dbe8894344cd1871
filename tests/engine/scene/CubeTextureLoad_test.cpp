// Loading DDS cube maps: one device cube texture per slot, its faces in place; malformed files refused.
#include "SceneTestSupport.h"

#include "../core/CoreTestSupport.h"
#include "tests/support/DdsBytes.h"

#include <array>
#include <fstream>

namespace scenetest {
namespace {

// One opaque colour per cube face, in face order, so a read-back texel shows which face it came
// from.
constexpr std::array<uint32_t, 6> kFaces = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u, 0x00FFFFu, 0xFF00FFu};

// An A8R8G8B8 DDS of w x h texels per face with one colour a face; caps2 says which faces it has.
std::vector<uint8_t> ddsCube(uint32_t w, uint32_t h, uint32_t caps2 = 0x200 | 0xFC00, int faces = 6)
{
    std::vector<uint8_t> b = qxtest::ddsHeader(w, h, 0, 1, caps2);
    // The texel count is 64-bit because 2^20 × 2^20 would overflow 32 bits.
    const uint64_t texels = uint64_t(w) * h;
    for (int f = 0; f < faces; ++f)
        for (uint64_t t = 0; t < texels && texels <= 4096; ++t) {
            b.resize(b.size() + 4);
            qxtest::putU32(b, b.size() - 4, 0xFF000000u | kFaces[size_t(f)]);
        }
    return b;
}

class CubeTextureLoad : public LoggedSceneTest {
protected:
    // Reads the lines of the debug log that the logged fixture writes to folder().
    std::vector<std::string> log() const { return coretest::logTexts(folder() + "/debug.txt"); }
    SceneState& table() { return engineState().scene; }
    TextureFactory8 factory;
};

TEST_F(CubeTextureLoad, DdsCubeBecomesOneCubeTextureWithEachFaceInPlace)
{
    useGlDevice();
    const std::string file = writeInFolder("sky.dds", ddsCube(4, 4));
    const Texture8 t = factory.LoadCubeTexture(file, "Sky");
    ASSERT_EQ(t.GetIndex(), 1);
    const TextureRecord& r = table().TextureTable[1];
    // A cube slot fills CubeTexture and leaves Texture null.
    EXPECT_EQ(r.Texture, nullptr) << "a cube slot has no plain texture";
    ASSERT_NE(r.CubeTexture, nullptr);
    EXPECT_EQ(r.Width, 4);
    EXPECT_EQ(r.Height, 4);
    EXPECT_EQ(r.Name, "Sky");
    EXPECT_EQ(r.InUse, -1);
    for (int32_t f = 0; f < 6; ++f) {
        const gfx::SurfaceData s = r.CubeTexture->Face(f)->ReadLevel(0);
        // Texel (3, 1) of each face's top level must hold that face's colour, which shows the
        // faces are stored in file order.
        EXPECT_EQ(pixel(s, 3, 1), kFaces[size_t(f)]) << "face " << f;
    }
    EXPECT_EQ(log().front(), "TEXTURE FACTORY : Load cubic texture from DDS " + file + " / Name : Sky");
    // The same file and name again: the loaded slot.
    EXPECT_EQ(factory.LoadCubeTexture(file, "Sky").GetIndex(), 1);
    EXPECT_EQ(table().TextureCount, 1);
}

TEST_F(CubeTextureLoad, SizeArgumentScalesEveryFaceAndTheFixtureLoads)
{
    auto dev = useRecordingDevice();
    // Size 8 scales every 4 x 4 face up to 8. With an empty name, the slot is named Texture1 after
    // its index.
    const Texture8 t = factory.LoadCubeTexture(writeInFolder("sky.dds", ddsCube(4, 4)), "", 8);
    EXPECT_EQ(t.GetTextureWidth(), 8);
    EXPECT_EQ(table().TextureTable[1].Name, "Texture1");
    EXPECT_EQ(dev->callsStartingWith("CreateCubeTexture("), std::vector<std::string>{"CreateCubeTexture(8, 4, 22)"});
    EXPECT_TRUE(dev->callsStartingWith("CreateTexture(").empty()) << "no face is a texture of its own";
    // QX_SOURCE_DIR must point at the source tree for the DXT5 fixture to be found.
    const char* source = std::getenv("QX_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const Texture8 fixture =
        factory.LoadCubeTexture(std::string(source) + "/tests/fuzz/corpus/dds/dxt5_cube.dds", "Fixture");
    ASSERT_EQ(fixture.GetIndex(), 2);
    ASSERT_NE(table().TextureTable[2].CubeTexture, nullptr);
    EXPECT_EQ(table().TextureTable[2].CubeTexture->Width(0), 4);
}

TEST_F(CubeTextureLoad, MalformedCubesAreRefusedWithALogLineAndNoSlot)
{
    useGlDevice();
    std::vector<uint8_t> truncated = ddsCube(4, 4);
    // Cutting 40 bytes leaves the header whole but the pixel data short.
    truncated.resize(truncated.size() - 40);
    std::vector<uint8_t> huge = ddsCube(1u << 20, 1u << 20);
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        int32_t size;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"truncated.dds", truncated, -1, "pixel data truncated"},
        {"five_faces.dds", ddsCube(4, 4, 0x200 | 0x7C00, 5), -1, "cube map without all six faces"},
        {"not_square.dds", ddsCube(4, 2), -1, "cube map faces not square"},
        {"huge.dds", huge, -1, "bad image size"},
        {"plain.dds", ddsCube(4, 4, 0, 1), -1, "not a cube map"},
        {"header_only.dds", std::vector<uint8_t>(truncated.begin(), truncated.begin() + 60), -1, "header truncated"},
        {"huge_size.dds", ddsCube(4, 4), 1 << 20, "above the device's largest texture"},
    };
    for (const Case& c : cases) {
        // Each refused file must leave index 0 and TextureCount 0, and the last log line must name
        // the reason.
        const Texture8 t = factory.LoadCubeTexture(writeInFolder(c.name, c.bytes), c.name, c.size);
        EXPECT_EQ(t.GetIndex(), 0) << c.name;
        EXPECT_EQ(table().TextureCount, 0) << c.name;
        const std::string last = log().back();
        // rfind with start 0 returns 0 only when the line begins with the prefix.
        EXPECT_EQ(last.rfind("TEXTURE FACTORY : ERROR ", 0), 0u) << c.name << ": " << last;
        EXPECT_NE(last.find(c.why), std::string::npos) << c.name << ": " << last;
    }
    EXPECT_EQ(factory.LoadCubeTexture(folder() + "/missing.dds", "M").GetIndex(), 0);
    // A missing file gets its own error line in place of a reason from the DDS checks.
    EXPECT_EQ(log().back(), "TEXTURE FACTORY : ERROR " + folder() + "/missing.dds texture NOT FOUND ! ");
}

} // namespace
} // namespace scenetest
