// The document's bytes: layout of the default document, round trip, tails, and refused data.
#include "editor/export/ModExport.h"
#include "editor/shell/ModSky.h"
#include "editor/terrain/ModDocument.h"
#include "editor/terrain/RlmFile.h"
#include "tests/editor/document/RlmSamples.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

namespace {

// Raw bytes of the text with no length in front, used here as junk to append after a valid
// document.
std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Writes a text the way the header stores it: a two-byte length, low byte first, then the
// characters. For example, "sky" gives 03 00 's' 'k' 'y'.
std::vector<uint8_t> counted(const std::string& s)
{
    std::vector<uint8_t> out{static_cast<uint8_t>(s.size() & 0xFF), static_cast<uint8_t>(s.size() >> 8)};
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// Gives the four bytes of the float's bit pattern, low byte first, which is how the format stores
// every float.
std::vector<uint8_t> f32(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

void append(std::vector<uint8_t>& a, const std::vector<uint8_t>& b) { a.insert(a.end(), b.begin(), b.end()); }

TEST(RlmFile, EmptyTextsGiveTheSmallestHeader)
{
    RlmHeader h;
    // 67 bytes with every text empty: 5 for the counted version, 12 for the three counts, 6 fixed
    // bytes, 16 for four floats, and 2 length bytes for each of the 14 texts.
    EXPECT_EQ(RlmFile::HeaderSize(h), 67u);
    RlmDocument d;
    d.header = h;
    // With no points or blocks, Write emits nothing after the header.
    EXPECT_EQ(RlmFile::Write(d).size(), 67u);
}

TEST(RlmFile, DefaultDocumentLayout)
{
    // Puts the shared model, export and sky settings back to their defaults, so CurrentHeader
    // gives the default header whatever earlier tests changed.
    ModVariables::ResetModel();
    ModExport::ResetDefaults();
    ModSky::ResetDefaults();
    // Builds 17 by 17 points with a spacing of 256: 289 points and 16 × 16 = 256 blocks.
    TerrainGrid::Build(17, 17, 256);
    RlmDocument d;
    d.header = ModDocument::CurrentHeader();
    d.points = ModVariables::Points;
    d.blocks = ModVariables::Blocks;
    const std::vector<uint8_t> bytes = RlmFile::Write(d);
    const size_t header = RlmFile::HeaderSize(d.header);
    // Each point takes 14 bytes and each block 48: 289 × 14 = 4046 and 256 × 48 = 12288.
    EXPECT_EQ(bytes.size(), header + 4046 + 12288);

    // The header as the format lays it out, byte for byte.
    std::vector<uint8_t> expected{0x03, 0x00, '2', '0', '0'};
    // The counted version "200" fills bytes 0 to 4, so the three counts sit at offsets 5, 9 and
    // 13.
    append(expected, f32(289));
    append(expected, f32(256));
    append(expected, f32(17));
    append(expected, counted(""));
    append(expected, counted("Best Fit"));
    // Six bytes written exactly as listed here, not as counted text.
    append(expected, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    for (const char* t : {"OUT_DIRT1", "OUT_RK3", "hint", "skip", "sky"}) append(expected, counted(t));
    for (int i = 0; i < 4; ++i) append(expected, f32(2));
    // The sky texts are whatever ModSky::ResetDefaults left, so the expected bytes follow those
    // defaults instead of fixed strings.
    for (const std::string* p : {&ModSky::SkyUp, &ModSky::SkyDown, &ModSky::SkyFront, &ModSky::SkyBack,
                                 &ModSky::SkyRight, &ModSky::SkyLeft, &ModSky::GroundTexture}) {
        append(expected, counted(*p));
    }
    // If the layout built here differs in length from HeaderSize, the byte comparison and every
    // offset below would be meaningless, so the test stops.
    ASSERT_EQ(expected.size(), header);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(header)), expected);

    // Point 1 (-2048, 0, -2048, unlocked) and block 1 (neighbours 17 0 0 2 0 18 0 0, corners 18 19 1 2).
    std::vector<uint8_t> point1 = f32(-2048);
    // A point record is X, Y and Z as floats, then two bytes for Locked (zero here): 14 bytes.
    append(point1, f32(0));
    append(point1, f32(-2048));
    append(point1, {0, 0});
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(header),
                                   bytes.begin() + static_cast<long>(header + 14)),
              point1);
    std::vector<uint8_t> block1;
    // A block record is twelve floats, eight neighbours then four corners. A 0 in a neighbour slot
    // is accepted, as the range tests below check.
    for (float v : {17.f, 0.f, 0.f, 2.f, 0.f, 18.f, 0.f, 0.f, 18.f, 19.f, 1.f, 2.f}) append(block1, f32(v));
    // Blocks start right after the 289 point records.
    const size_t blocksAt = header + 14 * 289;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(blocksAt),
                                   bytes.begin() + static_cast<long>(blocksAt + 48)),
              block1);
}

