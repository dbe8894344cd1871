// What a texture costs the load that names it: one budget for the load however many images it opens (each file
// growing it once), the copies made after the decode charged, one large texture taken whatever its file, and
// names of what is no regular file.
#include "SceneTestSupport.h"

#include "engine/names/LoadNames.h"
#include "engine/names/PakArchive.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/PictureBytes.h"
#include "runtime/LoadBudget.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/support/CurrentFolder.h"
#include "tests/support/DdsBytes.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/GifBytes.h"
#include "tests/support/JpegWrite.h"
#include "tests/support/OneColourPng.h"
#include "tests/support/PakBytes.h"
#include "tests/support/PictureLoad.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace scenetest {
namespace {

class TextureBudget : public LoggedSceneTest {
protected:
    std::string writePng(const std::string& name, uint32_t w, uint32_t h, uint8_t grey)
    {
        return writeInFolder(name, qxtest::oneColourPng(w, h, grey));
    }
    std::vector<std::string> log() const { return coretest::logTexts(folder() + "/debug.txt"); }

    TextureFactory8 factory;
};

// The load of a small model file, as a model reader opens it around the textures it names.
constexpr rt::ExpansionBound kModel{16, uint64_t(8) << 20};

TEST_F(TextureBudget, AFourThousandTextureLoadsAloneAndAsTheOneLargeTextureOfALoad)
{
    useGlDevice();
    // 4096 x 4096 in each format a large texture comes in: what the file's size alone would allow is far
    // less than its copies, and each decoder's own needs must fit beside them.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"large.png", qxtest::oneColourPng(4096, 4096, 0x5a)},
        {"large.jpg", qxtest::smoothJpeg(4096, 16, 85)},
        {"large.gif", qxtest::gifOfOneColour(4096, 4096, {0x000000, 0x5a6b7c, 0xffffff, 0x808080})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = writeInFolder(c.name, c.bytes);
        ASSERT_LT(std::filesystem::file_size(file), 4u << 20);
        int32_t w = -1, h = -1;
        const Texture8 alone = factory.LoadTexture(file, std::string("Alone ") + c.name, w, h);
        ASSERT_FALSE(alone.isNothing()) << (log().empty() ? "" : log().back());
        EXPECT_EQ(w, 4096);
        EXPECT_EQ(h, 4096);
        factory.DeleteTexture(const_cast<Texture8&>(alone));
        const rt::LoadBudget model("MD3", 9800, kModel);
        const Texture8 named = factory.LoadTexture(file, std::string("Named ") + c.name);
        ASSERT_FALSE(named.isNothing()) << (log().empty() ? "" : log().back());
        EXPECT_EQ(named.GetTextureWidth(), 4096);
        EXPECT_GT(model.used(), uint64_t(4096) * 4096 * 4) << "what it built is the load's";
        factory.DeleteTexture(const_cast<Texture8&>(named));
    }
}

TEST_F(TextureBudget, SixtySmallImagesThatDecodeToLargePicturesAreRefusedTogether)
{
    useRecordingDevice();
    // Sixty names of 2048 x 2048 pictures in 32 KB each, named by one small model: each alone is a fair
    // texture, together they would be 4.5 GB of pictures, copies and textures. Sixty names of one file (hard
    // links) grow the load's bound once: once it is spent, the later ones are refused as well. Sixty copies
    // grow it by their own bytes each, some 4.1 MB, where a texture keeps 56 MB: a few more of them load (10
    // against 6), far from all.
    const std::string first = writePng("i0.png", 2048, 2048, 0x20);
    int linkedLoaded = 0;
    for (const bool copies : {false, true}) {
        SCOPED_TRACE(copies ? "copies" : "links");
        std::vector<std::string> files = {first};
        for (int i = 1; i < 60; ++i) {
            files.push_back(folder() + "/" + (copies ? "c" : "l") + std::to_string(i) + ".png");
            if (copies) std::filesystem::copy_file(first, files.back());
            else std::filesystem::create_hard_link(first, files.back());
        }
        const rt::LoadBudget model("X file", 9800, kModel);
        const LoadNames names;
        std::vector<bool> loaded;
        for (size_t i = 0; i < files.size(); ++i) {
            Texture8 t = factory.LoadTexture(files[i], "T" + std::to_string(i));
            loaded.push_back(!t.isNothing());
            if (!t.isNothing()) factory.DeleteTexture(t);
        }
        const auto firstRefused = std::find(loaded.begin(), loaded.end(), false);
        ASSERT_NE(firstRefused, loaded.end()) << "all sixty loaded";
        EXPECT_GT(firstRefused - loaded.begin(), 0) << "one image of a load is a fair texture";
        EXPECT_LE(model.used(), model.limit());
        const int made = int(std::count(loaded.begin(), loaded.end(), true));
        if (!copies) {
            EXPECT_TRUE(std::none_of(firstRefused, loaded.end(), [](bool b) { return b; }))
                << "once the load's bound is spent, the later ones are refused as well";
            linkedLoaded = made;
        } else {
            EXPECT_GT(made, linkedLoaded) << "each copy buys its share";
            EXPECT_LT(made, 15) << "far from all";
        }
    }
}

// The pixels of w x h and their mip levels below the top, down to 1 x 1.
uint64_t pixelsBelow(uint64_t w, uint64_t h)
{
    uint64_t n = 0;
    while (w > 1 || h > 1) {
        w = std::max<uint64_t>(1, w / 2);
        h = std::max<uint64_t>(1, h / 2);
        n += w * h;
    }
    return n;
}

// Every copy made on the way to a texture counts while it lives: a load whose bound is one byte short of all
// of them at once refuses the texture, one that holds them all makes it. Once made, the load keeps charged the
// device texture with its chain, what any texture of a file costs and the picture's work; the decode and the
// copies are given back, so the next picture of the load is weighed against what it really holds.
TEST_F(TextureBudget, EveryCopyMadeAfterTheDecodeCountsWhileItLivesAndTheTextureKeepsItsOwn)
{
    useRecordingDevice();
    // A PNG: its few bytes add little to the bound beside what its picture makes.
    std::string file = writePng("wide.png", 240, 100, 0x46);
    struct Case {
        int32_t width, height; // asked for; -1 takes the image's
        uint64_t resized;      // pixels of the scaled copy, none when the size is the image's
    };
    const uint64_t picture = 240 * 100;
    int made = 0;
    // Scaled in both directions, in its width only and in its height only: each makes a scaled copy.
    for (const Case c :
         {Case{-1, -1, 0}, Case{256, 128, 256 * 128}, Case{256, 100, 256 * 100}, Case{240, 128, 240 * 128}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // A load with `left` bytes to spend, its one picture allowance already taken (as by an earlier picture)
        // and spent; the picture's file adds what it adds.
        const auto loadWith = [&](uint64_t left, uint64_t* used, uint64_t* grown) {
            rt::LoadBudget load("test", 0, rt::ExpansionBound{0, left});
            { const rt::LoadBudget firstPicture("texture", 0, image::kImageBound); }
            load.charge(load.limit() - left, 1);
            const uint64_t before = load.used(), limit = load.limit();
            int32_t w = c.width, h = c.height;
            Texture8 t = factory.LoadTexture(file, "Wide" + std::to_string(++made), w, h);
            *used = load.used() - before;
            *grown = load.limit() - limit;
            if (t.isNothing()) return false;
            factory.DeleteTexture(t);
            return true;
        };
        uint64_t used = 0, grown = 0, grownAgain = 0;
        ASSERT_TRUE(loadWith(uint64_t(1) << 30, &used, &grown));
        const uint64_t w = c.width > 0 ? uint64_t(c.width) : 240, h = c.height > 0 ? uint64_t(c.height) : 100;
        const uint64_t top = w * h, below = pixelsBelow(w, h);
        const uint64_t texel = uint64_t(gfx::formatBytes(engineState().scene.DefaultTextureFormat));
        const uint64_t texture = (top + below) * texel + kDeviceTextureBytes + kFileTextureBytes;
        EXPECT_EQ(used, texture + picture * kPictureWorkBytesPerPixel);
        // At once: the decoder's pixels and what it holds beside them, the scaled copy, the halved levels (4
        // bytes a pixel each), the device texture with its chain and the staging of its top level, and what any
        // texture of a file costs besides.
        const uint64_t peak =
            picture * (4 + image::kDecoderBytesPerPixel) + c.resized * 4 + below * 4 + texture + top * texel;
        ASSERT_GT(peak, grown + kFileTextureBytes);
        EXPECT_TRUE(loadWith(peak - grown, &used, &grownAgain));
        EXPECT_FALSE(loadWith(peak - grown - 1, &used, &grownAgain));
        EXPECT_EQ(used, kFileTextureBytes) << "a texture refused at its charge keeps only the work of reaching it";
    }
}

TEST_F(TextureBudget, APictureWhoseTextureDoesNotFitIsRefusedBeforeItIsDecoded)
{
    useRecordingDevice();
    const std::vector<uint8_t> bytes = qxtest::oneColourPng(240, 400, 0x33);
    std::string file = writeInFolder("tall.png", bytes);
    const image::PictureBytes picture(bytes);
    // A load whose one picture allowance is spent but for the decode of this one: the bytes of its picture
    // add to the bound what they add, the texture made of it would pass it.
    const uint64_t decode = uint64_t(240) * 400 * (4 + image::kDecoderBytesPerPixel);
    const uint64_t grown = picture.bytes().size() * image::kImageBound.factor;
    ASSERT_LT(grown, decode);
    rt::LoadBudget load("test", 0, rt::ExpansionBound{0, 0});
    { const rt::LoadBudget firstPicture("texture", 0, image::kImageBound); }
    load.charge(load.limit() - load.used() - (decode - grown) - kFileTextureBytes, 1);
    const uint64_t decodes = image::DecodeBudget::started();
    int32_t w = -1, h = -1;
    EXPECT_TRUE(factory.LoadTexture(file, "Tall", w, h).isNothing());
    EXPECT_EQ(image::DecodeBudget::started(), decodes) << "decoded before it was refused";
    EXPECT_NE(log().back().find(std::to_string(QX_ERR_OUT_OF_MEMORY)), std::string::npos) << log().back();
}

// A picture's file grows its load's bound once, whatever names reach it (its spellings, a hard link, records of
// an archive naming its bytes), and a copy of it, a file of its own, grows it again: on disk, in the archive at
// another place, as a DDS file or cube map. Each texture is made again (none shares another's), so each decodes
// its file.
TEST_F(TextureBudget, APictureFileGrowsItsLoadsBoundOnceAndEachCopyGrowsItAgain)
{
    useRecordingDevice();
    const std::vector<uint8_t> png = qxtest::oneColourPng(24, 12, 0x46);
    std::vector<uint8_t> dds = qxtest::ddsHeader(20, 10, 0);
    for (uint32_t i = 0; i < 20 * 10; ++i) dds.insert(dds.end(), {uint8_t(i), 0x30, 0x60, 0xFF});
    writeInFolder("wide.png", png);
    writeInFolder("copy.png", png);
    std::filesystem::create_hard_link(folder() + "/wide.png", folder() + "/linked.png");
    writeInFolder("tex.dds", dds);
    writeInFolder("copy.dds", dds);
    std::vector<uint8_t> cube = qxtest::ddsHeader(4, 4, 0, 1, 0x200 | 0xFC00);
    for (uint32_t i = 0; i < 6 * 4 * 4; ++i) cube.insert(cube.end(), {0x10, uint8_t(i), 0x50, 0xFF});
    writeInFolder("sky.dds", cube);
    writeInFolder("skycopy.dds", cube);
    const std::string pngText(png.begin(), png.end());
    writeInFolder("pics.pak",
                  qxtest::pakBytesWithAlias({{"inpak/p.png", pngText}, {"inpak/q.png", pngText}}, "inpak/r.png"));
    const qxtest::CurrentFolder current(folder());
    PakArchive::open("pics.pak");
    ASSERT_TRUE(engineState().core.Pak.PakOpen);
    const uint64_t pngGrowth = image::PictureBytes(png).bytes().size() * image::kImageBound.factor;
    const uint64_t ddsGrowth = uint64_t(20 * 10 * 4) * image::kImageBound.factor;
    const uint64_t cubeGrowth = uint64_t(6 * 4 * 4 * 4) * image::kImageBound.factor;
    const struct {
        const char* name;
        uint64_t grows;
        bool cube = false;
    } rows[] = {
        {"wide.png", pngGrowth},       {"WIDE.PNG", 0},       {"./wide.png", 0},
        {"linked.png", 0},             {"copy.png", pngGrowth}, {"COPY.png", 0},
        {"tex.dds", ddsGrowth},        {"TEX.DDS", 0},        {"copy.dds", ddsGrowth},
        {"sky.dds", cubeGrowth, true}, {"SKY.dds", 0, true},  {"skycopy.dds", cubeGrowth, true},
        {"inpak/p.png", pngGrowth},    {"INPAK/P.PNG", 0},    {"inpak/r.png", 0},
        {"inpak/q.png", pngGrowth},    {"inpak/Q.png", 0},
    };
    qxtest::PictureLoad load;
    int made = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "Row" + std::to_string(++made);
        Texture8 t;
        EXPECT_EQ(load.growthOf([&] {
            t = row.cube ? factory.LoadCubeTexture(row.name, name) : factory.LoadTexture(row.name, name);
        }),
                  row.grows);
        ASSERT_FALSE(t.isNothing()) << (log().empty() ? "" : log().back());
        factory.DeleteTexture(t);
    }
    PakArchive::close();
}

TEST_F(TextureBudget, NamesOfWhatIsNotARegularFileLoadNothingAndDoNotWait)
{
    useRecordingDevice();
    const std::string fifo = folder() + "/pipe.png";
    qxtest::FifoWatch watch(fifo);
    for (const std::string& name : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(name);
        // Opened without blocking and judged on its descriptor: the FIFO's bytes would say "not an image".
        const Texture8 t = factory.LoadTexture(name, "T");
        EXPECT_TRUE(t.isNothing());
        EXPECT_EQ(log().back(), "TEXTURE FACTORY : ERROR not a regular file " + std::to_string(QX_ERR_INVALID_CALL));
    }
}

} // namespace
} // namespace scenetest
