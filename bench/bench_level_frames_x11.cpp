// Frames of OpenArena's q3dm6ish on an X window: the engine against Irrlicht 1.8's OpenGL driver on the same
// display, seen from the level's first two player starts with the same lens, size and curve tessellation.
// Each run draws 20 frames to warm up, then times 300 frames (the starts taking turns) and reports their
// median; both sides must draw the level, and their pictures of each start must show the same view.
// Needs a display; scripts/bench runs it under xvfb-run.
#include "bench/EngineFrameBench.h"
#include "bench/IrrlichtLevelView.h"

#include "engine/levels/BSPTree8.h"
#include "engine/platform/gfx/NativeWindow.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "engine/scene/Scene8.h"
#include "engine/scene/TextureFactory8.h"
#include "tests/support/OpenArenaGame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

namespace {

using Point = std::array<float, 3>;

constexpr const char* kMap = "q3dm6ish.bsp";
constexpr int kWarmUpFrames = 20;
constexpr int kTimedFrames = 300;
constexpr float kFieldOfViewDegrees = 70;
constexpr float kNearPlane = 1;
constexpr float kFarPlane = 20000;
constexpr float kEyeHeight = 26; // above a start's origin, as a player's eyes
constexpr std::chrono::milliseconds kListLife{600};

// A start's eye and a point ahead of it along its angle, in the level file's coordinates.
struct View {
    Point eye, target;
};

// Pictures as packed 0xRRGGBB pixels, rows from the top.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// The pictures of the two starts each side drew last, by window width, for the comparison of views.
struct Shots {
    std::array<Picture, 2> engine, irrlicht;
};
std::map<int64_t, Shots>& shots()
{
    static std::map<int64_t, Shots> s;
    return s;
}

float fieldOfView()
{
    return float(double(kFieldOfViewDegrees) * 3.141592 / 180.0); // as Scene8.SetViewFrustum turns it
}

// The first two info_player_deathmatch entities of the level.
std::vector<View> playerStarts(const qx::BSPTree8& level)
{
    std::vector<View> views;
    std::string text = level.GetEntityText();
    while (views.size() < 2) {
        const qx::EntitySearchResult found = level.FindNextEntityBlock("classname", "info_player_deathmatch", text);
        if (found.Block.empty()) break;
        const qx::QX_VECTOR3 o = qx::BSPTree8::ParseVector(qx::BSPTree8::GetEntityValue(found.Block, "origin"));
        const float a = std::atof(qx::BSPTree8::GetEntityValue(found.Block, "angle").c_str()) * 3.14159265f / 180;
        const Point eye{o.x, o.y, o.z + kEyeHeight};
        views.push_back({eye, {eye[0] + 100 * std::cos(a), eye[1] + 100 * std::sin(a), eye[2]}});
        text = found.Rest;
    }
    return views;
}

// Times frames of the two starts with draw(start): per start, half the warm-up frames untimed, then half the
// timed frames; the median of all timed frames is the iteration's time. The engine's culling follows a new
// camera from the frame after it moved, and keeps its list of visible faces for half a second while the
// camera stays in its cluster: after the first frame at a start, the warm-up waits longer than that.
void timeFrames(benchmark::State& state, const std::function<void(size_t)>& draw)
{
    for (auto _ : state) {
        std::vector<double> seconds;
        for (size_t k = 0; k < 2; ++k) {
            draw(k);
            std::this_thread::sleep_for(kListLife);
            for (int n = 1; n < kWarmUpFrames / 2; ++n) draw(k);
            for (int n = 0; n < kTimedFrames / 2; ++n) {
                const auto start = std::chrono::steady_clock::now();
                draw(k);
                seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
        }
        std::nth_element(seconds.begin(), seconds.begin() + kTimedFrames / 2, seconds.end());
        state.SetIterationTime(seconds[kTimedFrames / 2]);
    }
}

// Share of the pixels (every 4th in each direction) that are not black.
double litShare(const Picture& p)
{
    int lit = 0, all = 0;
    for (int32_t y = 0; y < p.height; y += 4)
        for (int32_t x = 0; x < p.width; x += 4, ++all)
            lit += (p.pixels[size_t(y) * size_t(p.width) + size_t(x)] & 0xF0F0F0u) != 0 ? 1 : 0;
    return all > 0 ? double(lit) / all : 0.0;
}

// The picture cut into kBlocks x kBlocks * 3 / 4 blocks: each block's mean luminance and mean edge strength
// (luminance steps to the right and downward neighbours).
constexpr int kBlocks = 40;
struct BlockMeans {
    std::vector<double> luminance, edges;
};
BlockMeans blockMeans(const Picture& p)
{
    const auto lum = [&](int32_t x, int32_t y) {
        const uint32_t c = p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
        return 0.299 * double((c >> 16) & 255) + 0.587 * double((c >> 8) & 255) + 0.114 * double(c & 255);
    };
    const int32_t side = p.width / kBlocks, rows = p.height / side;
    BlockMeans m{std::vector<double>(size_t(kBlocks * rows)), std::vector<double>(size_t(kBlocks * rows))};
    for (int32_t y = 0; y + 1 < rows * side; ++y)
        for (int32_t x = 0; x + 1 < kBlocks * side; ++x) {
            const size_t b = size_t(y / side) * kBlocks + size_t(x / side);
            const double l = lum(x, y);
            m.luminance[b] += l;
            m.edges[b] += std::abs(lum(x + 1, y) - l) + std::abs(lum(x, y + 1) - l);
        }
    return m;
}

// Normalised cross-correlation: 1 for the same pattern at any brightness and contrast.
double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i] / double(a.size());
        mb += b[i] / double(a.size());
    }
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// Whether the two sides' pictures of each start show the same view, once both sides have drawn at this width:
// the engines light and tint the level differently (Irrlicht scales its lightmaps by four), so the pictures
// are compared by the pattern of their brightness and edges over blocks. Pictures of the same view correlate
// at about 0.93 to 0.97 on both measures, of the two different starts at 0.2 to 0.36.
// `least` takes the lowest correlation compared.
constexpr double kSameView = 0.8;
bool sameViews(int64_t width, std::string& why, double& least)
{
    const Shots& s = shots()[width];
    for (size_t k = 0; k < 2; ++k) {
        const Picture &a = s.engine[k], &b = s.irrlicht[k];
        if (a.pixels.empty() || b.pixels.empty()) return true; // the other side has not run yet
        if (a.width != b.width || a.height != b.height) {
            why = "pictures of different sizes";
            return false;
        }
        const BlockMeans ma = blockMeans(a), mb = blockMeans(b);
        const double luminance = correlation(ma.luminance, mb.luminance), edges = correlation(ma.edges, mb.edges);
        least = std::min({least, luminance, edges});
        if (luminance < kSameView || edges < kSameView) {
            why = "start " + std::to_string(k + 1) + ": brightness correlates at " + std::to_string(luminance) +
                  ", edges at " + std::to_string(edges);
            return false;
        }
    }
    return true;
}

