// The engine as a client drives it: one Quillmaren8 started offscreen or on a window, frames drawn between
// Clear and RenderToScreen, the pixels a user would see, screenshots into the build tree, and the debug log.
#pragma once

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/MessageBoxHandler.h"
#include "engine/core/Quillmaren8.h"
#include "engine/overlay/ErrorHandler8.h"
#include "engine/platform/gfx/NativeWindow.h"
#include "tests/support/SurfacePixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace e2etest {

using namespace qx;

// What a frame shows, read back from the device offscreen or from the window under a display.
using Picture = gfx::SurfaceData;

// A picture of packed ARGB window pixels, so that the checked pixel helper reads both alike.
inline Picture pictureOf(const std::vector<uint32_t>& argb, int32_t width, int32_t height)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.format = gfx::FMT_X8R8G8B8;
    p.pitch = width * 4;
    p.bytes.resize(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i)
        for (size_t k = 0; k < 4; ++k) p.bytes[i * 4 + k] = static_cast<uint8_t>(argb[i] >> (8 * k));
    return p;
}

// Share of the sampled pixels (every 4th in each direction) that are not black.
inline double litShare(const Picture& p)
{
    int lit = 0, all = 0;
    for (int y = 0; y < p.height; y += 4)
        for (int x = 0; x < p.width; x += 4, ++all)
            if ((qxtest::rgb32(p, x, y) & 0xF0F0F0u) != 0) ++lit;
    return all > 0 ? double(lit) / all : 0.0;
}

// Share of the sampled pixels that differ by more than 24 in some channel between two pictures.
inline double changedShare(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height) {
        ADD_FAILURE() << "pictures of different sizes";
        return 0;
    }
    int changed = 0, all = 0;
    for (int y = 0; y < a.height; y += 4)
        for (int x = 0; x < a.width; x += 4, ++all) {
            const uint32_t ca = qxtest::rgb32(a, x, y), cb = qxtest::rgb32(b, x, y);
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((ca >> shift) & 255) - int((cb >> shift) & 255)) > 24) {
                    ++changed;
                    break;
                }
        }
    return all > 0 ? double(changed) / all : 0.0;
}

// Whether some sampled pixel of the area is near the colour (within 40 a channel).
inline bool showsColour(const Picture& p, int x0, int y0, int w, int h, uint32_t rgb)
{
    if (!qxtest::areaOnSurface(x0, y0, w, h, p.width, p.height)) return false;
    for (int y = y0; y < y0 + h; y += 2)
        for (int x = x0; x < x0 + w; x += 2) {
            const uint32_t c = qxtest::rgb32(p, x, y);
            bool near = true;
            for (int shift = 0; shift < 24; shift += 8)
                near = near && std::abs(int((c >> shift) & 255) - int((rgb >> shift) & 255)) <= 40;
            if (near) return true;
        }
    return false;
}

// Whether text holds pattern somewhere, a '*' in the pattern standing for any run of characters but blanks.
inline bool containsGlob(const std::string& text, const std::string& pattern)
{
    const std::function<bool(size_t, size_t)> at = [&](size_t t, size_t p) {
        if (p == pattern.size()) return true;
        if (pattern[p] == '*') {
            for (size_t k = t; k <= text.size(); ++k) {
                if (at(k, p + 1)) return true;
                if (k < text.size() && text[k] == ' ') return false;
            }
            return false;
        }
        return t < text.size() && text[t] == pattern[p] && at(t + 1, p + 1);
    };
    for (size_t start = 0; start < text.size(); ++start)
        if (at(start, 0)) return true;
    return false;
}

class EngineRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        folder_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qxe2e-XXXXXX";
        ASSERT_NE(::mkdtemp(folder_.data()), nullptr);
        previousFolder_ = std::filesystem::current_path();
        previousBox_ = MessageBoxHandler::setHandler([this](const std::string& text, const std::string& title, int32_t) {
            boxes_.push_back(title + ": " + text);
            return 1;
        });
        engine = std::make_unique<Quillmaren8>();
        engine->SetDebugFile(log());
        // Run-time errors the engine reports are collected, not shown.
        errors_ = std::make_shared<ErrorHandler8>();
        errors_->OnError = [this](int32_t& number, std::string& place, std::string& description, bool& cancel) {
            reported_.push_back(place + " (" + std::to_string(number) + "): " + description);
            cancel = true;
        };
        errors_->Register();
        engine->SetDebugMode(true);
    }
    void TearDown() override
    {
        errors_->Unregister();
        engine.reset();
        clientWindow_.reset();
        MessageBoxHandler::setHandler(previousBox_);
        std::error_code ec;
        std::filesystem::current_path(previousFolder_, ec);
        std::filesystem::remove_all(folder_, ec);
    }

    // Starts the engine at width x height: offscreen, or on a client's window under the display.
    void start(int32_t width, int32_t height, bool onWindow)
    {
        setenv("QX_HEADLESS", onWindow ? "0" : "1", 1);
        if (onWindow) {
            clientWindow_ = std::make_unique<gfx::NativeWindow>(width, height, false, "engine e2e");
            ASSERT_TRUE(engine->Init3DWindowedMode(clientWindow_->id(), false)) << logText();
            window_ = clientWindow_->id();
            return;
        }
        engine->SetEngineMode(width, height, 32, true);
        ASSERT_TRUE(engine->Initialize(0)) << logText();
    }

    // One frame: cleared, drawn by `draw`, ended; then what the user sees of it.
    Picture frame(const std::function<void()>& draw)
    {
        engine->Clear();
        draw();
        engine->RenderToScreen();
        if (window_ == 0) return engineState().device.Device3D->ReadBackBuffer();
        return shownOnWindow(draw);
    }

    // Frame after frame, `draw(n)` drawing the n-th; the pictures, and a screenshot of the last in the build tree.
    std::vector<Picture> frames(int count, const std::string& shot, const std::function<void(int)>& draw)
    {
        std::vector<Picture> out;
        // Culling follows the camera at each frame end, as the engine specifies: the camera's first
        // frame is drawn once before the pictures count.
        frame([&] { draw(0); });
        for (int n = 0; n < count; ++n) out.push_back(frame([&] { draw(n); }));
        const std::filesystem::path file = shotFolder() / (shot + (window_ != 0 ? "-window" : "-offscreen") + ".bmp");
        std::filesystem::remove(file);
        engine->ScreenShot(file.string());
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        return out;
    }

    // Every log line and run-time error report that names an error must hold one of `expected`, and no
    // message box came up.
    void expectCleanLog(const std::vector<std::string>& expected = {})
    {
        std::ifstream in(log());
        int unexpected = 0;
        for (std::string line; std::getline(in, line);) {
            std::string upper = line;
            std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
            if (upper.find("ERROR") == std::string::npos && upper.find("FAIL") == std::string::npos) continue;
            if (!matchesAny(line, expected) && ++unexpected <= 20) ADD_FAILURE() << "log: " << line;
        }
        EXPECT_EQ(unexpected, 0);
        for (const std::string& r : reported_)
            if (!matchesAny(r, expected)) ADD_FAILURE() << "run-time error: " << r;
        for (const std::string& b : boxes_) ADD_FAILURE() << "message box: " << b;
    }

    static bool matchesAny(const std::string& text, const std::vector<std::string>& patterns)
    {
        return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return containsGlob(text, p); });
    }

    std::string log() const { return folder_ + "/debug8.txt"; }
    std::string logText() const
    {
        std::ifstream in(log());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    const std::string& folder() const { return folder_; }
    bool onWindow() const { return window_ != 0; }

    std::unique_ptr<Quillmaren8> engine;

private:
    static std::filesystem::path shotFolder()
    {
        const char* bin = std::getenv("QX_BUILD_BIN");
        const std::filesystem::path f = std::filesystem::path(bin && *bin ? bin : "/tmp") / ".." / "e2e-shots";
        std::filesystem::create_directories(f);
        return f;
    }

    // The window's pixels once the server holds the frame: the picture is presented again until the
    // window shows the back buffer's centre, as other programs may share the display.
    Picture shownOnWindow(const std::function<void()>& draw)
    {
        const Picture back = engineState().device.Device3D->ReadBackBuffer();
        const uint32_t wanted = qxtest::rgb32(back, back.width / 2, back.height / 2);
        Picture shown;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (std::chrono::steady_clock::now() < end) {
            gfx::raiseWindow(window_);
            int32_t w = 0, h = 0;
            const std::vector<uint32_t> px = gfx::readWindowPixels(window_, w, h);
            if (!px.empty() && px.size() == size_t(w) * size_t(h)) {
                shown = pictureOf(px, w, h);
                if (w == back.width && h == back.height && showsColour(shown, w / 2, h / 2, 1, 1, wanted)) return shown;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            engine->Clear();
            draw();
            engine->RenderToScreen();
        }
        ADD_FAILURE() << "the window did not show the frame within three minutes";
        return shown;
    }

    std::string folder_;
    std::filesystem::path previousFolder_;
    MessageBoxHandler::Handler previousBox_;
    std::shared_ptr<ErrorHandler8> errors_;
    std::vector<std::string> reported_, boxes_;
    std::unique_ptr<gfx::NativeWindow> clientWindow_;
    int32_t window_ = 0;
};

} // namespace e2etest
