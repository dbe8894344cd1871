// The real ridgeloft program driven as a user drives it, through its menus, keys and dialogs on the X
// display: a new terrain, a Raise/Lower drag with undo and redo, Save As, New, Open behind the save prompt, both
// exports, and Close behind the save prompt; every step checked by what the user sees or gets. Also the
// program ended from outside (its view's client killed, its display server gone): Qt's status, folders kept.
#include "tests/e2e/X11Session.h"
#include "tests/editor/export/MapGeometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace e2e;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string tail(const std::string& text, size_t lines)
{
    size_t at = text.size();
    while (lines-- > 0 && at > 0) {
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) return text;
    }
    return text.substr(at);
}

// ---- the .RLM document as its reader sees it

struct RlmPoint {
    float x = 0, y = 0, z = 0;
    int16_t locked = 0;
};

struct RlmDocument {
    std::string version;
    float pointCount = 0, blockCount = 0, pointsPerRow = 0;
    std::string lastExportPath, exportType;
    int16_t exportPosition = 0, addHint = 0, addSky = 0;
    std::array<std::string, 5> textures; // top, side, hint, skip, sky
    std::array<float, 4> scales{};       // top x, top y, side x, side y
    std::array<std::string, 7> editorPaths;
    size_t headerSize = 0;
    std::vector<RlmPoint> points;
    std::vector<std::array<float, 12>> blocks; // 8 neighbours, 4 corners
};

class Cursor {
public:
    explicit Cursor(const std::string& data) : d_(data) {}
    std::string text()
    {
        const auto n = static_cast<size_t>(u8() | u8() << 8);
        need(n);
        std::string s = d_.substr(at_, n);
        at_ += n;
        return s;
    }
    float f32()
    {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(u8()) << (8 * i);
        float f = 0;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    int16_t i16() { return static_cast<int16_t>(u8() | u8() << 8); }
    size_t at() const { return at_; }

private:
    unsigned u8()
    {
        need(1);
        return static_cast<unsigned char>(d_[at_++]);
    }
    void need(size_t n) const
    {
        if (d_.size() - at_ < n) throw std::runtime_error("document too short");
    }
    const std::string& d_;
    size_t at_ = 0;
};

RlmDocument parseRlm(const std::string& data)
{
    Cursor c(data);
    RlmDocument doc;
    doc.version = c.text();
    doc.pointCount = c.f32();
    doc.blockCount = c.f32();
    doc.pointsPerRow = c.f32();
    doc.lastExportPath = c.text();
    doc.exportType = c.text();
    doc.exportPosition = c.i16();
    doc.addHint = c.i16();
    doc.addSky = c.i16();
    for (auto& t : doc.textures) t = c.text();
    for (auto& s : doc.scales) s = c.f32();
    for (auto& p : doc.editorPaths) p = c.text();
    doc.headerSize = c.at();
    if (!(doc.pointCount >= 1 && doc.pointCount <= 32767 && doc.blockCount >= 0 && doc.blockCount <= 32767)) {
        throw std::runtime_error("counts out of range");
    }
    for (int i = 0; i < static_cast<int>(doc.pointCount); ++i) {
        RlmPoint p;
        p.x = c.f32();
        p.y = c.f32();
        p.z = c.f32();
        p.locked = c.i16();
        doc.points.push_back(p);
    }
    for (int i = 0; i < static_cast<int>(doc.blockCount); ++i) {
        std::array<float, 12> b{};
        for (float& v : b) v = c.f32();
        doc.blocks.push_back(b);
    }
    return doc;
}

bool flat(const RlmDocument& doc)
{
    for (const RlmPoint& p : doc.points)
        if (p.y != doc.points.front().y) return false;
    return true;
}

// ---- the session

// Shares of the view's pixels: a change the user sees, and two pictures of the same terrain (the frame
// counter and the information panel may differ).
constexpr double kSeen = 0.02;
constexpr double kSame = 0.01;
// The engine's picture over what a closed window left in the view (its status line may have changed).
constexpr double kRedrawn = 0.3;

class RidgeloftSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs an X display (run it under xvfb-run)";
        std::string pattern = (fs::temp_directory_path() / "ridgeloft-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        programFolder_ = root_ + "/program";
        docs_ = root_ + "/docs";
        fs::create_directories(programFolder_);
        fs::create_directories(docs_);
        fs::create_directories(root_ + "/home");
        // The sky and ground images the build provides, when it provides them.
        const std::string bin = std::getenv("QX_BUILD_BIN") != nullptr ? std::getenv("QX_BUILD_BIN") : "";
        for (const char* folder : {"sky", "tex"}) {
            const fs::path from = fs::path(bin) / folder;
            std::error_code ec;
            if (!bin.empty() && fs::is_directory(from, ec)) {
                fs::copy(from, fs::path(programFolder_) / folder, fs::copy_options::recursive, ec);
            }
        }
        program_ = bin + "/ridgeloft";
    }

