// Reading an image file only as far as its picture: a large tail after the picture, and chunks and segments
// the decoder does not use, are never read, and the picture is the one the plain file holds.
#include "engine/platform/image/DdsFile.h"
#include "engine/platform/image/Image.h"
#include "engine/platform/image/PictureRead.h"
#include "tests/support/DdsBytes.h"
#include "tests/support/GifBytes.h"
#include "tests/support/OneColourPng.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/StbImageWrite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace pictureread {
namespace {

using namespace qx::image;
using Bytes = std::vector<uint8_t>;

// Distinct RGBA pixels of w x h, row by row from the top.
Bytes rgba(int w, int h)
{
    Bytes p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.insert(p.end(), {uint8_t(40 * x + 3), uint8_t(50 * y + 7), uint8_t(x * y + 11), uint8_t(255 - x - y)});
    return p;
}

void toBytes(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

Bytes png(int w, int h)
{
    Bytes out;
    const Bytes p = rgba(w, h);
    stbi_write_png_to_func(toBytes, &out, w, h, 4, p.data(), w * 4);
    return out;
}

Bytes jpeg(int w, int h)
{
    Bytes out;
    const Bytes p = rgba(w, h);
    stbi_write_jpg_to_func(toBytes, &out, w, h, 4, p.data(), 90);
    return out;
}

Bytes bmp(int w, int h)
{
    Bytes out;
    const Bytes p = rgba(w, h);
    stbi_write_bmp_to_func(toBytes, &out, w, h, 4, p.data());
    return out;
}

// Run-length packed, as the writer packs by default.
Bytes tga(int w, int h)
{
    Bytes out;
    const Bytes p = rgba(w, h);
    stbi_write_tga_to_func(toBytes, &out, w, h, 4, p.data());
    return out;
}

// With a comment, and a graphic control extension that makes colour 2 transparent, before its image.
Bytes gif()
{
    Bytes file = qxtest::gifOfIndices(5, 3, {0x102030, 0x405060, 0x708090, 0xA0B0C0},
                                      {0, 1, 2, 3, 0, 3, 2, 1, 0, 1, 1, 2, 3, 0, 2});
    const Bytes extensions = {0x21, 0xFE, 3, 'a', 'b', 'c', 0, 0x21, 0xF9, 4, 1, 0, 0, 2, 0};
    file.insert(file.begin() + 13 + 12, extensions.begin(), extensions.end());
    return file;
}

// Uncompressed 32-bit texels of 6 x 4 and a mip level of 3 x 2 under them.
Bytes dds()
{
    Bytes file = qxtest::ddsHeader(6, 4, 0, 2);
    for (uint32_t i = 0; i < 6 * 4 + 3 * 2; ++i) file.insert(file.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 0xFF});
    return file;
}

class PictureRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = (std::filesystem::temp_directory_path() / ("qxpictureread-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // Writes each piece at its offset; what lies between is a hole that takes no disk and reads as zeros.
    std::string write(const std::string& name, const std::vector<std::pair<uint64_t, Bytes>>& pieces, uint64_t size)
    {
        const std::string path = folder_ + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        for (const auto& [at, bytes] : pieces)
            EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(at)), ssize_t(bytes.size()));
        EXPECT_EQ(::ftruncate(fd, off_t(size)), 0);
        ::close(fd);
        return path;
    }
    std::string write(const std::string& name, const Bytes& bytes) { return write(name, {{0, bytes}}, bytes.size()); }

    std::string folder_;
};

// Loads a file and says how many bytes its read took.
std::optional<Image> loadCounting(const std::string& path, uint64_t& read, std::string& error)
{
    const uint64_t before = pictureBytesRead();
    auto img = loadImageFile(path, &error);
    read = pictureBytesRead() - before;
    return img;
}

