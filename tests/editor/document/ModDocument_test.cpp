// Saving and loading the shown terrain: atomic replacement, validation before anything changes,
// what a load restores and the order of its steps.
#include "tests/editor/document/DocumentFixture.h"
#include "tests/editor/document/RlmSamples.h"

#include "editor/terrain/ModRecentFiles.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using Doc = DocumentFixture;

// Everything a refused load must leave alone.
struct Snapshot {
    // terrain holds the header, points and blocks serialised by RlmFile::Write, so one byte
    // comparison covers the whole grid.
    std::vector<uint8_t> terrain;
    std::string title, path, caption, exportType;
    bool saved = false, loop = false;
    float pointCount = 0;

    static Snapshot take(const ScriptedUi& ui)
    {
        RlmDocument d;
        d.header = ModDocument::CurrentHeader();
        d.points = ModVariables::Points;
        d.blocks = ModVariables::Blocks;
        return Snapshot{RlmFile::Write(d), ModVariables::FileTitle, ModVariables::FilePath, ui.caption,
                        ModExport::ExportType, ModVariables::FileSaved, ModMainLoop::LoopRunning,
                        ModVariables::PointCount};
    }
    // Defaulted equality compares every field, so any change to the terrain, names, caption,
    // export type, flags or point count fails the check.
    bool operator==(const Snapshot&) const = default;
};

// A save marks the document saved, enables cmdSave, puts the path in recent slot 1 and logs it.
// The file size is the header plus fixed section sizes for the fixture's 17 by 17 grid.
TEST_F(Doc, SaveWritesTheDocumentAndFinishes)
{
    ModVariables::FilePath = path("a.rlm");
    ModVariables::Points[40].Locked = true;
    ModVariables::Points[40].Y = 48;
    ASSERT_TRUE(ModDocument::SaveMapFile(ui, ModVariables::FilePath));
    const auto bytes = readBytes(path("a.rlm"));
    EXPECT_EQ(bytes.size(), RlmFile::HeaderSize(ModDocument::CurrentHeader()) + 4046 + 12288);
    EXPECT_TRUE(ModVariables::FileSaved);
    EXPECT_TRUE(MenuModel::instance().enabled("cmdSave"));
    EXPECT_EQ(ModVariables::RecentFiles[1], path("a.rlm"));
    EXPECT_NE(log().find("RLM SAVE : Saving File " + path("a.rlm")), std::string::npos);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Doc, SaveLoadAndCompare)
{
    ModVariables::Points[40].Locked = true;
    ModVariables::Points[41].Y = -4096;
    ModExport::LastExportPath = "/maps/last.map";
    ModExport::AddSky = false;
    ModSky::GroundTexture = "/tex/rock.jpg";
    ASSERT_TRUE(ModDocument::SaveMapFile(ui, path("b.rlm")));
    // Taken right after the save, so the loaded terrain must match these bytes.
    const Snapshot saved = Snapshot::take(ui);

    // Something else is shown before the load.
    TerrainGrid::Build(3, 5, 8);
    ModExport::ResetDefaults();
    ModSky::ResetDefaults();
    ModVariables::FileSaved = false;
    ASSERT_TRUE(ModDocument::LoadMapFile(ui, path("b.rlm"), "b.rlm"));
    EXPECT_EQ(Snapshot::take(ui).terrain, saved.terrain);
    EXPECT_TRUE(ModVariables::Points[40].Locked);
    EXPECT_FALSE(ModVariables::Points[39].Locked);
    EXPECT_EQ(ModVariables::Points[41].Y, -4096);
    EXPECT_EQ(ModExport::LastExportPath, "/maps/last.map");
    EXPECT_FALSE(ModExport::AddSky);
    EXPECT_EQ(ModVariables::FilePath, path("b.rlm"));
    EXPECT_EQ(ModVariables::FileTitle, "b.rlm");
    EXPECT_EQ(ui.caption, "b.rlm - Ridgeloft");
    EXPECT_TRUE(ModVariables::FileSaved);
    EXPECT_TRUE(ModMainLoop::LoopRunning);
    EXPECT_EQ(ModVariables::RecentFiles[1], path("b.rlm"));
    // The steps run in this order. 289 is 17 times 17, the saved grid's point count, not that of
    // the 3 by 5 grid shown before. "ground" receives the texture stored in the file.
    EXPECT_EQ(steps, (std::vector<std::string>{"reset", "undo 289", "objects", "ground /tex/rock.jpg", "scene",
                                               "meshes", "loop"}));
    EXPECT_NE(log().find("RLM LOAD : Loading File " + path("b.rlm")), std::string::npos);
}

