// A PNG whose compressed data cannot inflate to the rows its header declares is refused before its picture
// is allocated; one whose data can, however tightly packed, decodes.
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/Image.h"
#include "engine/platform/image/PngData.h"
#include "tests/support/OneColourPng.h"
#include "tests/support/PngFiles.h"
#include "tests/support/SampleData.h"
#include "tests/support/ZipFiles.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pngdata {
namespace {

using namespace qx::image;
using Bytes = std::vector<uint8_t>;
using qxtest::onecolour::be32;

using Header = qxtest::PngHeader;
using qxtest::pngFile;

// Where a decode ended: refused before it started (and before what is made of the picture was charged), or
// decoded, or refused by the decoder.
struct Outcome {
    bool decoded = false;
    bool started = false;
    bool charged = false;
    std::string error;
};

Outcome decodeOf(const Bytes& file)
{
    Outcome o;
    const uint64_t decodes = DecodeBudget::started();
    const auto img = decodeImage(file, &o.error, [&](int32_t, int32_t) { o.charged = true; });
    o.decoded = bool(img);
    o.started = DecodeBudget::started() != decodes;
    return o;
}

// The tester's three files: a few dozen bytes of data under headers declaring tens of megapixels, each of
// whose pictures took 64 to 134 MB before the decoder found the data short.
TEST(PngData, HeadersTheirDataCannotFillAreRefusedBeforeDecoding)
{
    const size_t sizes[] = {143, 128, 88};
    const auto files = qxtest::shortDataPngs();
    ASSERT_EQ(files.size(), 3u);
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].what);
        ASSERT_EQ(files[i].file.size(), sizes[i]);
        const Outcome o = decodeOf(files[i].file);
        EXPECT_FALSE(o.decoded);
        EXPECT_EQ(o.error, kTooLargeForItsFile);
        EXPECT_FALSE(o.started) << "the picture was allocated";
        EXPECT_FALSE(o.charged);
    }
}

// The same refusal from a file: the bytes read of it are the ones weighed.
TEST(PngData, AFileIsRefusedAsItsBytesAre)
{
    const Bytes file = qxtest::shortDataPngs().front().file;
    const int fd = ::memfd_create("png", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, file.data(), file.size()), ssize_t(file.size()));
    const uint64_t decodes = DecodeBudget::started();
    std::string error;
    EXPECT_FALSE(loadImageFile(fd, &error));
    ::close(fd);
    EXPECT_EQ(error, kTooLargeForItsFile);
    EXPECT_EQ(DecodeBudget::started(), decodes);
}

// Each byte of deflate data makes at most 1032 bytes of rows (a copy of 258 bytes in two bits). Each row is
// a filter byte and its pixels' bytes; Adam7 passes have rows of their own. The data here is no real
// stream: a header inside the bound goes on to the decoder (which refuses the data), one row more is
// refused before it.
TEST(PngData, TheRowsDeclaredAreWeighedAgainstTheDataPresent)
{
    const Bytes palette = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90};
    const struct {
        const char* what;
        Header header; // inside the bound; its height plus one is past it
        size_t dataBytes;
    } cases[] = {
        // 1 + 1031 bytes a row: a row a byte.
        {"grey of 8 bits, 1031 wide", {1031, 7, 8, 0, 0}, 7},
        {"grey of 1 bit, 8241 wide (1031 bytes, the last not full)", {8241, 3, 1, 0, 0}, 3},
        {"palette of 4 bits, 2061 wide", {2061, 5, 4, 3, 0}, 5},
        // 1 + 15 bytes a row: 129 rows of 2064 bytes.
        {"RGB of 8 bits, 5 wide", {5, 129, 8, 2, 0}, 2},
        // 1 + 6 bytes a row.
        {"grey and alpha of 8 bits, 3 wide", {3, 1032, 8, 4, 0}, 7},
        // 1 + 24 bytes a row.
        {"RGBA of 16 bits, 3 wide", {3, 1032, 16, 6, 0}, 25},
        // The seven passes of 45 x 22: 3 rows of 1 + 6 bytes, 3 of 1 + 6, 3 of 1 + 12, 6 of 1 + 11, 5 of
        // 1 + 23, 11 of 1 + 22 and 11 of 1 + 45: 1032 bytes (not interlaced, 22 rows of 46: 1012).
        {"interlaced grey of 8 bits, 45 x 22", {45, 22, 8, 0, 1}, 1},
    };
    for (const auto& c : cases) {
        for (const uint32_t more : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.what) + (more ? ", a row more" : ""));
            Header h = c.header;
            h.height += more;
            std::vector<qxtest::PngChunk> chunks;
            if (h.colourType == 3) chunks.push_back({"PLTE", palette});
            chunks.push_back({"IDAT", Bytes(c.dataBytes, 0x5A)});
            chunks.push_back({"IEND", {}});
            const Outcome o = decodeOf(pngFile(h, chunks));
            EXPECT_FALSE(o.decoded);
            if (more) {
                EXPECT_EQ(o.error, kTooLargeForItsFile);
                EXPECT_FALSE(o.started);
            } else {
                EXPECT_EQ(o.error, "unrecognised or broken image");
                EXPECT_TRUE(o.started);
            }
        }
    }
    // The passes' own filter bytes: the data that carries 1031 x 7 exactly cannot carry it interlaced.
    const Outcome interlaced = decodeOf(pngFile({1031, 7, 8, 0, 1}, {{"IDAT", Bytes(7, 0x5A)}, {"IEND", {}}}));
    EXPECT_EQ(interlaced.error, kTooLargeForItsFile);
    EXPECT_FALSE(interlaced.started);
}

