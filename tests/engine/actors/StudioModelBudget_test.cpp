// The studio model's load budget: records that many body parts, sub-models and meshes share, and the real
// models that share some.
#include "ActorTestSupport.h"

#include "tests/support/PeakMemory.h"

#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace actortest {
namespace {

using StudioModelBudget = ActorTest;

// A valid model is loaded first, so the refused file can be checked against it: afterwards the
// actor still names good.mdl with its one body part, and the log names the refused file by its
// byte count.
TEST_F(StudioModelBudget, SharedRecordsThatWouldBuildTooMuchAreRefusedAndTheModelStays)
{
    // 5.9 KB naming 24 x 24 x 48 meshes of 735 triangles: about 730 MB unrefused.
    const std::vector<uint8_t> bytes = sharedRecordsModel(24, 24, 48);
    // Keeps the input under 6000 bytes, so what is refused is the size the shared records would
    // build, not the size of the file.
    ASSERT_LT(bytes.size(), 6000u);
    auto a = Actor8::create();
    a->Load(writeFile("good.mdl", MdlBuilder{}.build()));
    ASSERT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL);
    const std::string path = writeFile("shared.mdl", bytes);
    // Taken right before the load, so growth() counts only what this Load allocates; 64 << 20 is
    // 64 MiB, far below what an unrefused build would need.
    const qxtest::PeakMemory peak;
    a->Load(path);
    // Where peak memory cannot be measured the memory bound is skipped, while the log and
    // kept-model checks still run.
    if (peak.usable()) {
        EXPECT_LT(peak.growth(), uint64_t(64) << 20);
    }
    EXPECT_NE(log().find("studio model: a file of " + std::to_string(bytes.size()) + " bytes would build more than"),
              std::string::npos);
    EXPECT_EQ(a->StudioModel().FileName, folder() + "/good.mdl");
    EXPECT_EQ(a->StudioModel().BodyParts.size(), 1u);
}

// Each kind of sharing on its own: body parts naming sub-models without vertices (400 x 400 copies from 75 KB),
// and meshes of one triangle each reading one strip of 20000 corners (2000 x 20000 corners read from 200 KB).
TEST_F(StudioModelBudget, SubModelsOrStripsSharedPastTheBoundAreRefused)
{
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"sub-models", sharedRecordsModel(400, 400, 0, 0)},
        {"strips", sharedRecordsModel(1, 1, 2000, 1, 20000, 1)},
    };
    // Each case starts from a fresh actor holding good.mdl, so a refusal that dropped the earlier
    // model would show in its FileName.
    for (const auto& c : cases) {
        auto a = Actor8::create();
        a->Load(writeFile("good.mdl", MdlBuilder{}.build()));
        ASSERT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL) << c.what;
        a->Load(writeFile("shared.mdl", c.bytes));
        EXPECT_NE(log().find("studio model: a file of " + std::to_string(c.bytes.size()) + " bytes would build more than"),
                  std::string::npos)
            << c.what;
        EXPECT_EQ(a->StudioModel().FileName, folder() + "/good.mdl") << c.what;
    }
}

// 3 body parts, each with 2 sub-models of 5 meshes, all built from shared records: every copy must
// be loaded, not only the first.
TEST_F(StudioModelBudget, RecordsSharedWithinTheBoundLoadEveryCopy)
{
    const std::vector<uint8_t> bytes = sharedRecordsModel(3, 2, 5);
    // The last mesh's index count is tied to the file size: a file of 800 bytes would give 100
    // here and expect 301 indices.
    const int32_t triangles = int32_t(bytes.size() / 8);
    auto a = Actor8::create();
    a->Load(writeFile("shared.mdl", bytes));
    ASSERT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL);
    const MDLBlock& m = a->StudioModel();
    ASSERT_EQ(m.BodyParts.size(), 3u);
    for (const BodyPartData& part : m.BodyParts) {
        ASSERT_EQ(part.ModelGeometry.size(), 2u);
        for (const SubModelGeometry& g : part.ModelGeometry) {
            ASSERT_EQ(g.Triangles.size(), 5u);
            EXPECT_EQ(g.Triangles[4].VertexIndices.size(), size_t(3 * triangles + 1));
            EXPECT_EQ(g.Vertices[0].z, 3.0f);
        }
    }
}