    void TearDown() override
    {
        if (HasFailure()) {
            const Image shot = detail::parseXwd(runTool({"xwd", "-silent", "-root"}).out);
            if (!shot.empty() &&
                savePng(shot, {0, 0, shot.width, shot.height}, root_ + "/failure.png", shot.width, root_)) {
                std::cerr << "screen at the failure: " << root_ << "/failure.png\n";
            }
            std::cerr << "program output:\n" << tail(readFile(root_ + "/ridgeloft.log"), 40) << "\n";
            std::cerr << "engine log:\n" << tail(readFile(programFolder_ + "/debugRL.txt"), 40) << "\n";
            std::cerr << "files kept in " << root_ << "\n";
        }
        app_.reset();
        if (!HasFailure() && !root_.empty()) {
            std::error_code ec;
            fs::remove_all(root_, ec);
        }
    }

    // The program on the display DISPLAY names, in `folder` ("" keeps the test's current folder).
    void start(const std::string& folder = "")
    {
        const std::string home = root_ + "/home";
        app_ = std::make_unique<Process>(
            std::vector<std::string>{program_},
            std::vector<std::string>{"RIDGELOFT_PROGRAM_FOLDER=" + programFolder_, "HOME=" + home,
                                     "XDG_CONFIG_HOME=" + home + "/.config", "QT_QPA_PLATFORM=xcb",
                                     "QX_HEADLESS=0"},
            root_ + "/ridgeloft.log", folder);
        ASSERT_TRUE(app_->started()) << program_;
    }

    // Fails the step with what went wrong, and says so when the program has died.
    std::string why(const std::string& what)
    {
        if (app_ && app_->waitExit(milliseconds{0})) {
            return what + " (the program ended, status " + std::to_string(app_->status()) + ")";
        }
        return what;
    }

    // The regular expression of an exact title.
    static std::string exactly(const std::string& title)
    {
        std::string pattern = "^";
        for (char ch : title) {
            if (std::strchr(".?*+()[]{}|^$\\", ch) != nullptr) pattern += '\\';
            pattern += ch;
        }
        return pattern + "$";
    }

    // A visible top-level window of the program by its exact title.
    WindowId window(const std::string& title)
    {
        return waitWindow(exactly(title), app_ && app_->running() ? kStepLimit : milliseconds{0});
    }

    bool gone(const std::string& title) { return waitNoWindow(exactly(title)); }

    // Keys into the main window, e.g. {"alt+f", "n"} for File > New. Keys pressed while a menu of
    // the last command is still open would go to that menu, so the main window must be alone first.
    void mainKeys(const std::vector<std::string>& combos)
    {
        ASSERT_TRUE(waitFor([&] { return findClassWindows("ridgeloft") == std::vector<WindowId>{main_}; }))
            << why("a menu or dialog stays open");
        ASSERT_TRUE(focus(main_)) << why("the main window takes no focus");
        ASSERT_TRUE(keys(combos)) << "xdotool key failed";
    }

    // Waits for a dialog, gives it the focus and presses keys in it; it must then close.
    void answer(const std::string& title, const std::vector<std::string>& combos)
    {
        const WindowId dialog = window(title);
        ASSERT_NE(dialog, 0u) << why("no window \"" + title + "\"");
        ASSERT_TRUE(focus(dialog)) << why("\"" + title + "\" takes no focus");
        ASSERT_TRUE(keys(combos));
        ASSERT_TRUE(gone(title)) << why("\"" + title + "\" stays open");
    }

    // A file dialog: the path typed into its name field and accepted.
    void chooseFile(const std::string& title, const std::string& path)
    {
        const WindowId dialog = window(title);
        ASSERT_NE(dialog, 0u) << why("no file dialog \"" + title + "\"");
        ASSERT_TRUE(focus(dialog));
        ASSERT_TRUE(keys({"ctrl+a"}));
        ASSERT_TRUE(typeText(path));
        ASSERT_TRUE(keys({"Return"}));
        ASSERT_TRUE(gone(title)) << why("\"" + title + "\" stays open");
    }

    void expectTitle(const std::string& title)
    {
        ASSERT_TRUE(waitTitle(main_, title)) << why("main window title is \"" + windowTitle(main_) + "\", not \"" +
                                                    title + "\"");
    }

    // The 3D view inside the main window (looked up again after the window's size changes).
    Geometry view(bool again = false)
    {
        if (again || view_.width == 0) {
            waitFor([&] {
                view_ = largestInnerWindow(main_);
                return view_.width > 0;
            });
        }
        return view_;
    }

    // The engine log's last device size is the view's size. After the window's size changed, the view
    // must first have changed from `before`: until Qt has laid the window out again the view keeps its
    // old size, which the log already shows.
    void expectDeviceFollowsView(const Geometry* before = nullptr)
    {
        std::string size;
        const bool ok = waitFor([&] {
            const Geometry g = view(true);
            if (before != nullptr && g.width == before->width && g.height == before->height) return false;
            size = std::to_string(g.width) + " " + std::to_string(g.height);
            const std::string log = readFile(programFolder_ + "/debugRL.txt");
            const size_t last = log.rfind("Viewport ");
            const size_t open = log.find('(', last);
            return last != std::string::npos && open != std::string::npos &&
                   log.compare(open + 1, size.size() + 1, size + ")") == 0;
        });
        ASSERT_TRUE(ok) << why("the engine's device is not the view's size " + size);
    }

