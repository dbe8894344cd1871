// A studio model's companion texture and sequence group files inside the open PAK archive: each read from
// its own entry into memory, keyed by the entry, with no file expanded on disk.
#include "ActorTestSupport.h"

#include "engine/names/PakArchive.h"
#include "runtime/LoadBudget.h"
#include "runtime/Paths.h"
#include "tests/support/PakBytes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace actortest {
namespace {

// Runs each test with the test folder as current directory and TMPDIR pointed at its empty tmp
// subfolder, so a test can check afterwards that nothing was expanded there; TearDown closes the
// archive and restores both.
class StudioModelPak : public ActorTest {
protected:
    void SetUp() override
    {
        ActorTest::SetUp();
        previous_ = std::filesystem::current_path();
        // The temporary folder on the test's own file system, where a freed inode is handed on at once.
        const char* tmp = std::getenv("TMPDIR");
        // When TMPDIR was unset tmpdir_ stays empty, and TearDown unsets it again rather than
        // setting an empty value.
        if (tmp != nullptr) tmpdir_ = tmp;
        std::filesystem::create_directories(folder() + "/tmp");
        ::setenv("TMPDIR", (folder() + "/tmp").c_str(), 1);
        // Relative names such as test.pak and x.mdl then resolve inside the test folder.
        std::filesystem::current_path(folder());
    }
    void TearDown() override
    {
        // Closing the archive first leaves no archive open for the next test.
        PakArchive::close();
        if (tmpdir_) {
            ::setenv("TMPDIR", tmpdir_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        std::error_code ec;
        // The error_code form keeps TearDown from throwing if the earlier folder is gone.
        std::filesystem::current_path(previous_, ec);
        ActorTest::TearDown();
    }

    std::filesystem::path previous_;
    std::optional<std::string> tmpdir_;
};

// A model without textures of its own (they are in its companion "<name>T.mdl") and with one sequence group
// beside the default one (in "<name>01.mdl").
std::vector<uint8_t> modelWithCompanions()
{
    MdlBuilder builder;
    builder.internalTextures = false;
    std::vector<uint8_t> b = builder.build();
    const size_t table = b.size();
    // Two records of 104 zeroed bytes, each with its label at the start, appended at the model's
    // old end.
    for (int32_t g = 0; g < 2; ++g) {
        std::vector<uint8_t> record(104, 0);
        const std::string label = "group" + std::to_string(g);
        std::copy(label.begin(), label.end(), record.begin());
        b.insert(b.end(), record.begin(), record.end());
    }
    // Header offsets 172 and 176: the group count, then the offset of the appended table.
    MdlBuilder::put(b, 172, 2);
    MdlBuilder::put(b, 176, int32_t(table));
    return b;
}

// The model is on disk in game/, its companions only in the archive opened there.
TEST_F(StudioModelPak, EachCompanionInTheArchiveGetsItsOwnBytes)
{
    const std::vector<uint8_t> textures = MdlBuilder{}.build();
    std::string group(3001, '\0');
    // A 3001-byte repeating pattern of 'a' to 'w', so shifted or misplaced bytes fail the content
    // check.
    for (size_t i = 0; i < group.size(); ++i) group[i] = char('a' + i % 23);
    std::filesystem::create_directories(folder() + "/game");
    writeFile("game/x.mdl", modelWithCompanions());
    const std::string pak = qxtest::pakBytes({{"xT.mdl", std::string(textures.begin(), textures.end())},
                                              {"x01.mdl", group}});
    writeFile("game/test.pak", std::vector<uint8_t>(pak.begin(), pak.end()));
    std::filesystem::current_path(folder() + "/game");
    PakArchive::open("test.pak");
    ASSERT_TRUE(engineState().core.Pak.PakOpen);
    auto a = Actor8::create();
    a->Load("x.mdl");
    ASSERT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL) << log();
    const MDLBlock& m = a->StudioModel();
    ASSERT_EQ(m.Textures.size(), 1u) << "the textures of xT.mdl";
    // Width 4 is the builder's texture, read from xT.mdl in the archive.
    EXPECT_EQ(m.Textures[0].Width, 4);
    ASSERT_EQ(m.FileData.size(), 2u);
    const std::vector<uint8_t>& bytes = m.FileData[1].bytes();
    ASSERT_EQ(bytes.size(), group.size() + 1) << "x01.mdl with its NUL";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end() - 1), group);
    EXPECT_TRUE(std::filesystem::is_empty(folder() + "/tmp")) << "nothing expanded on disk";
}

