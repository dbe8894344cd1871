// The configuration file: defaults, every key written and read back, the reading rules, and values
// the program cannot use.
#include "ShellTestSupport.h"

#include "editor/export/ModExport.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModConfig.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModSky.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModFlatten.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSmooth.h"
#include "runtime/Paths.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/WriteTargets.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// A window on a screen of 1920 by 1080 pixels at 15 twips per pixel.
class FakeWindow : public ModConfig::Window {
public:
    // These starting values in twips are also the design size (7410 by 8115) that maximised or
    // minimised windows are stored at.
    double top = 1000, left = 2000, height = 7410, width = 8115;
    int16_t state = 0;
    double Top() const override { return top; }
    double Left() const override { return left; }
    double Height() const override { return height; }
    double Width() const override { return width; }
    void SetTop(double t) override { top = t; }
    void SetLeft(double t) override { left = t; }
    void SetHeight(double t) override { height = t; }
    void SetWidth(double t) override { width = t; }
    int16_t WindowState() const override { return state; }
    void SetWindowState(int16_t s) override { state = s; }
    // ReadConfigText moves an edge that lies past these limits to an eighth of the screen: 28800 /
    // 8 = 3600 and 16200 / 8 = 2025.
    double ScreenWidth() const override { return 28800; }
    double ScreenHeight() const override { return 16200; }
};

// Splits on CRLF only, so a bare LF stays inside a line. Text that ends with CRLF yields no empty
// last element, but text that starts with CRLF yields an empty first one. Example: "a\r\n\r\nb"
// gives "a", "", "b".
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return out;
}

bool checked(const char* name) { return MenuModel::instance().checked(name); }

class ModConfigTest : public shelltest::ShellTest {
protected:
    FakeWindow window;
    // read applies the text to the global settings and to the fixture's window.
    void read(const std::string& text) { ModConfig::ReadConfigText(text, window); }
};

