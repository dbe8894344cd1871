// The real ridgeloft program under a window manager (Openbox, on a display server of the test's own), started
// from a Ridgeloft.ini: where the frame of its main window stands when it starts minimised or maximised, when
// the file's size is below the smallest it can be or beyond the screen, and what Close writes back. Judged on
// the window manager's frame and the file.
#include "tests/e2e/X11Session.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
namespace placement {

namespace fs = std::filesystem;
using e2e::kStepLimit;
using e2e::Process;
using std::chrono::milliseconds;
using e2e::waitFor;

// A screen wider than high, and no common size.
constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1200;
// Twips per pixel at the server's 96 dots per inch.
constexpr int kTwips = 15;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << r.width << "x" << r.height << " at " << r.x << "," << r.y;
}

// A window manager's reading of windows, on a connection of the test's own; a window that goes while it is
// read gives an error Xlib would end the process for: it reads as gone.
class Desktop {
public:
    explicit Desktop(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
    ~Desktop()
    {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool open() const { return display_ != nullptr; }
    Window root() const { return DefaultRootWindow(display_); }

    // The 32-bit items of a window's property.
    std::vector<unsigned long> items(Window window, const char* property, Atom type)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(display_, window, atom(property), 0, 1024, False, type, &actual, &format, &count,
                               &after, &data) == Success &&
            data != nullptr && format == 32) {
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            values.assign(longs, longs + count);
        }
        if (data != nullptr) XFree(data);
        return values;
    }