TEST_F(PictureRead, APictureFollowedByALargeTailIsReadOnlyAsFarAsThePicture)
{
    // 900 MB after the picture, in a hole: reading it would take seconds and its size in memory.
    constexpr uint64_t kTail = uint64_t(900) << 20;
    const struct {
        const char* name;
        Bytes picture;
    } cases[] = {
        {"wide.png", png(64, 48)}, {"wide.jpg", jpeg(48, 40)}, {"wide.gif", gif()},
        {"wide.bmp", bmp(5, 3)},   {"wide.tga", tga(5, 3)},    {"wide.dds", dds()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        uint64_t read = 0;
        const auto plain = loadImageFile(write(std::string("plain-") + c.name, c.picture), &error);
        ASSERT_TRUE(plain) << error;
        const auto tailed = loadCounting(write(c.name, {{0, c.picture}}, c.picture.size() + kTail), read, error);
        ASSERT_TRUE(tailed) << error;
        EXPECT_EQ(tailed->width, plain->width);
        EXPECT_EQ(tailed->height, plain->height);
        EXPECT_EQ(tailed->argb, plain->argb);
        if (c.picture == gif()) {
            EXPECT_EQ(tailed->at(2, 0) >> 24, 0u) << "the transparent colour was lost";
        }
        EXPECT_LT(read, c.picture.size() * 2 + (uint64_t(256) << 10)) << "of a file of " << c.picture.size() + kTail;
    }
}

// A chunk of the given type whose data is `length` bytes of a hole, at `at`: its length and type only.
std::pair<uint64_t, Bytes> holeChunk(uint64_t at, const char* type, uint32_t length)
{
    Bytes head;
    qxtest::onecolour::be32(head, length);
    head.insert(head.end(), type, type + 4);
    return {at, head};
}

TEST_F(PictureRead, ChunksAndSegmentsTheDecoderDoesNotUseAreNeverRead)
{
    // A PNG with a private chunk and a text chunk of 64 MB each between its header and its data.
    const Bytes picture = png(37, 21);
    const Bytes head(picture.begin(), picture.begin() + 8 + 25), rest(picture.begin() + 8 + 25, picture.end());
    constexpr uint32_t kChunk = 64u << 20;
    const uint64_t second = head.size() + 12 + kChunk, after = second + 12 + kChunk;
    const std::string paddedPng = write("padded.png",
                                        {{0, head}, holeChunk(head.size(), "prIv", kChunk),
                                         holeChunk(second, "zTXt", kChunk), {after, rest}},
                                        after + rest.size());
    // A JPEG with 600 application segments (EXIF's, 64 KB each) and comments after its start of image.
    const Bytes photo = jpeg(48, 40);
    std::vector<std::pair<uint64_t, Bytes>> pieces = {{0, Bytes(photo.begin(), photo.begin() + 2)}};
    uint64_t at = 2;
    for (int i = 0; i < 600; ++i) {
        const uint8_t marker = i % 3 == 2 ? 0xFE : 0xE1;
        pieces.push_back({at, {0xFF, marker, 0xFF, 0xFF}});
        at += 2 + 0xFFFF;
    }
    pieces.push_back({at, Bytes(photo.begin() + 2, photo.end())});
    const std::string paddedJpeg = write("padded.jpg", pieces, at + photo.size() - 2);
    const struct {
        std::string path;
        Bytes plain;
    } cases[] = {{paddedPng, picture}, {paddedJpeg, photo}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        uint64_t read = 0;
        const auto padded = loadCounting(c.path, read, error);
        ASSERT_TRUE(padded) << error;
        EXPECT_EQ(padded->argb, decodeImage(c.plain)->argb);
        const uint64_t size = std::filesystem::file_size(c.path);
        EXPECT_LT(read, size / 8) << "of a file of " << size;
    }
}

// A picture's bytes may stop anywhere: the walk stops at the end of the file, and the file gives what its
// bytes give when decoded whole (PNG and BMP decoders refuse a cut picture, JPEG and GIF ones may make what
// they can of it, a DDS file needs its faces' top levels). Followed by 900 MB of zeros, a cut picture is
// read little further than its cut: no chunk, scan or block goes on through them.
TEST_F(PictureRead, ACutPictureGivesWhatItsBytesGive)
{
    const struct {
        const char* name;
        Bytes whole;
    } cases[] = {{"png", png(64, 48)}, {"bmp", bmp(5, 3)}, {"tga", tga(5, 3)}, {"jpeg", jpeg(48, 40)},
                 {"gif", gif()},       {"dds", dds()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const size_t keep : {c.whole.size() / 3, c.whole.size() * 2 / 3, c.whole.size() - 1}) {
            const Bytes cut(c.whole.begin(), c.whole.begin() + std::ptrdiff_t(keep));
            std::string error;
            const auto img = loadImageFile(write(std::string("cut.") + c.name, cut), &error);
            std::optional<Image> decoded;
            if (!isDds(cut)) {
                decoded = decodeImage(cut);
            } else if (auto dds = readDds(cut)) {
                decoded = std::move(dds->faces.front());
            }
            ASSERT_EQ(img.has_value(), decoded.has_value()) << keep << " bytes: " << error;
            if (img) {
                EXPECT_EQ(img->argb, decoded->argb);
            }
            uint64_t read = 0;
            (void)loadCounting(write(std::string("tail.") + c.name, {{0, cut}}, keep + (uint64_t(900) << 20)), read, error);
            EXPECT_LT(read, keep * 2 + (uint64_t(256) << 10)) << keep << " bytes and a tail";
        }
    }
}


// A JPEG whose segments after its start are `segments` and then the encoder's own but its JFIF one; the
// component identifiers (1, 2, 3 as written) may be given.
Bytes jpegWith(const Bytes& segments, const std::array<uint8_t, 3>& ids = {1, 2, 3})
{
    Bytes file = jpeg(24, 16);
    // The encoder's JFIF segment follows the start of image.
    EXPECT_EQ(file[3], 0xE0);
    const size_t jfifEnd = 4 + (size_t(file[4]) << 8 | file[5]);
    Bytes out = {0xFF, 0xD8};
    out.insert(out.end(), segments.begin(), segments.end());
    out.insert(out.end(), file.begin() + std::ptrdiff_t(jfifEnd), file.end());
    // The frame names its components, and the scan names them again.
    for (size_t at = 2; at + 4 < out.size(); at += 2 + (size_t(out[at + 2]) << 8 | out[at + 3])) {
        EXPECT_EQ(out[at], 0xFF);
        if (out[at + 1] == 0xC0)
            for (size_t c = 0; c < 3; ++c) out[at + 10 + 3 * c] = ids[c];
        if (out[at + 1] != 0xDA) continue;
        for (size_t c = 0; c < 3; ++c) out[at + 5 + 2 * c] = ids[c];
        break;
    }
    return out;
}

// APP14 of Adobe: transform 0 says three components are R, G, B rather than Y, Cb, Cr.
const Bytes kAdobeRgb = {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0};
const Bytes kJfif = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};