TEST_F(ModConfigTest, DefaultsGiveTheWholeFileInOrder)
{
    // ConfigText only builds the text from the current settings and window; it writes nothing to
    // disk.
    const std::string text = ModConfig::ConfigText(window);
    const auto l = lines(text);
    // Every section starts with an empty line, so the file does.
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], "[Editor]");
    int keys = 0;
    std::vector<std::string> sections;
    for (const auto& line : l) {
        if (line.find('=') != std::string::npos) ++keys;
        if (!line.empty() && line.front() == '[') sections.push_back(line);
    }
    // Eight sections hold 102 key lines in all, so adding or removing a key changes this count.
    EXPECT_EQ(keys, 102);
    EXPECT_EQ(sections, (std::vector<std::string>{"[Editor]", "[New]", "[Tools]", "[Export]", "[Cammera]",
                                                  "[Brush Textures]", "[Editor Textures]", "[RecentMemory]"}));
    const std::string editor = "\r\n[Editor]\r\nTop=1000\r\nLeft=2000\r\nHeight=7410\r\nWidth=8115\r\nFPS=True\r\n"
                               "Sky=True\r\nMipMap=True\r\nHighlight=True\r\nHighlightEffected=True\r\n"
                               "HighlightLocked=True\r\nPointInfo=False\r\nInfo=True\r\nWindowState=0\r\n"
                               "RenderMode=Solid\r\n\r\n[New]\r\nX=17\r\nY=17\r\nSize=256\r\n";
    EXPECT_EQ(text.substr(0, editor.size()), editor);
    // These fragments check key order within sections and the shortest number forms written, such
    // as 1.75 and 0.7.
    for (const char* expected :
         {"SmoothPassType=RAD\r\nSmoothThreshold=48\r\n", "MaxNormal=4032\r\nMinNormal=-4032\r\n",
          "DiamondSquarePercentLimiter=1.75\r\n", "ParticlePercentLimiter=1.4\r\nparticleIterations=6144\r\n",
          "BitMapPath=\r\nBitMapHeightMulti=8\r\n", "\r\n[Tools]\r\nGrid=16\r\nRaise/LowerRadius=2\r\n",
          "Raise/LowerPercent=0.7\r\n", "MountVallPercent=0.8\r\nMountVallSmoothOuter=True\r\n",
          "[Export]\r\nExportType=Best Fit\r\nExportPosition=0\r\nAddHint=True\r\nAddSky=True\r\n",
          "[Cammera]\r\nWalkSpeed=10\r\nStrafeSpeed=10\r\nWalkAcceleration=2\r\nStrafeAcceleration=2\r\n"
          "Sensitivity=100\r\nInverse=0\r\n",
          "[Brush Textures]\r\nTopTexture=OUT_DIRT1\r\n", "SkyTexture=sky\r\n\r\n[Editor Textures]\r\n",
          "[RecentMemory]\r\nRM1=\r\nRM2=\r\n", "RM8=\r\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
    // The default editor textures lie under the program folder; the names do not follow the faces.
    EXPECT_NE(text.find("SkyUP=" + folder() + "/sky/top.bmp\r\n"), std::string::npos);
    EXPECT_NE(text.find("SkyFT=" + folder() + "/sky/right.bmp\r\n"), std::string::npos);
    EXPECT_NE(text.find("GroundTexture=" + folder() + "/tex/ground.jpg\r\n"), std::string::npos);
    // The text ends with CRLF.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(ModConfigTest, EveryKeyRoundTrips)
{
    ModVariables::X = 33;
    ModVariables::Y = 65;
    ModVariables::Size = 128;
    ModVariables::Smooth = 1;
    ModVariables::SmoothPassType = "LIN";
    ModVariables::SmoothThreshold = 30;
    ModVariables::SmoothPasses = 5;
    ModVariables::Normalize = 1;
    ModVariables::MaxNormal = 1000.5f;
    ModVariables::MinNormal = -999.25f;
    ModVariables::FlattenToZero = 1;
    ModVariables::FlattenToZeroFactor = 3;
    ModVariables::Fractal = 1;
    ModVariables::MaxSeed = 300;
    ModVariables::HeightMulti = 4;
    ModVariables::DiamondSquare = 1;
    ModVariables::DiamondSquareStyle = "Plain";
    ModVariables::DiamondSquarePercentLimiter = 1.333333f;
    ModVariables::Fault = 1;
    ModVariables::FaultLines = 4;
    ModVariables::FaultMaxChange = 0.1f;
    ModVariables::FaultIterations = 200;
    ModVariables::Particle = 1;
    ModVariables::ParticleStyle = "Center";
    ModVariables::ParticlePercentLimiter = 2.5f;
    ModVariables::particleIterations = 1000;
    ModVariables::Circle = 1;
    ModVariables::CircleMaxChange = 77.7f;
    ModVariables::CircleMaxRad = 9;
    ModVariables::CircleIterations = 12;
    ModVariables::Slope = 1;
    ModVariables::SlopeDir = "NY";
    ModVariables::SlopeSteepness = -300;
    ModVariables::BitMap = 1;
    // This path contains '=', a comma and quotes, which checks that a value is split at the first
    // '=' only and that quotes are kept as written.
    ModVariables::BitMapPath = "C:\\maps\\a=b, \"c\".bmp";
    // Values such as 1e-6 and 0.123456 check that floats are written with enough digits to read
    // back exactly.
    ModVariables::BitMapHeightMulti = 1e-6f;
    ModVariables::BitMapInvertColors = 1;
    ModVariables::Grid = 64;
    ModRaiseLower::RaiseLowerRadius = 1;
    ModRaiseLower::RaiseLowerThreshold = 7;
    ModRaiseLower::RaiseLowerSensitivity = 9;
    ModRaiseLower::RaiseLowerPercent = 0.3f;
    ModMountain::MountVallRadius = 12;
    ModMountain::MountVallCorrection = 3;
    ModMountain::MountVallSensitivity = 2;
    ModMountain::MountVallPercent = 0.123456f;
    ModMountain::MountVallSmoothOuter = false;
    ModSmooth::SmoothRadius = 1;
    ModSmooth::SmoothThreshold = 60;
    ModSmooth::SmoothType = 1;
    ModSmooth::SmoothStyle = 1;
    ModNoise::NoiseRadius = 1;
    ModNoise::MaxNoise = 12345.67f;
    ModFlatten::FlattenRadius = 4;
    ModExport::ExportType = "X";
    ModExport::ExportPosition = 1;
    ModExport::AddHint = false;
    ModExport::AddSky = false;
    ModMovement::WalkSpeed = 25;
    ModMovement::StrafeSpeed = 17.5f;
    ModMovement::WalkAcceleration = 3;
    ModMovement::StrafeAcceleration = 4;
    ModMovement::Sensitivity = 250;
    ModMovement::Inverse = 1;
    ModExport::TopTexture = "T";
    ModExport::TopScaleX = 0.5f;
    ModExport::TopScaleY = 0.25f;
    ModExport::SideTexture = "S";
    ModExport::SideScaleX = 3;
    ModExport::SideScaleY = 4;
    ModExport::HintTexture = "H";
    ModExport::SkipTexture = "K";
    ModExport::SkyTexture = "Y";
    ModSky::SkyUp = "/a/u.bmp";
    ModSky::SkyDown = "/a/d.bmp";
    ModSky::SkyFront = "/a/f.bmp";
    ModSky::SkyBack = "/a/b.bmp";
    ModSky::SkyRight = "/a/r.bmp";
    ModSky::SkyLeft = "/a/l.bmp";
    ModSky::GroundTexture = "/a/g.jpg";
    // Recent files are indexed 1 through 8.
    for (int i = 1; i <= 8; ++i) ModVariables::RecentFiles[i] = "/maps/m" + std::to_string(i) + ".rlm";
    MenuModel& menu = MenuModel::instance();
    // Each view mark is flipped away from its default, so reading must restore every one of them.
    for (const char* item : {"cmdFPS", "cmdSky", "cmdMip", "cmdHighlight", "cmdHighlightEffected", "cmdShowLocked",
                             "cmdInfo", "cmdSolid"}) {
        menu.setChecked(item, false);
    }
    menu.setChecked("cmdPointInfo", true);
    menu.setChecked("cmdPoints", true);
    window.top = 750;
    window.left = -300;
    window.height = 9000;
    window.width = 12000;

    // The written text is kept. Every module is then reset to its defaults, so the values below
    // can only have come back from the file.
    const std::string written = ModConfig::ConfigText(window);
    // Back to the defaults, then the file over them.
    ModVariables::ResetNewMapDefaults();
    ModVariables::Grid = 16;
    ModVariables::RecentFiles.redim(8);
    ModRaiseLower::ResetDefaults();
    ModMountain::ResetDefaults();
    ModSmooth::ResetDefaults();
    ModNoise::ResetDefaults();
    ModFlatten::ResetDefaults();
    ModExport::ResetDefaults();
    ModMovement::ResetDefaults();
    ModSky::ResetDefaults();
    menu.createItems();
    FakeWindow fresh;
    ModConfig::ReadConfigText(written, fresh);

    // Writing again from the state just read reproduces the text byte for byte. The checks that
    // follow catch a key read into the wrong variable, such as the two SmoothThreshold settings
    // swapping.
    EXPECT_EQ(ModConfig::ConfigText(fresh), written);
    EXPECT_EQ(ModVariables::SmoothThreshold, 30);
    EXPECT_EQ(ModSmooth::SmoothThreshold, 60);
    EXPECT_EQ(ModVariables::DiamondSquarePercentLimiter, 1.333333f);
    EXPECT_EQ(ModVariables::BitMapHeightMulti, 1e-6f);
    EXPECT_EQ(ModMountain::MountVallPercent, 0.123456f);
    EXPECT_EQ(ModNoise::MaxNoise, 12345.67f);
    EXPECT_EQ(ModVariables::BitMapPath, "C:\\maps\\a=b, \"c\".bmp");
    EXPECT_EQ(ModVariables::SlopeSteepness, -300);
    EXPECT_EQ(ModVariables::RecentFiles[8], "/maps/m8.rlm");
    EXPECT_FALSE(ModExport::AddHint);
    EXPECT_EQ(ModExport::ExportPosition, 1);
    EXPECT_EQ(ModFlatten::FlattenRadius, 4);
    EXPECT_TRUE(checked("cmdPoints"));
    EXPECT_FALSE(checked("cmdSolid"));
    EXPECT_TRUE(checked("cmdPointInfo"));
    EXPECT_FALSE(checked("cmdFPS"));
    EXPECT_EQ(fresh.top, 750);
    EXPECT_EQ(fresh.left, -300);
    EXPECT_EQ(fresh.height, 9000);
    EXPECT_EQ(fresh.width, 12000);
}

struct WholeCase {
    const char* value;
    int16_t expected;
};

TEST_F(ModConfigTest, WholeNumbersReadAsTheProgramReadsNumbers)
{
    // Halves round to even (2.5 gives 2, 3.5 gives 4). Reading stops at the first character that
    // is not part of a number ("17abc" gives 17, "0,7" gives 0). "&H20" is read as hexadecimal 32,
    // inner blanks are skipped ("1 2" gives 12), and both ends of the 16-bit range are accepted.
    const WholeCase cases[] = {{"2.5", 2},    {"3.5", 4},    {"17abc", 17}, {"abc", 0},     {"0,7", 0},
                               {"1E1", 10},   {"&H20", 32},  {"-12", -12},  {"1 2", 12},    {"\t5", 5},
                               {"32767", 32767}, {"-32768", -32768}};
    for (const auto& c : cases) {
        // X is reset before each case. "abc" expects 0, so text with no number reads as zero
        // rather than leaving the old value.
        ModVariables::X = 17;
        read(std::string("X=") + c.value);
        EXPECT_EQ(ModVariables::X, c.expected) << c.value;
    }
}

TEST_F(ModConfigTest, KeysMatchWhateverTheirCaseAndBlanks)
{
    // Key names match in any case and with blanks around them, a bare LF also ends a line, and the
    // value is split at the first '='. The quotes around "q,r" are kept.
    read("  x  =  33  \r\nsIzE=128\nBitMapPath=C:\\a=b.bmp\r\nTopTexture= \"q,r\" ");
    EXPECT_EQ(ModVariables::X, 33);
    EXPECT_EQ(ModVariables::Size, 128);
    EXPECT_EQ(ModVariables::BitMapPath, "C:\\a=b.bmp");
    EXPECT_EQ(ModExport::TopTexture, "\"q,r\"");
}

TEST_F(ModConfigTest, EmptyValuesAndUnknownLinesChangeNothing)
{
    ModVariables::RecentFiles[3] = "/kept.rlm";
    ModVariables::BitMapPath = "/kept.bmp";
    // Blank values, unknown keys, lines without '=', section heads and an empty key all leave the
    // settings untouched.
    read("RM3=\r\nBitMapPath=   \r\nNoSuchKey=5\r\njust text\r\n[Tools]\r\n=7\r\n");
    EXPECT_EQ(ModVariables::RecentFiles[3], "/kept.rlm");
    EXPECT_EQ(ModVariables::BitMapPath, "/kept.bmp");
}

TEST_F(ModConfigTest, BooleansAreTrueUnlessFalse)
{
    // Only "false", in any case, gives false; "0" and "no" count as true.
    const std::pair<const char*, bool> cases[] = {{"0", true}, {"no", true}, {"false", false}, {"FaLsE", false},
                                                  {"True", true}, {"-1", true}};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ModConfig::ParseIniBoolean(text), expected) << text;
        // AddHint is set to the opposite of the expected value, so every read must change it.
        ModExport::AddHint = !expected;
        read(std::string("AddHint=") + text);
        EXPECT_EQ(ModExport::AddHint, expected) << text;
    }
}

