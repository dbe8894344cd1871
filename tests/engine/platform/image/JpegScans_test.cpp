// The work a JPEG asks of its decoder: scans counted over their blocks before decoding, a file whose scans
// pass the bound refused (thousands of empty refinement scans of a large picture), real scan counts decoded.
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/Image.h"
#include "engine/platform/image/JpegScans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace qx::image;

using Bytes = std::vector<uint8_t>;

void append(Bytes& b, std::initializer_list<int> values)
{
    for (int v : values) b.push_back(uint8_t(v));
}

// A Huffman table with one code of one bit, for symbol 0 (a DC difference of 0, or an AC end of block).
void table(Bytes& b, int classAndId)
{
    append(b, {0xFF, 0xC4, 0x00, 0x14, classAndId, 1});
    b.insert(b.end(), 15, 0);
    b.push_back(0);
}

// What each scan after the first does: refine the AC coefficients or give their first bits (in a
// progressive file), or decode the whole picture again (in a sequential one).
enum class Scan { Refine, First, Again };

// A grey w x h JPEG whose blocks are all flat: one first scan with its data (one or two zero bits a block,
// `shortBy` bytes fewer), then `more` scans of the given kind with no data, 11 bytes each.
Bytes jpeg(int w, int h, int more, Scan kind = Scan::Refine, size_t shortBy = 0, int frameMarker = 0)
{
    const bool progressive = kind != Scan::Again;
    Bytes b = {0xFF, 0xD8};
    append(b, {0xFF, 0xDB, 0x00, 0x43, 0x00});
    b.insert(b.end(), 64, 1);
    append(b, {0xFF, frameMarker != 0 ? frameMarker : progressive ? 0xC2 : 0xC0, 0x00, 0x0B, 8, h >> 8, h & 255, w >> 8, w & 255, 1, 1, 0x11, 0});
    table(b, 0x00);
    table(b, 0x10);
    const int blocks = ((w + 7) / 8) * ((h + 7) / 8);
    const int first[] = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 0, progressive ? 0 : 63, 0};
    b.insert(b.end(), std::begin(first), std::end(first));
    b.insert(b.end(), size_t((blocks * (progressive ? 1 : 2) + 7) / 8) - shortBy, 0);
    for (int i = 0; i < more; ++i) {
        if (kind == Scan::Again)
            b.insert(b.end(), std::begin(first), std::end(first));
        else
            append(b, {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 1, 63, kind == Scan::Refine ? 0x10 : 0x00});
        b.push_back(0); // the decoder wants a byte before the next marker; its zero bits end every block
    }
    append(b, {0xFF, 0xD9});
    return b;
}

TEST(JpegScans, TheWalkCountsEveryScanOverTheBlocksItCovers)
{
    // 40 x 17 pixels are 5 x 3 blocks; a non-square picture tells a swapped width and height.
    const JpegWork work = jpegWork(jpeg(40, 17, 6));
    EXPECT_EQ(work.scans, 7u);
    EXPECT_EQ(work.pictureBlocks, 15u);
    EXPECT_EQ(work.scanBlocks, 7u * 15u);
    EXPECT_EQ(work.fullBlocks, 6u * 15u) << "the first scan gives the DC coefficients alone";
    EXPECT_EQ(jpegWork(jpeg(40, 17, 6, Scan::First)).fullBlocks, 0u);
    EXPECT_EQ(jpegWork(jpeg(40, 17, 6, Scan::Again)).fullBlocks, 7u * 15u);
    const JpegWork none = jpegWork(Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0, 0xFF, 0xD9});
    EXPECT_EQ(none.scans, 1u);
    EXPECT_EQ(none.scanBlocks, 0u) << "a scan before any frame covers nothing the walk knows";
}

TEST(JpegScans, ScansUpToTheBoundDecodeAndOnePastItIsRefused)
{
    struct Case {
        Scan kind;
        int most; // scans after the first that the bound takes
    };
    const int full = int(kMaxJpegFullPasses), all = int(kMaxJpegPasses);
    for (const Case c : {Case{Scan::Refine, full}, Case{Scan::Again, full - 1}, Case{Scan::First, all - 1}}) {
        SCOPED_TRACE(c.most);
        std::string why;
        const auto img = decodeImage(jpeg(48, 40, c.most, c.kind), &why);
        ASSERT_TRUE(img) << why;
        EXPECT_EQ(img->width, 48);
        EXPECT_EQ(img->height, 40);
        EXPECT_EQ(img->at(47, 39), 0xFF808080u);
        std::string error;
        EXPECT_FALSE(decodeImage(jpeg(48, 40, c.most + 1, c.kind), &error));
        EXPECT_EQ(error, "too many scans for its picture");
    }
}