// The builder's model with `count` sequence groups: the default one, then groups named after the model.
std::vector<uint8_t> modelWithGroups(int32_t count)
{
    // The group table is appended at the end of the builder's model, so its offset is the model's
    // size before any record is added.
    std::vector<uint8_t> b = MdlBuilder{}.build();
    const size_t table = b.size();
    for (int32_t g = 0; g < count; ++g) {
        // Each record is 104 zeroed bytes with its label at the start, so the label stays
        // NUL-ended.
        std::vector<uint8_t> record(104, 0);
        const std::string label = "group" + std::to_string(g);
        std::copy(label.begin(), label.end(), record.begin());
        b.insert(b.end(), record.begin(), record.end());
    }
    // Header offsets 172 and 176 receive the group count and the table's offset.
    MdlBuilder::put(b, 172, count);
    MdlBuilder::put(b, 176, int32_t(table));
    return b;
}

// Nine groups whose files 01 to 08 are hard links to one 24 MiB file: the reader must read it once
// and give every group the same buffer, keeping peak growth under 48 MiB, below two copies.
TEST_F(StudioModelBudget, GroupNamesReachingOneFileShareOneReadOfIt)
{
    const std::string model = writeFile("linked.mdl", modelWithGroups(9));
    std::vector<uint8_t> group(24u << 20);
    // Adding i / 4096 makes each 4 KiB page differ: byte 4097 holds uint8(4097 * 7 + 1) =
    // uint8(28680) = 8.
    for (size_t i = 0; i < group.size(); ++i) group[i] = uint8_t(i * 7 + i / 4096);
    const std::string first = writeFile("linked01.mdl", group);
    // Frees the test's own 24 MiB copy before the load is measured.
    group = {};
    for (int g = 2; g <= 8; ++g)
        std::filesystem::create_hard_link(first, folder() + "/linked0" + std::to_string(g) + ".mdl");
    auto a = Actor8::create();
    const qxtest::PeakMemory peak;
    a->Load(model);
    ASSERT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL) << log();
    const MDLBlock& m = a->StudioModel();
    ASSERT_EQ(m.FileData.size(), 9u);
    // One byte more than the file: the NUL the reader appends.
    ASSERT_EQ(m.FileData[1].bytes().size(), (24u << 20) + 1);
    EXPECT_EQ(m.FileData[1].bytes()[4097], uint8_t(4097 * 7 + 1));
    for (size_t g = 2; g <= 8; ++g)
        EXPECT_EQ(&m.FileData[g].bytes(), &m.FileData[1].bytes()) << g;
    if (peak.usable()) {
        EXPECT_LT(peak.growth(), uint64_t(48) << 20);
    }
}

// A 512 MiB file made by ftruncate without writing data: the group is refused by its size and
// stays empty, the model still loads, and peak growth stays under 32 MiB.
TEST_F(StudioModelBudget, AGroupFileLargerThanAnyGroupIsRefusedBeforeItIsRead)
{
    const std::string model = writeFile("sparse.mdl", modelWithGroups(2));
    const std::string group = folder() + "/sparse01.mdl";
    const int fd = ::open(group.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(512) << 20), 0);
    ::close(fd);
    auto a = Actor8::create();
    const qxtest::PeakMemory peak;
    a->Load(model);
    ASSERT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL) << log();
    ASSERT_EQ(a->StudioModel().FileData.size(), 2u);
    EXPECT_TRUE(a->StudioModel().FileData[1].bytes().empty());
    if (peak.usable()) {
        EXPECT_LT(peak.growth(), uint64_t(32) << 20);
    }
}

TEST_F(StudioModelBudget, EveryRealModelLoadsWithinItsBound)
{
    const std::string probe = qxtest::sampleFile(manFolder() + "man.mdl");
    ASSERT_FALSE(probe.empty());
    size_t models = 0;
    const std::filesystem::path folder = std::filesystem::path(probe).parent_path();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // The skip below also drops names whose stem ends in a digit: in "ab01.mdl", of size 8,
        // index 3 is '1'.
        const std::string name = entry.path().filename().string();
        // Sequence-group and texture companions are no models of their own.
        if (entry.path().extension() != ".mdl" || name == "man01.mdl" || name == "manT.mdl" ||
            std::isdigit(static_cast<unsigned char>(name[name.size() - 5])))
            continue;
        SCOPED_TRACE(name);
        auto a = Actor8::create();
        a->Load(entry.path().string());
        EXPECT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL);
        EXPECT_FALSE(a->StudioModel().BodyParts.empty());
        ++models;
    }
    // At least 12 models must be counted, so a folder holding none cannot pass.
    EXPECT_GE(models, 12u);
}

} // namespace
} // namespace actortest
