// The smoothing passes: every point takes the rounded mean of a neighbourhood, in one of four kinds.
#include "editor/terrain/SmoothingPasses.h"

#include "editor/terrain/ModVariables.h"
#include "runtime/NumberText.h"

#include <algorithm>
#include <cctype>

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
    std::string u = name;
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const Kind& kind : kKinds) {
        if (u == kind.name) return &kind;
    }
    return nullptr;
}

// Sums the neighbours k steps away in the kind's order: rows, then each column side with its diagonals.
struct Sum {
    float s = 0;
    int n = 0;
    void add(int64_t j)
    {
        s = s + ModVariables::Points[j].Y;
        ++n;
    }
};

void ring(int64_t i, int64_t k, bool diagonals, Sum& sum)
{
    const int64_t count = ModVariables::PointTotal();
    const int64_t d = k * ModVariables::RowStride();
    if (i - d >= 1) sum.add(i - d);
    if (i + d <= count) sum.add(i + d);
    const float z = ModVariables::Points[i].Z;
    for (int64_t column : {i - k, i + k}) {
        // Equal Z is the same grid row: no wrapping into the next or previous row.
        if (column < 1 || column > count || ModVariables::Points[column].Z != z) continue;
        sum.add(column);
        if (!diagonals) continue;
        if (column - d >= 1) sum.add(column - d);
        if (column + d <= count) sum.add(column + d);
    }
}

float newHeight(int32_t i, const Kind* kind)
{
    const float y = ModVariables::Points[i].Y;
    if (kind == nullptr) return y;
    Sum sum;
    sum.add(i);
    ring(i, 1, kind->diagonals, sum);
    if (kind->oversample) ring(i, 2, kind->diagonals, sum);
    float a = sum.s / static_cast<float>(sum.n);
    a = ModVariables::GridRound(a);
    // The threshold keeps the old height only where it already equals the mean.
    const float t = ModVariables::SmoothThreshold;
    if (y + t <= a && y - t >= a) return y;
    return a;
}

} // namespace

float NewHeight(int32_t i, const std::string& kindName) { return newHeight(i, findKind(kindName)); }

void Pass(const std::string& kindName, int pass, rt::Array1<float>& scratch, GenerationProgress& progress)
{
    const Kind* kind = findKind(kindName);
    if (kind == nullptr) return;
    const int32_t count = ModVariables::PointTotal();
    progress.setValue(0);
    progress.setMax(ModVariables::PointCount);
    progress.setStatus(kind->text + rt::numberText(static_cast<double>(pass)) + "...");
    for (int32_t i = 1; i <= count; ++i) {
        scratch[i] = newHeight(i, kind);
        progress.setValue(static_cast<float>(i));
    }
    for (int32_t i = 1; i <= count; ++i) ModVariables::Points[i].Y = scratch[i];
}

void Run(rt::Array1<float>& scratch, GenerationProgress& progress)
{
    const std::string kind = ModVariables::SmoothPassType;
    const int passes = ModVariables::SmoothPasses;
    for (int p = 1; p <= passes; ++p) Pass(kind, p, scratch, progress);
}

} // namespace SmoothingPasses