TEST_F(ModConfigTest, ViewMarksOnlyComeOffOrOn)
{
    // Marks that are on by default can only be turned off by reading, and PointInfo, off by
    // default, can only be turned on. So FPS=False followed by FPS=True leaves FPS off, and "yes"
    // keeps Sky on.
    read("FPS=False\r\nFPS=True\r\nPointInfo=False\r\nSky=yes\r\n");
    EXPECT_FALSE(checked("cmdFPS"));
    EXPECT_FALSE(checked("cmdPointInfo"));
    EXPECT_TRUE(checked("cmdSky"));
    read("PointInfo=True\r\nHighlightLocked=false\r\n");
    EXPECT_TRUE(checked("cmdPointInfo"));
    EXPECT_FALSE(checked("cmdShowLocked"));
}

TEST_F(ModConfigTest, RenderModeChecksOneOfFour)
{
    read("RenderMode=wireframe");
    EXPECT_TRUE(checked("cmdWireframe"));
    EXPECT_FALSE(checked("cmdSolid"));
    EXPECT_FALSE(checked("cmdSolidWire"));
    EXPECT_FALSE(checked("cmdPoints"));
    MenuModel::instance().createItems();
    // After createItems, an unrecognised mode leaves Solid checked.
    read("RenderMode=Shaded");
    EXPECT_TRUE(checked("cmdSolid"));
    EXPECT_FALSE(checked("cmdWireframe"));
}