TEST_F(Doc, LoadKeepsTheNewTerrainSettings)
{
    ModVariables::X = 33;
    ASSERT_TRUE(ModDocument::SaveMapFile(ui, path("c.rlm")));
    // X, set before the save, is the same after the load.
    ASSERT_TRUE(ModDocument::LoadMapFile(ui, path("c.rlm"), "c.rlm"));
    EXPECT_EQ(ModVariables::X, 33);
}

TEST_F(Doc, SavingSmallOverLargeLeavesExactlyTheSmallFile)
{
    ASSERT_TRUE(ModDocument::SaveMapFile(ui, path("d.rlm")));
    TerrainGrid::Build(2, 2, 256);
    // The 2 by 2 save replaces a larger file, so any leftover tail of the old bytes would break
    // the equality.
    ASSERT_TRUE(ModDocument::SaveMapFile(ui, path("d.rlm")));
    RlmDocument small;
    small.header = ModDocument::CurrentHeader();
    small.points = ModVariables::Points;
    small.blocks = ModVariables::Blocks;
    EXPECT_EQ(readBytes(path("d.rlm")), RlmFile::Write(small));
}

TEST_F(Doc, FailedSaveShowsAMessageAndChangesNothing)
{
    ModVariables::FileSaved = false;
    const std::string target = path("no/such/folder/e.rlm");
    // A save into a missing folder changes no state and writes no log line, so the "RLM SAVE"
    // entry comes only with success.
    EXPECT_FALSE(ModDocument::SaveMapFile(ui, target));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find(target), std::string::npos);
    EXPECT_FALSE(ModVariables::FileSaved);
    EXPECT_EQ(ModVariables::RecentFiles[1], "");
    EXPECT_EQ(log().find("RLM SAVE"), std::string::npos);
}

TEST_F(Doc, FailedSaveKeepsThePreviousFile)
{
    ASSERT_TRUE(ModDocument::SaveMapFile(ui, path("e.rlm")));
    const auto before = readBytes(path("e.rlm"));
    ModVariables::Points[1].Y = 512;
    // A file size limit makes the write fail part way, as a full disk would.
    struct rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // A 4096-byte file size limit makes the write fail part way. SIGXFSZ is ignored so that
    // hitting the limit returns an error instead of killing the process. Both are restored before
    // any expectation runs.
    struct rlimit small = old;
    small.rlim_cur = 4096;
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = ModDocument::SaveMapFile(ui, path("e.rlm"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(readBytes(path("e.rlm")), before);
    EXPECT_EQ(ui.messages.size(), 1u);
    // Unchanged bytes and exactly two entries, the document and debug.txt, mean a failed write
    // leaves neither a changed document nor a stray file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2)
        << "only the document and the log, no temporary file left behind";
}

TEST_F(Doc, SavingOverADocumentKeepsItsModeAndRefusesAReadOnlyOne)
{
    ASSERT_TRUE(ModDocument::SaveMapFile(ui, path("private.rlm")));
    ::chmod(path("private.rlm").c_str(), 0600);
    ASSERT_TRUE(ModDocument::SaveMapFile(ui, path("private.rlm")));
    struct stat st{};
    ::stat(path("private.rlm").c_str(), &st);
    // Replacing a 0600 document keeps 0600 instead of the bits a new file would get.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ASSERT_TRUE(ModDocument::SaveMapFile(ui, path("locked.rlm")));
    ::chmod(path("locked.rlm").c_str(), 0444);
    const auto before = readBytes(path("locked.rlm"));
    ModVariables::Points[1].Y = 512;
    ModVariables::FileSaved = false;
    // A 0444 file is refused: the message quotes the open error, and the bytes and the mode stay
    // as they were.
    EXPECT_FALSE(ModDocument::SaveMapFile(ui, path("locked.rlm")));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "Ridgeloft|The map could not be saved to " + path("locked.rlm") + ":\ncannot open " +
                                  path("locked.rlm") + " for writing: Permission denied");
    EXPECT_FALSE(ModVariables::FileSaved);
    EXPECT_EQ(readBytes(path("locked.rlm")), before);
    ::stat(path("locked.rlm").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(Doc, OversizedTextIsRefusedWithAMessage)
{
    // 70000 characters in SkyFront are refused before any file is made, and the message names the
    // field.
    ModSky::SkyFront.assign(70000, 'x');
    EXPECT_FALSE(ModDocument::SaveMapFile(ui, path("f.rlm")));
    EXPECT_FALSE(std::filesystem::exists(path("f.rlm")));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("SkyFront"), std::string::npos);
}

TEST_F(Doc, MissingFileIsNamedAndNotCreated)
{
    ModVariables::RecentFiles[1] = path("gone.rlm");
    ModVariables::FileSaved = true;
    ui.caption = "shown.rlm - Ridgeloft";
    const Snapshot before = Snapshot::take(ui);
    // The missing file is neither created nor dropped from the recent list. The message names it,
    // and the snapshot and steps show nothing else changed.
    ModDocument::cmdRM_Click(ui, 1);
    EXPECT_FALSE(std::filesystem::exists(path("gone.rlm")));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find(path("gone.rlm")), std::string::npos);
    EXPECT_EQ(Snapshot::take(ui), before);
    EXPECT_EQ(ModVariables::RecentFiles[1], path("gone.rlm"));
    EXPECT_TRUE(steps.empty());
}

TEST_F(Doc, ReadOnlyDocumentOpens)
{
    ASSERT_TRUE(ModDocument::SaveMapFile(ui, path("ro.rlm")));
    ::chmod(path("ro.rlm").c_str(), 0400);
    // Loading needs only read access.
    EXPECT_TRUE(ModDocument::LoadMapFile(ui, path("ro.rlm"), "ro.rlm"));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Doc, WrongVersionLeavesTheProgramCaptionAndCountsAsSaved)
{
    // A short file the loader refuses as an unsupported version.
    writeBytes(path("old.rlm"), {0x03, 0x00, '1', '0', '0', 1, 2, 3});
    ModVariables::FilePath = path("shown.rlm");
    ModVariables::FileTitle = "shown.rlm";
    ModVariables::FileSaved = false;
    ModMainLoop::LoopRunning = true;
    ui.caption = "shown.rlm - Ridgeloft";
    const Snapshot before = Snapshot::take(ui);
    EXPECT_FALSE(ModDocument::LoadMapFile(ui, path("old.rlm"), "old.rlm"));
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"Ridgeloft|Sorry, RL 2.0.0 does not support older .RLM files."}));
    EXPECT_NE(log().find("RLM LOAD : Unsuported Format " + path("old.rlm")), std::string::npos);
    // A wrong version still changes two things: the caption drops the file name and FileSaved
    // becomes true. The terrain, names and loop state stay.
    Snapshot expected = before;
    expected.caption = "Ridgeloft";
    expected.saved = true;
    EXPECT_EQ(Snapshot::take(ui), expected);
    EXPECT_TRUE(steps.empty());
}

