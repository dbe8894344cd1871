// The landscape data file: record sizes, round trips, positions inside other files and malformed records.
#include "LandscapeTestSupport.h"

#include "runtime/BinaryRecord.h"
#include "runtime/Paths.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/StatSwap.h"

#include <cstring>

namespace landtest {
namespace {

// A flat 2 x 1 grid of precision 16 (17 x 17 vertices a chunk) whose heights and normals are then varied.
class DataFileTest : public LandscapeTest {
protected:
    // Heights are c × 1000 + j, so every vertex is distinct: chunk 2, vertex 5 holds 2005. nx
    // cycles through j mod 7 / 7. The spheres differ per chunk: chunk 1 has centre (1, 2, 3) and
    // radius 51, and chunk 2 has centre (2, 4, 6) and radius 52.
    void SetUp() override
    {
        LandscapeTest::SetUp();
        newLandscape().CreateEmptyTerrain(QX_PRECISION_AVERAGE, 2, 1, 0, 0);
        for (int c = 1; c <= 2; ++c) {
            // Chunks are indexed by their number, so 1 and 2 index Chunks directly.
            LandscapeChunk& ch = land->state().Chunks[static_cast<size_t>(c)];
            for (size_t j = 0; j < 17 * 17; ++j) {
                ch.Vertices[j].y = float(c * 1000 + int(j));
                ch.Vertices[j].nx = float(j % 7) / 7.0f;
            }
            ch.SphereCentre = {float(c), 2.0f * c, 3.0f * c};
            ch.Radius = 50.0f + c;
        }
    }

    // Gathers all 2 × 289 = 578 heights, chunk 1 first, for comparing whole landscapes at once.
    std::vector<float> heights() const
    {
        std::vector<float> out;
        for (int c = 1; c <= 2; ++c)
            for (size_t j = 0; j < 17 * 17; ++j) out.push_back(chunkOf(*land, c).Vertices[j].y);
        return out;
    }

    // Writes values that no saved record holds (y −1, nx 9, zero sphere), so whatever a load
    // restores stands out from what it leaves alone.
    void scramble()
    {
        for (int c = 1; c <= 2; ++c) {
            LandscapeChunk& ch = land->state().Chunks[static_cast<size_t>(c)];
            for (NormalVertex& v : ch.Vertices) {
                v.y = -1;
                v.nx = 9;
            }
            ch.SphereCentre = {};
            ch.Radius = 0;
        }
    }