TEST_F(ModConfigTest, TheTwoSmoothThresholdsAreToldApartBySection)
{
    read("[New]\r\nSmoothThreshold=30\r\n[Tools]\r\nSmoothThreshold=60\r\n");
    EXPECT_EQ(ModVariables::SmoothThreshold, 30);
    EXPECT_EQ(ModSmooth::SmoothThreshold, 60);
    // Outside [Tools] the line is the new-terrain setting's.
    read("SmoothThreshold=12\r\n[Cammera]\r\nSmoothThreshold=13\r\n");
    EXPECT_EQ(ModVariables::SmoothThreshold, 13);
    EXPECT_EQ(ModSmooth::SmoothThreshold, 60);
}

TEST_F(ModConfigTest, TheLaterOfTwoLinesStays)
{
    read("ExportPosition=1\r\nWalkSpeed=4\r\nWalkSpeed=7.25\r\n");
    EXPECT_EQ(ModExport::ExportPosition, 1);
    // WalkSpeed keeps its fraction, since it is stored as a float.
    EXPECT_EQ(ModMovement::WalkSpeed, 7.25f);
}

TEST_F(ModConfigTest, WindowEdgesOffTheScreenComeBack)
{
    // Only Top and Left are corrected. Top 20000 lies past 16200, while a negative Left is kept,
    // and Height and Width are taken as given.
    read("Top=20000\r\nLeft=-500\r\nHeight=100\r\nWidth=99999");
    EXPECT_EQ(window.top, 2025); // 16200 / 8 = 2025
    EXPECT_EQ(window.left, -500);
    EXPECT_EQ(window.height, 100);
    EXPECT_EQ(window.width, 99999);
    read("Left=30000");
    // 30000 lies past the 28800 screen width, so Left becomes 28800 / 8.
    EXPECT_EQ(window.left, 3600);
}