    // ---- what the 3D view shows (the camera stays where a new map puts it)

    // The share of the view's pixels that differ between two shots.
    double viewChange(const Image& a, const Image& b)
    {
        const Geometry v = view();
        const size_t changed = changedPixels(a, b, v);
        return changed == SIZE_MAX ? 1.0 : static_cast<double>(changed) / (static_cast<double>(v.width) * v.height);
    }

    // A shot of the window once the view has been drawn over what `covered` shows there (the
    // new-terrain dialog over it; nothing when empty) and shows the same picture twice running; the
    // pointer is parked outside the window so that no block is highlighted.
    Image settledShot(const Image& covered)
    {
        mouseMoveScreen(1279, 1023);
        Image last;
        bool ok = false;
        Image shot = waitShot(
            main_,
            [&](const Image& s) {
                const bool same = !last.empty() && viewChange(last, s) == 0 && viewChange(covered, s) > kRedrawn;
                last = s;
                return same;
            },
            &ok);
        EXPECT_TRUE(ok) << why("the 3D view shows no settled picture");
        return shot;
    }

    // Waits until the view has changed from `from` by more than `least` and, when `like` is given,
    // differs from it by at most `most`.
    Image waitView(const Image& from, double least, const Image* like, double most, const std::string& what)
    {
        bool ok = false;
        mouseMoveScreen(1279, 1023);
        Image shot = waitShot(
            main_, [&](const Image& s) { return viewChange(from, s) > least && (like == nullptr || viewChange(*like, s) <= most); },
            &ok);
        if (!ok) {
            const Geometry v = view();
            savePng(from, v, root_ + "/view-before.png", v.width, root_);
            savePng(shot, v, root_ + "/view-now.png", v.width, root_);
            if (like != nullptr) savePng(*like, v, root_ + "/view-expected.png", v.width, root_);
        }
        EXPECT_TRUE(ok) << why(what) << ": changed " << viewChange(from, shot) << " from the last picture"
                        << (like != nullptr ? ", " + std::to_string(viewChange(*like, shot)) + " from the expected one" : "");
        return shot;
    }

    // Moves the pointer to a point of the main window (relative to its top left corner) through XTEST.
    bool pointAt(int x, int y)
    {
        const Geometry w = windowGeometry(main_);
        return mouseMoveScreen(w.x + x, w.y + y);
    }

    // The square of the view around a point of the window, `half` pixels each way.
    static Geometry around(int x, int y, int half) { return {x - half, y - half, 2 * half + 1, 2 * half + 1}; }

    // The information panel in the view's top right corner: it names the selected block.
    Geometry panel()
    {
        const Geometry v = view();
        return {v.x + v.width - 131, v.y + 3, 128, 70};
    }

    // A Raise/Lower stroke as a user makes one: the pointer onto the terrain in the middle of the view
    // until the block under it lights up and the panel names it; the left button held while the
    // pointer moves up a few pixels at a time until the view shows the block rising around and above
    // the pointer (the selection holds while the button is down, so nothing else changes there; the
    // tool raises by the pointer's motion between two frames, so on a loaded machine the pointer keeps
    // moving until a frame has run with the button down); released. The settled picture afterwards,
    // with the pointer parked outside the window (the selection dropped).
    Image stroke(const Image& before)
    {
        const Geometry v = view();
        // The lower middle of the view: the camera looks level, so the terrain lies below the centre.
        const int x = v.x + v.width / 2, y = v.y + v.height * 3 / 4;
        const Geometry spot = around(x, y, 8);
        const Geometry rising{x - v.width / 8, y - v.height / 4, v.width / 4, v.height / 4 + 8};
        EXPECT_TRUE(pointAt(x, y));
        bool selected = false;
        const Image highlighted = waitShot(
            main_, [&](const Image& s) { return changedPixels(before, s, panel()) > 0 && changedPixels(before, s, spot) > 0; },
            &selected);
        if (!selected) savePng(highlighted, v, root_ + "/stroke-pointed.png", v.width, root_);
        EXPECT_TRUE(selected) << why("the block under the pointer is not selected: panel changed ")
                              << changedPixels(before, highlighted, panel()) << ", under the pointer "
                              << changedPixels(before, highlighted, spot);
        EXPECT_TRUE(mouseButton(true));
        bool ok = false;
        int step = 0;
        const Image shot = waitShot(
            main_,
            [&](const Image& s) {
                if (y - 4 * (step + 1) > v.y + 8) pointAt(x, y - 4 * ++step);
                return step >= 4 && viewChange(highlighted, s) > kSeen && changedPixels(highlighted, s, rising) >= 50;
            },
            &ok);
        EXPECT_TRUE(mouseButton(false));
        if (!ok) savePng(shot, v, root_ + "/stroke-held.png", v.width, root_);
        EXPECT_TRUE(ok) << why("the view does not show the dragged block rising") << ": changed "
                        << viewChange(highlighted, shot) << ", around the block " << changedPixels(highlighted, shot, rising);
        // Parked outside, the selection goes: the panel shows what it showed before the stroke.
        mouseMoveScreen(1279, 1023);
        Image last;
        bool settled = false;
        const Image after = waitShot(
            main_,
            [&](const Image& s) {
                const bool same = !last.empty() && viewChange(last, s) == 0 && changedPixels(before, s, panel()) == 0 &&
                                  viewChange(before, s) > kSeen;
                last = s;
                return same;
            },
            &settled);
        if (!settled) {
            savePng(before, v, root_ + "/stroke-before.png", v.width, root_);
            savePng(highlighted, v, root_ + "/stroke-pointed.png", v.width, root_);
            savePng(shot, v, root_ + "/stroke-held.png", v.width, root_);
            savePng(after, v, root_ + "/stroke-after.png", v.width, root_);
        }
        EXPECT_TRUE(settled) << why("no settled picture of the raised terrain without the selection: changed ")
                             << viewChange(before, after) << ", panel " << changedPixels(before, after, panel());
        return after;
    }