// What counts is the data the decoder reads: the first run of data chunks, as far as the file holds them;
// data after the end chunk or after another chunk is never read, nor what a chunk's length claims past the
// end of the file.
TEST(PngData, OnlyTheDataTheDecoderReadsCounts)
{
    const Header inside{1031, 7, 8, 0, 0}, past{1031, 8, 8, 0, 0};
    const Bytes four(4, 0x5A), three(3, 0x5A);
    Bytes cut = pngFile(past, {{"IDAT", Bytes(8, 0x5A)}});
    cut.resize(cut.size() - 4 - 1); // no sum, and the data's last byte gone
    Bytes cutInside = pngFile(inside, {{"IDAT", Bytes(7, 0x5A)}});
    cutInside.resize(cutInside.size() - 4);
    const struct {
        const char* what;
        Bytes file;
        bool weighedIn;
    } cases[] = {
        {"two data chunks in a row", pngFile(inside, {{"IDAT", four}, {"IDAT", three}, {"IEND", {}}}), true},
        {"data after the end chunk", pngFile(inside, {{"IDAT", four}, {"IEND", {}}, {"IDAT", three}}), false},
        {"data after another chunk", pngFile(inside, {{"IDAT", four}, {"sBIT", {8}}, {"IDAT", three}, {"IEND", {}}}),
         false},
        {"a data chunk the file ends inside", cut, false},
        {"a data chunk without its sum", cutInside, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = decodeOf(c.file);
        EXPECT_FALSE(o.decoded);
        EXPECT_EQ(o.started, c.weighedIn);
        EXPECT_EQ(o.error, c.weighedIn ? "unrecognised or broken image" : kTooLargeForItsFile);
    }
}

// Damaged headers and chunks are weighed without reading past the bytes or overflowing: a header cut short
// is left to the decoder, lengths count only the bytes present, sides past what the decoders take saturate.
TEST(PngData, DamagedChunksAreWeighedWithinTheirBytes)
{
    const Bytes whole = pngFile({1031, 7, 8, 0, 0}, {{"IDAT", Bytes(7, 0x5A)}, {"IEND", {}}});
    for (size_t n = 0; n < 16 + 13; ++n) { // up to the end of the header's fields
        SCOPED_TRACE(n);
        const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(pngData(cut).needed, 0u);
        EXPECT_TRUE(pngDataFits(cut));
        EXPECT_FALSE(decodeImage(cut));
    }
    Bytes longLength = pngFile({1031, 7, 8, 0, 0}, {{"IDAT", Bytes(7, 0x5A)}});
    longLength[33] = longLength[34] = longLength[35] = longLength[36] = 0xFF; // 4 GB of data claimed
    EXPECT_EQ(pngData(longLength).canMake, (7 + 4) * kDeflateMostPerByte) << "the data and the sum present";
    std::vector<qxtest::PngChunk> empties(1000, {"IDAT", {}});
    EXPECT_EQ(pngData(pngFile({1, 1, 8, 0, 0}, empties)).canMake, 0u);
    EXPECT_FALSE(pngDataFits(pngFile({1, 1, 8, 0, 0}, empties)));
    const struct {
        const char* what;
        Header header;
        uint64_t needed;
    } headers[] = {
        {"an unknown colour type takes one sample", {10, 3, 8, 9, 0}, 3 * 11},
        {"no bits", {10, 3, 0, 2, 0}, 3},
        {"an unknown interlace is read as none", {10, 3, 8, 0, 7}, 3 * 11},
        {"the largest sides", {0xFFFFFFFFu, 0xFFFFFFFFu, 16, 6, 0}, ~uint64_t(0)},
        {"the largest sides interlaced", {0xFFFFFFFFu, 0xFFFFFFFFu, 16, 6, 1}, ~uint64_t(0)},
        {"no width", {0, 5, 8, 0, 0}, 0},
    };
    for (const auto& h : headers) {
        SCOPED_TRACE(h.what);
        EXPECT_EQ(pngData(pngFile(h.header, {{"IEND", {}}})).needed, h.needed);
    }
}

// Deflate bits as tightly as the format allows, for a picture whose every byte is 0: one dynamic block whose
// literal/length code gives copies of 258 one bit, the literal 0 and the block's end two bits each, and whose
// one distance (1) is one bit; a copy is two bits.
Bytes tightestZeros(uint64_t n)
{
    qxtest::onecolour::BitWriter bits;
    bits.bits(1, 1);  // the last block
    bits.bits(2, 2);  // dynamic codes
    bits.bits(29, 5); // 286 literal/length lengths
    bits.bits(0, 5);  // 1 distance length
    bits.bits(14, 4); // 18 code length code lengths, in their order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1
    const int lengthOfLengths[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
    for (const int l : lengthOfLengths) bits.bits(uint32_t(l), 3);
    // The code length codes: 18 is 0, 1 is 10, 2 is 11; 18 repeats a zero 11 + its 7 bits times.
    const auto length = [&](int l) { bits.code(l == 1 ? 2 : 3, 2); };
    const auto zeros = [&](uint32_t count) {
        bits.code(0, 1);
        bits.bits(count - 11, 7);
    };
    length(2);  // literal 0
    zeros(138); // literals 1 to 138
    zeros(117); // 139 to 255
    length(2);  // the block's end
    zeros(28);  // lengths 257 to 284
    length(1);  // 285, a copy of 258
    length(1);  // distance 1
    // Canonical codes: 285 is 0, literal 0 is 10, the end 11; the distance is 0.
    bits.code(2, 2);
    uint64_t left = n - 1;
    for (; left >= 258; left -= 258) bits.code(0, 2);
    for (; left > 0; --left) bits.code(2, 2);
    bits.code(3, 2);
    Bytes z = {0x78, 0x01};
    const Bytes deflated = bits.finish();
    z.insert(z.end(), deflated.begin(), deflated.end());
    // Adler-32 of n zeros: a stays 1, b adds 1 a byte.
    be32(z, uint32_t((n % 65521) << 16 | 1));
    return z;
}

// The boundary read from the other side: a picture packed as tightly as deflate can is within 2 % of it,
// and decodes. Rows of 259 bytes, 7,999 of them: one literal and 8,030 copies.
TEST(PngData, TheTightestDataThereIsDecodes)
{
    const uint32_t width = 258, height = 7999;
    const Bytes data = tightestZeros(uint64_t(width + 1) * height);
    EXPECT_GT(data.size() * 1032, uint64_t(width + 1) * height);
    EXPECT_LT(double(data.size() * 1032), 1.02 * double(uint64_t(width + 1) * height));
    std::string error;
    const auto img = decodeImage(pngFile({width, height, 8, 0, 0}, {{"IDAT", data}, {"IEND", {}}}), &error);
    ASSERT_TRUE(img) << error;
    ASSERT_EQ(img->width, int32_t(width));
    ASSERT_EQ(img->height, int32_t(height));
    EXPECT_EQ(img->at(0, 0), 0xFF000000u);
    EXPECT_EQ(img->at(int32_t(width) - 1, int32_t(height) - 1), 0xFF000000u);
    // The same data under a header of one row more than it can make.
    const uint32_t rows = uint32_t(data.size() * 1032 / (width + 1)) + 1;
    const Outcome o = decodeOf(pngFile({width, rows, 8, 0, 0}, {{"IDAT", data}, {"IEND", {}}}));
    EXPECT_EQ(o.error, kTooLargeForItsFile);
    EXPECT_FALSE(o.started);
}

// Every PNG of the sample data, on disk and inside OpenArena's archives: its data weighs in, so it decodes
// as it did before the weighing (none is refused as too large for its file).
TEST(PngData, TheSampleDatasPngsWeighIn)
{
    std::vector<std::pair<std::string, Bytes>> files;
    const std::string assimp = qxtest::sampleFile("assimp/models/MD2/faerie2.bmp");
    const std::string pak = qxtest::sampleFile("games/openarena/baseoa/pak0.pk3");
    ASSERT_FALSE(assimp.empty() || pak.empty());
    // usr/share, above assimp/models/MD2.
    const std::filesystem::path share =
        std::filesystem::path(assimp).parent_path().parent_path().parent_path().parent_path();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(share)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".png" && ext != ".PNG")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(entry.path().string(), Bytes(std::istreambuf_iterator<char>(in), {}));
    }
    for (const auto& p : std::filesystem::directory_iterator(std::filesystem::path(pak).parent_path())) {
        if (p.path().extension() != ".pk3") continue;
        int zipError = 0;
        zip_t* archive = zip_open(p.path().c_str(), ZIP_RDONLY, &zipError);
        ASSERT_NE(archive, nullptr) << p.path();
        std::vector<char> bytes;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            const char* member = zip_get_name(archive, zip_uint64_t(i), 0);
            const std::string name = member != nullptr ? member : "";
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
            if (qxtest::readMember(archive, zip_uint64_t(i), bytes))
                files.emplace_back(name, Bytes(bytes.begin(), bytes.end()));
        }
        zip_close(archive);
    }
    EXPECT_GE(files.size(), 40u);
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        const PngData data = pngData(file);
        EXPECT_GT(data.needed, 0u);
        EXPECT_LE(data.needed, data.canMake);
        std::string error;
        const auto img = decodeImage(file, &error);
        EXPECT_TRUE(img) << error;
    }
}

} // namespace
} // namespace pngdata