// A 64 x 64 GIF of noise (its codes run through many sub-blocks) behind a comment and a graphic control
// extension.
Bytes noiseGif()
{
    std::mt19937 random(75);
    qxtest::GifSpec s;
    s.sw = 64, s.sh = 64, s.w = 64, s.h = 64, s.colours = {0x0A1B2C, 0x3D4E5F, 0x607182, 0x93A4B5};
    s.transparent = 1;
    std::vector<uint32_t> noise(64 * 64);
    for (uint32_t& i : noise) i = random() % 4;
    s.index = [&](int x, int y) { return noise[size_t(y) * 64 + size_t(x)]; };
    Bytes file = qxtest::gifFile(s);
    const Bytes comment = {0x21, 0xFE, 5, 'n', 'o', 'i', 's', 'e', 0};
    file.insert(file.begin() + 13 + 12, comment.begin(), comment.end());
    return file;
}

// A TGA of 8 x 8 of each type: pixels with short runs, an identification field and, mapped, a map of
// 24-bit entries.
Bytes tgaOfType(uint8_t type)
{
    qxtest::TgaSpec s;
    s.w = 8, s.h = 8, s.type = type, s.idLength = 5;
    const bool mapped = type == 1 || type == 9;
    s.bits = mapped || type == 3 || type == 11 ? 8 : 24;
    if (mapped) {
        s.mapEntries = 7, s.mapBits = 24;
        for (int i = 0; i < 7; ++i) s.map.insert(s.map.end(), {uint8_t(30 * i + 1), uint8_t(200 - 9 * i), uint8_t(11 * i)});
    }
    // In file order (from the bottom row), two equal pixels and one other: a packet of each takes more
    // bytes than the pixels would unpacked.
    s.pixel = [&](int x, int y) {
        const int i = (7 - y) * 8 + x, group = i / 3;
        const uint8_t v = uint8_t(i % 3 < 2 ? group % 7 : (group + 3) % 7);
        return s.bits == 8 ? Bytes{v} : Bytes{v, uint8_t(v * 9), uint8_t(255 - v)};
    };
    return qxtest::tgaFile(s);
}