    // Saves the view as a small PNG when RIDGELOFT_E2E_PNG names a file (the picture of the README).
    void keepPicture(const Image& shot)
    {
        const char* path = std::getenv("RIDGELOFT_E2E_PNG");
        if (path == nullptr || *path == '\0') return;
        EXPECT_TRUE(savePng(shot, view(), path, 480, root_)) << "no picture written to " << path;
    }

    // File > New with the dialog's settings as they are, then OK.
    // The main window with the dialog over it is kept in covered_.
    void newTerrain()
    {
        ASSERT_NO_FATAL_FAILURE(mainKeys({"alt+f", "n"}));
        const WindowId dialog = window("Generate New Terrain");
        ASSERT_NE(dialog, 0u) << why("no new-terrain dialog");
        // Once the dialog has been painted, what the screen shows over the view; the dialog leaves
        // that in the view when it closes, until the engine draws its first picture.
        bool painted = false;
        waitShot(
            dialog, [](const Image& s) { return colourCount(s, {0, 0, s.width, s.height}) > 16; }, &painted);
        ASSERT_TRUE(painted) << why("the new-terrain dialog is never painted");
        covered_ = screenOver(main_);
        ASSERT_NO_FATAL_FAILURE(answer("Generate New Terrain", {"alt+o"}));
        ASSERT_NO_FATAL_FAILURE(expectTitle("newmap.rlm - Ridgeloft"));
    }

    // Waits until a file exists and satisfies complete(); its bytes.
    std::string waitFile(const std::string& path, const std::function<bool(const std::string&)>& complete)
    {
        std::string data;
        const bool ok = waitFor([&] {
            std::error_code ec;
            if (!fs::exists(path, ec)) return false;
            data = readFile(path);
            return complete(data);
        });
        if (!ok) ADD_FAILURE() << why("no complete file " + path);
        return data;
    }

    void checkDocument(const RlmDocument& doc)
    {
        EXPECT_EQ(doc.version, "200");
        EXPECT_EQ(doc.pointCount, 289);
        EXPECT_EQ(doc.blockCount, 256);
        EXPECT_EQ(doc.pointsPerRow, 17);
        EXPECT_EQ(doc.lastExportPath, "");
        EXPECT_EQ(doc.exportType, "Best Fit");
        EXPECT_EQ(doc.exportPosition, 0);
        EXPECT_EQ(doc.addHint, -1);
        EXPECT_EQ(doc.addSky, -1);
        EXPECT_EQ(doc.textures, (std::array<std::string, 5>{"OUT_DIRT1", "OUT_RK3", "hint", "skip", "sky"}));
        EXPECT_EQ(doc.scales, (std::array<float, 4>{2, 2, 2, 2}));
        const std::string f = programFolder_;
        EXPECT_EQ(doc.editorPaths, (std::array<std::string, 7>{f + "/sky/top.bmp", f + "/sky/bottom.bmp",
                                                               f + "/sky/right.bmp", f + "/sky/left.bmp",
                                                               f + "/sky/front.bmp", f + "/sky/back.bmp",
                                                               f + "/tex/ground.jpg"}));
        size_t strings = 0;
        for (const auto* s : {&doc.version, &doc.lastExportPath, &doc.exportType}) strings += 2 + s->size();
        for (const auto& s : doc.textures) strings += 2 + s.size();
        for (const auto& s : doc.editorPaths) strings += 2 + s.size();
        EXPECT_EQ(doc.headerSize, strings + 3 * 4 + 3 * 2 + 4 * 4);
        // Points row by row, X fastest, a cell of 256 units.
        ASSERT_EQ(doc.points.size(), 289u);
        for (size_t i = 0; i < doc.points.size(); ++i) {
            const RlmPoint& p = doc.points[i];
            const RlmPoint& first = doc.points[i / 17 * 17];
            EXPECT_EQ(p.x - doc.points[0].x, 256.0f * static_cast<float>(i % 17)) << "point " << i + 1;
            EXPECT_EQ(p.z, first.z) << "point " << i + 1;
            EXPECT_EQ(std::fabs(first.z - doc.points[0].z), 256.0f * static_cast<float>(i / 17)) << "point " << i + 1;
            EXPECT_EQ(p.locked, 0);
        }
    }

