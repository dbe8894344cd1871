// The fault-line stage of the fractal block: random lines cut the plane, one region takes a step.
#include "editor/terrain/FaultLines.h"

#include "editor/terrain/GenerationRandom.h"
#include "editor/terrain/ModVariables.h"
#include "runtime/RandomSource.h"
#include "runtime/Rounding.h"

#include <utility>

namespace FaultLines {

namespace {

struct Line {
    float dx = 0;
    float dz = 0;
    float c = 0;
};

// The three-line rows do not follow counting order; the table is the rule.
constexpr int kSides1[2][1] = {{+1}, {-1}};
constexpr int kSides2[4][2] = {{+1, +1}, {+1, -1}, {-1, +1}, {-1, -1}};
constexpr int kSides3[8][3] = {{+1, +1, +1}, {-1, -1, -1}, {+1, +1, -1}, {-1, +1, +1},
                               {-1, -1, +1}, {+1, -1, -1}, {-1, +1, -1}, {+1, -1, +1}};

int16_t drawPoint()
{
    return rt::toInt16(GenerationRandom::RandomNumber(ModVariables::PointCount));
}

// The two point numbers of one line; B is drawn again until it differs from A.
std::pair<int16_t, int16_t> drawEnds()
{
    const int16_t a = drawPoint();
    int16_t b = drawPoint();
    while (b == a) b = drawPoint();
    return {a, b};
}

Line lineThrough(int16_t a, int16_t b)
{
    const TerrainPoint& pa = ModVariables::Points[a];
    const TerrainPoint& pb = ModVariables::Points[b];
    Line line;
    line.dx = static_cast<float>(static_cast<double>(pa.X) - pb.X);
    line.dz = static_cast<float>(static_cast<double>(pa.Z) - pb.Z);
    line.c = static_cast<float>(static_cast<double>(line.dx) * pa.Z - static_cast<double>(line.dz) * pa.X);
    return line;
}

// +1 on the positive side, -1 on the negative side, 0 on the line.
int side(const Line& line, const TerrainPoint& p)
{
    const float v = static_cast<float>(static_cast<double>(line.dx) * p.Z - static_cast<double>(line.dz) * p.X);
    if (v > line.c) return 1;
    if (v < line.c) return -1;
    return 0;
}

int drawSelector(int count)
{
    if (count == 1) return static_cast<int>(rt::roundHalfEven(rt::rnd()));
    const double top = count == 2 ? 3.0 : 7.0;
    return static_cast<int>(rt::roundHalfEven(static_cast<float>(rt::rnd() * top)));
}

void iteration(int count)
{
    namespace V = ModVariables;
    if (count == 1) rt::randomize();
    float step = static_cast<float>(rt::rnd() * static_cast<double>(V::FaultMaxChange));
    if (rt::rnd() > 0.5f) step = -step;
    // Every point draw comes before any line is worked out.
    std::pair<int16_t, int16_t> ends[3];
    for (int k = 0; k < count; ++k) ends[k] = drawEnds();
    Line lines[3];
    for (int k = 0; k < count; ++k) lines[k] = lineThrough(ends[k].first, ends[k].second);
    const int selector = drawSelector(count);
    int required[3] = {};
    for (int k = 0; k < count; ++k) required[k] = SideRequired(count, selector, k + 1);
    const int32_t total = V::PointTotal();
    for (int32_t j = 1; j <= total; ++j) {
        TerrainPoint& p = V::Points[j];
        bool match = true;
        for (int k = 0; k < count && match; ++k) {
            match = side(lines[k], p) == required[k];
        }
        if (match) p.Y = static_cast<float>(static_cast<double>(step) + p.Y);
    }
}

} // namespace

int SideRequired(int count, int selector, int line)
{
    if (line < 1 || line > count || selector < 0) return 0;
    switch (count) {
    case 1: return selector < 2 ? kSides1[selector][line - 1] : 0;
    case 2: return selector < 4 ? kSides2[selector][line - 1] : 0;
    case 3: return selector < 8 ? kSides3[selector][line - 1] : 0;
    default: return 0;
    }
}

void Run(GenerationProgress& progress)
{
    namespace V = ModVariables;
    progress.setValue(0);
    progress.setMax(static_cast<float>(V::FaultIterations));
    progress.setStatus("Running Fault Line Algorithm ...");
    const int count = V::FaultLines;
    if (count < 1 || count > 3) return;
    for (int32_t i = 1; i <= V::FaultIterations; ++i) {
        iteration(count);
        progress.reportValue(static_cast<float>(i));
    }
}

} // namespace FaultLines