class DocSpoiled : public DocumentFixture, public ::testing::WithParamInterface<RlmSamples::Spoil> {};

TEST_P(DocSpoiled, IsRefusedAndTheOldTerrainStays)
{
    // A valid 3 by 3 document is written and then damaged by the parameter's apply, which receives
    // the header size.
    const RlmDocument d = RlmSamples::Grid(3, 3);
    std::vector<uint8_t> bytes = RlmFile::Write(d);
    GetParam().apply(bytes, RlmFile::HeaderSize(d.header));
    writeBytes(path("bad.rlm"), bytes);
    ModVariables::FilePath = path("shown.rlm");
    ModVariables::FileTitle = "shown.rlm";
    ModMainLoop::LoopRunning = true;
    ui.caption = "shown.rlm - Ridgeloft";
    const Snapshot before = Snapshot::take(ui);
    EXPECT_FALSE(ModDocument::LoadMapFile(ui, path("bad.rlm"), "bad.rlm"));
    Snapshot expected = before;
    // wrongVersion spoils get the same bare caption and saved flag as the test above. Every other
    // spoil must leave the snapshot exactly as it was.
    if (GetParam().wrongVersion) {
        // Another version: the bare program caption and nothing unsaved, the terrain itself kept.
        expected.caption = "Ridgeloft";
        expected.saved = true;
    }
    EXPECT_EQ(Snapshot::take(ui), expected);
    EXPECT_TRUE(steps.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    // Other failures name the file in their message and never log the unsupported-format line.
    if (!GetParam().wrongVersion) {
        EXPECT_NE(ui.messages[0].find(path("bad.rlm")), std::string::npos);
        EXPECT_EQ(log().find("Unsuported"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DocSpoiled, ::testing::ValuesIn(RlmSamples::Spoils()),
                         [](const auto& param) { return param.param.name; });

TEST_F(Doc, ValidFileWithATailLoads)
{
    std::vector<uint8_t> bytes = RlmFile::Write(RlmSamples::Grid(3, 4));
    // The 1000 extra bytes past the end are ignored. A 3 by 4 grid gives 12 points and (3-1)·(4-1)
    // = 6 blocks.
    bytes.resize(bytes.size() + 1000, 0xAB);
    writeBytes(path("tail.rlm"), bytes);
    ASSERT_TRUE(ModDocument::LoadMapFile(ui, path("tail.rlm"), "tail.rlm"));
    EXPECT_EQ(ModVariables::PointCount, 12);
    EXPECT_EQ(ModVariables::Points.size(), 12u);
    EXPECT_EQ(ModVariables::Blocks.size(), 6u);
}

} // namespace
