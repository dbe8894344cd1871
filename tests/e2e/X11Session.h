// Driving a real program on the X display as a user would: spawning it, finding, focusing and
// reading its windows, typing and clicking through XTEST (xdotool), and screenshots (xwd).
#pragma once

#include "tests/support/SurfacePixels.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long one step of the program may take on a machine whose cores are all busy: far more than it needs,
// since only a step that never ends reaches it.
inline constexpr milliseconds kStepLimit{180000};

// Polls until done() holds or the limit passes; true when it held.
inline bool waitFor(const std::function<bool()>& done, milliseconds limit = kStepLimit)
{
    const auto end = Clock::now() + limit;
    milliseconds pause{5};
    while (true) {
        if (done()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, milliseconds{100});
    }
}

// A spawned process; killed when it is dropped while still running.
class Process {
public:
    // argv[0] is the program's path; env holds "NAME=value" entries added to this process's
    // environment; output receives stdout and stderr ("" leaves stdout a pipe the caller reads); folder
    // is its current folder ("" keeps this process's).
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            const std::string& output = "", const std::string& folder = "")
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& mine) {
                return mine.substr(0, mine.find('=')) == name;
            });
            if (!replaced) environment.push_back(entry);
        }
        environment.insert(environment.end(), env.begin(), env.end());

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipeFds[2] = {-1, -1};
        if (output.empty()) {
            if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pipeFds[1] >= 0) close(pipeFds[1]);
        out_ = pipeFds[0];
    }
    ~Process()
    {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() const { return started() && !exited_; }
    int status() const { return status_; }

    // Reads stdout to its end and waits for the exit; false (the process killed) when the limit passes.
    bool finish(milliseconds limit, std::string* stdoutText = nullptr)
    {
        const auto end = Clock::now() + limit;
        if (out_ >= 0) {
            char buffer[65536];
            while (true) {
                const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
                if (left <= 0) return killNow();
                pollfd p{out_, POLLIN, 0};
                if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
                const ssize_t n = read(out_, buffer, sizeof buffer);
                if (n <= 0) break;
                if (stdoutText != nullptr) stdoutText->append(buffer, static_cast<size_t>(n));
            }
        }
        return waitExit(std::chrono::duration_cast<milliseconds>(end - Clock::now()));
    }

    // One line of stdout without its end; empty when none comes within the limit or the output ends first.
    std::string readLine(milliseconds limit)
    {
        const auto end = Clock::now() + limit;
        std::string line;
        while (out_ >= 0) {
            const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
            if (left <= 0) return {};
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char ch = 0;
            if (read(out_, &ch, 1) != 1) return {};
            if (ch == '\n') return line;
            line += ch;
        }
        return {};
    }

    // Sends the signal and waits for the exit; false when the limit passes.
    bool stop(int sig, milliseconds limit)
    {
        if (!running()) return false;
        kill(pid_, sig);
        return waitExit(limit);
    }

    // Waits for the exit; false when the limit passes (the process goes on).
    bool waitExit(milliseconds limit)
    {
        if (!started()) return false;
        return waitFor(
            [this] {
                if (exited_) return true;
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    exited_ = true;
                    status_ = status;
                }
                return exited_;
            },
            limit);
    }

private:
    bool killNow()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        exited_ = true;
        return false;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

// Runs a helper tool to its end; its stdout, or nothing when it failed or ran past the limit.
struct ToolResult {
    bool ok = false;
    std::string out;
};

inline ToolResult runTool(const std::vector<std::string>& argv, milliseconds limit = kStepLimit)
{
    Process p(argv);
    ToolResult r;
    if (!p.started()) return r;
    r.ok = p.finish(limit, &r.out) && WIFEXITED(p.status()) && WEXITSTATUS(p.status()) == 0;
    return r;
}

inline std::string trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// ---- windows

using WindowId = unsigned long;

// The visible top-level windows whose title matches the regular expression (child windows of a
// native widget carry their window's title too).
inline std::vector<WindowId> findWindows(const std::string& title)
{
    const ToolResult r = runTool({"xdotool", "search", "--maxdepth", "1", "--onlyvisible", "--name", title});
    std::vector<WindowId> ids;
    std::istringstream in(r.out);
    for (WindowId id = 0; in >> id;) ids.push_back(id);
    return ids;
}

// The visible top-level windows of a program by its window class, popup menus included.
inline std::vector<WindowId> findClassWindows(const std::string& windowClass)
{
    const ToolResult r = runTool({"xdotool", "search", "--maxdepth", "1", "--onlyvisible", "--class", windowClass});
    std::vector<WindowId> ids;
    std::istringstream in(r.out);
    for (WindowId id = 0; in >> id;) ids.push_back(id);
    return ids;
}

// Waits until a visible top-level window with the title exists; 0 when none comes within the limit. Each
// look is a search of its own: one search fails outright when a window it walks goes away meanwhile (a
// menu closing on a busy machine), which a single waiting search would take for the end.
inline WindowId waitWindow(const std::string& title, milliseconds limit = kStepLimit)
{
    WindowId id = 0;
    waitFor([&] {
        const ToolResult r = runTool({"xdotool", "search", "--maxdepth", "1", "--onlyvisible", "--limit", "1", "--name", title});
        std::istringstream in(r.out);
        in >> id;
        return id != 0;
    }, limit);
    return id;
}