    std::string path(const std::string& name) const { return folder() + "/" + name; }
};

// The header is "TERR", X and Z, 16 bytes per chunk for the sphere (centre, then radius), then n
// and content: 4 + 8 + 32 + 8 = 52. Heights add 579 × 4 bytes, giving 2368. Normals with heights
// add 579 × 16 bytes, giving 9316. QX_LANDSAVE_ALL and the unknown value 7 both write the header
// alone.
TEST_F(DataFileTest, RecordSizesFollowTheContent)
{
    const struct {
        int32_t content;
        size_t size;
    } cases[] = {{QX_LANDSAVE_HEIGHT, 2368}, {QX_LANDSAVE_NORMALHEIGHT, 9316}, {QX_LANDSAVE_ALL, 52}, {7, 52}};
    for (const auto& c : cases) {
        const std::string file = path("size" + std::to_string(c.content) + ".ter");
        land->SaveTerrainData(file, c.content);
        const std::vector<uint8_t> bytes = readBytes(file);
        ASSERT_EQ(bytes.size(), c.size) << c.content;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TERR");
        rt::BinaryReader r(bytes);
        r.skip(4);
        EXPECT_EQ(r.readI32(), 2);
        EXPECT_EQ(r.readI32(), 1);
        // Skips chunk 1's sphere (12 bytes of centre plus 4 of radius) to reach chunk 2's centre
        // x. The next skip passes its y, z and radius.
        r.skip(16);
        EXPECT_FLOAT_EQ(r.readF32(), 2.0f); // chunk 2's centre
        r.skip(12);
        EXPECT_EQ(r.readI32(), 17);
        EXPECT_EQ(r.readI32(), c.content);
    }
}

// A heights-only record brings back the heights and the spheres but leaves the scrambled normals.
// The normals-and-heights record brings back both.
TEST_F(DataFileTest, HeightsRoundTripAndNormalsStayUnlessSaved)
{
    const std::vector<float> saved = heights();
    land->SaveTerrainData(path("h.ter"), QX_LANDSAVE_HEIGHT);
    land->SaveTerrainData(path("hn.ter"), QX_LANDSAVE_NORMALHEIGHT);
    scramble();
    land->LoadTerrainData(path("h.ter"));
    EXPECT_EQ(heights(), saved);
    EXPECT_FLOAT_EQ(chunkOf(*land, 2).Vertices[3].nx, 9);
    EXPECT_FLOAT_EQ(chunkOf(*land, 2).Radius, 52);
    EXPECT_FLOAT_EQ(chunkOf(*land, 2).SphereCentre.z, 6);
    scramble();
    land->LoadTerrainData(path("hn.ter"));
    EXPECT_EQ(heights(), saved);
    EXPECT_FLOAT_EQ(chunkOf(*land, 2).Vertices[3].nx, 3.0f / 7.0f);
    // The vertex buffer holds the loaded heights too.
    gfx::VertexBufferPtr vb = chunkOf(*land, 1).VertexBuffer;
    // A vertex is 40 bytes, so 40 × 289 locks all of chunk 1. Vertex 5 must hold 1000 + 5.
    std::span<uint8_t> bytes = vb->Lock(0, 40 * 17 * 17);
    NormalVertex v5;
    std::memcpy(&v5, bytes.data() + 5 * sizeof(NormalVertex), sizeof v5);
    vb->Unlock();
    EXPECT_FLOAT_EQ(v5.y, 1005);
}

// A QX_LANDSAVE_ALL record brings back the radius (51 for chunk 1) while the heights stay at −1.
TEST_F(DataFileTest, SpheresOnlyLeaveTheHeights)
{
    land->SaveTerrainData(path("s.ter"), QX_LANDSAVE_ALL);
    scramble();
    land->LoadTerrainData(path("s.ter"));
    EXPECT_FLOAT_EQ(chunkOf(*land, 1).Radius, 51);
    EXPECT_FLOAT_EQ(chunkOf(*land, 1).Vertices[0].y, -1);
}

// Appending puts the second record at byte 2368. Load positions count from 1: position 2369 reads
// the second record, with its height of 77, and position 1 reads the first.
TEST_F(DataFileTest, AppendPlacesTheSecondRecordAfterTheFirst)
{
    const std::string file = writeBytes("a.ter", {});
    land->SaveTerrainData(file, QX_LANDSAVE_HEIGHT, true);
    const std::vector<uint8_t> first = readBytes(file);
    land->state().Chunks[1].Vertices[0].y = 77;
    land->SaveTerrainData(file, QX_LANDSAVE_HEIGHT, true);
    const std::vector<uint8_t> both = readBytes(file);
    ASSERT_EQ(both.size(), 2 * 2368u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin()));
    land->LoadTerrainData(file, 2369);
    EXPECT_FLOAT_EQ(chunkOf(*land, 1).Vertices[0].y, 77);
    land->LoadTerrainData(file, 1);
    EXPECT_FLOAT_EQ(chunkOf(*land, 1).Vertices[0].y, 1000);
}

// Position 101 is byte offset 100. Only the 2368 bytes from that offset change, and the file size
// stays 5000.
TEST_F(DataFileTest, ARecordInsideAnotherFileKeepsEveryOtherByte)
{
    std::vector<uint8_t> other(5000);
    for (size_t i = 0; i < other.size(); ++i) other[i] = uint8_t(i * 31 + 7);
    const std::string file = writeBytes("mixed.dat", other);
    const std::vector<float> saved = heights();
    land->SaveTerrainData(file, QX_LANDSAVE_HEIGHT, false, 101);
    const std::vector<uint8_t> after = readBytes(file);
    ASSERT_EQ(after.size(), other.size());
    EXPECT_TRUE(std::equal(other.begin(), other.begin() + 100, after.begin()));
    EXPECT_TRUE(std::equal(other.begin() + 100 + 2368, other.end(), after.begin() + 100 + 2368));
    scramble();
    land->LoadTerrainData(file, 101);
    EXPECT_EQ(heights(), saved);
    // Past the end of a file the record grows it; the gap reads as zeros.
    land->SaveTerrainData(file, QX_LANDSAVE_ALL, false, 6001);
    const std::vector<uint8_t> grown = readBytes(file);
    ASSERT_EQ(grown.size(), 6000u + 52u);
    EXPECT_TRUE(std::all_of(grown.begin() + 5000, grown.begin() + 6000, [](uint8_t b) { return b == 0; }));
}

// The magic is compared case by case, so "terr" is refused. The refusal is logged, not thrown, and
// the heights stay scrambled.
TEST_F(DataFileTest, WrongMagicIsLoggedAndChangesNothing)
{
    land->SaveTerrainData(path("lower.ter"));
    std::vector<uint8_t> bytes = readBytes(path("lower.ter"));
    std::memcpy(bytes.data(), "terr", 4);
    const std::string file = writeBytes("lower.ter", bytes);
    scramble();
    land->LoadTerrainData(file);
    EXPECT_TRUE(logHas("LANDSCAPE : Unable to load Terrain data, wrong file format"));
    EXPECT_FLOAT_EQ(chunkOf(*land, 1).Vertices[0].y, -1);
    EXPECT_NO_THROW(land->SaveTerrainData(file));
    // Saving with the default content writes 2368 bytes, the same size as a heights-only record.
    EXPECT_EQ(readBytes(file).size(), 2368u);
    // A position past the end of the file reads zeros: no magic either.
    land->LoadTerrainData(file, 100000);
    EXPECT_FLOAT_EQ(chunkOf(*land, 1).Vertices[0].y, -1);
}

// A record of the given header and heights, as another program might have written it.
std::vector<uint8_t> record(int32_t x, int32_t z, int32_t n, int32_t content, const std::vector<float>& values)
{
    rt::BinaryWriter w;
    w.writeFixedString("TERR", 4);
    w.writeI32(x);
    w.writeI32(z);
    const int64_t spheres = x > 0 && z > 0 ? int64_t(x) * z : 0;
    for (int64_t i = 0; i < spheres * 4 && i < 64; ++i) w.writeF32(float(i));
    w.writeI32(n);
    w.writeI32(content);
    for (float v : values) w.writeF32(v);
    return w.bytes();
}

// X = Z = 0 is read as one chunk. The three given heights fill vertices 0 to 2 and the rest read
// as 0. Chunk 1's radius is still its set-up 51 because the record holds no spheres, and chunk 2
// is untouched.
TEST_F(DataFileTest, AnEmptyGridReadsAsOneChunkWithMissingHeightsAsZero)
{
    const std::string file = writeBytes("zero.ter", record(0, 0, 17, QX_LANDSAVE_HEIGHT, {5, 6, 7}));
    land->LoadTerrainData(file);
    const LandscapeChunk& c = chunkOf(*land, 1);
    EXPECT_FLOAT_EQ(c.Vertices[0].y, 5);
    EXPECT_FLOAT_EQ(c.Vertices[2].y, 7);
    EXPECT_FLOAT_EQ(c.Vertices[3].y, 0);
    EXPECT_FLOAT_EQ(c.Vertices[288].y, 0);
    EXPECT_FLOAT_EQ(c.Radius, 51); // no spheres were stored
    EXPECT_FLOAT_EQ(chunkOf(*land, 2).Vertices[0].y, 2000);
}

TEST_F(DataFileTest, SavingAnEmptyGridWritesOneHeight)
{
    // With no chunks the record is 20 bytes of header with no spheres, plus a single 4-byte
    // height: 24 bytes.
    land->state().ChunksX = 0;
    land->state().ChunksZ = 0;
    land->SaveTerrainData(path("empty.ter"));
    EXPECT_EQ(readBytes(path("empty.ter")).size(), 24u);
}

// Every case must throw qx::Error and leave the scrambled state (y −1, radius 0) in place, so the
// whole header is checked before anything is changed.
TEST_F(DataFileTest, MalformedRecordsAreRefusedAndChangeNothing)
{
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"more chunks than the landscape", record(3, 1, 17, 0, {})},
        {"other vertex count", record(2, 1, 9, 0, {})},
        {"negative count", record(-2, -1, 17, 0, {})},
        {"huge X", record(INT32_MAX, 1, 17, 0, {})},
        {"X 0 and huge Z", record(0, INT32_MAX, 17, 0, {})},
        {"huge n", record(2, 1, INT32_MAX, 1, {})},
        {"negative n", record(2, 1, -17, 0, {})},
        {"truncated header", {'T', 'E', 'R', 'R', 2, 0}},
    };
    for (const auto& c : cases) {
        const std::string file = writeBytes("bad.ter", c.bytes);
        scramble();
        EXPECT_THROW(land->LoadTerrainData(file), qx::Error) << c.name;
        EXPECT_FLOAT_EQ(chunkOf(*land, 1).Vertices[0].y, -1) << c.name;
        EXPECT_FLOAT_EQ(chunkOf(*land, 1).Radius, 0) << c.name;
    }
}