    // File > Save As into the document folder, checked on disk: size, header, grid.
    std::string saveAs(const std::string& name)
    {
        const std::string path = docs_ + "/" + name;
        mainKeys({"alt+f", "a"});
        chooseFile("Save Ridgeloft Map File.", path);
        expectTitle(name + " - Ridgeloft");
        return path;
    }

    std::string waitDocument(const std::string& path, const std::string& before = "")
    {
        return waitFile(path, [&](const std::string& data) {
            if (data == before) return false;
            try {
                const RlmDocument doc = parseRlm(data);
                return data.size() == doc.headerSize + 4046 + 12288;
            } catch (const std::exception&) {
                return false;
            }
        });
    }

    // The X style: two brushes per cell, split along Corner1-Corner4 where the cell's row and column
    // add up to an even number, along Corner3-Corner2 elsewhere (a checkerboard).
    void checkCrossSplits(const std::vector<std::vector<MapGeometry::Vec>>& tops, const RlmDocument& doc)
    {
        const double x0 = doc.points[0].x, z0 = doc.points[0].z, dz = doc.points[17].z - z0;
        for (size_t i = 0; i + 1 < tops.size(); i += 2) {
            std::vector<MapGeometry::Vec> shared;
            int row = 16, column = 16;
            for (const auto& a : tops[i]) {
                row = std::min(row, static_cast<int>(std::lround(std::fabs(a.y - z0) / 256)));
                column = std::min(column, static_cast<int>(std::lround((a.x - x0) / 256)));
                for (const auto& b : tops[i + 1]) {
                    if (a.x == b.x && a.y == b.y) shared.push_back(a);
                }
            }
            ASSERT_EQ(shared.size(), 2u) << "brushes " << i << " and " << i + 1 << " do not split one cell";
            // Corner1-Corner4 runs against the grid's step along Z, Corner3-Corner2 with it.
            const double slant = (shared[0].x - shared[1].x) * (shared[0].y - shared[1].y) * dz;
            EXPECT_EQ(slant < 0, (row + column) % 2 == 0) << "cell at row " << row << ", column " << column;
        }
    }

    // The .MAP file: every brush a closed convex solid; terrain brushes stand on the document's grid
    // points and reach the flat level below; the style's count; one hint brush per cell; five sky slabs.
    void checkMap(const std::string& text, const RlmDocument& doc, bool crossStyle = false)
    {
        ASSERT_EQ(text.substr(0, 33), "{\r\n    \"classname\" \"worldspawn\"\r\n");
        ASSERT_GE(text.size(), 3u);
        EXPECT_EQ(text.substr(text.size() - 3), "}\r\n");
        std::vector<MapGeometry::Brush> brushes;
        ASSERT_NO_THROW(brushes = MapGeometry::Parse(text));
        const auto height = [&](float corner) { return doc.points.at(static_cast<size_t>(corner) - 1).y; };
        size_t terrain = 0;
        for (const auto& b : doc.blocks) {
            const float h1 = height(b[8]), h2 = height(b[9]), h3 = height(b[10]), h4 = height(b[11]);
            const bool quad = static_cast<float>(double{h1} * h4) == static_cast<float>(double{h2} * h3) &&
                              ((h1 == h2 && h3 == h4) || (h1 == h3 && h2 == h4));
            terrain += quad && !crossStyle ? 1 : 2;
        }
        ASSERT_EQ(brushes.size(), terrain + 256 + 5);
        std::map<std::pair<double, double>, double> grid;
        double low = 4096;
        for (const RlmPoint& p : doc.points) {
            grid[{p.x, p.z}] = p.y;
            low = std::min(low, double{p.y});
        }
        low -= 16;
        std::vector<std::vector<MapGeometry::Vec>> tops(terrain);
        for (size_t i = 0; i < brushes.size(); ++i) {
            std::vector<MapGeometry::Vec> corners;
            ASSERT_EQ(MapGeometry::Check(brushes[i], corners), "") << "brush " << i;
            for (const auto& face : brushes[i].faces) {
                if (i < terrain) EXPECT_TRUE(face.texture == "OUT_DIRT1" || face.texture == "OUT_RK3") << i;
                else if (i < terrain + 256) EXPECT_TRUE(face.texture == "hint" || face.texture == "skip") << i;
                else EXPECT_EQ(face.texture, "sky") << i;
            }
            if (i >= terrain) continue;
            for (const auto& corner : corners) {
                const MapGeometry::Vec v{std::nearbyint(corner.x), std::nearbyint(corner.y), std::nearbyint(corner.z)};
                ASSERT_LT((corner - v).length(), 1e-3);
                const auto it = grid.find({v.x, v.y});
                ASSERT_NE(it, grid.end()) << "brush " << i << " has a corner off the grid";
                EXPECT_TRUE(v.z == it->second || v.z == low) << "brush " << i << " corner height " << v.z;
                if (v.z != low) tops[i].push_back(v);
            }
        }
        if (crossStyle) checkCrossSplits(tops, doc);
    }

