// The whole generation pipeline with every stage on, against one pass over the same grid measured
// in the same run (reported as the counter "x_one_pass"); and each stage on a 129 x 129 grid
// (BM_Stage/<name>) against a plain loop of the same algorithm over plain arrays (BM_Plain/<name>),
// each run from the same heights.
#include "editor/terrain/Circles.h"
#include "editor/terrain/DiamondSquare.h"
#include "editor/terrain/FaultLines.h"
#include "editor/terrain/GenerationRandom.h"
#include "editor/terrain/HeightMapImage.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/NeutralizationPasses.h"
#include "editor/terrain/NewMapPipeline.h"
#include "editor/terrain/ParticleDeposition.h"
#include "editor/terrain/Slope.h"
#include "editor/terrain/SmoothingPasses.h"
#include "editor/terrain/TerrainGrid.h"
#include "runtime/RandomSource.h"
#include "runtime/Rounding.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Engine steps that do nothing, so only the terrain work is measured.
class QuietEngine : public GenerationEngineSteps {
public:
    // The pipeline's debug lines land here and are dropped, so building or logging that text adds
    // no time outside the terrain work.
    void AddToDebug(const std::string&) override {}
    void SetCaption(const std::string&) override {}
};

// Each flag the pipeline reads for a stage is switched on, on a square grid of points x points
// with Size 128. X and Y are int16_t, so a points value above 32767 would not fit.
NewMapSettings everyStage(int points)
{
    NewMapSettings s;
    s.X = static_cast<int16_t>(points);
    s.Y = static_cast<int16_t>(points);
    s.Size = 128;
    s.Fractal = 1;
    s.DiamondSquare = 1;
    s.Particle = 1;
    s.Circle = 1;
    s.Fault = 1;
    s.Slope = 1;
    s.BitMap = 1;
    s.BitMapPath = "bench.bmp";
    s.BitMapInvertColors = 1;
    s.Normalize = 1;
    s.FlattenToZero = 1;
    s.Smooth = 1;
    return s;
}

// A 64 x 64 gradient: red grows with x, green with y and blue with x + y, each from 0 to 252
// (pixel 63,63 is 252,252,252). The result is stretched by HeightMapImage::StretchToPreview, as
// the pipeline expects its preview image.
QImage preview()
{
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) image.setPixelColor(x, y, QColor(x * 4, y * 4, (x + y) * 2));
    }
    return HeightMapImage::StretchToPreview(image);
}

// Seconds of one radial smoothing pass over the grid the last run left, the best of several.
double onePass(int points)
{
    // onePass works on whatever grid ModVariables holds, so it must be called after the pipeline
    // has built a grid of this size. The scratch buffer is sized to match.
    rt::Array1<float> scratch(static_cast<size_t>(points) * points);
    NoProgress none;
    double best = 1e9;
    // Each pass smooths the heights the previous pass left, but the amount of work stays the same.
    // Keeping the minimum of 20 passes leaves out the slow outliers.
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        SmoothingPasses::Pass("RAD", 1, scratch, none);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// Each Run is also timed with steady_clock, so the average per run can be divided by one smoothing
// pass on the same grid.
void BM_FullPipeline(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const NewMapSettings settings = everyStage(points);
    const QImage image = preview();
    QuietEngine engine;
    NoProgress progress;
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto refusal = NewMapPipeline::Run(settings, image, progress, engine);
        benchmark::DoNotOptimize(refusal);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        total += took.count();
        ++runs;
    }
    // The baseline is taken after the timed loop, on the grid the last pipeline run left behind.
    // With no iterations, runs is 0 and the counter is 0.
    const double baseline = onePass(points);
    state.counters["points"] = static_cast<double>(points) * points;
    // For example, 120 ms per pipeline run against a 2 ms pass gives x_one_pass = 60.
    state.counters["x_one_pass"] = runs > 0 && baseline > 0 ? (total / static_cast<double>(runs)) / baseline : 0;
}

BENCHMARK(BM_FullPipeline)->Arg(65)->Arg(129)->Arg(181)->Unit(benchmark::kMillisecond);


// ---- One stage at a time against a plain loop of the same algorithm.

constexpr int kStagePoints = 129;