// FifoWatch puts a FIFO at the name and counts the reads that get closed on it. Loading must throw
// without ever opening it.
TEST_F(DataFileTest, AFifoAtTheNameIsNeverOpenedEvenWhenItReplacesTheFileAfterALook)
{
    {
        qxtest::FifoWatch fifo(path("pipe.ter"));
        scramble();
        EXPECT_THROW(land->LoadTerrainData(path("pipe.ter")), qx::Error);
        EXPECT_EQ(fifo.readsClosed(), 0) << "the FIFO was opened";
    }
    land->SaveTerrainData(path("swap.ter"));
    const std::vector<float> saved = heights();
    scramble();
    // StatSwap swaps the regular file for a FIFO after it has been looked at. The load may refuse,
    // which then only counts as correct if the swap happened, or it may load the real heights. In
    // neither case may the FIFO be opened.
    qxtest::StatSwap swap(path("swap.ter"));
    try {
        land->LoadTerrainData(path("swap.ter"));
    } catch (const qx::Error&) {
        EXPECT_TRUE(swap.swapped()) << "a refusal of the regular file";
    }
    EXPECT_EQ(swap.readsClosed(), 0) << "the file became a FIFO after its look, and the FIFO was opened";
    if (!swap.swapped()) {
        EXPECT_EQ(heights(), saved);
    }
}