    // The height image: 17 by 17 grey pixels, 24 bits, rows bottom-up, point 1 at the top left.
    void checkBmp(const std::string& data, const RlmDocument& doc)
    {
        ASSERT_EQ(data.size(), 54u + 17u * 52u);
        ASSERT_EQ(data.substr(0, 2), "BM");
        for (int y = 0; y < 17; ++y) {
            for (int x = 0; x < 17; ++x) {
                const size_t at = 54 + static_cast<size_t>(16 - y) * 52 + static_cast<size_t>(x) * 3;
                const float h = doc.points[static_cast<size_t>(y * 17 + x)].y;
                const double g = std::clamp(std::nearbyint(static_cast<double>(static_cast<float>(h / 32.0 + 128))), 0.0, 255.0);
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(static_cast<unsigned char>(data[at + static_cast<size_t>(c)]), g) << x << "," << y;
                }
            }
        }
    }

    std::string root_, programFolder_, docs_, program_;
    std::unique_ptr<Process> app_;
    WindowId main_ = 0;
    Image covered_;
    Geometry view_;
};

TEST_F(RidgeloftSession, NewEditSaveOpenExportAndClose)
{
    ASSERT_NO_FATAL_FAILURE(start());
    main_ = window("Ridgeloft");
    ASSERT_NE(main_, 0u) << why("no main window");
    // The engine's device follows the 3D view: at start-up and when the window is made larger.
    ASSERT_NO_FATAL_FAILURE(expectDeviceFollowsView());
    const Geometry small = view();
    const Geometry window = windowGeometry(main_);
    ASSERT_TRUE(window.width != 640 || window.height != 560) << "the window starts at 640 x 560 already";
    ASSERT_TRUE(runTool({"xdotool", "windowsize", "--sync", std::to_string(main_), "640", "560"}).ok);
    ASSERT_NO_FATAL_FAILURE(expectDeviceFollowsView(&small));

    // A new terrain with the dialog's settings as they are: the engine draws the view over what the
    // dialog left there.
    ASSERT_NO_FATAL_FAILURE(newTerrain());
    const Image fresh = settledShot(covered_);
    ASSERT_FALSE(HasFailure());

    // A stroke of the tool a new terrain starts with (Raise/Lower), taken back and done again, each
    // seen in the view: a drag on a block, Edit > Undo, Edit > Redo. The menu keys are read by the
    // camera too (E turns it), so the pictures after them are not compared with earlier ones; the
    // documents saved below show what Undo and Redo did.
    const Image raised = stroke(fresh);
    ASSERT_FALSE(HasFailure());
    keepPicture(raised);
    ASSERT_NO_FATAL_FAILURE(mainKeys({"alt+e", "u"}));
    const Image undone = waitView(raised, kSeen, nullptr, 0, "the view does not change on Undo");
    ASSERT_NO_FATAL_FAILURE(mainKeys({"alt+e", "r"}));
    waitView(undone, kSeen, nullptr, 0, "the view does not change on Redo");

    // Save As: the document on disk is the edited terrain.
    const std::string rlm = saveAs("e2e.rlm");
    ASSERT_FALSE(HasFatalFailure());
    const std::string saved = waitDocument(rlm);
    ASSERT_FALSE(saved.empty());
    const RlmDocument doc = parseRlm(saved);
    ASSERT_NO_FATAL_FAILURE(checkDocument(doc));
    EXPECT_FALSE(flat(doc)) << "the redone stroke is not in the saved document";
    EXPECT_TRUE(std::any_of(doc.points.begin(), doc.points.end(),
                            [&](const RlmPoint& p) { return p.y > doc.points.front().y; }))
        << "the upward drag raised nothing";

    // Undo then Save: the flat terrain; Redo then Save: the edited one again, byte for byte.
    ASSERT_NO_FATAL_FAILURE(mainKeys({"alt+e", "u"}));
    ASSERT_NO_FATAL_FAILURE(mainKeys({"alt+f", "s"}));
    const std::string flatDocument = waitDocument(rlm, saved);
    ASSERT_FALSE(flatDocument.empty());
    EXPECT_TRUE(flat(parseRlm(flatDocument))) << "Undo did not take the stroke back";
    ASSERT_NO_FATAL_FAILURE(mainKeys({"alt+e", "r"}));
    ASSERT_NO_FATAL_FAILURE(mainKeys({"alt+f", "s"}));
    ASSERT_EQ(waitDocument(rlm, flatDocument), saved) << "Redo did not restore the edited terrain";

    // New again: a saved document asks nothing; the new flat terrain looks as the first one did.
    ASSERT_NO_FATAL_FAILURE(newTerrain());
    const Image second = settledShot(covered_);
    EXPECT_LE(viewChange(fresh, second), kSame) << "a second new terrain looks different";

    // Open, answering No to the save prompt for the new terrain.
    ASSERT_NO_FATAL_FAILURE(mainKeys({"alt+f", "o"}));
    ASSERT_NO_FATAL_FAILURE(answer("Save File?", {"n"}));
    ASSERT_NO_FATAL_FAILURE(chooseFile("Open Ridgeloft Map File.", rlm));
    ASSERT_NO_FATAL_FAILURE(expectTitle("e2e.rlm - Ridgeloft"));
    waitView(second, kSeen, &raised, kSame, "the view does not show the opened terrain");
    EXPECT_EQ(readFile(rlm), saved) << "opening changed the document";

    // File > Export > Export Options: the X style instead of the document's Best Fit, hint brushes and
    // sky box as the document has them (on), OK; then File > Export > Export To .MAP in that style.
    ASSERT_NO_FATAL_FAILURE(mainKeys({"alt+f", "e", "o"}));
    ASSERT_NO_FATAL_FAILURE(answer("Exportation Options", {"alt+x", "alt+o"}));
    const std::string map = docs_ + "/e2e.map";
    ASSERT_NO_FATAL_FAILURE(mainKeys({"alt+f", "e", "m"}));
    ASSERT_NO_FATAL_FAILURE(chooseFile("Export Map File.", map));
    const std::string mapText = waitFile(map, [](const std::string& t) {
        return t.size() > 3 && t.compare(t.size() - 3, 3, "}\r\n") == 0;
    });
    ASSERT_NO_FATAL_FAILURE(checkMap(mapText, doc, true));

    // File > Export > Export To .BMP: the suggested name is the .MAP file's, as a .bmp.
    const std::string bmp = docs_ + "/e2e.bmp";
    ASSERT_NO_FATAL_FAILURE(mainKeys({"alt+f", "e", "b"}));
    ASSERT_NO_FATAL_FAILURE(answer("Export Bitmap File.", {"Return"}));
    const std::string image = waitFile(bmp, [](const std::string& d) { return d.size() >= 54 + 17 * 52; });
    ASSERT_NO_FATAL_FAILURE(checkBmp(image, doc));

    // One more stroke, then Close answered No: the program ends and the document stays as saved.
    stroke(settledShot(Image{}));
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(mainKeys({"alt+f", "c"}));
    ASSERT_NO_FATAL_FAILURE(answer("Save File?", {"n"}));
    ASSERT_TRUE(app_->waitExit(kStepLimit)) << "the program goes on after Close";
    EXPECT_TRUE(WIFEXITED(app_->status()) && WEXITSTATUS(app_->status()) == 0) << "status " << app_->status();
    EXPECT_EQ(readFile(rlm), saved) << "Close changed the saved document";
    const std::string config = readFile(programFolder_ + "/config/Ridgeloft.ini");
    EXPECT_NE(config.find("[RecentMemory]"), std::string::npos) << "Close wrote no configuration";
    EXPECT_NE(config.find("RM1=" + rlm), std::string::npos) << "the opened document is not the first recent file";
    EXPECT_NE(config.find("ExportType=X\r\n"), std::string::npos) << "the chosen style is not kept";
    const std::string log = readFile(programFolder_ + "/debugRL.txt");
    EXPECT_NE(log.find("MAP EXPORT : Map Exporting " + map), std::string::npos);
    EXPECT_NE(log.find("BMP EXPORT : BitMap Exporting " + bmp), std::string::npos);
}

