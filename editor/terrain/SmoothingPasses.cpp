// The smoothing passes: every point takes the rounded mean of a neighbourhood, in one of four kinds.
#include "editor/terrain/SmoothingPasses.h"

#include "editor/terrain/ModVariables.h"
#include "runtime/NumberText.h"
#include "runtime/TextCase.h"

#include <algorithm>

namespace SmoothingPasses {

namespace {

struct Kind {
    const char* name;
    const char* text;
    bool diagonals;
    bool oversample;
};

constexpr Kind kKinds[] = {
    {"RAD", "Radial Smoothing Pass ", true, false},
    {"LIN", "Linear Smoothing Pass ", false, false},
    {"RADOVER", "Radial Smoothing Pass With Oversampling ", true, true},
    {"LINOVER", "Linear Smoothing Pass With Oversampling ", false, true},
};

const Kind* findKind(const std::string& name)
{
    const std::string u = rt::upperCase(name);
    for (const Kind& kind : kKinds) {
        if (u == kind.name) return &kind;
    }
    return nullptr;
}

// What a pass reads once instead of for every point: the kind and the grid's numbers.
struct Neighbourhood {
    bool diagonals;
    bool oversample;
    int64_t count;
    int64_t stride;
    float threshold;
};

Neighbourhood neighbourhood(const Kind& kind)
{
    return {kind.diagonals, kind.oversample, ModVariables::PointTotal(), ModVariables::RowStride(),
            ModVariables::SmoothThreshold};
}

// Sums the neighbours k steps away in the kind's order: rows, then each column side with its diagonals.
// The sum is a local value, so it stays in registers while a point's rings add up.
template <typename Points>
inline float ring(const Points& points, int64_t i, int64_t k, const Neighbourhood& at, float s, int& n)
{
    const auto add = [&](int64_t j) {
        s = s + points[j].Y;
        ++n;
    };
    const int64_t d = k * at.stride;
    if (i - d >= 1) add(i - d);
    if (i + d <= at.count) add(i + d);
    const float z = points[i].Z;
    for (int64_t column : {i - k, i + k}) {
        // Equal Z is the same grid row: no wrapping into the next or previous row.
        if (column < 1 || column > at.count || points[column].Z != z) continue;
        add(column);
        if (!at.diagonals) continue;
        if (column - d >= 1) add(column - d);
        if (column + d <= at.count) add(column + d);
    }
    return s;
}

template <typename Points>
inline float newHeight(const Points& points, int32_t i, const Neighbourhood& at)
{
    const float y = points[i].Y;
    int n = 1;
    // Added to 0 as every other height is: a height of -0 counts as +0.
    float s = ring(points, i, 1, at, 0.0f + y, n);
    if (at.oversample) s = ring(points, i, 2, at, s, n);
    const float a = ModVariables::GridRound(s / static_cast<float>(n));
    // The threshold keeps the old height only where it already equals the mean.
    if (y + at.threshold <= a && y - at.threshold >= a) return y;
    return a;
}

template <typename Points, typename Out>
inline void newHeightsOfRun(const Points& points, int32_t first, int32_t last, const Neighbourhood& at, Out& out)
{
    for (int32_t i = first; i <= last; ++i) out[i] = newHeight(points, i, at);
}

// The new heights of points 1 to count (heightsOfRun(first, last) takes those of a run), a progress with a
// bar told of every point. The heights are taken a short run of points at a time, then told: the points do
// not change during a pass, and the loop keeps its numbers in registers without a call between two points.
template <typename HeightsOfRun>
inline void newHeights(int32_t count, GenerationProgress& progress, const HeightsOfRun& heightsOfRun)
{
    constexpr int32_t kRun = 256;
    for (int32_t first = 1; first <= count; first += kRun) {
        const int32_t last = count - first < kRun ? count : first + kRun - 1;
        heightsOfRun(first, last);
        if (!progress.showsValues()) continue;
        for (int32_t i = first; i <= last; ++i) progress.setValue(static_cast<float>(i));
    }
}

// A run of the pass over every point as a pass runs it, compiled a second time for processors with SSE4.1,
// where the rounding of every point is one instruction instead of a call into the C library.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("sse4.1", "default")))
#endif
void newHeightsOfGridRun(const TerrainPoint* points, int32_t first, int32_t last, const Neighbourhood& at, float* out)
{
    rt::Unchecked1<float> heights{out};
    newHeightsOfRun(rt::Unchecked1<const TerrainPoint>{points}, first, last, at, heights);
}

} // namespace

float NewHeight(int32_t i, const std::string& kindName)
{
    const Kind* kind = findKind(kindName);
    if (kind == nullptr) return ModVariables::Points[i].Y;
    return newHeight(ModVariables::Points, i, neighbourhood(*kind));
}

void Pass(const std::string& kindName, int pass, rt::Array1<float>& scratch, GenerationProgress& progress)
{
    const Kind* kind = findKind(kindName);
    if (kind == nullptr) return;
    const int32_t count = ModVariables::PointTotal();
    progress.setValue(0);
    progress.setMax(ModVariables::PointCount);
    progress.setStatus(kind->text + rt::numberText(static_cast<double>(pass)) + "...");
    const Neighbourhood at = neighbourhood(*kind);
    rt::Array1<TerrainPoint>& points = ModVariables::Points;
    const auto reach = static_cast<size_t>(std::max(count, 0));
    if (reach > points.size() || reach > scratch.size()) {
        // Throws at the first point outside either array, as every access is checked.
        newHeights(count, progress, [&](int32_t first, int32_t last) { newHeightsOfRun(points, first, last, at, scratch); });
        for (int32_t i = 1; i <= count; ++i) points[i].Y = scratch[i];
        return;
    }
    // Every point number a pass reaches is from 1 to count.
    newHeights(count, progress, [&](int32_t first, int32_t last) {
        newHeightsOfGridRun(points.data(), first, last, at, scratch.data());
    });
    const auto p = points.unchecked();
    const auto out = scratch.unchecked();
    for (int32_t i = 1; i <= count; ++i) p[i].Y = out[i];
}

void Run(rt::Array1<float>& scratch, GenerationProgress& progress)
{
    const std::string kind = ModVariables::SmoothPassType;
    const int passes = ModVariables::SmoothPasses;
    for (int p = 1; p <= passes; ++p) Pass(kind, p, scratch, progress);
}

} // namespace SmoothingPasses
