// The File menu's document commands: the recent list and its captions, the save prompt, Save As and
// Open with their dialogs, and the recent entries.
#include "tests/editor/document/DocumentFixture.h"

#include "editor/shell/ModRender.h"
#include "editor/terrain/ModRecentFiles.h"
#include "runtime/Paths.h"

namespace {

using Commands = DocumentFixture;

// Reads slots 1 through 8 of ModVariables::RecentFiles in order, so index 0 is never looked at and
// the list is treated as eight 1-based slots.
std::vector<std::string> recent()
{
    std::vector<std::string> out;
    for (int i = 1; i <= 8; ++i) out.push_back(ModVariables::RecentFiles[i]);
    return out;
}

// Copies entries[0..7] into slots 1..8; nothing checks the size, so the vector must hold at least
// eight strings.
void setRecent(const std::vector<std::string>& entries)
{
    for (int i = 1; i <= 8; ++i) ModVariables::RecentFiles[i] = entries[static_cast<size_t>(i - 1)];
}

// A new name goes to slot 1 and the slot 8 entry falls off. A name already listed, such as "e" in
// slot 5, moves to the front and the rest close the gap. Adding the front entry again changes
// nothing.
TEST(RecentFiles, Moves)
{
    ModVariables::ResetModel();
    MenuModel::instance().reset();
    setRecent({"a", "b", "c", "d", "e", "f", "g", "h"});
    ModRecentFiles::AddRecentFile("i");
    EXPECT_EQ(recent(), (std::vector<std::string>{"i", "a", "b", "c", "d", "e", "f", "g"}));
    ModRecentFiles::AddRecentFile("e");
    EXPECT_EQ(recent(), (std::vector<std::string>{"e", "i", "a", "b", "c", "d", "f", "g"}));
    ModRecentFiles::AddRecentFile("e");
    EXPECT_EQ(recent(), (std::vector<std::string>{"e", "i", "a", "b", "c", "d", "f", "g"}));
    ModRecentFiles::AddRecentFile("G");
    EXPECT_EQ(recent(), (std::vector<std::string>{"G", "e", "i", "a", "b", "c", "d", "f"}));
    ModRecentFiles::AddRecentFile("f");
    EXPECT_EQ(recent(), (std::vector<std::string>{"f", "G", "e", "i", "a", "b", "c", "d"}));
}

// Caption(path, 3) returns a path of up to 31 characters as is, with no "&3. " prefix. A longer
// path gets the prefix, its first 3 characters, "..." and its last 26 characters, cut forward to
// the first separator inside them if there is one. For the 38-character home path the last 26 are
// "aps/terrains/mountains.rlm", which is cut to "/terrains/mountains.rlm".
TEST(RecentFiles, Captions)
{
    const std::string a27(27, 'a');
    const std::vector<std::pair<std::string, std::string>> table{
        {"C:\\Maps\\hills.rlm", "C:\\Maps\\hills.rlm"},
        {"C:\\Program Files\\Editor\\maps\\mountains.rlm", "&3. C:\\...\\Editor\\maps\\mountains.rlm"},
        {"C:\\x\\" + a27 + ".rlm", "&3. C:\\..." + a27.substr(5) + ".rlm"},
        {"/home/user/maps/terrains/mountains.rlm", "&3. /ho.../terrains/mountains.rlm"},
        {std::string(31, 'p'), std::string(31, 'p')},
        {"/" + std::string(31, 'q'), "&3. /qq..." + std::string(26, 'q')},
    };
    for (const auto& [path, caption] : table) EXPECT_EQ(ModRecentFiles::Caption(path, 3), caption) << path;
    // Title keeps what follows the last backslash or slash, or the whole string when there is
    // neither.
    EXPECT_EQ(ModRecentFiles::Title("C:\\maps\\a.rlm"), "a.rlm");
    EXPECT_EQ(ModRecentFiles::Title("/maps/b.rlm"), "b.rlm");
    EXPECT_EQ(ModRecentFiles::Title("c.rlm"), "c.rlm");
}

// An empty list hides every recent item and the cmdRmbSpace separator. Refreshing also trims each
// slot in place, so a slot holding only spaces becomes empty and stays hidden, while "  /m/a.rlm "
// is stored and captioned as "/m/a.rlm".
TEST(RecentFiles, MenuShowsEntriesTrimmedAndTheSeparator)
{
    ModVariables::ResetModel();
    MenuModel& menu = MenuModel::instance();
    menu.reset();
    ModRecentFiles::RefreshRecentMenu();
    for (int i = 1; i <= 8; ++i) EXPECT_FALSE(menu.visible(ModRecentFiles::MenuItemName(i)));
    EXPECT_FALSE(menu.visible("cmdRmbSpace"));
    setRecent({"", "  /m/a.rlm ", "", "", "", "", "", "   "});
    ModRecentFiles::RefreshRecentMenu();
    EXPECT_EQ(ModVariables::RecentFiles[2], "/m/a.rlm");
    EXPECT_EQ(ModVariables::RecentFiles[8], "");
    EXPECT_TRUE(menu.visible("cmdRM2"));
    EXPECT_EQ(menu.state("cmdRM2").caption, "/m/a.rlm");
    EXPECT_FALSE(menu.visible("cmdRM1"));
    EXPECT_FALSE(menu.visible("cmdRM8"));
    EXPECT_TRUE(menu.visible("cmdRmbSpace"));
}

// Answers are used in order: Cancel makes SavePrompt return false and No makes it return true,
// with the same text built from FileTitle each time. Once FileSaved is set, it returns true
// without asking, so the prompt count stays at two.
TEST_F(Commands, SavePromptTextAndAnswers)
{
    ModVariables::FileTitle = "hills.rlm";
    ui.answers = {SaveAnswer::Cancel, SaveAnswer::No};
    EXPECT_FALSE(ModDocument::SavePrompt(ui));
    EXPECT_TRUE(ModDocument::SavePrompt(ui));
    EXPECT_EQ(ui.prompts, (std::vector<std::string>{"Save File?|Save changes to hills.rlm",
                                                    "Save File?|Save changes to hills.rlm"}));
    ModVariables::FileSaved = true;
    EXPECT_TRUE(ModDocument::SavePrompt(ui));
    EXPECT_EQ(ui.prompts.size(), 2u);
}

// Yes leads to the Save As dialog, and an empty choice cancels it, so New stops before its own
// dialog and leaves the loop and the unsaved flag alone.
TEST_F(Commands, YesWithACancelledSaveAsCancelsNew)
{
    ModMainLoop::LoopRunning = true;
    ui.answers = {SaveAnswer::Yes};
    ui.choices = {FileDialogChoice{}};
    ModDocument::cmdNew_Click(ui);
    EXPECT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ui.newDialogs, 0);
    EXPECT_TRUE(ModMainLoop::LoopRunning);
    EXPECT_FALSE(ModVariables::FileSaved);
}