TEST(RlmFile, RoundTripKeepsEveryField)
{
    // 4 by 3 points give 12 points and 6 blocks.
    RlmDocument d = RlmSamples::Grid(4, 3);
    // Header fields are set away from their defaults so the round trip has to carry real values.
    // SkyLeft holds bytes outside ASCII to check that texts come back byte for byte.
    d.header.LastExportPath = "C:\\maps\\x.map";
    d.header.ExportPosition = 5;
    d.header.AddSky = 7;
    d.header.SideScaleY = -0.25f;
    d.header.SkyLeft = "sky/\xE9t\xE9.bmp";
    const auto r = RlmFile::Read(RlmFile::Write(d));
    ASSERT_EQ(r.status, RlmFile::ReadStatus::Ok) << r.problem;
    // Comparing the rewritten bytes covers every field, including those not checked one by one
    // below.
    EXPECT_EQ(RlmFile::Write(r.document), RlmFile::Write(d));
    EXPECT_EQ(r.document.header.LastExportPath, "C:\\maps\\x.map");
    EXPECT_EQ(r.document.header.AddSky, 7);
    EXPECT_EQ(r.document.header.SkyLeft, "sky/\xE9t\xE9.bmp");
    // Grid locks each point whose number divides by 3, so point 3 is locked and point 4 is not.
    // Point 12's height is 16 × 12 = 192.
    EXPECT_TRUE(r.document.points[3].Locked);
    EXPECT_FALSE(r.document.points[4].Locked);
    EXPECT_EQ(r.document.points[12].Y, 192);
}

TEST(RlmFile, BytesAfterTheLastBlockAreIgnored)
{
    const RlmDocument d = RlmSamples::Grid(3, 3);
    std::vector<uint8_t> bytes = RlmFile::Write(d);
    const std::vector<uint8_t> exact = bytes;
    // Junk after the last block record must not be read as part of the document.
    append(bytes, bytesOf("leftover tail of an older, larger document"));
    const auto r = RlmFile::Read(bytes);
    ASSERT_EQ(r.status, RlmFile::ReadStatus::Ok);
    // Writing the read document back gives the bytes without the tail, so nothing of the tail was
    // kept.
    EXPECT_EQ(RlmFile::Write(r.document), exact);
}

TEST(RlmFile, OversizedTextIsNamedAndNotWritten)
{
    RlmDocument d = RlmSamples::Grid(2, 2);
    // 65535 is the largest length the two-byte prefix can hold.
    d.header.SkyBack.assign(65535, 'a');
    EXPECT_EQ(RlmFile::OversizedField(d.header), "");
    d.header.SkyBack.push_back('a');
    // One more character makes the text too long, and OversizedField returns the name of that
    // header field.
    EXPECT_EQ(RlmFile::OversizedField(d.header), "SkyBack");
    // Write refuses to produce a file with a length prefix that cannot hold its text.
    EXPECT_THROW(RlmFile::Write(d), rt::RangeError);
}

class RlmSpoiled : public ::testing::TestWithParam<RlmSamples::Spoil> {};

TEST_P(RlmSpoiled, IsRefused)
{
    const RlmDocument d = RlmSamples::Grid(3, 3);
    std::vector<uint8_t> bytes = RlmFile::Write(d);
    // The spoil receives the header size of the unspoiled document, which the record offsets are
    // computed from.
    GetParam().apply(bytes, RlmFile::HeaderSize(d.header));
    const auto r = RlmFile::Read(bytes);
    // A bad version gets its own status, and no problem text is required for it.
    EXPECT_EQ(r.status, GetParam().wrongVersion ? RlmFile::ReadStatus::WrongVersion : RlmFile::ReadStatus::Malformed);
    // A refused file yields an empty document, not a partly read one.
    EXPECT_TRUE(r.document.points.empty());
    if (!GetParam().wrongVersion) {
        EXPECT_FALSE(r.problem.empty());
    }
}

// Each case is named after its Spoil, so a failure reports which way of spoiling it was.
INSTANTIATE_TEST_SUITE_P(Table, RlmSpoiled, ::testing::ValuesIn(RlmSamples::Spoils()),
                         [](const auto& param) { return param.param.name; });