// Stores a side's pictures and checks them against the other side's; a failed check ends the run's state.
void keepPictures(benchmark::State& state, bool engineSide, std::array<Picture, 2> pictures)
{
    for (const Picture& p : pictures)
        if (litShare(p) < 0.5) {
            state.SkipWithError("the level was not drawn (the picture is mostly background)");
            return;
        }
    Shots& s = shots()[state.range(0)];
    (engineSide ? s.engine : s.irrlicht) = std::move(pictures);
    std::string why;
    double least = 1;
    if (!sameViews(state.range(0), why, least)) state.SkipWithError(("the two engines' views differ: " + why).c_str());
    else if (least < 1) state.counters["same_view"] = least;
}

int32_t heightOf(int64_t width)
{
    return int32_t(width * 3 / 4);
}

// The engine on a client's window, the level loaded as a client loads it.
struct EngineLevel {
    qxbench::BenchFolder folder;
    std::unique_ptr<qx::gfx::NativeWindow> window;
    std::unique_ptr<qx::Quillmaren8> engine;
    std::shared_ptr<qx::Scene8> scene;
    std::shared_ptr<qx::BSPTree8> level;
    std::vector<View> views;
    std::filesystem::path previousFolder = std::filesystem::current_path();

    EngineLevel(int32_t width, int32_t height, std::string game)
    {
        setenv("QX_HEADLESS", "0", 1);
        if (!qx::gfx::displayReachable()) return;
        window = std::make_unique<qx::gfx::NativeWindow>(width, height, false, "engine level frames");
        engine = std::make_unique<qx::Quillmaren8>();
        engine->SetDebugFile(folder.path + "/debug.txt");
        if (!engine->Init3DWindowedMode(window->id(), false)) return;
        // The level's textures in X8R8G8B8, as the figures of bench/README.md were measured.
        qx::TextureFactory8().SetTextureMode(qx::QX_TEXTUREMODE_32BITS);
        engine->SetSearchDirectory(game);
        scene = qx::Scene8::create();
        scene->SetViewFrustum(kFieldOfViewDegrees, kFarPlane);
        level = qx::BSPTree8::create();
        // Irrlicht's loader cuts every curve piece into 8 x 8 quads: two control-point steps of four.
        level->SetCurvePrecision(qx::QX_CURVE_HIGH);
        std::string map = "maps/" + std::string(kMap);
        level->Load(map);
        // Irrlicht draws the level's faces one-sided; the engine draws Quake 3 levels double-sided until
        // asked otherwise, so it is asked to cull as Irrlicht does: the same picture, the same work.
        level->SetParameters(level->UseLightMaps, level->UsePVSInfo, qx::QX_FRONT_CULL, level->DisplaySky);
        views = playerStarts(*level);
    }
    ~EngineLevel()
    {
        level.reset();
        scene.reset();
        engine.reset();
        window.reset();
        std::error_code ec;
        std::filesystem::current_path(previousFolder, ec);
    }