// ---- ended from outside

// A file name as a failure shows it: bytes outside printable ASCII as \xNN.
std::string shown(const std::string& name)
{
    std::string out;
    for (const char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7f) {
            out += ch;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        out += escaped;
    }
    return out;
}

// Every file below a folder, by its path there, with its bytes; the engine's log only by its name, since
// it grows while the program runs.
std::map<std::string, std::string> filesBelow(const std::string& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = fs::relative(it->path(), folder, ec).string();
        if (!it->is_regular_file(ec)) {
            files[name + "/"] = "";
            continue;
        }
        files[name] = it->path().filename() == "debugRL.txt" ? "" : readFile(it->path().string());
    }
    return files;
}

// A terrain made in a program that was started with the settings of an earlier session, in a current
// folder of its own; then the program is ended from outside, as Qt ends it when its display connection
// breaks. It must end with Qt's status, and every folder it may write must hold what it held before.
class RidgeloftEndedFromOutside : public RidgeloftSession {
protected:
    void TearDown() override
    {
        RidgeloftSession::TearDown();
        server_.reset();
        if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
    }

    // Settings of an earlier session, the program started in an empty folder, a new terrain drawn.
    void startWithTerrain()
    {
        cwd_ = root_ + "/cwd";
        fs::create_directories(cwd_);
        fs::create_directories(programFolder_ + "/config");
        settings_ = "[Editor]\r\nTop=1230\r\nLeft=915\r\nHeight=7410\r\nWidth=8115\r\nFPS=-1\r\n"
                    "[RecentMemory]\r\nRM1=" + docs_ + "/earlier.rlm\r\nRM2=" + docs_ + "/older.rlm\r\n";
        {
            std::ofstream out(programFolder_ + "/config/Ridgeloft.ini", std::ios::binary);
            out << settings_;
        }
        ASSERT_NO_FATAL_FAILURE(start(cwd_));
        main_ = window("Ridgeloft");
        ASSERT_NE(main_, 0u) << why("no main window");
        ASSERT_NO_FATAL_FAILURE(expectDeviceFollowsView());
        ASSERT_NO_FATAL_FAILURE(newTerrain());
        settledShot(covered_);
        ASSERT_FALSE(HasFailure());
        before_ = folders();
    }