// Every field of a block with values just inside and outside its range: the problem names the first bad
// block's kind of field (neighbours are checked before corners), and values at the limits read.
TEST(RlmFile, EveryBlockFieldIsCheckedByKind)
{
    const RlmDocument d = RlmSamples::Grid(4, 3); // 12 points, 6 blocks
    const std::vector<uint8_t> good = RlmFile::Write(d);
    // Block records begin after the 12 point records of 14 bytes each.
    const size_t blocksAt = RlmFile::HeaderSize(d.header) + 14 * 12;
    // Byte offset of field f of a 1-based block. For example, field(5, 9) is blocksAt + 48 × 4 + 4
    // × 9 = blocksAt + 228.
    const auto field = [&](int block, int f) { return blocksAt + 48 * static_cast<size_t>(block - 1) + 4 * static_cast<size_t>(f); };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::string neighbour = "a block names a neighbour that does not exist";
    const std::string corner = "a block names a corner point that does not exist";
    for (int f = 0; f < 12; ++f) {
        // Fields 8 to 11 are corners and fields 0 to 7 are neighbours.
        const bool isCorner = f >= 8;
        // Neighbours may name blocks up to the block count, 6, and corners may name points up to
        // the point count, 12.
        const float limit = isCorner ? 12.0f : 6.0f;
        // The bad values are one past the limit, fractions, a negative number, NaN, the two
        // infinities, 2^23 + 1 (a whole float far out of range) and 1e30.
        for (float bad : {limit + 1, 0.5f, 1.5f, limit - 0.5f, -1.0f, nan, inf, -inf, 8388609.0f, 1e30f}) {
            std::vector<uint8_t> bytes = good;
            // Only block 5 is spoiled, so the problem text must come from it.
            RlmSamples::PutF32(bytes, field(5, f), bad);
            const auto r = RlmFile::Read(bytes);
            ASSERT_EQ(r.status, RlmFile::ReadStatus::Malformed) << "field " << f << " value " << bad;
            EXPECT_EQ(r.problem, isCorner ? corner : neighbour) << "field " << f << " value " << bad;
        }
        // Accepted values are 1 and the limit itself, plus 0 and -0 for neighbours, and 2 and
        // limit − 1 for corners. A corner of 0 is refused.
        for (float fine : {1.0f, limit, isCorner ? 2.0f : 0.0f, isCorner ? limit - 1 : -0.0f}) {
            std::vector<uint8_t> bytes = good;
            // The last block, block 6, is where the values just inside the range are placed.
            RlmSamples::PutF32(bytes, field(6, f), fine);
            EXPECT_EQ(RlmFile::Read(bytes).status, RlmFile::ReadStatus::Ok) << "field " << f << " value " << fine;
        }
    }
    // A bad corner in an earlier block is named before a bad neighbour in a later one, and the other way round.
    std::vector<uint8_t> bytes = good;
    // Block 2 gets corner 0 and block 4 gets neighbour 7, above the 6 blocks. The earlier block's
    // fault, a corner, is the one named.
    RlmSamples::PutF32(bytes, field(2, 10), 0.0f);
    RlmSamples::PutF32(bytes, field(4, 1), 7.0f);
    EXPECT_EQ(RlmFile::Read(bytes).problem, corner);
    // A bad neighbour now sits in block 1, ahead of block 2's bad corner, so the neighbour message
    // wins.
    RlmSamples::PutF32(bytes, field(1, 3), 9.0f);
    EXPECT_EQ(RlmFile::Read(bytes).problem, neighbour);
    // A coordinate that is not a number is named before any block.
    RlmSamples::PutF32(bytes, RlmFile::HeaderSize(d.header) + 14 * 11 + 8, inf);
    EXPECT_EQ(RlmFile::Read(bytes).problem, "a point holds a coordinate that is not a number");
}

