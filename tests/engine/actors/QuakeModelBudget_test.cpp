// The MD3 reader's load budget: a tag table larger than its section, surfaces that all read the same bytes,
// and a picture refused after its charge.
#include "ActorTestSupport.h"
#include "QuakeModelBuilder.h"

#include "tests/support/CurrentFolder.h"
#include "tests/support/JpegWrite.h"
#include "tests/support/OneColourPng.h"
#include "tests/support/PeakMemory.h"


namespace actortest {
namespace {

using QuakeModelBudget = ActorTest;

// `surfaces` surface headers, 108 bytes apart, whose texture coordinates and `frames` x `vertices` positions
// all lie in one block after the last header, and whose `shaders` shaders lie in one table after that block.
std::vector<uint8_t> overlappingSurfaces(int32_t surfaces, int32_t frames, int32_t vertices, int32_t shaders = 0)
{
    const int32_t first = 108, block = first + 108 * surfaces, shaderTable = block + 8 * vertices * frames;
    rt::BinaryWriter out;
    out.writeFixedString("IDP3", 4);
    out.writeI32(15);
    out.writeFixedString("overlap", 64, '\0');
    const int32_t end = block + 8 * vertices * frames;
    for (int32_t v : {0, 0, 0, surfaces, 0, first, first, first, end}) out.writeI32(v);
    for (int32_t s = 0; s < surfaces; ++s) {
        const int32_t start = first + 108 * s;
        out.writeFixedString("IDP3", 4);
        out.writeFixedString("surface" + std::to_string(s), 64, '\0');
        for (int32_t v : {0, frames, shaders, vertices, 0, block - start, shaderTable - start, block - start,
                          block - start, 108})
            out.writeI32(v);
    }
    for (int32_t i = 0; i < vertices * frames; ++i) {
        for (int16_t c : {int16_t(i), int16_t(2 * i), int16_t(-i), int16_t(0)}) out.writeI16(c);
    }
    for (int32_t i = 0; i < shaders; ++i) {
        out.writeFixedString("textures/shared/one", 64, '\0');
        out.writeI32(i);
    }
    return out.bytes();
}

TEST_F(QuakeModelBudget, ATagTableLargerThanItsSectionIsRefusedBeforeItIsMade)
{
    // 390 frames of 22 KB claiming 32767 tags each: about 1 GB of tag frames made before the check.
    std::vector<uint8_t> bytes = buildMd3(390, 0, 1);
    putI32(bytes, 80, 32767);
    ASSERT_LT(bytes.size(), 23000u);
    const std::string path = writeFile("tags.md3", bytes);
    const qxtest::PeakMemory peak;
    auto a = Actor8::create();
    a->Load(path);
    if (peak.usable()) {
        EXPECT_LT(peak.growth(), uint64_t(64) << 20);
    }
    EXPECT_EQ(a->ModelKind(), 0);
    EXPECT_NE(log().find("data too short for 12779130 records of 112 bytes"), std::string::npos) << log();
}

TEST_F(QuakeModelBudget, SurfacesThatAllReadTheSameBytesLoadWithinTheBoundOrAreRefused)
{
    struct Case {
        int32_t surfaces, frames, vertices;
        bool loads;
    };
    // The first builds about 0.5 MB from 7 KB; the second 6.5 MB from 43 KB, past 6 times its size and 4 MB.
    for (const Case c : {Case{40, 5, 40, true}, Case{200, 27, 100, false}}) {
        SCOPED_TRACE(c.surfaces);
        auto a = Actor8::create();
        a->Load(writeFile("good.md3", buildMd3(2, 1, 2)));
        ASSERT_EQ(a->ModelKind(), QX_MODEL_QUAKE_MD3);
        const std::vector<uint8_t> bytes = overlappingSurfaces(c.surfaces, c.frames, c.vertices);
        const std::string path = writeFile("overlap.md3", bytes);
        a->Load(path);
        const MD3Block& m = a->MD3Model();
        if (c.loads) {
            ASSERT_EQ(m.Surfaces.size(), size_t(c.surfaces));
            const MD3Surface& last = m.Surfaces.back();
            ASSERT_EQ(last.Frames.size(), size_t(c.frames));
            EXPECT_EQ(last.Frames[1][3].y, float(2 * (c.vertices + 3)) / 64.0f);
            EXPECT_EQ(last.Name, "surface" + std::to_string(c.surfaces - 1));
        } else {
            EXPECT_NE(log().find("MD3: a file of " + std::to_string(bytes.size()) + " bytes would build more than"),
                      std::string::npos);
            ASSERT_EQ(m.Surfaces.size(), 1u);
            EXPECT_EQ(m.Surfaces[0].Name, "surface");
        }
    }
}

// 300 surfaces naming the same 300 shaders from 53 KB: each name is a texture looked up on disk.
TEST_F(QuakeModelBudget, SurfacesThatAllNameTheSameShadersAreRefused)
{
    auto a = Actor8::create();
    a->Load(writeFile("good.md3", buildMd3(2, 1, 2)));
    ASSERT_EQ(a->ModelKind(), QX_MODEL_QUAKE_MD3);
    const std::vector<uint8_t> bytes = overlappingSurfaces(300, 1, 1, 300);
    a->Load(writeFile("shaders.md3", bytes));
    EXPECT_NE(log().find("MD3: a file of " + std::to_string(bytes.size()) + " bytes would build more than"),
              std::string::npos);
    ASSERT_EQ(a->MD3Model().Surfaces.size(), 1u);
    EXPECT_EQ(a->MD3Model().Surfaces[0].Name, "surface");
}

// A picture that passes every check of its header and is charged, then refused by its decoder, leaves the load
// as it found it: a later picture of the same model is weighed against what the load really holds. The damaged
// picture is a 4096 x 4096 PNG whose last row names filter 5 (libpng refuses it on reaching that row); alone it
// takes most of the load's one picture allowance, so the JPEG after it was refused while its charge stayed.
TEST_F(QuakeModelBudget, APictureRefusedAfterItsChargeGivesItBackToTheModelsLoad)
{
    useRecordingDevice();
    const qxtest::CurrentFolder current(folder());
    const std::vector<uint8_t> damaged = qxtest::oneColourPng(4096, 4096, 0x5a, 5);
    const std::vector<uint8_t> jpeg = qxtest::smoothJpeg(2048, 8, 75);
    ASSERT_LT(damaged.size(), 1u << 20);
    ASSERT_LT(jpeg.size(), 256u << 10);
    writeFile("damaged.png", damaged);
    writeFile("real.jpg", jpeg);
    // Its surface names the damaged picture, then the real one.
    auto a = Actor8::create();
    a->Load(writeFile("two.md3", buildMd3(2, 0, 2, true, {"damaged.png", "real.jpg"})));
    ASSERT_EQ(a->ModelKind(), QX_MODEL_QUAKE_MD3) << log();
    EXPECT_NE(log().find("TEXTURE FACTORY : ERROR unrecognised or broken image"), std::string::npos) << log();
    const int16_t slot = a->MD3Model().Surfaces.at(0).Texture;
    ASSERT_NE(slot, 0) << log();
    EXPECT_EQ(Texture8{slot}.GetTextureWidth(), 2048);
    EXPECT_EQ(log().find("too large for its file"), std::string::npos) << log();
}

} // namespace
} // namespace actortest