Bytes bmpOf(int bits, bool topDown)
{
    qxtest::BmpSpec s;
    s.w = 7, s.h = 5, s.bits = bits, s.topDown = topDown;
    if (bits == 8)
        for (uint32_t i = 0; i < 35; ++i) s.palette.push_back(0x010203u * i + 0x400000u);
    s.pixel = [bits](int x, int y) { return bits == 8 ? uint32_t(x + 7 * y) : 0x11223344u * uint32_t(x + 1) + uint32_t(y); };
    return qxtest::bmpFile(s);
}

// What the walk keeps decodes as the whole file does, for every kind of file the walk treats apart: a
// walk that cut packets, started a chain of sub-blocks a byte off or left out a segment the decoder reads
// would give other pixels (or none).
TEST_F(PictureRead, TheWalkedBytesDecodeAsTheWholeFile)
{
    const struct {
        std::string name;
        Bytes whole;
    } cases[] = {
        {"type1.tga", tgaOfType(1)},   {"type2.tga", tgaOfType(2)},    {"type3.tga", tgaOfType(3)},
        {"type9.tga", tgaOfType(9)},   {"type10.tga", tgaOfType(10)},  {"type11.tga", tgaOfType(11)},
        {"noise.gif", noiseGif()},     {"bmp8.bmp", bmpOf(8, false)},  {"bmp24.bmp", bmpOf(24, true)},
        {"bmp32.bmp", bmpOf(32, false)}, {"adobe.jpg", jpegWith(kAdobeRgb)},
        {"jfif-rgb.jpg", jpegWith(kJfif, {'R', 'G', 'B'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto whole = decodeImage(c.whole);
        ASSERT_TRUE(whole);
        // Followed by bytes of no picture, which the walk leaves.
        Bytes tailed = c.whole;
        tailed.insert(tailed.end(), 4096, 0xC5);
        std::string error;
        const auto walked = loadImageFile(write(c.name, tailed), &error);
        ASSERT_TRUE(walked) << error;
        ASSERT_EQ(walked->width, whole->width);
        ASSERT_EQ(walked->height, whole->height);
        size_t differ = 0;
        for (size_t i = 0; i < whole->argb.size(); ++i) differ += walked->argb[i] != whole->argb[i] ? 1 : 0;
        EXPECT_EQ(differ, 0u) << "of " << whole->argb.size() << " pixels";
    }
    // The Adobe segment tells the decoder the components' colours: without it the pixels differ.
    EXPECT_NE(decodeImage(jpegWith({}))->argb, decodeImage(jpegWith(kAdobeRgb))->argb);
}

} // namespace
} // namespace pictureread