TEST(JpegScans, ThousandsOfEmptyScansOfALargePictureAreRefusedBeforeDecoding)
{
    // 56 KB: 4,000 empty refinement scans over 3072 x 2048 pixels ask the decoder for 393 million visits
    // of a block's 63 AC coefficients.
    const Bytes file = jpeg(3072, 2048, 4000);
    ASSERT_LT(file.size(), 64u << 10);
    std::string error;
    EXPECT_FALSE(decodeImage(file, &error));
    EXPECT_EQ(error, "too many scans for its picture");
}

// The file with `bytes` of comment segments after its start of image.
Bytes commented(Bytes file, size_t bytes)
{
    Bytes comments;
    for (size_t left = bytes; left > 0;) {
        const size_t text = std::min<size_t>(left, 65533);
        append(comments, {0xFF, 0xFE, int((text + 2) >> 8), int((text + 2) & 255)});
        comments.insert(comments.end(), text, 'c');
        left -= text;
    }
    file.insert(file.begin() + 2, comments.begin(), comments.end());
    return file;
}

TEST(JpegScans, APictureTheBytesOfItsScansDoNotPayForIsRefusedBeforeDecoding)
{
    // 8000 x 6000 pixels: their decode is more than a load's one picture and what the scans' bytes add to
    // it, whether two megabytes of comments stand before them or the scans go to the limit of their work.
    const uint64_t decode = uint64_t(8000) * 6000 * (4 + kDecoderBytesPerPixel);
    const auto paidFor = [&](const Bytes& file) { return file.size() * kImageBound.factor + kImageBound.allowance >= decode; };
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"a baseline JPEG of comments", commented(jpeg(8000, 6000, 0, Scan::Again), size_t(2) << 20)},
        {"a progressive JPEG at the scan limit", jpeg(8000, 6000, int(kMaxJpegFullPasses), Scan::Refine)},
    };
    EXPECT_TRUE(paidFor(cases[0].file)) << "the comments would pay for it if they counted";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(jpegWorkFits(c.file));
        const uint64_t decodes = DecodeBudget::started();
        std::string error;
        EXPECT_FALSE(decodeImage(c.file, &error));
        EXPECT_EQ(error, kTooLargeForItsFile);
        EXPECT_EQ(DecodeBudget::started(), decodes) << "refused at its header";
    }
}

TEST(JpegScans, APictureItsScansBytesCannotCodeIsRefusedBeforeDecoding)
{
    // 40 x 17 pixels are 15 blocks: a sequential scan codes them in 30 bits at least (4 bytes), a first DC
    // scan in 15 (2 bytes).
    struct Case {
        const char* what;
        Bytes file;
        bool fills;
    };
    const Case cases[] = {
        {"sequential, its fewest bytes", jpeg(40, 17, 0, Scan::Again), true},
        {"sequential, a byte fewer", jpeg(40, 17, 0, Scan::Again, 1), false},
        {"progressive, its fewest bytes", jpeg(40, 17, 3), true},
        {"progressive, a byte fewer", jpeg(40, 17, 3, Scan::Refine, 1), false},
        {"4096 x 4096 in 300 bytes", jpeg(4096, 4096, 0, Scan::Again, 65536 - 300), false},
        {"4096 x 4096 progressive in 300 bytes", jpeg(4096, 4096, 2, Scan::Refine, 32768 - 300), false},
        {"arithmetic-coded, sequential", jpeg(40, 17, 0, Scan::Again, 0, 0xC9), false},
        {"arithmetic-coded, progressive", jpeg(40, 17, 3, Scan::Refine, 0, 0xCA), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(jpegBytesFillPicture(jpegWork(c.file)), c.fills);
        const uint64_t decodes = DecodeBudget::started();
        std::string error;
        const auto img = decodeImage(c.file, &error);
        EXPECT_EQ(img.has_value(), c.fills) << error;
        if (!c.fills) {
            EXPECT_EQ(error, "file too short for its declared image size");
            EXPECT_EQ(DecodeBudget::started(), decodes) << "refused at its header";
        } else if (img) {
            EXPECT_EQ(img->at(39, 16), 0xFF808080u);
        }
    }
    EXPECT_LT(cases[4].file.size(), 500u);
}

} // namespace