// The grid of every stage bench, with uneven heights on the default grid step.
struct StageGrid {
    // Start heights in point order: index i - 1 holds point i's height.
    std::vector<float> startHeights;
    QImage image;

    StageGrid()
    {
        namespace V = ModVariables;
        V::ResetModel();
        TerrainGrid::Build(kStagePoints, kStagePoints, 128);
        V::X = kStagePoints;
        V::Y = kStagePoints;
        V::Size = 128;
        V::DiamondSquare = 1;
        V::FaultLines = 2;
        V::SlopeDir = "PX";
        V::SmoothPassType = "RAD";
        V::FlattenToZeroFactor = 2;
        V::BitMapInvertColors = 1;
        // (i * 7919) % 601 lies between 0 and 600, so every height is a multiple of 16 from -4800
        // to 4800. For point 1, 7919 % 601 = 106, giving 16 * 106 - 4800 = -3104.
        for (int64_t i = 1; i <= V::PointTotal(); ++i)
            startHeights.push_back(static_cast<float>(16 * ((i * 7919) % 601) - 4800));
        image = preview();
    }
    // Only heights are restored, into the 1-based points. Positions and blocks stay as the
    // constructor built them.
    void reset() const
    {
        for (size_t i = 0; i < startHeights.size(); ++i) ModVariables::Points[static_cast<int64_t>(i) + 1].Y = startHeights[i];
    }
};

StageGrid& stageGrid()
{
    // The grid is built on the first call, and building it resets ModVariables. Every bench
    // reaches the grid through this function before it reads the model.
    static StageGrid grid;
    return grid;
}

// The grid as plain arrays: heights, positions and block corners (0-based point numbers), row by row.
struct Plain {
    std::vector<float> x, y, z;
    std::vector<int32_t> corners; // four per block: Corner1..Corner4
    // Points per row. The plain loops use it as the row stride into x, y and z.
    int32_t nx = 0;

    Plain()
    {
        namespace V = ModVariables;
        nx = V::X;
        for (const TerrainPoint& p : V::Points) {
            x.push_back(p.X);
            y.push_back(p.Y);
            z.push_back(p.Z);
        }
        for (const TerrainBlock& b : V::Blocks)
            for (float c : {b.Corner1, b.Corner2, b.Corner3, b.Corner4}) corners.push_back(static_cast<int32_t>(c) - 1);
    }
    // Only heights are restored; x, z and corners keep what the constructor copied.
    void reset() { y = stageGrid().startHeights; }
};

// Rounds to the nearest multiple of grid. For v = 40 and grid = 16, 2.5 rounds to 2 under the
// default ties-to-even mode, giving 32.
float plainGridRound(float v, float grid) { return static_cast<float>(std::nearbyint(v / grid) * grid); }

// The limited factor with the style known beforehand (2 is "Random", the benches' style).
float plainFactor(float l)
{
    // The result is clamped to [2 - l, l]. For l = 1.2, a sum of two draws in [0, 2) is held to
    // [0.8, 1.2]. When l is below 1, the lower bound exceeds l and always wins.
    const float lower = static_cast<float>(1.0 - (static_cast<double>(l) - 1.0));
    const double a = rt::rnd();
    return std::max(std::min(static_cast<float>(a + rt::rnd()), l), lower);
}

// For count = 100 and a draw of 0.5, 99 * 0.5 + 1 = 50.5 rounds to 50. The results fall in
// 1..count when rnd is in [0, 1).
float plainRandomNumber(float count)
{
    return static_cast<float>(std::nearbyint(static_cast<float>(std::fabs(count - 1.0) * rt::rnd() + 1.0)));
}

