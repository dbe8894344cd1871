// The configuration file: sections and keys in their order, values read as the program reads numbers.
#include "editor/shell/ModConfig.h"

#include "editor/export/ModExport.h"
#include "editor/shell/MenuLayout.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModSky.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModFlatten.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSmooth.h"
#include "engine/names/WriteName.h"
#include "runtime/NumberText.h"
#include "runtime/Paths.h"
#include "runtime/Rounding.h"

#include <cmath>
#include <variant>
#include <vector>

namespace ModConfig {

namespace {

// A configuration file larger than this is not one of ours; it is left unread.
constexpr uint64_t kMaxConfigBytes = 4u << 20;

// Values that would break the program: a grid step that is not a power of two from 1 to 128,
// a sensitivity of 0 (every turn divides by it).
enum class Check { None, GridStep, NonZero };

using Target = std::variant<int16_t*, float*, std::string*, bool*>;

// Reads and writes the editor's INI configuration. Reading splits the text into lines and tracks
// the current header in Section. Each key=value pair goes first to the [Editor] handler (window
// geometry, view check marks, render mode) and otherwise to the Setting table. That table binds a
// key to a program variable of one of four types, with a fallback and a validity check. Writing
// emits the [Editor] block and then walks the same table in order, so the file and the table stay
// in step. Reading expects the MenuModel items to exist already, since view keys can only clear
// check marks.
struct Setting {
    const char* section;
    const char* key;
    // The pointer's type picks how a value is read and written: int16_t and float as numbers, bool
    // through ParseIniBoolean, and a string as it stands.
    Target target;
    double fallback = 0; // the default, for a value the program cannot use
    // Only int16_t and float targets use fallback and check.
    Check check = Check::None;
};

// The [New] section's settings. Each key text serves as the file key and, upper-cased, as the name
// a read line is matched against.
std::vector<Setting> newSettings()
{
    using namespace ModVariables;
    return {
        {"New", "X", &X, 17},
        {"New", "Y", &Y, 17},
        {"New", "Size", &Size, 256},
        {"New", "Smooth", &Smooth, 0},
        {"New", "SmoothPassType", &SmoothPassType},
        {"New", "SmoothThreshold", &SmoothThreshold, 48},
        {"New", "SmoothPasses", &SmoothPasses, 2},
        {"New", "Normalize", &Normalize, 0},
        {"New", "MaxNormal", &MaxNormal, 4032},
        {"New", "MinNormal", &MinNormal, -4032},
        {"New", "FlattenToZero", &FlattenToZero, 0},
        {"New", "FlattenToZeroFactor", &FlattenToZeroFactor, 2},
        {"New", "Fractal", &Fractal, 0},
        {"New", "MaxSeed", &MaxSeed, 256},
        {"New", "HeightMulti", &HeightMulti, 1},
        {"New", "DiamondSquare", &DiamondSquare, 0},
        {"New", "DiamondSquareStyle", &DiamondSquareStyle},
        {"New", "DiamondSquarePercentLimiter", &DiamondSquarePercentLimiter, 1.75},
        {"New", "Fault", &Fault, 0},
        {"New", "FaultLines", &FaultLines, 2},
        {"New", "FaultMaxChange", &FaultMaxChange, 512},
        {"New", "FaultIterations", &FaultIterations, 96},
        {"New", "Particle", &Particle, 0},
        {"New", "ParticleStyle", &ParticleStyle},
        {"New", "ParticlePercentLimiter", &ParticlePercentLimiter, 1.4},
        {"New", "particleIterations", &particleIterations, 6144},
        {"New", "Circle", &Circle, 0},
        {"New", "CircleMaxChange", &CircleMaxChange, 256},
        {"New", "CircleMaxRad", &CircleMaxRad, 6},
        {"New", "CircleIterations", &CircleIterations, 256},
        {"New", "Slope", &Slope, 0},
        {"New", "SlopeDir", &SlopeDir},
        {"New", "SlopeSteepness", &SlopeSteepness, 512},
        {"New", "BitMap", &BitMap, 0},
        {"New", "BitMapPath", &BitMapPath},
        {"New", "BitMapHeightMulti", &BitMapHeightMulti, 8},
        {"New", "BitMapInvertColors", &BitMapInvertColors, 0},
    };
}

std::vector<Setting> toolSettings()
{
    // Grid must be a power of two from 1 to 128, and the sensitivities must be nonzero. A bad
    // value gets the fallback given here, so a Grid of "24" becomes 16.
    return {
        {"Tools", "Grid", &ModVariables::Grid, 16, Check::GridStep},
        {"Tools", "Raise/LowerRadius", &ModRaiseLower::RaiseLowerRadius, 2},
        {"Tools", "Raise/LowerThreshold", &ModRaiseLower::RaiseLowerThreshold, 4},
        {"Tools", "Raise/LowerSensitivity", &ModRaiseLower::RaiseLowerSensitivity, 5, Check::NonZero},
        {"Tools", "Raise/LowerPercent", &ModRaiseLower::RaiseLowerPercent, 0.7},
        {"Tools", "MountVallRadius", &ModMountain::MountVallRadius, 8},
        {"Tools", "MountVallCorrection", &ModMountain::MountVallCorrection, 10},
        {"Tools", "MountVallSensitivity", &ModMountain::MountVallSensitivity, 5, Check::NonZero},
        {"Tools", "MountVallPercent", &ModMountain::MountVallPercent, 0.8},
        {"Tools", "MountVallSmoothOuter", &ModMountain::MountVallSmoothOuter},
        {"Tools", "SmoothRadius", &ModSmooth::SmoothRadius, 2},
        {"Tools", "SmoothThreshold", &ModSmooth::SmoothThreshold, 48},
        {"Tools", "SmoothType", &ModSmooth::SmoothType, 0},
        {"Tools", "SmoothStyle", &ModSmooth::SmoothStyle, 0},
        {"Tools", "NoiseRadius", &ModNoise::NoiseRadius, 2},
        {"Tools", "MaxNoise", &ModNoise::MaxNoise, 48},
        {"Tools", "FlattenRadius", &ModFlatten::FlattenRadius, 2},
    };
}

std::vector<Setting> otherSettings()
{
    std::vector<Setting> v = {
        {"Export", "ExportType", &ModExport::ExportType},
        {"Export", "ExportPosition", &ModExport::ExportPosition, 0},
        {"Export", "AddHint", &ModExport::AddHint},
        {"Export", "AddSky", &ModExport::AddSky},
        {"Cammera", "WalkSpeed", &ModMovement::WalkSpeed, 10},
        {"Cammera", "StrafeSpeed", &ModMovement::StrafeSpeed, 10},
        {"Cammera", "WalkAcceleration", &ModMovement::WalkAcceleration, 2},
        {"Cammera", "StrafeAcceleration", &ModMovement::StrafeAcceleration, 2},
        {"Cammera", "Sensitivity", &ModMovement::Sensitivity, 100, Check::NonZero},
        {"Cammera", "Inverse", &ModMovement::Inverse, 0},
        {"Brush Textures", "TopTexture", &ModExport::TopTexture},
        {"Brush Textures", "TopScaleX", &ModExport::TopScaleX, 2},
        {"Brush Textures", "TopScaleY", &ModExport::TopScaleY, 2},
        {"Brush Textures", "SideTexture", &ModExport::SideTexture},
        {"Brush Textures", "SideScaleX", &ModExport::SideScaleX, 2},
        {"Brush Textures", "SideScaleY", &ModExport::SideScaleY, 2},
        {"Brush Textures", "HintTexture", &ModExport::HintTexture},
        {"Brush Textures", "SkipTexture", &ModExport::SkipTexture},
        {"Brush Textures", "SkyTexture", &ModExport::SkyTexture},
        {"Editor Textures", "SkyUP", &ModSky::SkyUp},
        {"Editor Textures", "SkyDN", &ModSky::SkyDown},
        {"Editor Textures", "SkyFT", &ModSky::SkyFront},
        {"Editor Textures", "SkyBK", &ModSky::SkyBack},
        {"Editor Textures", "SkyRT", &ModSky::SkyRight},
        {"Editor Textures", "SkyLF", &ModSky::SkyLeft},
        {"Editor Textures", "GroundTexture", &ModSky::GroundTexture},
    };
    // RecentFiles is resized before the addresses of its elements 1 to 8 are taken for the keys
    // RM1 to RM8.
    static const char* recent[] = {"RM1", "RM2", "RM3", "RM4", "RM5", "RM6", "RM7", "RM8"};
    if (ModVariables::RecentFiles.size() != 8) ModVariables::RecentFiles.redimPreserve(8);
    for (int i = 1; i <= 8; ++i) v.push_back({"RecentMemory", recent[i - 1], &ModVariables::RecentFiles[i]});
    return v;
}

// Every keyed setting after [Editor], in the order they are written and compared.
std::vector<Setting> settings()
{
    // Sections stay contiguous in the order New, Tools, Export, Cammera, Brush Textures, Editor
    // Textures, RecentMemory, which ConfigText relies on to write each header once. The table is
    // rebuilt on every call.
    std::vector<Setting> all = newSettings();
    for (auto& s : toolSettings()) all.push_back(s);
    for (auto& s : otherSettings()) all.push_back(s);
    return all;
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // Only ASCII a to z change, so keys compare without regard to case while other bytes stay
        // as they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Only the space character is trimmed; tabs stay.
std::string trimSpaces(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

bool usable(double value, Check check)
{
    switch (check) {
    // The comparison is exact, so 16.5 or 0 is not a grid step.
    case Check::GridStep:
        return value == 1 || value == 2 || value == 4 || value == 8 || value == 16 || value == 32 ||
               value == 64 || value == 128;
    case Check::NonZero:
        return value != 0;
    case Check::None:
        break;
    }
    return true;
}

void applyWhole(int16_t& target, const std::string& value, const Setting& s)
{
    // A number outside the int16_t range gets the fallback before any check. Within range, the
    // converted whole number must also pass the check, so a Raise/LowerSensitivity of "0" becomes
    // 5.
    const double number = rt::val(value);
    if (!rt::fitsInt16(number)) {
        target = static_cast<int16_t>(s.fallback);
        return;
    }
    const int16_t whole = rt::toInt16(number);
    target = usable(whole, s.check) ? whole : static_cast<int16_t>(s.fallback);
}

void applyNumber(float& target, const std::string& value, const Setting& s)
{
    // The parsed value is narrowed to float first, so one too large for float becomes infinite and
    // is replaced by the fallback. The same happens to a Cammera Sensitivity of "0", which becomes
    // 100.
    const float number = static_cast<float>(rt::val(value));
    target = std::isfinite(number) && usable(number, s.check) ? number : static_cast<float>(s.fallback);
}

void applySetting(const Setting& s, const std::string& value)
{
    // String targets keep the value's case, as trimmed by applyLine.
    std::visit(
        [&](auto* target) {
            using T = std::remove_pointer_t<decltype(target)>;
            if constexpr (std::is_same_v<T, int16_t>) {
                applyWhole(*target, value, s);
            } else if constexpr (std::is_same_v<T, float>) {
                applyNumber(*target, value, s);
            } else if constexpr (std::is_same_v<T, bool>) {
                *target = ParseIniBoolean(value);
            } else {
                *target = value;
            }
        },
        s.target);
}

// A geometry value as a float; nothing when it is not a finite number.
bool geometry(const std::string& value, double& twips)
{
    // Narrowing to float turns an out-of-range value into infinity, which is rejected, and that
    // edge or size is then left unchanged.
    const float number = static_cast<float>(rt::val(value));
    if (!std::isfinite(number)) return false;
    twips = number;
    return true;
}

// An edge below or right of the screen comes back to an eighth of the screen.
double onScreen(double edge, double screen)
{
    // Only an edge past the screen's size moves. With a screen height of 12000, a Top of 13000
    // becomes 1500, while 11000 stays.
    return edge > screen ? rt::roundHalfEven(screen / 8) : edge;
}

// Upper-cased [Editor] keys of the view options, each with the check-mark item it drives.
const char* const kViewKeys[][2] = {{"FPS", "cmdFPS"},           {"SKY", "cmdSky"},
                                    {"MIPMAP", "cmdMip"},        {"HIGHLIGHT", "cmdHighlight"},
                                    {"HIGHLIGHTEFFECTED", "cmdHighlightEffected"},
                                    {"HIGHLIGHTLOCKED", "cmdShowLocked"}, {"INFO", "cmdInfo"}};

const char* const kRenderModes[][2] = {{"SOLID", "cmdSolid"},
                                       {"SOLIDWIRE", "cmdSolidWire"},
                                       {"WIREFRAME", "cmdWireframe"},
                                       {"POINTS", "cmdPoints"}};

// The [Editor] keys; true when the key was one of them.
bool applyEditorLine(const std::string& key, const std::string& value, Window& window)
{
    MenuModel& menu = MenuModel::instance();
    double twips = 0;
    // Geometry keys go to the window; a value that is not a finite number leaves that edge or size
    // alone.
    if (key == "TOP") {
        if (geometry(value, twips)) window.SetTop(onScreen(twips, window.ScreenHeight()));
    } else if (key == "LEFT") {
        if (geometry(value, twips)) window.SetLeft(onScreen(twips, window.ScreenWidth()));
    } else if (key == "HEIGHT") {
        if (geometry(value, twips)) window.SetHeight(twips);
    } else if (key == "WIDTH") {
        if (geometry(value, twips)) window.SetWidth(twips);
    } else if (key == "WINDOWSTATE") {
        // A whole number, as the other whole-number keys; one that is no state opens a normal window.
        const double state = rt::roundHalfEven(rt::val(value));
        // Half-even rounding turns 1.5 into 2 and 0.5 into 0; only 1 and 2 pass through.
        window.SetWindowState(state == 1 || state == 2 ? static_cast<int16_t>(state) : 0);
    } else if (key == "POINTINFO") {
        // Only a true value sets the mark; FALSE leaves cmdPointInfo as it was, which is unchecked
        // after createItems.
        if (ParseIniBoolean(value)) menu.setChecked("cmdPointInfo", true);
    } else if (key == "RENDERMODE") {
        // The word is compared upper-cased. A known word checks its item and clears the other
        // three; an unknown word changes nothing.
        const std::string mode = upper(value);
        for (const auto& [word, item] : kRenderModes) {
            if (mode != word) continue;
            for (const std::string& other : MenuLayout::RenderModeItems()) menu.setChecked(other, other == item);
        }
    } else {
        // View keys can only clear a mark. Any value but FALSE leaves the item as createItems set
        // it, and all seven start checked.
        for (const auto& [name, item] : kViewKeys) {
            if (key != name) continue;
            if (!ParseIniBoolean(value)) menu.setChecked(item, false);
            return true;
        }
        // Not an [Editor] key, so ApplyConfigLine looks for it in the settings table.
        return false;
    }
    return true;
}

void applyLine(std::string_view line, Window& window)
{
    // The first '=' splits key from value, so a value may itself contain '='.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        // A line without '=' can only be a header, and anything else, such as a blank line, is
        // ignored. For example, "[ tools ]" sets Section to "TOOLS".
        const std::string header = trimSpaces(line);
        if (header.size() >= 2 && header.front() == '[' && header.back() == ']') {
            Section = upper(trimSpaces(std::string_view(header).substr(1, header.size() - 2)));
        }
        return;
    }
    const std::string value = trimSpaces(line.substr(equals + 1));
    // An empty value is skipped, so the variable keeps what it had.
    if (value.empty()) return;
    // The key is trimmed and upper-cased for matching; the value is only trimmed and keeps its
    // case.
    ApplyConfigLine(upper(trimSpaces(line.substr(0, equals))), value, window);
}

} // namespace

std::string DataFolder()
{
    // The program folder is used when it can be written; otherwise a per-user configuration folder
    // is created and used.
    const std::string program = rt::programFolder();
    if (rt::isWritableFolder(program)) return program;
    const std::string user = rt::userConfigFolder("ridgeloft");
    rt::makeFolders(user);
    return user;
}

std::string ConfigPath() { return rt::joinPath(rt::joinPath(DataFolder(), "config"), "Ridgeloft.ini"); }

std::string DebugLogPath() { return rt::joinPath(DataFolder(), "debugRL.txt"); }

// Only FALSE, in any case, reads as false; any other text, such as "0" or "no", reads as true.
bool ParseIniBoolean(std::string_view text) { return upper(text) != "FALSE"; }

void ApplyConfigLine(const std::string& key, const std::string& value, Window& window)
{
    // Editor keys take precedence. Otherwise the first table entry with the same upper-cased key
    // takes the value, whatever the current section.
    if (applyEditorLine(key, value, window)) return;
    for (const Setting& s : settings()) {
        if (key != upper(s.key)) continue;
        // The [New] threshold answers every SmoothThreshold line but the one of [Tools].
        if (key == "SMOOTHTHRESHOLD" && (std::string_view(s.section) == "Tools") != (Section == "TOOLS")) continue;
        applySetting(s, value);
        return;
    }
}

void ReadConfigText(std::string_view text, Window& window)
{
    // Section is cleared before and after, so each read starts outside any section and none
    // lingers for later ApplyConfigLine calls.
    Section.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        applyLine(text.substr(start, end - start), window);
        // CR LF ends one line, as do a lone CR or LF.
        start = end + 1;
        // Stepping past the LF of a CR LF pair avoids an empty line between them. So "a\r\nb"
        // gives "a" then "b", while "a\n\nb" still gives an empty line, which is ignored.
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++start;
    }
    Section.clear();
}

void ReadConfig(Window& window)
{
    const std::string path = ConfigPath();
    // The config folder is made before the file is created in it.
    rt::makeFolders(rt::joinPath(DataFolder(), "config"));
    // Creates an empty file when there is none; whatever is there (a FIFO or a link included) is left as it is.
    qx::nameForWrite(path).createIfMissing();
    const auto data = rt::readWholeFile(path, kMaxConfigBytes);
    // When the read gives nothing back, every setting keeps its current value.
    if (!data) return;
    ReadConfigText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()), window);
}