    std::string title(Window window)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(display_, window, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"), &actual,
                               &format, &count, &after, &data) == Success &&
            data != nullptr && format == 8) {
            text.assign(reinterpret_cast<const char*>(data), count);
        }
        if (data != nullptr) XFree(data);
        return text;
    }

    bool hasState(Window window, const char* state)
    {
        for (unsigned long a : items(window, "_NET_WM_STATE", XA_ATOM))
            if (a == atom(state)) return true;
        return false;
    }

    // The program's main window among the managed ones: its class, its caption, not the splash.
    Window mainWindow()
    {
        for (unsigned long w : items(root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
            XClassHint hint{};
            if (XGetClassHint(display_, w, &hint) == 0) continue;
            const bool ours = hint.res_name != nullptr && std::string(hint.res_name) == "ridgeloft";
            if (hint.res_name != nullptr) XFree(hint.res_name);
            if (hint.res_class != nullptr) XFree(hint.res_class);
            const auto types = items(w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
            const bool splash = !types.empty() && types[0] == atom("_NET_WM_WINDOW_TYPE_SPLASH");
            if (ours && !splash && title(w) == "Ridgeloft") return w;
        }
        return 0;
    }

    // ICCCM's WM_STATE: 1 normal, 3 iconic, 0 not managed.
    unsigned long wmState(Window window)
    {
        const auto state = items(window, "WM_STATE", atom("WM_STATE"));
        return state.empty() ? 0 : state[0];
    }

    bool viewable(Window window)
    {
        XWindowAttributes a{};
        return XGetWindowAttributes(display_, window, &a) != 0 && a.map_state == IsViewable;
    }

    std::vector<Window> children(Window window)
    {
        Window rootReturn = 0, parent = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        std::vector<Window> found;
        if (XQueryTree(display_, window, &rootReturn, &parent, &list, &count) != 0 && list != nullptr)
            found.assign(list, list + count);
        if (list != nullptr) XFree(list);
        return found;
    }

    // The outer edges of the frame the window manager put round the window: its ancestor below the root.
    Rect frame(Window window)
    {
        Window at = window;
        while (true) {
            Window rootReturn = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(display_, at, &rootReturn, &parent, &children, &count) == 0) return {};
            if (children != nullptr) XFree(children);
            if (parent == rootReturn || parent == 0) break;
            at = parent;
        }
        XWindowAttributes a{};
        if (XGetWindowAttributes(display_, at, &a) == 0) return {};
        return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    }

    // The largest window two levels inside the program's window (in its client area): the 3D view.
    Rect view(Window window)
    {
        Rect best;
        for (Window child : children(window)) {
            for (Window inner : children(child)) {
                XWindowAttributes a{};
                if (XGetWindowAttributes(display_, inner, &a) != 0 && a.width * a.height > best.width * best.height)
                    best = {a.x, a.y, a.width, a.height};
            }
        }
        return best;
    }

    // The area windows may take (_NET_WORKAREA of the first desktop).
    Rect workArea()
    {
        const auto area = items(root(), "_NET_WORKAREA", XA_CARDINAL);
        if (area.size() < 4) return {};
        return {static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                static_cast<int>(area[3])};
    }

    // Whether a window manager runs: the EWMH check window names itself.
    bool managed()
    {
        const auto check = items(root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        return !check.empty() && items(check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check &&
               workArea().width > 0;
    }

    // A client message to the window manager about a window, as pagers and wmctrl send them.
    void ask(Window window, const char* type, std::vector<long> data)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        for (size_t i = 0; i < data.size() && i < 5; ++i) e.xclient.data.l[i] = data[i];
        XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(display_);
    }
    // _NET_WM_STATE: 0 removes, 1 adds; source 2, a pager.
    void maximise(Window window, bool on)
    {
        ask(window, "_NET_WM_STATE",
            {on ? 1 : 0, static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_VERT")),
             static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_HORZ")), 2});
    }
    void activate(Window window) { ask(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0}); }
    void iconify(Window window) { ask(window, "WM_CHANGE_STATE", {IconicState}); }
    void close(Window window) { ask(window, "_NET_CLOSE_WINDOW", {CurrentTime, 2}); }

    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

private:
    Display* display_;
};

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// What Close wrote in [Editor].
struct Written {
    double top = -1, left = -1, height = -1, width = -1, state = -1;
    bool operator==(const Written&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Written& w)
{
    return out << "Top " << w.top << " Left " << w.left << " Height " << w.height << " Width " << w.width
               << " WindowState " << w.state;
}

double editorValue(const std::string& text, const std::string& key)
{
    const size_t at = text.find("\r\n" + key + "=");
    return at == std::string::npos ? -1 : std::stod(text.substr(at + key.size() + 3));
}

// The outer edges in twips, as the file holds them.
Written edges(const Rect& r, int state)
{
    return {static_cast<double>(r.y * kTwips), static_cast<double>(r.x * kTwips),
            static_cast<double>(r.height * kTwips), static_cast<double>(r.width * kTwips), static_cast<double>(state)};
}

// One display server and one window manager for all the tests, each test a program of its own.
class MainWindowPlacement : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        previousHandler_ = XSetErrorHandler(ignoreXErrors);
        const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
        server_ = std::make_unique<Process>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
        const std::string number = server_->started() ? server_->readLine(kStepLimit) : "";
        if (number.empty()) {
            problem_ = "Xvfb does not start";
            return;
        }
        display_ = ":" + number;
        waitFor([] {
            desktop_ = std::make_unique<Desktop>(display_);
            return desktop_->open();
        });
        if (!desktop_->open()) {
            problem_ = "no connection to " + display_;
            return;
        }
        windowManager_ = std::make_unique<Process>(std::vector<std::string>{"openbox", "--sm-disable"},
                                                   std::vector<std::string>{"DISPLAY=" + display_}, "/dev/null");
        if (!windowManager_->started() ||
            !waitFor([] { return desktop_->managed() || windowManager_->waitExit(milliseconds{0}); }) ||
            !desktop_->managed()) {
            problem_ = "Openbox does not manage the display (./scripts/setup installs it)";
        }
    }
    static void TearDownTestSuite()
    {
        desktop_.reset();
        windowManager_.reset();
        server_.reset();
        XSetErrorHandler(previousHandler_);
    }

    void SetUp() override
    {
        ASSERT_TRUE(problem_.empty()) << problem_;
        std::string pattern = (fs::temp_directory_path() / "ridgeloft-placement-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ + "/program/config");
        fs::create_directories(root_ + "/home");
    }
    void TearDown() override
    {
        if (HasFailure()) {
            std::cerr << "program output:\n" << qxtest::fileBytes(root_ + "/ridgeloft.log") << "\nfiles kept in "
                      << root_ << "\n";
        }
        app_.reset();
        if (!HasFailure() && !root_.empty()) {
            std::error_code ec;
            fs::remove_all(root_, ec);
        }
    }

    Desktop& desktop() { return *desktop_; }

    // The program started with these [Editor] lines; its main window once the window manager has it.
    void start(const std::vector<std::string>& editorLines)
    {
        {
            std::ofstream out(settings(), std::ios::binary);
            out << "\r\n[Editor]\r\n";
            for (const std::string& line : editorLines) out << line << "\r\n";
        }
        const char* bin = std::getenv("QX_BUILD_BIN");
        const std::string home = root_ + "/home";
        app_ = std::make_unique<Process>(
            std::vector<std::string>{std::string(bin != nullptr ? bin : ".") + "/ridgeloft"},
            std::vector<std::string>{"DISPLAY=" + display_, "RIDGELOFT_PROGRAM_FOLDER=" + root_ + "/program",
                                     "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "QT_QPA_PLATFORM=xcb",
                                     "QX_HEADLESS=0"},
            root_ + "/ridgeloft.log");
        ASSERT_TRUE(app_->started());
        bool ended = false;
        const bool managed = waitFor([&] {
            main_ = desktop().mainWindow();
            if (main_ != 0 && desktop().wmState(main_) != 0) return true;
            ended = app_->waitExit(milliseconds{0});
            return ended;
        });
        ASSERT_TRUE(managed && !ended) << (ended ? "the program ended" : "no main window under the window manager");
    }

    // Waits until the frame has the edges; they or the frame's own on failure.
    void expectFrame(const Rect& expected, const std::string& when)
    {
        Rect frame;
        waitFor([&] {
            frame = desktop().frame(main_);
            return frame == expected && desktop().wmState(main_) == NormalState;
        });
        EXPECT_EQ(frame, expected) << when;
    }

    // File > Close through the window manager's close request; what it wrote.
    Written close()
    {
        desktop().close(main_);
        EXPECT_TRUE(app_->waitExit(kStepLimit)) << "the program does not end";
        EXPECT_TRUE(WIFEXITED(app_->status()) && WEXITSTATUS(app_->status()) == 0) << "status " << app_->status();
        const std::string text = qxtest::fileBytes(settings());
        return {editorValue(text, "Top"), editorValue(text, "Left"), editorValue(text, "Height"),
                editorValue(text, "Width"), editorValue(text, "WindowState")};
    }

    // The device size the engine last logged ("Viewport Resized (w h)"); 0 x 0 before any.
    Rect device()
    {
        const std::string log = qxtest::fileBytes(root_ + "/program/debugRL.txt");
        const size_t at = log.rfind("Viewport Resized (");
        Rect r;
        if (at != std::string::npos) std::sscanf(log.c_str() + at, "Viewport Resized (%d %d)", &r.width, &r.height);
        return r;
    }

    std::string settings() const { return root_ + "/program/config/Ridgeloft.ini"; }

    Window main_ = 0;

private:
    static inline std::unique_ptr<Process> server_, windowManager_;
    static inline std::unique_ptr<Desktop> desktop_;
    static inline std::string display_, problem_;
    static inline XErrorHandler previousHandler_ = nullptr;

    std::string root_;
    std::unique_ptr<Process> app_;
};

// The file's edges: 82 and 121 pixels from the top and left, 600 high, 800 wide.
const std::vector<std::string> kEdges{"Top=1230", "Left=1815", "Height=9000", "Width=12000"};
const Rect kFileFrame{121, 82, 800, 600};
// Close of a minimised or maximised window: an eighth of the screen, the design size, state 2.
const Written kStateGeometry{kScreenHeight * kTwips / 8.0, kScreenWidth * kTwips / 8.0, 7410, 8115, 2};

// WindowState 1 with the edges before or after it in the file.
class MinimisedStart : public MainWindowPlacement, public ::testing::WithParamInterface<bool> {};

TEST_P(MinimisedStart, OpensIconicRestoresToTheFilesEdgesAndClosesWithTheStatesGeometry)
{
    std::vector<std::string> lines = kEdges;
    lines.insert(GetParam() ? lines.begin() : lines.end(), "WindowState=1");
    ASSERT_NO_FATAL_FAILURE(start(lines));
    EXPECT_EQ(desktop().wmState(main_), static_cast<unsigned long>(IconicState)) << "the window opens normal";
    EXPECT_FALSE(desktop().viewable(main_));

    desktop().activate(main_);
    expectFrame(kFileFrame, "restored");

    desktop().iconify(main_);
    EXPECT_TRUE(waitFor([&] { return desktop().wmState(main_) == IconicState; })) << "it does not minimise again";
    EXPECT_EQ(close(), kStateGeometry);
}

// (Xlib's Bool is a macro.)
INSTANTIATE_TEST_SUITE_P(KeyOrder, MinimisedStart, ::testing::Values(true, false),
                         [](const auto& row) { return row.param ? "StateFirst" : "StateLast"; });

TEST_F(MainWindowPlacement, AMaximisedStartRestoresToTheFilesEdges)
{
    std::vector<std::string> lines = kEdges;
    lines.push_back("WindowState=2");
    ASSERT_NO_FATAL_FAILURE(start(lines));
    ASSERT_TRUE(waitFor([&] { return desktop().hasState(main_, "_NET_WM_STATE_MAXIMIZED_VERT"); }))
        << "the window opens unmaximised";

    desktop().maximise(main_, false);
    expectFrame(kFileFrame, "first restore");
    // Maximised and restored again by the window manager alone.
    desktop().maximise(main_, true);
    ASSERT_TRUE(waitFor([&] { return desktop().frame(main_).width == kScreenWidth; })) << "it does not maximise again";
    desktop().maximise(main_, false);
    expectFrame(kFileFrame, "second restore");
    EXPECT_EQ(close(), edges(kFileFrame, 0));
}

// Sizes below the smallest the window takes: its frame's corner stands at Top and Left.
struct SmallCase {
    const char* name;
    std::vector<std::string> lines;
    int x, y;
};

void PrintTo(const SmallCase& c, std::ostream* out) { *out << c.name; }

class BelowTheSmallestSize : public MainWindowPlacement, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(BelowTheSmallestSize, PutsTheFramesCornerAtTheFilesEdgesAndWritesThemBack)
{
    const SmallCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(c.lines));
    Rect frame;
    EXPECT_TRUE(waitFor([&] {
        frame = desktop().frame(main_);
        return frame.x == c.x && frame.y == c.y;
    })) << "the frame stands " << frame;
    const Written written = close();
    EXPECT_EQ(written.top, c.y * kTwips);
    EXPECT_EQ(written.left, c.x * kTwips);
    EXPECT_EQ(written, edges(frame, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BelowTheSmallestSize,
    ::testing::Values(SmallCase{"Tiny", {"Top=1230", "Left=1815", "Height=100", "Width=50"}, 121, 82},
                      SmallCase{"AllZero", {"Top=0", "Left=0", "Height=0", "Width=0"}, 0, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MainWindowPlacement, ASizeBeyondTheScreenGivesAWindowThatFitsIt)
{
    ASSERT_NO_FATAL_FAILURE(start({"Top=1230", "Left=1815", "Height=999999", "Width=600000"}));
    const Rect area = desktop().workArea();
    // The window within the area, the device following the view once the window has its size.
    Rect frame, view;
    EXPECT_TRUE(waitFor([&] {
        frame = desktop().frame(main_);
        view = desktop().view(main_);
        return frame.width <= area.width && frame.height <= area.height && view.width > 0 &&
               device().width == view.width && device().height == view.height;
    })) << "a frame of " << frame << " on an area of " << area << "; the device " << device() << " for a view of "
        << view;
    // Its title bar on the screen.
    EXPECT_GE(frame.y, 0) << frame;
    EXPECT_LT(frame.y, kScreenHeight) << frame;
    EXPECT_LE(device().width, frame.width);
    EXPECT_LE(device().height, frame.height);
    EXPECT_EQ(close(), edges(frame, 0));
}

} // namespace placement
} // namespace