void plainDiamondSquare(Plain& g)
{
    namespace V = ModVariables;
    const float limit = V::DiamondSquarePercentLimiter;
    const int32_t n = g.nx;
    const int32_t count = n * n;
    float* y = g.y.data() - 1; // 1-based as the points
    const auto factor = [&] {
        rt::randomize();
        return plainFactor(limit);
    };
    // Midpoints are found by rounding averages of point numbers. With n = 129 and corners 1, 129,
    // 16641, 16513, m is 33284 / 4 = 8321, the grid's centre, and t is (1 + 129) / 2 = 65.
    const auto step = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        const auto mid = [](double sum, double div) { return static_cast<int32_t>(std::nearbyint(static_cast<float>(sum / div))); };
        const int32_t m = mid(double(a) + b + c + d, 4), t = mid(double(a) + b, 2), r = mid(double(b) + c, 2),
                      s = mid(double(c) + d, 2), l = mid(double(a) + d, 2);
        rt::randomize();
        // The centre is set first because the four edge midpoints below each average two corners
        // with twice the new centre.
        y[m] = static_cast<float>((double(y[a]) + y[b] + y[c] + y[d]) / 4.0 * factor());
        y[t] = static_cast<float>((double(y[a]) + y[b] + 2.0 * y[m]) / 4.0 * factor());
        y[r] = static_cast<float>((double(y[b]) + y[c] + 2.0 * y[m]) / 4.0 * factor());
        y[s] = static_cast<float>((double(y[c]) + y[d] + 2.0 * y[m]) / 4.0 * factor());
        y[l] = static_cast<float>((double(y[d]) + y[a] + 2.0 * y[m]) / 4.0 * factor());
    };
    rt::randomize();
    // Top-left, bottom-right, top-right and bottom-left corners each get a height up to MaxSeed
    // with a random sign. The step order below (a, b, c, d) runs around these corners.
    for (int32_t corner : {1, count, n, count - n + 1}) {
        float h = static_cast<float>(rt::rnd() * double(V::MaxSeed));
        if (rt::rnd() > 0.5f) h = -h;
        y[corner] = h;
    }
    step(1, n, count, count - n + 1);
    // parts doubles while below n - 1. For n = 129, parts runs 2 to 64 and w runs 64 down to 2, so
    // a square of width 1 is never stepped.
    for (int32_t parts = 2; parts < n - 1; parts *= 2) {
        const int32_t w = (n - 1) / parts;
        for (int32_t row = 0; row < parts; ++row)
            for (int32_t col = 0; col < parts; ++col) {
                // Top-left point of the square in this row and column. For parts = 2 and w = 64,
                // the square at row 1, col 1 starts at 64 * 129 + 64 + 1 = 8321.
                const int32_t a = row * w * n + col * w + 1;
                step(a, a + w, a + w * n + w, a + w * n);
            }
    }
}

void plainParticles(Plain& g)
{
    namespace V = ModVariables;
    const float blocks = V::BlockCount;
    const double twiceSeed = double(V::MaxSeed) + V::MaxSeed;
    const float grid = V::Grid;
    const float x = V::X;
    // Block-number offsets: one, x, two and twice x, in both directions.
    const float moves[8] = {1, -1, x, -x, 2, -2, x + x, -x - x};
    rt::randomize();
    float p = plainRandomNumber(blocks);
    float h = static_cast<float>(rt::rnd() * twiceSeed);
    if (std::nearbyint(rt::rnd()) == 1) h = -h;
    for (int32_t i = 1; i <= V::particleIterations; ++i) {
        rt::randomize();
        const float magnitude = std::fabs(h);
        // A fresh height and block are drawn when the height's size drops below one grid step or
        // rises above MaxNormal.
        if (magnitude < grid || magnitude > V::MaxNormal) {
            h = static_cast<float>(rt::rnd() * twiceSeed);
            p = plainRandomNumber(blocks);
            if (rt::rnd() > 0.5f) h = -h;
        }
        h = static_cast<float>(double(h) * plainFactor(V::ParticlePercentLimiter));
        // Block p's four corners sit at (p - 1) * 4 in corners, already 0-based.
        const int32_t* c = &g.corners[static_cast<size_t>(p - 1) * 4];
        for (int k = 0; k < 4; ++k) g.y[size_t(c[k])] = static_cast<float>(double(h) + g.y[size_t(c[k])]);
        // The index rounds rnd * 7, so offsets 0 and 7 are each half as likely as the others. A
        // step off either end is replaced by a random block.
        p += moves[static_cast<int>(std::nearbyint(static_cast<float>(rt::rnd() * 7.0)))];
        if (p < 1 || p > blocks) p = plainRandomNumber(blocks);
    }
}

