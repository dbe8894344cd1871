// The export commands: the driver's window steps, refused texture names, Export Again's paths, the
// proposed names, a failed export, and the grey-scale height image.
#include "tests/editor/export/ExportFixture.h"

#include "editor/export/BmpWriter.h"

#include "runtime/Paths.h"

#include <cstring>
#include <sys/stat.h>
#include <limits>

namespace {

using Export = ExportFixture;

// Reads the four bytes starting at offset at as a little-endian number, as BMP headers store them,
// so bytes 4E 00 00 00 give 78. std::string::at throws if they run past the end.
uint32_t u32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s.at(at + static_cast<size_t>(i)));
    return v;
}

TEST_F(Export, DriverShowsProgressThenGivesEverythingBack)
{
    ModMainLoop::LoopRunning = true;
    ASSERT_TRUE(ModExport::ExportMap(ui, window, path("a.map")));
    // The window steps in order: busy pointer, progress up to 256, one status per brush pass, then
    // everything put back.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"hourglass", "progress max 256", "status Exporting Brushes...",
                                                      "status Exporting Hint Brushes...", "progress hidden",
                                                      "status No Selection.", "default"}));
    EXPECT_EQ(read(path("a.map")), ModExport::BuildMapText());
    EXPECT_NE(log().find("MAP EXPORT : Map Exporting " + path("a.map")), std::string::npos);
    EXPECT_TRUE(ModMainLoop::LoopRunning); // restarted, since a map exists
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Export, FailedExportIsShownAndRestoresTheWindow)
{
    EXPECT_FALSE(ModExport::ExportMap(ui, window, path("missing/folder/a.map")));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find(path("missing/folder/a.map")), std::string::npos);
    // Even on failure the pointer, progress bar and loop are restored, and nothing is logged.
    EXPECT_EQ(window.pointer, MousePointer::Default);
    EXPECT_FALSE(window.progressShown);
    EXPECT_TRUE(ModMainLoop::LoopRunning);
    EXPECT_EQ(log().find("MAP EXPORT"), std::string::npos);
}

TEST_F(Export, ALargeMapIsWrittenInPiecesThatJoinToTheWholeText)
{
    // Uneven heights on 65 x 65 points: several megabytes of text, written as it is made.
    TerrainGrid::Build(65, 65, 64);
    for (int64_t i = 1; i <= ModVariables::PointTotal(); ++i)
        ModVariables::Points[i].Y = static_cast<float>(16 * ((i * 7919) % 37)) - 0.5f * static_cast<float>(i % 3);
    const std::string whole = ModExport::BuildMapText();
    ASSERT_GT(whole.size(), 3u << 20);
    std::string error;
    ASSERT_TRUE(ModExport::WriteMapFile(path("large.map"), nullptr, &error)) << error;
    // Compared with == so that a mismatch does not print both multi-megabyte strings.
    EXPECT_TRUE(read(path("large.map")) == whole);
    EXPECT_FALSE(ModExport::WriteMapFile(path("missing/large.map"), nullptr, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST_F(Export, OverwritingReplacesTheWholeFile)
{
    // The old file holds 200000 bytes. Any of them left past the new text would make the
    // comparison below fail.
    std::ofstream(path("old.map")) << std::string(200000, 'x');
    ASSERT_TRUE(ModExport::ExportMap(ui, window, path("old.map")));
    EXPECT_EQ(read(path("old.map")), ModExport::BuildMapText());
}

TEST_F(Export, OverwritingKeepsTheFileModeAndRefusesAReadOnlyFile)
{
    std::ofstream(path("shared.map")) << "old";
    ::chmod(path("shared.map").c_str(), 0640);
    ASSERT_TRUE(ModExport::ExportMap(ui, window, path("shared.map")));
    struct stat st{};
    ::stat(path("shared.map").c_str(), &st);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    std::ofstream(path("locked.bmp")) << "old";
    ::chmod(path("locked.bmp").c_str(), 0444);
    ui.choices = {ScriptedUi::chose(path("locked.bmp"), "locked.bmp")};
    // A read-only target is refused with a message, left as it was, and not logged.
    ModExport::cmdExportBMP_Click(ui, window);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("cannot open " + path("locked.bmp") + " for writing"), std::string::npos);
    EXPECT_EQ(read(path("locked.bmp")), "old");
    EXPECT_EQ(log().find("BMP EXPORT"), std::string::npos);
}

// One refused value: the setting's label the message must name, the ModExport string to set, and
// the value to put in it.
struct BadName {
    std::string setting;
    std::string* name;
    std::string value;
};

TEST_F(Export, TextureNamesThatBreakAFaceLineAreRefused)
{
    // Each value would break a face line: empty, a space, line breaks with braces, a double quote,
    // an apostrophe, a tab, an embedded NUL (kept by giving the length 3) and the DEL character.
    const std::vector<BadName> table{
        {"Top Texture", &ModExport::TopTexture, ""},
        {"Top Texture", &ModExport::TopTexture, "dirt grass"},
        {"Side Texture", &ModExport::SideTexture, "rock\r\n    }\r\n}\r\n{"},
        {"Hint Texture", &ModExport::HintTexture, "a\"b"},
        {"Skip Texture", &ModExport::SkipTexture, "it's"},
        {"Sky Texture", &ModExport::SkyTexture, "sky\t"},
        {"Sky Texture", &ModExport::SkyTexture, std::string("s\0y", 3)},
        {"Top Texture", &ModExport::TopTexture, "\x7f"},
    };
    for (const BadName& bad : table) {
        // Defaults are restored each round, so only the one name under test is bad.
        ModExport::ResetDefaults();
        *bad.name = bad.value;
        ui.messages.clear();
        window.calls.clear();
        ModMainLoop::LoopRunning = true;
        EXPECT_FALSE(ModExport::ExportMap(ui, window, path("t.map")));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].find(bad.setting), std::string::npos) << ui.messages[0];
        EXPECT_FALSE(std::filesystem::exists(path("t.map")));
        // The check comes before the window is touched, and the loop is not stopped.
        EXPECT_TRUE(window.calls.empty());
        EXPECT_TRUE(ModMainLoop::LoopRunning);
        // The dialog command refuses before asking for a name.
        ModExport::cmdExport_Click(ui, window);
        EXPECT_TRUE(ui.saveRequests.empty());
    }
}