    // A display server of the test's own on a free display number, made the display of the programs
    // this test starts (the tools that find and drive windows among them).
    void startServer()
    {
        server_ = std::make_unique<Process>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        ASSERT_TRUE(server_->started()) << "Xvfb does not start";
        const std::string number = server_->readLine(kStepLimit);
        ASSERT_FALSE(number.empty()) << "Xvfb names no display";
        display_ = std::getenv("DISPLAY");
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    // The files of the program folder, the current folder and the home with its configuration folder.
    std::array<std::map<std::string, std::string>, 3> folders()
    {
        return {filesBelow(programFolder_), filesBelow(cwd_), filesBelow(root_ + "/home")};
    }

    void expectEndedWithQtsStatus()
    {
        ASSERT_TRUE(app_->waitExit(kStepLimit)) << "the program goes on";
        const int status = app_->status();
        EXPECT_FALSE(WIFSIGNALED(status)) << "the program ended by signal " << WTERMSIG(status)
                                          << (WCOREDUMP(status) ? " (core dumped)" : "");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        // A sanitizer build ends with the same status after its report.
        const std::string output = readFile(root_ + "/ridgeloft.log");
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << tail(output, 30);
        EXPECT_EQ(output.find("runtime error"), std::string::npos) << tail(output, 30);
        const auto after = folders();
        const char* names[] = {"program folder", "current folder", "home"};
        for (size_t i = 0; i < after.size(); ++i) {
            std::string added, lost;
            for (const auto& [name, bytes] : after[i]) {
                const auto was = before_[i].find(name);
                if (was == before_[i].end()) {
                    added += " \"" + shown(name) + "\" (" + std::to_string(bytes.size()) + " bytes)";
                } else if (was->second != bytes) {
                    added += " \"" + shown(name) + "\" (changed)";
                }
            }
            for (const auto& entry : before_[i])
                if (after[i].count(entry.first) == 0) lost += " \"" + shown(entry.first) + "\"";
            EXPECT_TRUE(added.empty() && lost.empty()) << names[i] << ": new or changed:" << added << "; gone:" << lost;
        }
        EXPECT_EQ(readFile(programFolder_ + "/config/Ridgeloft.ini"), settings_) << "the settings were rewritten";
        // The engine was released, its log its last words, before the program ended.
        const std::string log = readFile(programFolder_ + "/debugRL.txt");
        const size_t last = log.rfind("Unload finished");
        EXPECT_TRUE(last != std::string::npos && log.find_first_not_of("\r\n", last + 15) == std::string::npos)
            << "the engine's log does not end with its release:" << tail(log, 3);
    }

    std::string cwd_, settings_, display_;
    std::array<std::map<std::string, std::string>, 3> before_;
    std::unique_ptr<Process> server_;
};

TEST_F(RidgeloftEndedFromOutside, ItsViewKilledByAnotherClient)
{
    ASSERT_NO_FATAL_FAILURE(startWithTerrain());
    // The view's window belongs to Qt's connection: killing its client breaks that connection.
    const InnerWindow view = largestInnerWindowOf(main_);
    ASSERT_NE(view.id, 0u) << why("no 3D view inside the main window");
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XKillClient(other, static_cast<XID>(view.id));
    XSync(other, False);
    XCloseDisplay(other);
    expectEndedWithQtsStatus();
}

TEST_F(RidgeloftEndedFromOutside, ItsDisplayServerKilled)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_NO_FATAL_FAILURE(startWithTerrain());
    ASSERT_TRUE(server_->stop(SIGTERM, kStepLimit)) << "Xvfb does not end";
    expectEndedWithQtsStatus();
}

} // namespace