void plainCircles(Plain& g)
{
    namespace V = ModVariables;
    const size_t count = g.y.size();
    for (int32_t i = 1; i <= V::CircleIterations; ++i) {
        rt::randomize();
        // The radius is the same every iteration; only the centre and the direction change.
        const float radius = static_cast<float>(double(V::CircleMaxRad) * V::Size);
        const auto c = static_cast<size_t>(plainRandomNumber(V::PointCount)) - 1;
        const bool dip = std::nearbyint(rt::rnd()) == 1;
        const double cx = g.x[c], cz = g.z[c];
        for (size_t j = 0; j < count; ++j) {
            const double dx = g.x[j] - cx, dz = g.z[j] - cz;
            const float d = static_cast<float>(std::sqrt(dx * dx + dz * dz));
            // Written as !(d < radius), so a NaN distance is skipped as well.
            if (!(d < radius)) continue;
            // A dome: the change is CircleMaxChange at the centre and falls toward 0 at the
            // radius.
            float k = static_cast<float>(std::sqrt(double(radius) * radius - double(d) * d));
            k = static_cast<float>(double(V::CircleMaxChange) / radius * k);
            if (dip) k = -k;
            g.y[j] = static_cast<float>(double(k) + g.y[j]);
        }
    }
}

void plainFaultLines(Plain& g)
{
    namespace V = ModVariables;
    const size_t count = g.y.size();
    // Each iteration picks two lines, each through two distinct random points. c[k] is the line's
    // value at its first point, and a point's side is the sign of its own value against c[k].
    for (int32_t i = 1; i <= V::FaultIterations; ++i) {
        float step = static_cast<float>(rt::rnd() * double(V::FaultMaxChange));
        if (rt::rnd() > 0.5f) step = -step;
        float dx[2], dz[2], c[2];
        for (int k = 0; k < 2; ++k) {
            const auto a = static_cast<size_t>(plainRandomNumber(V::PointCount)) - 1;
            auto b = static_cast<size_t>(plainRandomNumber(V::PointCount)) - 1;
            while (b == a) b = static_cast<size_t>(plainRandomNumber(V::PointCount)) - 1;
            dx[k] = static_cast<float>(double(g.x[a]) - g.x[b]);
            dz[k] = static_cast<float>(double(g.z[a]) - g.z[b]);
            c[k] = static_cast<float>(double(dx[k]) * g.z[a] - double(dz[k]) * g.x[a]);
        }
        // The selector runs 0..3, and FaultLines::SideRequired turns it into the side wanted for
        // each line. Only points on both wanted sides are moved by step.
        const int selector = static_cast<int>(std::nearbyint(static_cast<float>(rt::rnd() * 3.0)));
        const int want[2] = {FaultLines::SideRequired(2, selector, 1), FaultLines::SideRequired(2, selector, 2)};
        for (size_t j = 0; j < count; ++j) {
            bool match = true;
            for (int k = 0; k < 2 && match; ++k) {
                const float v = static_cast<float>(double(dx[k]) * g.z[j] - double(dz[k]) * g.x[j]);
                // A point exactly on a line gets side 0.
                match = (v > c[k] ? 1 : v < c[k] ? -1 : 0) == want[k];
            }
            if (match) g.y[j] = static_cast<float>(double(step) + g.y[j]);
        }
    }
}

// Each column is shifted by one grid-rounded amount that rises linearly across the columns. With n
// = 129 and steepness 100, column 0 gets 200 / 130 - 100 = -98.46 and column 128 gets +98.46,
// before rounding.
void plainSlope(Plain& g)
{
    namespace V = ModVariables;
    const int32_t n = g.nx;
    const auto rows = static_cast<int32_t>(g.y.size()) / n;
    const float grid = V::Grid;
    for (int32_t col = 0; col < n; ++col) {
        const int16_t twice = static_cast<int16_t>(2 * V::SlopeSteepness);
        const float product = static_cast<float>(double(twice) / (n + 1.0) * (col + 1));
        const float s = plainGridRound(static_cast<float>(double(product) - V::SlopeSteepness), grid);
        for (int32_t row = 0; row < rows; ++row) {
            float& y = g.y[size_t(row * n + col)];
            y = static_cast<float>(double(s) + y);
        }
    }
}