// The check of whole numbers does not depend on the rounding mode the process is in.
TEST(RlmFile, BlockChecksHoldInEveryRoundingMode)
{
    const RlmDocument d = RlmSamples::Grid(4, 3);
    const std::vector<uint8_t> good = RlmFile::Write(d);
    std::vector<uint8_t> fraction = good;
    // The offset is block 3 (48 × 2), field 9, a corner, set to 2.5.
    RlmSamples::PutF32(fraction, RlmFile::HeaderSize(d.header) + 14 * 12 + 48 * 2 + 4 * 9, 2.5f);
    std::vector<uint8_t> justAbove = good;
    // The offset is block 1, field 2, a neighbour, set to the float just above 1. It must not pass
    // as the whole number 1 in any rounding mode.
    RlmSamples::PutF32(justAbove, RlmFile::HeaderSize(d.header) + 14 * 12 + 4 * 2, std::nextafter(1.0f, 2.0f));
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        // A mode the platform does not support returns nonzero, and the loop stops without having
        // changed the mode.
        ASSERT_EQ(std::fesetround(mode), 0);
        const bool ok = RlmFile::Read(good).status == RlmFile::ReadStatus::Ok;
        const bool fractionRefused = RlmFile::Read(fraction).status == RlmFile::ReadStatus::Malformed;
        const bool justAboveRefused = RlmFile::Read(justAbove).status == RlmFile::ReadStatus::Malformed;
        // The default mode is restored before the expectation, so a failure cannot leave later
        // tests running under another rounding mode.
        std::fesetround(FE_TONEAREST);
        EXPECT_TRUE(ok && fractionRefused && justAboveRefused) << "mode " << mode;
    }
}

// Several faults in one file: the problem named is the first one in file order (points before blocks,
// earlier blocks before later ones), whatever order the reader checks its records in. Block counts even
// and odd; the last block of either; a file cut short names its length before any bad record.
struct FirstProblemCase {
    // Case name, printed with each failed expectation.
    const char* name;
    // Points per row and per column of the grid.
    int nx, nz;
    // Faults: block (1-based, 0 for a point's Z of the given point) and field.
    std::vector<std::tuple<int, int, float>> faults;
    // When true, 20 bytes are cut off the end, less than one 48-byte block record, so the last
    // block is incomplete.
    bool cutInLastBlock;
    // The exact problem text expected.
    const char* problem;
};

TEST(RlmFile, TheFirstProblemInTheFileIsNamed)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string neighbour = "a block names a neighbour that does not exist";
    const std::string corner = "a block names a corner point that does not exist";
    const std::string point = "a point holds a coordinate that is not a number";
    const std::string cut = "the file ends before its last point or block record";
    // 4 by 3 points give 6 blocks (even) and 4 by 4 give 9 (odd). The c_str pointers stay valid
    // because the strings live to the end of the test.
    const FirstProblemCase cases[] = {
        {"EarlyCornerLateNeighbourEven", 4, 3, {{1, 9, 0.0f}, {6, 2, 7.0f}}, false, corner.c_str()},
        {"EarlyNeighbourLateCornerOdd", 4, 4, {{2, 4, 1.5f}, {9, 11, 17.0f}}, false, neighbour.c_str()},
        {"OnlyTheLastBlockOdd", 4, 4, {{9, 8, 0.0f}}, false, corner.c_str()},
        {"OnlyTheLastBlockEven", 4, 3, {{6, 7, -1.0f}}, false, neighbour.c_str()},
        {"LastNeighbourOfTheLastOddBlock", 4, 4, {{9, 7, 10.0f}}, false, neighbour.c_str()},
        {"NeighbourOfThePairsSecondBlock", 4, 3, {{4, 0, nan}}, false, neighbour.c_str()},
        {"LastPointBeforeTheFirstBlock", 4, 4, {{1, 0, 99.0f}, {0, 16, nan}}, false, point.c_str()},
        {"FirstPointBeforeAnyBlock", 4, 3, {{6, 11, 0.0f}, {0, 1, -INFINITY}}, false, point.c_str()},
        {"CutShortBeforeABadBlock", 4, 3, {{1, 9, 0.0f}}, true, cut.c_str()},
        {"CutShortBeforeABadPoint", 4, 4, {{0, 2, nan}}, true, cut.c_str()},
    };
    for (const FirstProblemCase& c : cases) {
        const RlmDocument d = RlmSamples::Grid(c.nx, c.nz);
        std::vector<uint8_t> bytes = RlmFile::Write(d);
        const size_t header = RlmFile::HeaderSize(d.header);
        const size_t blocksAt = header + 14 * d.points.size();
        for (const auto& [block, field, value] : c.faults) {
            // For a point fault, field is the 1-based point number and the offset is that point's
            // Z. For example, point 16 is at header + 210 + 8.
            const size_t at = block == 0 ? header + 14 * static_cast<size_t>(field - 1) + 8
                                         : blocksAt + 48 * static_cast<size_t>(block - 1) + 4 * static_cast<size_t>(field);
            RlmSamples::PutF32(bytes, at, value);
        }
        // The cut is applied after the faults are written, so bad records remain earlier in a file
        // that is also too short.
        if (c.cutInLastBlock) bytes.resize(bytes.size() - 20);
        const auto r = RlmFile::Read(bytes);
        EXPECT_EQ(r.status, RlmFile::ReadStatus::Malformed) << c.name;
        EXPECT_EQ(r.problem, c.problem) << c.name;
        // Whatever the fault, a refused read must leave both points and blocks empty.
        EXPECT_TRUE(r.document.points.empty() && r.document.blocks.empty()) << c.name;
    }
}