TEST_F(Export, ScalesThatAreNotNumbersAreRefused)
{
    // Infinity is refused like any value that is not a number, and the message names Side Y Scale.
    ModExport::SideScaleY = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(ModExport::ExportMap(ui, window, path("s.map")));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("Side Y Scale"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path("s.map")));
}

TEST_F(Export, NamesOfSwitchedOffBrushesAreNotChecked)
{
    // Names of switched-off brushes may be anything, even empty. A top texture with bytes above
    // 0x7F is accepted.
    ModExport::SkyTexture = "";
    ModExport::AddSky = false;
    ModExport::HintTexture = "two words";
    ModExport::AddHint = false;
    ModExport::TopTexture = "UTF-8_\xc3\xa9";
    EXPECT_TRUE(ModExport::ExportMap(ui, window, path("ok.map")));
}

TEST_F(Export, ExportAgainWritesOnlyToAMapPath)
{
    std::ofstream(path("notes.txt")) << "keep me";
    ModExport::LastExportPath = path("notes.txt");
    // The remembered path does not end in .map, so nothing is written to it and the save dialog is
    // opened instead.
    ModExport::cmdExportAgain_Click(ui, window);
    EXPECT_EQ(read(path("notes.txt")), "keep me");
    ASSERT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ui.saveRequests[0].title, "Export Map File.");

    ModExport::LastExportPath = path("AGAIN.MAP");
    // The extension check ignores case, so AGAIN.MAP is written at once with no second dialog.
    ModExport::cmdExportAgain_Click(ui, window);
    EXPECT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(read(path("AGAIN.MAP")), ModExport::BuildMapText());
}

TEST_F(Export, NothingHappensWithoutAMap)
{
    // With no map, none of the three commands writes a file, asks for a name or touches the
    // window.
    ModReset::MapExists = false;
    ModVariables::ResetModel();
    ModExport::LastExportPath = path("x.map");
    ModExport::cmdExportAgain_Click(ui, window);
    ModExport::cmdExport_Click(ui, window);
    ModExport::cmdExportBMP_Click(ui, window);
    EXPECT_FALSE(std::filesystem::exists(path("x.map")));
    EXPECT_TRUE(ui.saveRequests.empty());
    EXPECT_TRUE(window.calls.empty());
}