void plainHeightMap(Plain& g, const QImage& image)
{
    namespace V = ModVariables;
    const int32_t n = g.nx;
    const auto rows = static_cast<int32_t>(g.y.size()) / n;
    const int w = image.width(), h = image.height();
    // Columns map 0..n-1 onto pixels 0..w-1 and rows onto 0..h-1, by nearest pixel. sz is 0 when Y
    // is 1, so every row then reads the top line.
    const float sx = static_cast<float>((w - 1.0) / (n - 1.0));
    const float sz = static_cast<float>((V::Y - 1.0) > 0 ? (h - 1.0) / (V::Y - 1.0) : 0);
    const float grid = V::Grid;
    const auto at = [](float position, int extent) {
        return static_cast<int>(std::clamp(std::nearbyint(double(position)), 0.0, double(extent - 1)));
    };
    for (int32_t row = 0; row < rows; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(at(float(row) * sz, h)));
        for (int32_t col = 0; col < n; ++col) {
            const QRgb rgb = line[at(static_cast<float>(col) * sx, w)];
            const float grey = static_cast<float>((qRed(rgb) + qGreen(rgb) + qBlue(rgb)) / 3.0);
            // The mean of the three channels, 0..255, is mapped to about -128..128, scaled by the
            // multiplier, snapped to the grid, and added to the existing height.
            float v = static_cast<float>((grey * (257.0 / 256.0) - 128.0) * double(V::BitMapHeightMulti));
            v = static_cast<float>(double(plainGridRound(v, grid)) * V::BitMapInvertColors);
            float& y = g.y[size_t(row * n + col)];
            y = static_cast<float>(double(v) + y);
        }
    }
}

// Each pass reads only g.y and writes into scratch, then swaps them. A point's new value therefore
// never feeds its neighbours within the same pass.
void plainSmoothing(Plain& g, std::vector<float>& scratch)
{
    namespace V = ModVariables;
    const auto n = static_cast<int64_t>(g.nx);
    const auto count = static_cast<int64_t>(g.y.size());
    const float grid = V::Grid;
    const float t = V::SmoothThreshold;
    scratch.resize(g.y.size());
    for (int pass = 1; pass <= V::SmoothPasses; ++pass) {
        for (int64_t i = 0; i < count; ++i) {
            float s = g.y[size_t(i)];
            int c = 1;
            const auto add = [&](int64_t j) {
                s = s + g.y[size_t(j)];
                ++c;
            };
            if (i - n >= 0) add(i - n);
            if (i + n < count) add(i + n);
            for (int64_t column : {i - 1, i + 1}) {
                // A left or right neighbour counts only when it has the same z, which keeps i +/-
                // 1 from pulling in the end of another row. Its upper and lower neighbours then
                // join too, so an inner point averages 9 values.
                if (column < 0 || column >= count || g.z[size_t(column)] != g.z[size_t(i)]) continue;
                add(column);
                if (column - n >= 0) add(column - n);
                if (column + n < count) add(column + n);
            }
            const float a = plainGridRound(s / static_cast<float>(c), grid);
            const float y = g.y[size_t(i)];
            scratch[size_t(i)] = (y + t <= a && y - t >= a) ? y : a;
        }
        g.y.swap(scratch);
    }
}