void WriteIniSection(std::string& out, std::string_view name)
{
    // Each section begins with a blank line, so the written text starts with CR LF before
    // [Editor].
    out += "\r\n[";
    out += name;
    out += "]\r\n";
}

void WriteIniString(std::string& out, std::string_view key, std::string_view value)
{
    out += key;
    out += '=';
    out += value;
    out += "\r\n";
}

void WriteIniNumber(std::string& out, std::string_view key, float value)
{
    WriteIniString(out, key, rt::numberText(value));
}

void WriteIniBoolean(std::string& out, std::string_view key, bool value)
{
    WriteIniString(out, key, rt::booleanText(value));
}

namespace {

void writeEditor(std::string& out, const Window& window)
{
    MenuModel& menu = MenuModel::instance();
    WriteIniSection(out, "Editor");
    // Any window that is not normal stores fixed geometry instead of its own: top and left at an
    // eighth of the screen, plus a fixed height and width.
    const bool normal = window.WindowState() == 0;
    WriteIniNumber(out, "Top", static_cast<float>(normal ? window.Top() : rt::roundHalfEven(window.ScreenHeight() / 8)));
    WriteIniNumber(out, "Left", static_cast<float>(normal ? window.Left() : rt::roundHalfEven(window.ScreenWidth() / 8)));
    WriteIniNumber(out, "Height", static_cast<float>(normal ? window.Height() : 7410));
    WriteIniNumber(out, "Width", static_cast<float>(normal ? window.Width() : 8115));
    WriteIniBoolean(out, "FPS", menu.checked("cmdFPS"));
    WriteIniBoolean(out, "Sky", menu.checked("cmdSky"));
    WriteIniBoolean(out, "MipMap", menu.checked("cmdMip"));
    WriteIniBoolean(out, "Highlight", menu.checked("cmdHighlight"));
    WriteIniBoolean(out, "HighlightEffected", menu.checked("cmdHighlightEffected"));
    WriteIniBoolean(out, "HighlightLocked", menu.checked("cmdShowLocked"));
    WriteIniBoolean(out, "PointInfo", menu.checked("cmdPointInfo"));
    WriteIniBoolean(out, "Info", menu.checked("cmdInfo"));
    // A minimised window is stored as maximised.
    WriteIniNumber(out, "WindowState", normal ? 0.0f : 2.0f);
    const char* const words[] = {"Solid", "SolidWire", "Wireframe", "Points"};
    // A RenderMode line is written for each checked render item, using the word at the same
    // position as the item in RenderModeItems.
    for (size_t i = 0; i < 4; ++i) {
        if (menu.checked(MenuLayout::RenderModeItems()[i])) WriteIniString(out, "RenderMode", words[i]);
    }
}

void writeSetting(std::string& out, const Setting& s)
{
    std::visit(
        [&](auto* target) {
            using T = std::remove_pointer_t<decltype(target)>;
            if constexpr (std::is_same_v<T, int16_t>) {
                // Whole numbers go through the same float formatter as floats, so every number is
                // written the same way.
                WriteIniNumber(out, s.key, static_cast<float>(*target));
            } else if constexpr (std::is_same_v<T, float>) {
                WriteIniNumber(out, s.key, *target);
            } else if constexpr (std::is_same_v<T, bool>) {
                WriteIniBoolean(out, s.key, *target);
            } else {
                WriteIniString(out, s.key, *target);
            }
        },
        s.target);
}

} // namespace

std::string ConfigText(const Window& window)
{
    std::string out;
    writeEditor(out, window);
    // Starts empty, so the first setting always writes its header; after that, a header is written
    // whenever the section name changes.
    std::string_view section;
    for (const Setting& s : settings()) {
        if (section != s.section) {
            section = s.section;
            WriteIniSection(out, section);
        }
        writeSetting(out, s);
    }
    return out;
}

bool WriteConfig(const Window& window, std::string* error)
{
    rt::makeFolders(rt::joinPath(DataFolder(), "config"));
    // The whole text is built first and then handed to rt::writeFileAtomically, whose result and
    // error message are passed back.
    return rt::writeFileAtomically(qx::nameForWrite(ConfigPath()), ConfigText(window), error);
}

} // namespace ModConfig
