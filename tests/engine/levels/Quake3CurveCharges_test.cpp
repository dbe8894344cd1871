// Quake 3 curve charges: at every curve level a load holds no more than it charged, and stays within its
// bound; each OpenArena map loads at curve level 4.
#include "AllocationWatch.h"
#include "LevelTestSupport.h"
#include "Quake3Fixture.h"
#include "SampleMaps.h"

#include "tests/support/ZipFiles.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace leveltest {
namespace {

// What a load held at its peak, with the copy of its vertex buffer that a real device's driver keeps (the
// recording device keeps none, and the driver's memory is not the program's to count).
struct LoadPeak {
    int64_t held = 0;
    uint64_t charged = 0;
    uint64_t limit = 0;
};

class Quake3CurveCharges : public LevelTest {
protected:
    LoadPeak load(BSPTree8& level, const std::string& path, int32_t curveLevel)
    {
        level.SetCurvePrecision(curveLevel);
        // Each load's log of its own: refused() reads only this one.
        std::ofstream(folder() + "/debug8.txt", std::ios::trunc);
        std::string name = path;
        const AllocationWatch watch;
        level.Load(name);
        return {watch.peak() + int64_t(level.LevelVertexBufferCount) * int64_t(sizeof(gfx::ColorVertex)),
                watch.charged(), watch.limit()};
    }
    bool refused() const { return log().find("Quake 3 level: a file of ") != std::string::npos; }
};

// Patches of three shapes (square, wider, taller; one or more Bezier patches a side), bulging so each
// tessellates into distinct points, and two faces that share other faces' control points.
Q3Fixture patchedMap()
{
    Q3Fixture f = Q3Fixture::floor();
    f.Lighting.clear();
    f.Faces[0].Lightmap = -1;
    for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{3, 3}, {5, 3}, {3, 7}})
        f.addPatch(w, h);
    f.Faces.push_back(f.Faces[1]);
    f.Faces.push_back(f.Faces[2]);
    return f;
}

TEST_F(Quake3CurveCharges, APatchedMapHoldsNoMoreThanItChargedAtEveryCurveLevel)
{
    useRecordingDevice();
    const std::vector<uint8_t> bytes = patchedMap().bytes();
    const std::string path = folder() + "/patched.bsp";
    writeFile(path, bytes);
    // Beside what was charged, the load holds its file's bytes and a few small records (log lines, names).
    const int64_t unchargedAllowance = int64_t(bytes.size()) + (int64_t(64) << 10);
    for (int32_t curveLevel = 0; curveLevel <= 5; ++curveLevel) {
        SCOPED_TRACE(curveLevel);
        auto level = BSPTree8::create();
        const LoadPeak peak = load(*level, path, curveLevel);
        ASSERT_FALSE(refused());
        ASSERT_EQ(level->Quake3Patches.size(), 5u);
        EXPECT_LE(peak.held, int64_t(peak.charged) + unchargedAllowance);
        EXPECT_LE(uint64_t(peak.held), peak.limit);
    }
}

// The maps of the sample archive, listed as the program starts so that each is a test of its own; one
// nameless case when the archive is missing, which fails naming it.
std::vector<std::string> sampleMaps()
{
    const char* root = std::getenv("QX_SAMPLE_DATA");
    std::vector<std::string> maps =
        qxtest::memberNames(std::string(root != nullptr ? root : "") + "/usr/share/" + kSampleMaps, ".bsp");
    if (maps.empty()) maps.emplace_back();
    return maps;
}

std::string mapTestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = std::filesystem::path(info.param).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name.empty() ? "missing" : name;
}

class Quake3CurveChargesPerMap : public Quake3CurveCharges, public ::testing::WithParamInterface<std::string> {};

TEST_P(Quake3CurveChargesPerMap, LoadsAtCurveLevelFourWithinItsBound)
{
    useRecordingDevice();
    const std::string path = qxtest::zipMember(qxtest::sampleFile(kSampleMaps), GetParam());
    ASSERT_FALSE(path.empty());
    auto level = BSPTree8::create();
    const LoadPeak peak = load(*level, path, 4);
    EXPECT_FALSE(refused());
    EXPECT_GT(level->LevelVertexBufferCount, 0);
    EXPECT_EQ(level->RenderFaces.size(), level->Q3Level.Faces.size());
    EXPECT_LE(uint64_t(peak.held), peak.limit);
}

INSTANTIATE_TEST_SUITE_P(OpenArena, Quake3CurveChargesPerMap, ::testing::ValuesIn(sampleMaps()), mapTestName);

TEST(Quake3CurveChargesMaps, TheSampleArchiveHoldsEveryOpenArenaMap)
{
    const std::string pk3 = qxtest::sampleFile(kSampleMaps);
    EXPECT_EQ(qxtest::memberNames(pk3, ".bsp").size(), 50u) << pk3;
}

} // namespace
} // namespace leveltest
