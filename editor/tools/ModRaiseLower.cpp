// Raise/lower tool: settings, stroke state and the step that lifts or sinks the selected block.
#include "editor/tools/ModRaiseLower.h"

#include "editor/shell/ModRender.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModToolCommon.h"
#include "editor/tools/ToolInput.h"
#include "runtime/Rounding.h"

namespace ModRaiseLower {

using ModToolCommon::BlockAt;
using ModToolCommon::PointAt;

// Clearing PrevMouseY also ends any stroke of the tools that share it.
void ResetDefaults()
{
    RaiseLowerRadius = 2;
    RaiseLowerThreshold = 4;
    RaiseLowerSensitivity = 5;
    RaiseLowerPercent = 0.7f;
    PrevMouseY = 0;
}

namespace {

// The Large radius beyond the block: half-strength change on the ring, 14 of the 16 points.
void moveRing(const TerrainBlock& selected, float change)
{
    // Ring change: change 32 with percent 0.7 gives 22.4, then rounded by GridRound.
    const float outer =
        ModVariables::GridRound(static_cast<float>(static_cast<double>(change) * RaiseLowerPercent));
    // A neighbour number of 0 means no block and is skipped; each side neighbour moves only the
    // corners it doesn't share with the selected block.
    for (float n : {selected.Neighbour1, selected.Neighbour2, selected.Neighbour3, selected.Neighbour4}) {
        if (n != 0) RaiseLowerNeighbour(n, outer);
    }
    // Diagonal neighbours 5 and 8 move one corner each, judged against their own block's average;
    // 6 and 7 move none, hence 14 of the 16 points.
    if (const TerrainBlock* b5 = BlockAt(selected.Neighbour5)) {
        AdjustPoint(b5->Corner1, outer, ModToolCommon::BlockAverage(*b5));
    }
    if (const TerrainBlock* b8 = BlockAt(selected.Neighbour8)) {
        AdjustPoint(b8->Corner4, outer, ModToolCommon::BlockAverage(*b8));
    }
}

} // namespace

void RaiseLowerStep()
{
    ToolInput& input = ModToolInput::Current();
    const auto mouseY = static_cast<float>(input.MouseY());
    if (!input.EditButtonDown()) {
        PrevMouseY = 0;
        return;
    }
    const TerrainBlock* selected = ModToolCommon::SelectedBlock();
    if (selected == nullptr) return;
    // The first iteration of a stroke records the mouse, so its change is 0 rather than measured
    // from 0.
    if (PrevMouseY == 0) PrevMouseY = mouseY;
    // Moving the mouse up raises: sensitivity 5 and Y going from 300 to 296 give 20 before
    // GridRound.
    const float product =
        static_cast<float>(static_cast<double>(RaiseLowerSensitivity) * (static_cast<double>(PrevMouseY) - mouseY));
    const float change = ModVariables::GridRound(product);
    // The previous Y is updated even when the change rounds to 0, so moves smaller than the grid
    // step are dropped, not summed.
    PrevMouseY = mouseY;
    // Taken before any corner moves, so all four corners are judged against the same average.
    const float average = ModToolCommon::BlockAverage(*selected);
    if (change == 0) return;
    // Radius 2 moves the corners and then the ring; other radius values move nothing but the
    // meshes are still updated.
    if (RaiseLowerRadius == 1 || RaiseLowerRadius == 2) {
        for (float corner : {selected->Corner3, selected->Corner4, selected->Corner1, selected->Corner2}) {
            AdjustPoint(corner, change, average);
        }
        if (RaiseLowerRadius == 2) moveRing(*selected, change);
    }
    ModRender::UpdateMeshes();
}

void RaiseLowerNeighbour(float block, float change)
{
    const TerrainBlock* b = BlockAt(block);
    if (b == nullptr) return;
    const float average = ModToolCommon::BlockAverage(*b);
    for (float corner : {b->Corner3, b->Corner4, b->Corner1, b->Corner2}) {
        const TerrainPoint* p = PointAt(corner);
        if (p != nullptr && IsOuterPoint(p->X, p->Z)) AdjustPoint(corner, change, average);
    }
}

void AdjustPoint(float point, float change, float average)
{
    TerrainPoint* p = PointAt(point);
    if (p == nullptr || !ModToolCommon::MayMove(*p)) return;
    float d = change;
    // A point less than half or more than twice the average moves double: average 40 and height
    // 100 give ratio 2.5, so the change doubles; an average of 0 skips the test.
    if (average != 0) {
        const auto ratio = static_cast<float>(static_cast<double>(p->Y) / average);
        if (!(ratio >= 0.5f && ratio <= 2.0f)) d = 2 * d;
    }
    // Threshold times 16 bounds the move: threshold 4 gives 64, so a point rises only while at
    // most 64 above the average and sinks only while at least 64 below; the check is made before
    // the step.
    const int16_t reach = rt::toInt16(static_cast<double>(RaiseLowerThreshold) * 16);
    if (d > 0) {
        const auto bound = static_cast<float>(static_cast<double>(average) + reach);
        if (p->Y <= bound) p->Y = static_cast<float>(static_cast<double>(p->Y) + d);
    } else {
        const auto bound = static_cast<float>(static_cast<double>(average) - reach);
        if (p->Y >= bound) p->Y = static_cast<float>(static_cast<double>(p->Y) + d);
    }
}

bool IsOuterPoint(float x, float z)
{
    const TerrainBlock* selected = ModToolCommon::SelectedBlock();
    // With no selected block every point counts as outer.
    if (selected == nullptr) return true;
    for (float corner : {selected->Corner1, selected->Corner2, selected->Corner3, selected->Corner4}) {
        const TerrainPoint* p = PointAt(corner);
        // Corners are matched by exact position, not by point number.
        if (p != nullptr && p->X == x && p->Z == z) return false;
    }
    return true;
}

} // namespace ModRaiseLower