// Inputs are the last export path, the document path and title, and the first recent file.
// Expected outputs are the proposed folder and base name; an empty folder means the program
// folder, and an empty name means none.
struct Proposal {
    std::string lastExport, filePath, fileTitle, recent;
    std::string folder, name;
};

TEST_F(Export, ProposedNamesForBothExports)
{
    // Rows in order: a .map last export wins; backslash paths and an upper-case MAP work too; a
    // non-.map last export falls back to the document's folder and name; with neither, a .rlm
    // recent file gives its folder and the name untitled; otherwise the program folder and no
    // name.
    const std::vector<Proposal> table{
        {"/maps/hills.map", "/docs/a.rlm", "a.rlm", "/r/b.rlm", "/maps/", "hills"},
        {"C:\\maps\\hills.MAP", "", "", "", "C:\\maps\\", "hills"},
        {"/maps/hills.txt", "/docs/a.RLM", "a.RLM", "/r/b.rlm", "/docs/", "a"},
        {"", "", "newmap.rlm", "/r/b.Rlm", "/r/", "untitled"},
        {"", "", "newmap.rlm", "/r/b.txt", "", ""},
    };
    for (const Proposal& p : table) {
        ModExport::LastExportPath = p.lastExport;
        ModVariables::FilePath = p.filePath;
        ModVariables::FileTitle = p.fileTitle;
        ModVariables::RecentFiles[1] = p.recent;
        ui.saveRequests.clear();
        ModExport::cmdExport_Click(ui, window);
        ModExport::cmdExportBMP_Click(ui, window);
        ASSERT_EQ(ui.saveRequests.size(), 2u);
        // Both dialogs share the folder and base name, and differ only in extension, title and
        // filter.
        const std::string folder = p.folder.empty() ? rt::programFolder() : p.folder;
        EXPECT_EQ(ui.saveRequests[0].initialFolder, folder);
        EXPECT_EQ(ui.saveRequests[0].fileName, p.name.empty() ? "" : p.name + ".map");
        EXPECT_EQ(ui.saveRequests[0].filter, "Map Files (*.map)|*.map");
        EXPECT_EQ(ui.saveRequests[1].title, "Export Bitmap File.");
        EXPECT_EQ(ui.saveRequests[1].filter, "Bitmap Files (*.bmp)|*.bmp");
        EXPECT_EQ(ui.saveRequests[1].initialFolder, folder);
        EXPECT_EQ(ui.saveRequests[1].fileName, p.name.empty() ? "" : p.name + ".bmp");
    }
}

TEST_F(Export, ChosenNameNeedsTheMapExtension)
{
    // Three answers in turn: a name without extension, a cancelled dialog (empty choice), and a
    // mixed-case .Map name.
    ui.choices = {ScriptedUi::chose(path("plain"), "plain"), FileDialogChoice{},
                  ScriptedUi::chose(path("Chosen.Map"), "Chosen.Map")};
    ModExport::cmdExport_Click(ui, window);
    ModExport::cmdExport_Click(ui, window);
    // Neither of the first two answers writes anything or remembers a path.
    EXPECT_TRUE(ModExport::LastExportPath.empty());
    EXPECT_TRUE(window.calls.empty());
    ModExport::cmdExport_Click(ui, window);
    EXPECT_EQ(ModExport::LastExportPath, path("Chosen.Map"));
    EXPECT_TRUE(MenuModel::instance().enabled("cmdExportAgain"));
    EXPECT_TRUE(std::filesystem::exists(path("Chosen.Map")));
}

TEST(HeightImage, GreyValues)
{
    // The pairs fit 128 + height / 32, with halves rounded to even and the result held to 0..255.
    // 48 gives 1.5, rounded to 2, so 130; 16 gives 0.5, rounded to 0, so 128; 4048 gives 126.5, so
    // 254.
    const std::vector<std::pair<float, int>> table{{0, 128},     {16, 128},    {48, 130},  {-16, 128},
                                                   {4064, 255},  {9000, 255},  {-4096, 0}, {-9000, 0},
                                                   {32, 129},    {-32, 127},   {4048, 254}};
    for (const auto& [height, grey] : table) EXPECT_EQ(ModExport::HeightGrey(height), grey) << height;
}

