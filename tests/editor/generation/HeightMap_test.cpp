// The height-map stage, its preview (size and stretch filter) and the image files it accepts.
#include "GenerationTestSupport.h"

#include "editor/terrain/HeightMapImage.h"

#include <QFile>
#include <QTemporaryDir>

#include <set>
#include <utility>

namespace {

// The fixture uses a height step of 16, a height multiplier of 2, and BitMapInvertColors 1, which
// keeps white high while -1 flips it. It also makes a temporary directory that holds every file
// the loading tests write.
class HeightMapTest : public GenerationTest {
protected:
    void SetUp() override
    {
        GenerationTest::SetUp();
        ModVariables::Grid = 16;
        ModVariables::BitMapHeightMulti = 2;
        ModVariables::BitMapInvertColors = 1;
        ASSERT_TRUE(dir_.isValid());
    }

    // Returns a solid image, 8 by 8 unless sizes are given, in a 32-bit RGB format, so every pixel
    // holds exactly the fill colour.
    static QImage filled(QColor colour, int w = 8, int h = 8)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    // The height every point of a 3 by 3 grid gains from a preview of one colour.
    float added(QColor colour)
    {
        // A fresh 3 by 3 grid starts at height 0, so the value read back is exactly what the stage
        // added. The loop checks that a one-colour preview adds the same amount to every point.
        grid(3, 3);
        RecordingProgress progress;
        HeightMapImage::Run(HeightMapImage::StretchToPreview(filled(colour)), progress);
        const float first = ModVariables::Points[1].Y;
        for (float y : heights()) EXPECT_EQ(y, first);
        return first;
    }

    std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }

    void writeBytes(const char* name, const QByteArray& bytes) const
    {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir_;
};

TEST_F(HeightMapTest, GreyLevelsBecomeRoundedHeights)
{
    // A point's height is (grey - 128) * 2, rounded to a multiple of the step 16, where grey is
    // the mean of the channels. White gives 254, which is 15.875 steps and rounds to 256. Black
    // gives -256, and 127 gives -2, which rounds to 0.
    EXPECT_EQ(added(Qt::white), 256);
    EXPECT_EQ(added(Qt::black), -256);
    EXPECT_EQ(added(QColor(128, 128, 128)), 0);
    EXPECT_EQ(added(QColor(127, 127, 127)), 0);
    EXPECT_EQ(added(QColor(255, 0, 0)), -80); // grey 85: (85.33 - 128) * 2 = -85.3 -> -80
    // -1 negates the result, so white now lowers every point by 256.
    ModVariables::BitMapInvertColors = -1;
    EXPECT_EQ(added(Qt::white), -256);
}

TEST_F(HeightMapTest, AddsToTheHeightsThereAre)
{
    grid(2, 2);
    setHeights({16, 32, -16, 0});
    RecordingProgress progress;
    HeightMapImage::Run(HeightMapImage::StretchToPreview(filled(Qt::white)), progress);
    // White adds 256 to each existing height: 16 gives 272, 32 gives 288, -16 gives 240 and 0
    // gives 256. The progress maximum of 4 is the point count.
    EXPECT_EQ(heights(), (std::vector<float>{272, 288, 240, 256}));
    EXPECT_EQ(progress.statuses, std::vector<std::string>{"Generating Height Map..."});
    EXPECT_EQ(progress.max, 4);
    EXPECT_EQ(progress.value, 3); // the last row start
}

TEST_F(HeightMapTest, NoImageInThePreviewAddsNothing)
{
    grid(3, 3);
    setHeights({16, 32, 48, 0, 0, 0, -16, -32, -48});
    RecordingProgress progress;
    // With a null QImage the stage must leave the heights set before exactly as they were.
    HeightMapImage::Run(QImage(), progress);
    EXPECT_EQ(heights(), (std::vector<float>{16, 32, 48, 0, 0, 0, -16, -32, -48}));
}

TEST_F(HeightMapTest, PreviewIsStretchedWithoutBlendingAndCornersAreSampled)
{
    QImage quad(2, 2, QImage::Format_RGB32);
    quad.setPixelColor(0, 0, Qt::white);
    quad.setPixelColor(1, 0, Qt::black);
    quad.setPixelColor(0, 1, QColor(128, 128, 128));
    quad.setPixelColor(1, 1, QColor(255, 0, 0));
    // The 2 by 2 image is stretched to a square of kPreviewInner pixels on each side.
    const QImage preview = HeightMapImage::StretchToPreview(quad);
    ASSERT_EQ(preview.size(), QSize(HeightMapImage::kPreviewInner, HeightMapImage::kPreviewInner));
    EXPECT_EQ(HeightMapImage::kPreviewInner, 285);
    std::set<QRgb> colours;
    for (int y = 0; y < preview.height(); ++y) {
        // The mask drops the alpha byte, so only RGB colours are compared. Any blending would add
        // in-between colours and make the set larger than 4.
        for (int x = 0; x < preview.width(); ++x) colours.insert(preview.pixel(x, y) & 0xFFFFFF);
    }
    EXPECT_EQ(colours.size(), 4u) << "the stretch must take the nearest pixel, not blend";

    grid(2, 2);
    RecordingProgress progress;
    HeightMapImage::Run(preview, progress);
    // The first row of points samples the top edge, the first column the left edge.
    EXPECT_EQ(heights(), (std::vector<float>{256, -256, 0, -80}));
}

TEST_F(HeightMapTest, ColourBytesWithRedLowest)
{
    // The extractors treat the lowest byte as red, the next as green and the third as blue.
    // 16777215 is 0xFFFFFF, so blue is 255.
    EXPECT_EQ(HeightMapImage::ExtractR(0x123456), 0x56);
    EXPECT_EQ(HeightMapImage::ExtractG(0x123456), 0x34);
    EXPECT_EQ(HeightMapImage::ExtractB(0x123456), 0x12);
    EXPECT_EQ(HeightMapImage::ExtractB(16777215), 255);
}

TEST_F(HeightMapTest, BmpGifAndJpegLoad)
{
    ASSERT_TRUE(filled(Qt::white).save(dir_.filePath("white.bmp"), "BMP"));
    // Both .JPG and .jpeg are written, so loading must accept either spelling and upper case.
    ASSERT_TRUE(filled(Qt::white).save(dir_.filePath("white.JPG"), "JPEG"));
    ASSERT_TRUE(filled(Qt::white).save(dir_.filePath("white.jpeg"), "JPEG"));
    // A one-pixel GIF whose only colour is white (Qt writes no GIF).
    writeBytes("white.gif", QByteArray::fromHex("47494638396101000100800000"
                                                "ffffff000000"
                                                "2c000000000100010000"
                                                "0202440100"
                                                "3b"));
    // Each file must give a non-null image whose first pixel is white.
    for (const char* name : {"white.bmp", "white.JPG", "white.jpeg", "white.gif"}) {
        const QImage picture = HeightMapImage::LoadPicture(path(name));
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::white)) << name;
    }
}