// Every block of grids with an even and an odd number of blocks, one bad field at a time: each is found.
TEST(RlmFile, EveryFieldOfEveryBlockIsChecked)
{
    // These grids have 6, 9 and 1 blocks, covering even, odd and single block counts.
    for (const auto& [nx, nz] : {std::pair{4, 3}, std::pair{4, 4}, std::pair{2, 2}}) {
        const RlmDocument d = RlmSamples::Grid(nx, nz);
        const std::vector<uint8_t> good = RlmFile::Write(d);
        const size_t blocksAt = RlmFile::HeaderSize(d.header) + 14 * d.points.size();
        for (size_t b = 0; b < d.blocks.size(); ++b) {
            for (size_t f = 0; f < 12; ++f) {
                std::vector<uint8_t> bytes = good;
                // 0.25 is not a whole number, so it is out of range for neighbours and corners
                // alike.
                RlmSamples::PutF32(bytes, blocksAt + 48 * b + 4 * f, 0.25f);
                EXPECT_EQ(RlmFile::Read(bytes).status, RlmFile::ReadStatus::Malformed)
                    << nx << "x" << nz << " block " << b + 1 << " field " << f;
            }
        }
    }
}

// Whole numbers beyond any grid, around 2^23 and at and past the 32-bit limits, in a block of a pair and in
// the last block of an odd count: each is refused; -0 is a neighbour's 0.
TEST(RlmFile, WholeNumbersFarOutsideAreRefused)
{
    // Block 1 is the first of a pair, block 6 the last of an even count and block 9 the last of an
    // odd count.
    for (const auto& [nx, nz, block] : {std::tuple{4, 3, 1}, std::tuple{4, 3, 6}, std::tuple{4, 4, 9}}) {
        const RlmDocument d = RlmSamples::Grid(nx, nz);
        const std::vector<uint8_t> good = RlmFile::Write(d);
        const size_t at = RlmFile::HeaderSize(d.header) + 14 * d.points.size() + 48 * static_cast<size_t>(block - 1);
        for (size_t f = 0; f < 12; ++f) {
            // 2^31, −2^31, 2^32, −2^32, 2^24, 2^23 − 1, −2^23 and 32768: all whole, all past these
            // grids' counts.
            for (float bad : {2147483648.0f, -2147483648.0f, 4294967296.0f, -4294967296.0f, 16777216.0f, 8388607.0f,
                               -8388608.0f, 32768.0f}) {
                std::vector<uint8_t> bytes = good;
                RlmSamples::PutF32(bytes, at + 4 * f, bad);
                EXPECT_EQ(RlmFile::Read(bytes).status, RlmFile::ReadStatus::Malformed)
                    << nx << "x" << nz << " block " << block << " field " << f << " value " << bad;
            }
            std::vector<uint8_t> bytes = good;
            // -0 reads as a neighbour of 0 (none) but is refused as a corner, because corners
            // start at 1.
            RlmSamples::PutF32(bytes, at + 4 * f, -0.0f);
            EXPECT_EQ(RlmFile::Read(bytes).status, f < 8 ? RlmFile::ReadStatus::Ok : RlmFile::ReadStatus::Malformed)
                << nx << "x" << nz << " block " << block << " field " << f;
        }
    }
}

TEST(RlmFile, LargestValidGridReads)
{
    // 2 by 16383 points: 32766 points, the most that fits two rows wide.
    const RlmDocument d = RlmSamples::Grid(2, 16383);
    // Checks that the reader accepts the largest point count this two-per-row layout allows.
    const auto r = RlmFile::Read(RlmFile::Write(d));
    ASSERT_EQ(r.status, RlmFile::ReadStatus::Ok) << r.problem;
    EXPECT_EQ(r.document.points.size(), 32766u);
    // The written file fits within the size the reader treats as meaningful.
    EXPECT_LE(RlmFile::Write(d).size(), RlmFile::MaxMeaningfulSize());
}

} // namespace