// The chosen folder does not exist, so the save fails with one message and Open never shows its
// dialog. Path, title and caption are kept.
TEST_F(Commands, YesWithAFailedSaveAsCancelsOpenAndKeepsTheNames)
{
    ui.caption = "newmap.rlm - Ridgeloft";
    ui.answers = {SaveAnswer::Yes};
    ui.choices = {ScriptedUi::chose(path("no/folder/x.rlm"), "x.rlm")};
    ModDocument::cmdOpen_Click(ui);
    EXPECT_TRUE(ui.openRequests.empty());
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ModVariables::FilePath, "");
    EXPECT_EQ(ModVariables::FileTitle, "newmap.rlm");
    EXPECT_EQ(ui.caption, "newmap.rlm - Ridgeloft");
}

// When the save succeeds, New goes on to its dialog, and the caption shows the saved file's name.
TEST_F(Commands, YesWithASavedDocumentGoesOn)
{
    ui.answers = {SaveAnswer::Yes};
    ui.choices = {ScriptedUi::chose(path("n.rlm"), "n.rlm")};
    ModDocument::cmdNew_Click(ui);
    EXPECT_EQ(ui.newDialogs, 1);
    EXPECT_TRUE(std::filesystem::exists(path("n.rlm")));
    EXPECT_EQ(ui.caption, "n.rlm - Ridgeloft");
}

// No skips saving; New shows its dialog and clears LoopRunning.
TEST_F(Commands, NoGoesOnAndNewStopsTheLoop)
{
    ModMainLoop::LoopRunning = true;
    ui.answers = {SaveAnswer::No};
    ModDocument::cmdNew_Click(ui);
    EXPECT_EQ(ui.newDialogs, 1);
    EXPECT_FALSE(ModMainLoop::LoopRunning);
    EXPECT_TRUE(ui.saveRequests.empty());
}

