// Reading an image file: opened once and judged by its descriptor, sized and sniffed before it is read, and
// a refusal that says why.
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/Image.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/PeakMemory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace qx::image;

class ImageFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = (std::filesystem::temp_directory_path() / ("qximagefile-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string folder_;
};

// A 2 x 1 uncompressed true-colour TGA: a header whose fields the decoder takes, then its pixels.
std::string tga2x1()
{
    std::string b(18, '\0');
    b[2] = 2;
    b[12] = 2;
    b[14] = 1;
    b[16] = 24;
    return b + std::string("\x10\x20\x30\x40\x50\x60", 6);
}

// The file is opened once, not blocking, and judged by its descriptor: a FIFO's open returns at once and
// nothing is read from it (its writer's bytes would make the refusal "not an image").
TEST_F(ImageFile, WhatIsNotARegularFileIsRefusedWithoutBeingRead)
{
    const std::string fifo = folder_ + "/pipe.tga";
    qxtest::FifoWatch watch(fifo);
    const std::string folder = folder_ + "/folder.png";
    std::filesystem::create_directories(folder);
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null"), folder}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(loadImageFile(path, &error));
        EXPECT_EQ(error, "not a regular file");
        EXPECT_FALSE(readImageFile(path, &error));
        EXPECT_EQ(error, "not a regular file");
    }
}

// A descriptor is read from the file's start whatever its position, and stays open for its owner.
TEST_F(ImageFile, ADescriptorIsReadFromItsStartAndLeftOpen)
{
    const std::string path = write("wide.tga", tga2x1());
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 0, SEEK_END), off_t(tga2x1().size()));
    for (int pass = 0; pass < 2; ++pass) {
        std::string error;
        const auto img = loadImageFile(fd, &error);
        ASSERT_TRUE(img) << error;
        EXPECT_EQ(img->at(0, 0), 0xFF302010u);
        EXPECT_EQ(img->at(1, 0), 0xFF605040u);
    }
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), off_t(tga2x1().size())) << "the position was moved";
    ::close(fd);
    const int folder = ::open(folder_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::string error;
    EXPECT_FALSE(loadImageFile(folder, &error));
    EXPECT_EQ(error, "not a regular file");
    ::close(folder);
    EXPECT_FALSE(loadImageFile(-1, &error));
    EXPECT_EQ(error, "file not found");
}

TEST_F(ImageFile, ARefusalSaysWhetherTheFileIsMissingNotAnImageOrTooLargeForItsFile)
{
    // 12288 x 8192 in a file of 24 bytes, run-length packed so that its size cannot be checked before
    // decoding: more than a load may hold whatever its files.
    std::string bigTga = tga2x1();
    bigTga[2] = 10;
    bigTga[12] = 0;
    bigTga[13] = 0x30;
    bigTga[14] = 0;
    bigTga[15] = 0x20;
    struct Case {
        std::string path;
        const char* why;
    };
    const Case cases[] = {
        {folder_ + "/missing.png", "file not found"},
        {write("notes.png", "These are no pixels, whatever the name says.\n"), kNotAnImage},
        {write("empty.jpg", ""), kNotAnImage},
        {write("short.png", "\x89PNG"), kNotAnImage},
        {write("truncated.png", std::string("\x89PNG\r\n\x1A\n", 8) + "IHDR"), "unrecognised or broken image"},
        {write("big.tga", bigTga), kTooLargeForItsFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(loadImageFile(c.path, &error));
        EXPECT_EQ(error, c.why);
    }
    const auto small = loadImageFile(write("small.tga", tga2x1()));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 2);
    EXPECT_EQ(small->at(1, 0), 0xFF605040u);
}

TEST_F(ImageFile, ALargeFileThatIsNoImageIsReadOnlyAsFarAsItsHeader)
{
    const std::string path = write("large.tga", "#!/bin/sh\n# a program, not a picture\n");
    // Sparse: it takes no disk, but reading it whole would fill memory with its zeros.
    constexpr uint64_t kSize = uint64_t(512) << 20;
    std::filesystem::resize_file(path, kSize);
    const qxtest::PeakMemory peak;
    if (!peak.usable()) GTEST_SKIP() << "the peak resident size cannot be reset here";
    std::string error;
    EXPECT_FALSE(loadImageFile(path, &error));
    EXPECT_EQ(error, kNotAnImage);
    EXPECT_LT(peak.growth(), kSize / 4);
}

// The colour of (x, y) of the 3 x 5 BMP fixtures: every pixel its own.
uint32_t bmpColour(int x, int y)
{
    return 0xFF000000u | uint32_t(0x10 + 0x30 * x) << 16 | uint32_t(0x08 + 0x20 * y) << 8 | uint32_t(0x40 + 7 * (x + 3 * y));
}

void put32(std::string& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = char(uint8_t(v >> (8 * k)));
}

// A 3 x 5 BMP of `bits` 24 (BGR pixels) or 8 (a palette entry per pixel), its rows stored from the top (the
// height negative) or from the bottom.
std::string bmp3x5(int bits, bool topDown)
{
    const uint32_t palette = bits == 8 ? 15 * 4 : 0;
    const uint32_t rowBytes = (3 * uint32_t(bits) / 8 + 3) / 4 * 4;
    std::string b(54 + palette, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, 54 + palette);
    put32(b, 14, 40);
    put32(b, 18, 3);
    put32(b, 22, topDown ? uint32_t(-5) : 5u);
    b[26] = 1;
    b[28] = char(bits);
    for (int i = 0; i < 15 && bits == 8; ++i) put32(b, 54 + size_t(i) * 4, bmpColour(i % 3, i / 3) & 0xFFFFFF);
    for (int row = 0; row < 5; ++row) {
        const int y = topDown ? row : 4 - row;
        std::string bytes(rowBytes, '\0');
        for (int x = 0; x < 3; ++x) {
            const uint32_t c = bmpColour(x, y);
            if (bits == 8) {
                bytes[size_t(x)] = char(x + 3 * y);
            } else {
                bytes[size_t(x) * 3] = char(uint8_t(c));
                bytes[size_t(x) * 3 + 1] = char(uint8_t(c >> 8));
                bytes[size_t(x) * 3 + 2] = char(uint8_t(c >> 16));
            }
        }
        b += bytes;
    }
    return b;
}

TEST_F(ImageFile, ABmpStoredTopDownLoadsTheRightWayUpAsOneStoredBottomUp)
{
    for (const int bits : {24, 8}) {
        for (const bool topDown : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + (topDown ? " bits, top-down" : " bits, bottom-up"));
            std::string error;
            const auto img = loadImageFile(write("rows.bmp", bmp3x5(bits, topDown)), &error);
            ASSERT_TRUE(img) << error;
            ASSERT_EQ(img->width, 3);
            ASSERT_EQ(img->height, 5);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 3; ++x) EXPECT_EQ(img->at(x, y), bmpColour(x, y)) << x << ", " << y;
        }
    }
}

} // namespace