// Waits until no visible window has the title.
inline bool waitNoWindow(const std::string& title, milliseconds limit = kStepLimit)
{
    return waitFor([&] { return findWindows(title).empty(); }, limit);
}

inline std::string windowTitle(WindowId id)
{
    return trim(runTool({"xdotool", "getwindowname", std::to_string(id)}).out);
}

inline bool waitTitle(WindowId id, const std::string& title, milliseconds limit = kStepLimit)
{
    return waitFor([&] { return windowTitle(id) == title; }, limit);
}

// Gives the window the keyboard focus (there is no window manager to do it).
inline bool focus(WindowId id)
{
    return runTool({"xdotool", "windowfocus", "--sync", std::to_string(id)}).ok;
}

// ---- keyboard and mouse through XTEST

// Key combinations in xdotool's names ("alt+f", "n", "Return"), pressed one after the other.
inline bool keys(const std::vector<std::string>& combos)
{
    std::vector<std::string> argv{"xdotool", "key", "--delay", "30"};
    argv.insert(argv.end(), combos.begin(), combos.end());
    return runTool(argv).ok;
}

inline bool typeText(const std::string& text)
{
    return runTool({"xdotool", "type", "--delay", "15", "--", text}).ok;
}

// Moves the pointer to a point of a window (relative to its top left corner). Not --sync: that waits
// for a motion, forever when the pointer is there already.
inline bool mouseMove(WindowId id, int x, int y)
{
    return runTool({"xdotool", "mousemove", "--window", std::to_string(id), std::to_string(x),
                    std::to_string(y)})
        .ok;
}

// Moves the pointer to a point of the screen.
inline bool mouseMoveScreen(int x, int y)
{
    return runTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}).ok;
}

inline bool mouseButton(bool down, int button = 1)
{
    return runTool({"xdotool", down ? "mousedown" : "mouseup", std::to_string(button)}).ok;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window's place on the screen and size.
inline Geometry windowGeometry(WindowId id)
{
    const ToolResult r = runTool({"xdotool", "getwindowgeometry", "--shell", std::to_string(id)});
    Geometry g;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value;
        if (key == "Y") g.y = value;
        if (key == "WIDTH") g.width = value;
        if (key == "HEIGHT") g.height = value;
    }
    return g;
}

struct InnerWindow {
    WindowId id = 0;
    Geometry geometry;
};

// The largest window nested at least two levels inside a top-level window (a native view inside the
// window's client area), its place relative to the top-level window; id 0 when there is none.
inline InnerWindow largestInnerWindowOf(WindowId id)
{
    const ToolResult r = runTool({"xwininfo", "-tree", "-id", std::to_string(id)});
    const Geometry top = windowGeometry(id);
    InnerWindow best;
    size_t shallowest = std::string::npos;
    std::vector<std::pair<size_t, InnerWindow>> windows;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        const size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos || line.compare(indent, 2, "0x") != 0) continue;
        // "... 541x421+0+2  +0+50": size and place in the parent, then the place on the screen.
        const size_t abs = line.find_last_of(' ');
        const size_t size = line.find_last_of(' ', line.find_last_not_of(' ', abs));
        InnerWindow w;
        w.id = std::strtoul(line.c_str() + indent, nullptr, 16);
        Geometry& g = w.geometry;
        if (std::sscanf(line.c_str() + size + 1, "%dx%d", &g.width, &g.height) != 2) continue;
        if (std::sscanf(line.c_str() + abs + 1, "%d%d", &g.x, &g.y) != 2) continue;
        g.x -= top.x;
        g.y -= top.y;
        windows.emplace_back(indent, w);
        shallowest = std::min(shallowest, indent);
    }
    for (const auto& [indent, w] : windows) {
        const Geometry& g = w.geometry;
        if (indent > shallowest && g.width * g.height > best.geometry.width * best.geometry.height) best = w;
    }
    return best;
}

// The largest inner window's place relative to the top-level window; empty when there is none.
inline Geometry largestInnerWindow(WindowId id) { return largestInnerWindowOf(id).geometry; }

// ---- screenshots

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB, rows from the top
    std::string xwd;           // the file as xwd wrote it

    // 0 after a failure naming the pixel and the shot's size when the shot does not hold it.
    uint32_t at(int x, int y) const
    {
        if (!qxtest::onSurface(x, y, width, height)) return 0;
        return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    bool empty() const { return rgb.empty(); }
};