TEST_F(Commands, SaveAsDialogAndExtensionRule)
{
    ModVariables::RecentFiles[1] = "/maps/old.RLM";
    ui.choices = {ScriptedUi::chose(path("plain"), "plain"), ScriptedUi::chose(path("b.txt"), "b.txt"),
                  ScriptedUi::chose(path("Mixed.RlM"), "Mixed.RlM")};
    EXPECT_FALSE(ModDocument::cmdSave_Click(ui));
    ASSERT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ui.saveRequests[0].title, "Save Ridgeloft Map File.");
    EXPECT_EQ(ui.saveRequests[0].filter, "Ridgeloft Map Files (*.rlm)|*.rlm");
    EXPECT_EQ(ui.saveRequests[0].fileName, "");
    EXPECT_EQ(ui.saveRequests[0].initialFolder, "/maps/");
    EXPECT_FALSE(ModDocument::cmdSaveAs_Click(ui));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(path("plain")));
    EXPECT_FALSE(std::filesystem::exists(path("b.txt")));
    EXPECT_EQ(ModVariables::FilePath, "");
    EXPECT_TRUE(ModDocument::cmdSaveAs_Click(ui));
    EXPECT_EQ(ModVariables::FilePath, path("Mixed.RlM"));
    EXPECT_EQ(ModVariables::FileTitle, "Mixed.RlM");
    EXPECT_EQ(ui.caption, "Mixed.RlM - Ridgeloft");
    EXPECT_TRUE(ModVariables::FileSaved);
    EXPECT_EQ(ModVariables::RecentFiles[1], path("Mixed.RlM"));

    // With a document path the dialog starts at that document.
    ui.choices = {FileDialogChoice{}};
    // Once a path is set, the dialog offers that full path as the file name and its folder, with a
    // trailing slash, as the start.
    EXPECT_FALSE(ModDocument::cmdSaveAs_Click(ui));
    EXPECT_EQ(ui.saveRequests.back().fileName, path("Mixed.RlM"));
    EXPECT_EQ(ui.saveRequests.back().initialFolder, dir.string() + "/");
}

TEST_F(Commands, SaveWithAPathWritesWithoutADialog)
{
    ModVariables::FilePath = path("k.rlm");
    EXPECT_TRUE(ModDocument::cmdSave_Click(ui));
    EXPECT_TRUE(ui.saveRequests.empty());
    EXPECT_TRUE(std::filesystem::exists(path("k.rlm")));
}

TEST_F(Commands, OpenAsksAndLoads)
{
    ModVariables::FilePath = path("o.rlm");
    // Saving o.rlm also puts it in recent slot 1, which is why the open dialog starts in the
    // scratch folder.
    ASSERT_TRUE(ModDocument::SaveMapFile(ui, path("o.rlm")));
    ModVariables::FilePath.clear();
    ModVariables::FileSaved = true;
    ui.choices = {FileDialogChoice{}, ScriptedUi::chose(path("o.txt"), "o.txt"),
                  ScriptedUi::chose(path("o.rlm"), "o.rlm")};
    // The choices are used in turn: cancel, a refused .txt name, then o.rlm. Only the last runs
    // the load steps, and FileSaved being true means no save prompt appears.
    ModDocument::cmdOpen_Click(ui);
    ModDocument::cmdOpen_Click(ui);
    EXPECT_TRUE(steps.empty());
    ModDocument::cmdOpen_Click(ui);
    ASSERT_EQ(ui.openRequests.size(), 3u);
    EXPECT_EQ(ui.openRequests[0].title, "Open Ridgeloft Map File.");
    EXPECT_EQ(ui.openRequests[0].fileName, "");
    EXPECT_EQ(ui.openRequests[0].initialFolder, dir.string() + "/");
    EXPECT_EQ(ModVariables::FilePath, path("o.rlm"));
    EXPECT_EQ(ui.caption, "o.rlm - Ridgeloft");
    EXPECT_FALSE(steps.empty());
    EXPECT_TRUE(ui.prompts.empty());
}

TEST_F(Commands, RecentEntryLoadsWithItsTitle)
{
    ModVariables::FilePath = path("r.rlm");
    ASSERT_TRUE(ModDocument::SaveMapFile(ui, path("r.rlm")));
    ModVariables::FilePath.clear();
    ModRecentFiles::AddRecentFile(path("other.rlm"));
    ModVariables::FileSaved = false;
    ui.answers = {SaveAnswer::No};
    // FileSaved is false, so the save prompt uses the No answer before slot 2, r.rlm, loads. The
    // loaded entry then moves to slot 1.
    ModDocument::cmdRM_Click(ui, 2);
    EXPECT_EQ(ModVariables::FileTitle, "r.rlm");
    EXPECT_EQ(ModVariables::RecentFiles[1], path("r.rlm"));
    EXPECT_EQ(ModVariables::RecentFiles[2], path("other.rlm"));
    // An empty entry does nothing after the prompt.
    steps.clear();
    ModVariables::FileSaved = true;
    // Slot 5 is empty; with FileSaved true there is no prompt and no load step runs.
    ModDocument::cmdRM_Click(ui, 5);
    EXPECT_TRUE(steps.empty());
}

TEST_F(Commands, DialogFolderFallsBackToTheProgramFolder)
{
    ModVariables::FilePath = "/a/b.map";
    ModVariables::RecentFiles[1] = "/c/d.txt";
    // Neither a FilePath nor a recent entry without the .rlm extension is used, so the program
    // folder is returned. A backslash path in slot 1 gives its folder with the backslash kept.
    EXPECT_EQ(ModDocument::DialogFolder(), rt::programFolder());
    ModVariables::RecentFiles[1] = "C:\\maps\\d.rlm";
    EXPECT_EQ(ModDocument::DialogFolder(), "C:\\maps\\");
}

} // namespace