TEST_F(ModConfigTest, MaximisedOrMinimisedWindowsAreStoredAtTheDesignSize)
{
    for (int16_t state : {1, 2}) {
        window.state = state;
        const std::string text = ModConfig::ConfigText(window);
        // Either state writes the design size at an eighth of each screen dimension, and the state
        // is always written as 2.
        EXPECT_NE(text.find("Top=2025\r\nLeft=3600\r\nHeight=7410\r\nWidth=8115\r\n"), std::string::npos);
        EXPECT_NE(text.find("WindowState=2\r\n"), std::string::npos);
    }
    read("WindowState=2");
    EXPECT_EQ(window.state, 2);
}

TEST_F(ModConfigTest, TheWindowStateIsTheValueRoundedToAWholeNumber)
{
    // Halves go to the even neighbour; what rounds to none of 0, 1 and 2 opens a normal window.
    const std::pair<const char*, int16_t> cases[] = {
        {"1.6", 2}, {"2.4", 2}, {"0.4", 0}, {"2.5", 2},  {"1.5", 2},  {"1", 1},   {"2", 2},   {"0", 0},
        {"0.6", 1}, {"0.5", 0}, {"1.4", 1}, {"-0.4", 0}, {"2.6", 0},  {"-1", 0},  {"1.6abc", 2}, {"1E+999", 0}};
    for (const auto& [text, expected] : cases) {
        window.state = 5;
        read(std::string("WindowState=") + text);
        EXPECT_EQ(window.state, expected) << text;
    }
}

