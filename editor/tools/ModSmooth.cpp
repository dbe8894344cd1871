// Smooth tool: settings, the step and the two point rules.
#include "editor/tools/ModSmooth.h"

#include "editor/shell/ModRender.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModToolCommon.h"
#include "editor/tools/ToolInput.h"

#include <cmath>

namespace ModSmooth {

using ModToolCommon::PointAt;

// JumpDone is cleared with the settings.
void ResetDefaults()
{
    SmoothRadius = 2;
    SmoothThreshold = 48;
    SmoothType = 0;
    SmoothStyle = 0;
    JumpDone = false;
}

namespace {

// The point number when it lies in the grid and may be smoothed by the rules, else 0.
int32_t smoothable(float point)
{
    // 0 stands for skip: missing or locked points and SmoothType values other than 0 and 1;
    // otherwise the float number is rounded to the nearest index.
    const TerrainPoint* p = PointAt(point);
    if (p == nullptr || !ModToolCommon::MayMove(*p)) return 0;
    if (SmoothType != 0 && SmoothType != 1) return 0;
    return static_cast<int32_t>(std::nearbyint(point));
}

// The 16 points of the Large radius: the block's corners, then the ring through the neighbours.
void smoothLarge(const TerrainBlock& s)
{
    // Each SmoothPoint reads neighbours already moved earlier in the same step, so the order of
    // points changes the result.
    for (float c : {s.Corner3, s.Corner4, s.Corner1, s.Corner2}) SmoothPoint(c);
    struct Pick {
        float block;
        int corners[2];
    };
    // Same scheme as the noise ring: side neighbours give two corners, diagonal ones one, 0 for
    // none.
    const Pick ring[] = {{s.Neighbour1, {1, 2}}, {s.Neighbour2, {3, 4}}, {s.Neighbour3, {1, 3}},
                         {s.Neighbour4, {2, 4}}, {s.Neighbour5, {1, 0}}, {s.Neighbour6, {2, 0}},
                         {s.Neighbour7, {3, 0}}, {s.Neighbour8, {4, 0}}};
    for (const Pick& pick : ring) {
        const TerrainBlock* b = ModToolCommon::BlockAt(pick.block);
        if (b == nullptr) continue;
        const float corners[4] = {b->Corner1, b->Corner2, b->Corner3, b->Corner4};
        for (int c : pick.corners) {
            if (c != 0) SmoothPoint(corners[c - 1]);
        }
    }
}

} // namespace

void SmoothStep()
{
    if (!ModToolInput::Current().EditButtonDown()) return;
    const TerrainBlock* selected = ModToolCommon::SelectedBlock();
    if (selected == nullptr) return;
    if (SmoothRadius == 1) {
        for (float c : {selected->Corner3, selected->Corner4, selected->Corner1, selected->Corner2}) SmoothPoint(c);
    } else if (SmoothRadius == 2) {
        smoothLarge(*selected);
        // Only radius 2 sets JumpDone, so after its first step the jump style skips every point
        // while the flag stays set.
        JumpDone = true;
    }
    ModRender::UpdateMeshes();
}

void SmoothPoint(float point)
{
    if (SmoothStyle == 0) {
        SmoothPointGradual(point);
    } else if (!JumpDone) {
        SmoothPointJump(point);
    }
}

float NeighbourhoodMean(int32_t p)
{
    const int32_t n = ModVariables::PointTotal();
    // Points run 1..n in rows of w, so p-w and p+w are the points of the rows on either side.
    const int32_t w = ModVariables::RowStride();
    auto& pts = ModVariables::Points;
    float sum = pts[p].Y;
    int count = 1;
    auto add = [&](int32_t i) {
        sum = static_cast<float>(static_cast<double>(sum) + pts[i].Y);
        ++count;
    };
    auto inGrid = [&](int32_t i) { return i >= 1 && i <= n; };
    // Side neighbours must share p's Z, so a point at a row end doesn't take in the next row's
    // first point.
    auto sameRow = [&](int32_t i) { return inGrid(i) && pts[i].Z == pts[p].Z; };
    if (inGrid(p - w)) add(p - w);
    if (inGrid(p + w)) add(p + w);
    // Type 0 averages up to the 3x3 square of 9 points, other types the 5-point cross; points at
    // edges average fewer, a grid corner in type 0 just 4.
    if (SmoothType == 0) {
        for (int32_t side : {p - 1, p + 1}) {
            if (!sameRow(side)) continue;
            add(side);
            if (inGrid(side - w)) add(side - w);
            if (inGrid(side + w)) add(side + w);
        }
    } else {
        if (sameRow(p - 1)) add(p - 1);
        if (sameRow(p + 1)) add(p + 1);
    }
    // count starts at 1, so the division is never by zero.
    return static_cast<float>(static_cast<double>(sum) / count);
}

void SmoothPointJump(float point)
{
    const int32_t p = smoothable(point);
    if (p == 0) return;
    const float a = NeighbourhoodMean(p);
    float& y = ModVariables::Points[p].Y;
    const auto above = static_cast<float>(static_cast<double>(y) + SmoothThreshold);
    const auto below = static_cast<float>(static_cast<double>(y) - SmoothThreshold);
    // Within the threshold the point stays: threshold 48, height 100, mean 130 gives 148 and 52
    // around 130, so no change; a mean of 160 sets it to GridRound(160).
    if (above <= a && below >= a) return;
    y = ModVariables::GridRound(a);
}

float GradualHeight(float y, float a, float t, int16_t grid)
{
    // One grid unit a step, doubled when y is less than half or more than twice the mean; a mean
    // of 0 skips the test.
    float s = grid;
    if (a != 0) {
        const auto ratio = static_cast<float>(static_cast<double>(y) / a);
        if (!(ratio >= 0.5f && ratio <= 2.0f)) s = 2.0f * grid;
    }
    // The second test reads the updated y: y 100, mean 50, threshold 48, grid 16 give ratio 2, so
    // s is 16; 132 > 50 sets y to 84, and 52 < 50 fails, so y ends at 84. With mean 90 both tests
    // fire, 100 to 84 and back to 100.
    if (static_cast<float>(static_cast<double>(t) + y - s) > a) y = static_cast<float>(static_cast<double>(y) - s);
    if (static_cast<float>(static_cast<double>(y) - t + s) < a) y = static_cast<float>(static_cast<double>(y) + s);
    return y;
}

void SmoothPointGradual(float point)
{
    const int32_t p = smoothable(point);
    if (p == 0) return;
    const float a = NeighbourhoodMean(p);
    float& y = ModVariables::Points[p].Y;
    y = GradualHeight(y, a, SmoothThreshold, ModVariables::Grid);
}

} // namespace ModSmooth