// Here the model itself is an archive entry, and its companions are looked up under the same
// folder inside the archive.
TEST_F(StudioModelPak, AModelInAnArchivesFolderFindsItsCompanionsBesideIt)
{
    const std::vector<uint8_t> model = modelWithCompanions();
    const std::vector<uint8_t> textures = MdlBuilder{}.build();
    const std::string group(1703, 'g');
    const std::string pak = qxtest::pakBytes({{"models/x.mdl", std::string(model.begin(), model.end())},
                                              {"models/xT.mdl", std::string(textures.begin(), textures.end())},
                                              {"models/x01.mdl", group}});
    writeFile("test.pak", std::vector<uint8_t>(pak.begin(), pak.end()));
    PakArchive::open("test.pak");
    ASSERT_TRUE(engineState().core.Pak.PakOpen);
    auto a = Actor8::create();
    a->Load("models/x.mdl");
    ASSERT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL) << log();
    const MDLBlock& m = a->StudioModel();
    ASSERT_EQ(m.Textures.size(), 1u) << "the textures of models/xT.mdl";
    EXPECT_EQ(m.Textures[0].Width, 4);
    ASSERT_EQ(m.FileData.size(), 2u);
    EXPECT_EQ(m.FileData[1].bytes().size(), group.size() + 1) << "models/x01.mdl with its NUL";
    EXPECT_TRUE(std::filesystem::is_empty(folder() + "/tmp")) << "nothing expanded on disk";
}

TEST_F(StudioModelPak, ACompanionInTheArchiveCostsTheLoadWhatItCostsOnDisk)
{
    // The same model and companions on disk, then in the archive, each loaded inside one load of the test's.
    const std::vector<uint8_t> model = modelWithCompanions();
    const std::vector<uint8_t> textures = MdlBuilder{}.build();
    const std::string group(300001, 'q');
    std::filesystem::create_directories(folder() + "/disk");
    writeFile("disk/x.mdl", model);
    writeFile("disk/xT.mdl", textures);
    writeFile("disk/x01.mdl", std::vector<uint8_t>(group.begin(), group.end()));
    const std::string pak = qxtest::pakBytes({{"pak/x.mdl", std::string(model.begin(), model.end())},
                                              {"pak/xT.mdl", std::string(textures.begin(), textures.end())},
                                              {"pak/x01.mdl", group}});
    writeFile("test.pak", std::vector<uint8_t>(pak.begin(), pak.end()));
    PakArchive::open("test.pak");
    const auto cost = [](const std::string& name) {
        // A budget opened around each load, so used() counts only what that load charged; the
        // second bound value, 1 << 30, is one GiB.
        const rt::LoadBudget load("test", 0, rt::ExpansionBound{1, uint64_t(1) << 30});
        auto a = Actor8::create();
        a->Load(name);
        // 300001 bytes of the group plus the appended NUL.
        EXPECT_EQ(a->StudioModel().FileData.at(1).bytes().size(), 300002u) << name;
        return load.used();
    };
    const uint64_t onDisk = cost("disk/x.mdl"), inArchive = cost("pak/x.mdl");
    // The margin is group.size() / 2 = 150000 bytes, so charging the 300001-byte group a second
    // time would exceed it.
    EXPECT_LT(inArchive, onDisk + group.size() / 2) << "a companion in the archive charged twice";
}

// A model with 1000 group records, none of whose files exist, beside 2000 other files: looking up
// every missing group must list the folder only once.
TEST_F(StudioModelPak, AThousandMissingGroupFilesListTheModelsFolderOnce)
{
    std::vector<uint8_t> b = MdlBuilder{}.build();
    const size_t table = b.size();
    // 1000 zeroed records of 104 bytes each, 104000 bytes in all, with empty names.
    b.resize(b.size() + 104 * 1000, 0);
    MdlBuilder::put(b, 172, 1000);
    MdlBuilder::put(b, 176, int32_t(table));
    std::filesystem::create_directories(folder() + "/many");
    for (int i = 0; i < 2000; ++i) std::ofstream(folder() + "/many/other" + std::to_string(i) + ".mdl");
    writeFile("many/m.mdl", b);
    std::ofstream(folder() + "/debug8.txt", std::ios::app).flush(); // the log's own lookup lists nothing
    // Read before the load, so the difference counts only this load's listings.
    const uint64_t before = rt::folderListings();
    auto a = Actor8::create();
    a->Load(folder() + "/many/m.mdl");
    ASSERT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL) << log();
    // Every group keeps an entry even though its file is missing.
    EXPECT_EQ(a->StudioModel().FileData.size(), 1000u);
    EXPECT_EQ(rt::folderListings() - before, 1u) << "the model's folder, once for all its missing groups";
}

} // namespace
} // namespace actortest