TEST_F(ModConfigTest, ValuesTheProgramCannotUseFallBackToTheirDefaults)
{
    // Grid 0, 3, 256, -16 and unreadable text all fall back to 16. 32.4 is rounded to 32 first and
    // then accepted.
    const std::pair<const char*, int16_t> grids[] = {{"0", 16}, {"3", 16}, {"256", 16}, {"-16", 16},
                                                     {"abc", 16}, {"1", 1}, {"128", 128}, {"32.4", 32}};
    for (const auto& [text, expected] : grids) {
        ModVariables::Grid = 8;
        read(std::string("Grid=") + text);
        EXPECT_EQ(ModVariables::Grid, expected) << text;
    }
    // A zero or unreadable sensitivity falls back to its default: 100 for the camera, 5 for the
    // tools.
    read("Sensitivity=0\r\nRaise/LowerSensitivity=0\r\nMountVallSensitivity=abc");
    EXPECT_EQ(ModMovement::Sensitivity, 100);
    EXPECT_EQ(ModRaiseLower::RaiseLowerSensitivity, 5);
    EXPECT_EQ(ModMountain::MountVallSensitivity, 5);
    // X 40000 and Y -32769 lie outside 16 bits, so both fall back to 17. 1E9 iterations falls back
    // to 6144, the overflowing float to 512, and WindowState 7 to 0.
    read("X=40000\r\nY=-32769\r\nparticleIterations=1E9\r\nFaultMaxChange=1E+999\r\nWindowState=7");
    EXPECT_EQ(ModVariables::X, 17);
    EXPECT_EQ(ModVariables::Y, 17);
    EXPECT_EQ(ModVariables::particleIterations, 6144);
    EXPECT_EQ(ModVariables::FaultMaxChange, 512);
    EXPECT_EQ(window.state, 0);
    window.top = 10;
    // An overflowing Top keeps the window's current value instead of taking a default.
    read("Top=1E+999");
    EXPECT_EQ(window.top, 10);
}