namespace detail {

inline uint32_t be32(const std::string& s, size_t at)
{
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

inline int shiftOf(uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// A 24- or 32-bit true-colour ZPixmap dump as xwd writes it; empty for anything else.
inline Image parseXwd(std::string data)
{
    Image img;
    if (data.size() < 100) return img;
    const uint32_t headerSize = be32(data, 0);
    const uint32_t format = be32(data, 8);
    const uint32_t depth = be32(data, 12);
    const uint32_t width = be32(data, 16);
    const uint32_t height = be32(data, 20);
    const uint32_t byteOrder = be32(data, 28);
    const uint32_t bitsPerPixel = be32(data, 44);
    const uint32_t bytesPerLine = be32(data, 48);
    const uint32_t redMask = be32(data, 56);
    const uint32_t greenMask = be32(data, 60);
    const uint32_t blueMask = be32(data, 64);
    const uint32_t colours = be32(data, 76);
    if (format != 2 || depth < 24 || (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0 ||
        width > 8192 || height > 8192 || headerSize > data.size() || colours > 65536) {
        return img;
    }
    // Pixels of depth 24 are stored in 4 bytes unless the rows are packed tighter.
    const uint32_t pixelBytes = bitsPerPixel == 32 || bytesPerLine >= width * 4 ? 4 : 3;
    if (bytesPerLine < width * pixelBytes) return img;
    const size_t pixels = size_t{headerSize} + size_t{colours} * 12;
    if (data.size() < pixels + size_t{bytesPerLine} * height) return img;
    img.width = static_cast<int>(width);
    img.height = static_cast<int>(height);
    img.rgb.resize(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = pixels + size_t{y} * bytesPerLine + size_t{x} * pixelBytes;
            const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(data[at + i])); };
            uint32_t v = 0;
            for (uint32_t i = 0; i < pixelBytes; ++i) {
                v |= byteOrder == 0 ? b(i) << (8 * i) : b(i) << (8 * (pixelBytes - 1 - i));
            }
            const uint32_t r = (v & redMask) >> shiftOf(redMask);
            const uint32_t g = (v & greenMask) >> shiftOf(greenMask);
            const uint32_t bl = (v & blueMask) >> shiftOf(blueMask);
            img.rgb[size_t{y} * width + x] = (r & 0xff) << 16 | (g & 0xff) << 8 | (bl & 0xff);
        }
    }
    img.xwd = std::move(data);
    return img;
}

} // namespace detail

// The window's own content (parts covered by other windows as the window last drew them); empty when
// it cannot be read.
inline Image screenshot(WindowId id)
{
    const ToolResult r = runTool({"xwd", "-silent", "-id", std::to_string(id)});
    if (!r.ok) return {};
    return detail::parseXwd(r.out);
}

// What the screen shows over a window (windows on top of it included), as a shot of the window's size.
inline Image screenOver(WindowId id)
{
    const Image root = detail::parseXwd(runTool({"xwd", "-silent", "-root"}).out);
    const Geometry g = windowGeometry(id);
    Image img;
    if (root.empty() || g.width <= 0 || g.height <= 0) return img;
    img.width = g.width;
    img.height = g.height;
    img.rgb.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height), 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.x + x >= 0 && g.x + x < root.width && g.y + y >= 0 && g.y + y < root.height)
                img.rgb[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] = root.at(g.x + x, g.y + y);
    return img;
}

// Takes shots of the window until one satisfies done(); that shot, or the last one taken.
inline Image waitShot(WindowId id, const std::function<bool(const Image&)>& done, bool* ok = nullptr,
                      milliseconds limit = kStepLimit)
{
    Image shot;
    const bool held = waitFor(
        [&] {
            shot = screenshot(id);
            return !shot.empty() && done(shot);
        },
        limit);
    if (ok != nullptr) *ok = held;
    return shot;
}

// How many pixels of a rectangle differ between two shots of the same size; SIZE_MAX when the sizes
// differ or the rectangle is not on them (a failure names both).
inline size_t changedPixels(const Image& a, const Image& b, const Geometry& area)
{
    if (a.width != b.width || a.height != b.height) return SIZE_MAX;
    if (!qxtest::areaOnSurface(area.x, area.y, area.width, area.height, a.width, a.height)) return SIZE_MAX;
    size_t n = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) n += a.at(x, y) != b.at(x, y) ? 1 : 0;
    return n;
}

// How many distinct colours a rectangle of the shot holds (a blank area holds one).
inline size_t colourCount(const Image& img, const Geometry& area)
{
    if (!qxtest::areaOnSurface(area.x, area.y, area.width, area.height, img.width, img.height)) return 0;
    std::vector<uint32_t> seen;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) seen.push_back(img.at(x, y));
    std::sort(seen.begin(), seen.end());
    return static_cast<size_t>(std::unique(seen.begin(), seen.end()) - seen.begin());
}

// Writes part of a shot as a PNG of at most maxWidth pixels across (ImageMagick's convert).
inline bool savePng(const Image& img, const Geometry& area, const std::string& path, int maxWidth,
                    const std::string& scratchFolder)
{
    if (img.xwd.empty()) return false;
    const std::string dump = scratchFolder + "/shot.xwd";
    {
        std::ofstream out(dump, std::ios::binary);
        out << img.xwd;
        if (!out) return false;
    }
    const std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                             std::to_string(area.x) + "+" + std::to_string(area.y);
    return runTool({"convert", "xwd:" + dump, "-crop", crop, "+repage", "-resize", std::to_string(maxWidth) + "x>",
                    "-strip", "png:" + path})
        .ok;
}

} // namespace e2e
