// The whole generation pipeline with every stage on, against one pass over the same grid measured
// in the same run (reported as the counter "x_one_pass").
#include "editor/terrain/HeightMapImage.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/NewMapPipeline.h"
#include "editor/terrain/SmoothingPasses.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Engine steps that do nothing, so only the terrain work is measured.
class QuietEngine : public GenerationEngineSteps {
public:
    void AddToDebug(const std::string&) override {}
    void SetCaption(const std::string&) override {}
};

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
    rt::Array1<float> scratch(static_cast<size_t>(points) * points);
    NoProgress none;
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        SmoothingPasses::Pass("RAD", 1, scratch, none);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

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
    const double baseline = onePass(points);
    state.counters["points"] = static_cast<double>(points) * points;
    state.counters["x_one_pass"] = runs > 0 && baseline > 0 ? (total / static_cast<double>(runs)) / baseline : 0;
}

BENCHMARK(BM_FullPipeline)->Arg(65)->Arg(129)->Arg(181)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