// A run-length BMP of w x h whose only code ends the picture: a kilobyte that declares any picture.
QByteArray runLengthBmp(uint32_t w, uint32_t h)
{
    QByteArray b("BM");
    // Appends v low byte first, in the given number of bytes, which is the little-endian layout of
    // BMP headers.
    const auto le = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.append(char(v >> (8 * i)));
    };
    le(0, 4);
    le(0, 4);
    // The offset of the pixel data is past the 14-byte file header, the 40-byte info header and
    // 1024 bytes of palette.
    le(14 + 40 + 1024, 4);
    for (const auto& [v, n] : {std::pair{40u, 4}, {w, 4}, {h, 4}, {1u, 2}, {8u, 2}, {1u, 4}, {2u, 4}, {0u, 4},
                               {0u, 4}, {256u, 4}, {0u, 4}})
        le(v, n);
    // 256 palette entries of four bytes fill the 1024 bytes counted in the offset.
    for (int i = 0; i < 256; ++i) le(0x00FFFFFFu, 4);
    b.append(char(0)).append(char(1));
    return b;
}

// Every file here must give a null image: a PNG, a missing path, a BMP cut short, a header
// claiming huge sizes, text named .gif, an empty .jpg, and the run-length BMP that declares 20
// million pixels.
TEST_F(HeightMapTest, UnsupportedMissingAndMalformedFilesGiveNoPicture)
{
    ASSERT_TRUE(filled(Qt::white).save(dir_.filePath("white.png"), "PNG"));
    QByteArray bmp;
    {
        QImage image = filled(Qt::white, 64, 64);
        QFile file(dir_.filePath("full.bmp"));
        ASSERT_TRUE(image.save(&file, "BMP"));
    }
    QFile full(dir_.filePath("full.bmp"));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    bmp = full.readAll();
    // Forty bytes is shorter than the 54 bytes of file and info header, so even the header is
    // incomplete.
    writeBytes("truncated.bmp", bmp.left(40));
    // Only the 54 header bytes are kept, so no pixel data follows the huge sizes written into it.
    QByteArray huge = bmp.left(54);
    huge[18] = '\xff'; // width and height near 2^31
    huge[19] = '\xff';
    huge[20] = '\xff';
    huge[21] = '\x7f';
    huge[22] = '\xff';
    huge[23] = '\xff';
    huge[24] = '\xff';
    huge[25] = '\x7f';
    writeBytes("huge.bmp", huge);
    writeBytes("noise.gif", QByteArray("GIF89a not really"));
    writeBytes("empty.jpg", QByteArray());
    writeBytes("runs.bmp", runLengthBmp(5000, 4000)); // 20 million pixels from a kilobyte
    for (const char* name : {"white.png", "missing.bmp", "truncated.bmp", "huge.bmp", "noise.gif", "empty.jpg",
                             "runs.bmp"}) {
        EXPECT_TRUE(HeightMapImage::LoadPicture(path(name)).isNull()) << name;
    }
    // The name is accepted by its .JpEg ending whatever the case, even after a backslash path.
    // Names ending in png, and a bare jpg with no dot, are refused.
    EXPECT_TRUE(HeightMapImage::SupportedName("C:\\maps\\hill.JpEg"));
    EXPECT_FALSE(HeightMapImage::SupportedName("hill.png"));
    EXPECT_FALSE(HeightMapImage::SupportedName("jpg"));
}

} // namespace