TEST_F(ModConfigTest, ReadingCreatesFolderAndFileAndWritingReplacesTheFile)
{
    FakeWindow w;
    // Reading when no file exists creates the folder and an empty file.
    ModConfig::ReadConfig(w);
    struct stat info {};
    ASSERT_EQ(::stat(configPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(ModConfig::ConfigPath(), configPath());
    EXPECT_EQ(ModConfig::DebugLogPath(), folder() + "/debugRL.txt");

    {
        std::ofstream out(configPath(), std::ios::binary);
        out << "junk line\r\nUnknown=1\r\n[Tools]\r\nGrid=32\r\n";
    }
    ModConfig::ReadConfig(w);
    EXPECT_EQ(ModVariables::Grid, 32);
    // Writing replaces the whole file with ConfigText, so the junk lines are dropped while the
    // Grid value read from the file survives.
    ASSERT_TRUE(ModConfig::WriteConfig(w));
    const std::string text = qxtest::fileBytes(configPath());
    EXPECT_EQ(text, ModConfig::ConfigText(w));
    EXPECT_EQ(text.find("junk"), std::string::npos);
    EXPECT_NE(text.find("Grid=32\r\n"), std::string::npos);
}

TEST_F(ModConfigTest, WritingKeepsTheFileModeAndLeavesAReadOnlyFileAlone)
{
    FakeWindow w;
    ModConfig::ReadConfig(w);
    ::chmod(configPath().c_str(), 0600);
    ASSERT_TRUE(ModConfig::WriteConfig(w));
    struct stat info {};
    ::stat(configPath().c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(qxtest::fileBytes(configPath()), ModConfig::ConfigText(w));

    {
        std::ofstream out(configPath(), std::ios::binary);
        out << "[Tools]\r\nGrid=8\r\n";
    }
    ::chmod(configPath().c_str(), 0444);
    std::string error;
    EXPECT_FALSE(ModConfig::WriteConfig(w, &error));
    EXPECT_EQ(error, "cannot open " + configPath() + " for writing: Permission denied");
    EXPECT_EQ(qxtest::fileBytes(configPath()), "[Tools]\r\nGrid=8\r\n");
}

// The file reading makes and the file writing makes have the bits the umask leaves of 0666; a file replaced keeps
// its own.
TEST_F(ModConfigTest, NewFilesHaveWhatTheUmaskLeavesAndAReplacedFileKeepsItsMode)
{
    for (const qxtest::UmaskCase& c : qxtest::kUmaskCases) {
        SCOPED_TRACE("umask " + qxtest::octal(c.umask));
        FakeWindow w;
        const qxtest::ScopedUmask mask(c.umask);
        // The file is removed before each step so that it is newly made; the later chmod then
        // checks that a replaced file keeps its mode.
        std::filesystem::remove(configPath());
        ModConfig::ReadConfig(w);
        EXPECT_EQ(qxtest::modeOf(configPath()), qxtest::octal(c.newFile)) << "made by reading";
        std::filesystem::remove(configPath());
        ASSERT_TRUE(ModConfig::WriteConfig(w));
        EXPECT_EQ(qxtest::modeOf(configPath()), qxtest::octal(c.newFile)) << "made by writing";
        ASSERT_EQ(::chmod(configPath().c_str(), qxtest::kReplacedMode), 0);
        ASSERT_TRUE(ModConfig::WriteConfig(w));
        EXPECT_EQ(qxtest::modeOf(configPath()), qxtest::octal(qxtest::kReplacedMode)) << "replaced";
    }
}

TEST_F(ModConfigTest, AFailedWriteIsReportedAndDestroysNothing)
{
    // A folder where the file should be: nothing can replace it.
    ASSERT_TRUE(rt::makeFolders(configPath() + "/keep"));
    FakeWindow w;
    std::string error;
    EXPECT_FALSE(ModConfig::WriteConfig(w, &error));
    EXPECT_FALSE(error.empty());
    struct stat info {};
    EXPECT_EQ(::stat((configPath() + "/keep").c_str(), &info), 0);
    // Reading it is not an error either: the settings keep their defaults.
    ModVariables::Grid = 16;
    // Reading skips the folder, so Grid keeps the value set just before.
    ModConfig::ReadConfig(w);
    EXPECT_EQ(ModVariables::Grid, 16);
}

} // namespace

namespace {

// What is no regular file at the configuration's name is left as it is and never waited on: reading makes no file
// there and writing refuses it; a link there is replaced when the file is written, its target kept.
TEST_F(ModConfigTest, WhatIsNoRegularFileAtTheConfigsNameIsLeftAndNeverWaitedOn)
{
    // The parent folder must exist before anything can be placed at the configuration's name.
    std::filesystem::create_directories(folder() + "/config");
    for (const qxtest::AtName what : qxtest::kEveryTarget) {
        SCOPED_TRACE(qxtest::describe(what));
        const qxtest::Placed placed = qxtest::place(what, configPath());
        if (!qxtest::madeOrSkipped(placed)) continue;
        FakeWindow w;
        qxtest::expectRefusedOrReplaced(placed, qxtest::watchedWrite(configPath(), [&] {
            ModConfig::ReadConfig(w);
            std::string error;
            // An empty string means the write succeeded; otherwise the writer's error text is
            // passed on.
            return ModConfig::WriteConfig(w, &error) ? std::string() : error;
        }));
        // Both what was placed and any link target are removed, so the next case starts with
        // nothing at the name.
        std::filesystem::remove_all(configPath());
        if (!placed.target.empty()) std::filesystem::remove(placed.target);
    }
}

} // namespace