TEST(HeightImage, BmpLayout)
{
    // 2 by 3: rows of 6 bytes padded to 8, stored from the bottom row up.
    const auto bmp = BmpWriter::GreyImage(2, 3, {10, 11, 20, 21, 30, 31});
    const std::string s(bmp.begin(), bmp.end());
    // 54 header bytes plus 3 rows of 8.
    ASSERT_EQ(s.size(), 54u + 24u);
    EXPECT_EQ(s.substr(0, 2), "BM");
    // File size is 78, pixel data begins at 54, and the info header is 40 bytes.
    EXPECT_EQ(u32(s, 2), 78u);
    EXPECT_EQ(u32(s, 10), 54u);
    EXPECT_EQ(u32(s, 14), 40u);
    EXPECT_EQ(u32(s, 18), 2u);
    // A positive height means the rows are stored bottom-up.
    EXPECT_EQ(u32(s, 22), 3u);
    // Planes (1) and bits per pixel (24) share this 32-bit read, two bytes each.
    EXPECT_EQ(u32(s, 26), 1u | (24u << 16));
    EXPECT_EQ(u32(s, 30), 0u);
    EXPECT_EQ(u32(s, 34), 24u);
    const std::vector<uint8_t> pixels(bmp.begin() + 54, bmp.end());
    // The bottom row comes first. Each grey value fills blue, green and red, and two zero bytes
    // pad each row to 8.
    EXPECT_EQ(pixels, (std::vector<uint8_t>{30, 30, 30, 31, 31, 31, 0, 0, 20, 20, 20, 21, 21, 21, 0, 0,
                                            10, 10, 10, 11, 11, 11, 0, 0}));
}

TEST_F(Export, HeightImageOfTheDefaultGrid)
{
    ModVariables::Points[1].Y = 4064;
    ModVariables::Points[17].Y = -4096;
    ModVariables::Points[289].Y = 48;
    ui.choices = {ScriptedUi::chose(path("h.BMP"), "h.BMP")};
    ModExport::cmdExportBMP_Click(ui, window);
    const std::string s = read(path("h.BMP"));
    const size_t row = 52; // 17 pixels of 3 bytes, padded
    // 17 rows of 52 bytes after the 54-byte header, 938 bytes in all.
    ASSERT_EQ(s.size(), 54 + row * 17);
    EXPECT_EQ(u32(s, 18), 17u);
    EXPECT_EQ(u32(s, 22), 17u);
    // Rows are stored bottom-up, so row y starts 16 - y rows into the pixel data.
    auto pixel = [&](size_t x, size_t y) { return static_cast<uint8_t>(s[54 + (16 - y) * row + 3 * x]); };
    EXPECT_EQ(pixel(0, 0), 255);  // point 1, top left
    EXPECT_EQ(pixel(16, 0), 0);   // point 17
    EXPECT_EQ(pixel(16, 16), 130); // point 289, bottom right
    EXPECT_EQ(pixel(5, 5), 128);
    // The first stored pixel has equal green and red, as every grey pixel does.
    EXPECT_EQ(static_cast<uint8_t>(s[54 + 1]), static_cast<uint8_t>(s[54 + 2]));
    EXPECT_NE(log().find("BMP EXPORT : BitMap Exporting " + path("h.BMP")), std::string::npos);
    // The height export only switches the pointer to busy and back, with no progress bar.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"hourglass", "arrow"}));
}

TEST_F(Export, HeightImageNeedsTheBmpExtensionAndReportsFailure)
{
    // The first name lacks .bmp and is refused before the window is touched. The second points
    // into a missing folder.
    ui.choices = {ScriptedUi::chose(path("h.png"), "h.png"), ScriptedUi::chose(path("no/dir/h.bmp"), "h.bmp")};
    ModExport::cmdExportBMP_Click(ui, window);
    EXPECT_TRUE(window.calls.empty());
    ModExport::cmdExportBMP_Click(ui, window);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find(path("no/dir/h.bmp")), std::string::npos);
    EXPECT_EQ(log().find("BMP EXPORT"), std::string::npos);
    // After the failure the pointer is back to the arrow, as after a successful height export.
    EXPECT_EQ(window.pointer, MousePointer::Arrow);
}

} // namespace