// Position 0 is refused for both loading and saving, since positions count from 1. A refused save
// creates no file.
TEST_F(DataFileTest, BadCallsFailClearly)
{
    EXPECT_THROW(land->LoadTerrainData(path("missing.ter")), qx::Error);
    EXPECT_THROW(land->LoadTerrainData(path("missing.ter"), 0), qx::Error);
    EXPECT_THROW(land->SaveTerrainData(path("x.ter"), 0, false, 0), qx::Error);
    EXPECT_FALSE(rt::fileExists(path("x.ter")));
}

// Mismatched vertex counts, more chunks than the landscape holds, and a landscape without chunks
// are all refused before the file is touched, so its three bytes stay as they were.
TEST_F(DataFileTest, SavingChunksOfDifferentSizesIsRefusedAndTheFileKept)
{
    const std::string file = writeBytes("keep.ter", {1, 2, 3});
    land->state().Chunks[2].VertsX = 9;
    EXPECT_THROW(land->SaveTerrainData(file), qx::Error);
    EXPECT_EQ(readBytes(file), (std::vector<uint8_t>{1, 2, 3}));
    land->state().Chunks[2].VertsX = 17;
    land->state().ChunksX = 3;
    EXPECT_THROW(land->SaveTerrainData(file), qx::Error);
    EXPECT_EQ(readBytes(file).size(), 3u);
    Landscape8& none = newLandscape();
    EXPECT_THROW(none.SaveTerrainData(file), qx::Error);
}

} // namespace
} // namespace landtest