void plainNormalisation(Plain& g)
{
    namespace V = ModVariables;
    const double grid = V::Grid;
    const auto onGrid = [&](double v) { return static_cast<float>(std::nearbyint(static_cast<float>(v / grid)) * grid); };
    // lo starts at MaxNormal and hi at MinNormal. A scale factor is set only when a height reaches
    // a limit.
    float lo = V::MaxNormal, hi = V::MinNormal;
    for (float y : g.y) {
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    float upper = 0, lower = 0;
    if (hi != 0 && hi >= V::MaxNormal) {
        upper = static_cast<float>(std::fabs(double(V::MaxNormal) / hi));
        hi = V::MaxNormal;
    }
    if (lo != 0 && lo <= V::MinNormal) {
        lower = static_cast<float>(std::fabs(double(V::MinNormal) / lo));
        lo = V::MinNormal;
    }
    float factor = upper;
    // Of the two scale factors, the smaller non-zero one is used, so both limits are kept in a
    // single scaling.
    if (factor == 0 || (lower != 0 && lower < factor)) factor = lower;
    if (factor != 0)
        for (float& y : g.y) y = onGrid(double(factor) * y);
    // The exponent is 1 + factor / 10, 1.2 for the benches' factor 2. With hi = 1000, a height of
    // 500 becomes 0.5^1.2 * 1000, about 435, before grid rounding.
    const double e = static_cast<float>(1.0 + V::FlattenToZeroFactor / 10.0);
    for (float& y : g.y) {
        if (y > 0) y = onGrid(std::pow(double(y) / hi, e) * hi);
        if (y < 0) y = onGrid(std::pow(double(y) / lo, e) * lo);
    }
}

// The stage as the program runs it, from the same heights every iteration.
void runStage(benchmark::State& state, const std::function<void()>& stage)
{
    StageGrid& grid = stageGrid();
    double checksum = 0;
    for (auto _ : state) {
        // Restoring the heights is left out of the timing, so each iteration measures the stage
        // alone on the same start.
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
        stage();
    }
    // Sums of absolute heights after the last iteration and at the start. Equal sums are taken to
    // mean the stage did nothing.
    for (const TerrainPoint& p : ModVariables::Points) checksum += std::fabs(p.Y);
    double start = 0;
    for (float h : grid.startHeights) start += std::fabs(h);
    if (checksum == start) state.SkipWithError("the stage changed no height");
}

void runPlain(benchmark::State& state, const std::function<void(Plain&)>& loop)
{
    // The heights are restored before Plain is built, because Plain copies positions and heights
    // out of ModVariables. This is also the call that first builds the grid.
    stageGrid().reset();
    Plain plain;
    double checksum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        plain.reset();
        state.ResumeTiming();
        loop(plain);
    }
    for (float h : plain.y) checksum += std::fabs(h);
    double start = 0;
    for (float h : stageGrid().startHeights) start += std::fabs(h);
    if (checksum == start) state.SkipWithError("the loop changed no height");
}

// One slope over 129 x 129 points takes about 10 microseconds, near the grain of the CPU timer and the
// cost of pausing it: both sides tilt the grid this many times per iteration.
constexpr int kSlopeRuns = 16;

// The registrations run during static initialization, so they are in place when BENCHMARK_MAIN's
// main lists the benchmarks.
const bool registered = [] {
    // These objects are never freed, so the raw pointers captured in the stage lambdas stay valid
    // for every run.
    NoProgress* none = new NoProgress;
    std::vector<float>* plainScratch = new std::vector<float>;
    rt::Array1<float>* scratch = new rt::Array1<float>(static_cast<size_t>(kStagePoints) * kStagePoints);
    // Each name pairs the program's stage with its plain loop and becomes two benchmarks,
    // BM_Stage/name and BM_Plain/name.
    const std::pair<const char*, std::pair<std::function<void()>, std::function<void(Plain&)>>> stages[] = {
        {"DiamondSquare", {[=] { DiamondSquare::Run(*none); }, plainDiamondSquare}},
        {"Particles", {[=] { ParticleDeposition::Run(*none); }, plainParticles}},
        {"Circles", {[=] { Circles::Run(*none); }, plainCircles}},
        {"FaultLines", {[=] { FaultLines::Run(*none); }, plainFaultLines}},
        {"Slope",
         {[=] {
              for (int run = 0; run < kSlopeRuns; ++run) Slope::Run(*none);
          },
          [](Plain& g) {
              for (int run = 0; run < kSlopeRuns; ++run) plainSlope(g);
          }}},
        {"HeightMapImage",
         {[=] { HeightMapImage::Run(stageGrid().image, *none); }, [](Plain& g) { plainHeightMap(g, stageGrid().image); }}},
        {"Smoothing", {[=] { SmoothingPasses::Run(*scratch, *none); }, [=](Plain& g) { plainSmoothing(g, *plainScratch); }}},
        {"Normalisation",
         {[=] { NeutralizationPasses::Flatten(NeutralizationPasses::Neutralize(*none), *none); }, plainNormalisation}},
    };
    for (const auto& [name, pair] : stages) {
        // The functions are copied into each registered lambda because the stages array ends with
        // this initializer.
        const auto stage = pair.first;
        const auto loop = pair.second;
        benchmark::RegisterBenchmark((std::string("BM_Stage/") + name).c_str(),
                                     [stage](benchmark::State& st) { runStage(st, stage); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_Plain/") + name).c_str(),
                                     [loop](benchmark::State& st) { runPlain(st, loop); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