    qx::QX_VECTOR3 world(const Point& p) const
    {
        qx::QX_VECTOR3 v{p[0], p[1], p[2]};
        return level->LevelToWorld(v);
    }

    // One frame from start k; the faces drawn.
    int32_t frame(size_t k)
    {
        const qx::QX_VECTOR3 eye = world(views[k].eye), target = world(views[k].target);
        engine->Clear();
        scene->SetCamera(eye.x, eye.y, eye.z, target.x, target.y, target.z);
        level->Render();
        const int32_t drawn = qx::engineState().core.TriangleCount;
        engine->RenderToScreen();
        return drawn;
    }

    Picture picture() const
    {
        const qx::gfx::SurfaceData s = qx::engineState().device.Device3D->ReadBackBuffer();
        Picture p{s.width, s.height, std::vector<uint32_t>(size_t(s.width) * size_t(s.height))};
        for (size_t i = 0; i < p.pixels.size(); ++i) {
            const uint8_t* b = s.bytes.data() + i * 4; // X8R8G8B8: blue first
            p.pixels[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
        }
        return p;
    }
};

void BM_EngineLevelFrame(benchmark::State& state)
{
    const std::string game = qxtest::openArenaGame(kMap, std::filesystem::temp_directory_path() / "qx-bench-level-frames");
    if (game.empty()) {
        state.SkipWithError("sample data missing: run ./scripts/sample-data");
        return;
    }
    EngineLevel e(int32_t(state.range(0)), heightOf(state.range(0)), game);
    if (!e.level || e.views.size() < 2) {
        state.SkipWithError(e.engine ? "the level or its starts did not load" : "no engine on a window (no display?)");
        return;
    }
    int32_t drawn = 0;
    timeFrames(state, [&](size_t k) { drawn = std::max(drawn, e.frame(k)); });
    std::array<Picture, 2> pictures;
    for (size_t k = 0; k < 2; ++k) {
        e.frame(k);
        std::this_thread::sleep_for(kListLife);
        e.frame(k);
        pictures[k] = e.picture();
    }
    if (drawn <= 0) state.SkipWithError("no triangles drawn");
    state.counters["triangles"] = drawn;
    keepPictures(state, true, std::move(pictures));
}

void BM_IrrlichtLevelFrame(benchmark::State& state)
{
    const std::string game = qxtest::openArenaGame(kMap, std::filesystem::temp_directory_path() / "qx-bench-level-frames");
    if (game.empty()) {
        state.SkipWithError("sample data missing: run ./scripts/sample-data");
        return;
    }
    // The starts as the engine reads them (no display needed for that).
    std::vector<View> views;
    {
        qx::engineState().core.DebugFileName = "/dev/null";
        qx::engineState().device.Device3D = std::make_shared<qx::gfx::RecordingDevice>();
        auto level = qx::BSPTree8::create();
        std::string map = game + "/maps/" + kMap;
        level->Load(map, false, false);
        views = playerStarts(*level);
        level.reset();
        qx::engineState().device.Device3D.reset();
    }
    qxbench::IrrlichtLevelView irr(int32_t(state.range(0)), heightOf(state.range(0)), game + "/maps/" + kMap, game);
    if (!irr.started() || views.size() < 2) {
        state.SkipWithError("no Irrlicht OpenGL device or level (no display?)");
        return;
    }
    irr.setLens(fieldOfView(), kNearPlane, kFarPlane);
    uint32_t drawn = 0;
    timeFrames(state, [&](size_t k) {
        irr.look(views[k].eye, views[k].target);
        drawn = std::max(drawn, irr.frame());
    });
    std::array<Picture, 2> pictures;
    for (size_t k = 0; k < 2; ++k) {
        irr.look(views[k].eye, views[k].target);
        pictures[k].width = int32_t(state.range(0));
        pictures[k].height = heightOf(state.range(0));
        irr.frame(&pictures[k].pixels);
    }
    if (drawn == 0) state.SkipWithError("no triangles drawn");
    state.counters["triangles"] = drawn;
    keepPictures(state, false, std::move(pictures));
}

} // namespace

BENCHMARK(BM_EngineLevelFrame)->Arg(640)->Arg(1280)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrrlichtLevelFrame)->Arg(640)->Arg(1280)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
