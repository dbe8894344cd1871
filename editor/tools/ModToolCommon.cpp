// What every tool step and pass shares.
#include "editor/tools/ModToolCommon.h"

#include "editor/shell/ModMovement.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModTouchUp.h"

#include <cmath>

namespace ModToolCommon {

namespace {

// Rounds a point or block number to the nearest whole number with std::nearbyint, so under the
// default rounding mode 2.5 gives 2 and 3.5 gives 4; NaN and infinities give 0, which both lookups
// reject.
int64_t wholeNumber(float number)
{
    if (!std::isfinite(number)) return 0;
    return static_cast<int64_t>(std::nearbyint(number));
}

} // namespace

TerrainPoint* PointAt(float number)
{
    const int64_t n = wholeNumber(number);
    // Numbers start at 1, so 0 (none), anything above the total, or a slot the store reports
    // invalid all give nullptr.
    if (n < 1 || n > ModVariables::PointTotal() || !ModVariables::Points.valid(n)) return nullptr;
    return &ModVariables::Points[n];
}

const TerrainBlock* BlockAt(float number)
{
    const int64_t n = wholeNumber(number);
    if (n < 1 || n > ModVariables::BlockTotal() || !ModVariables::Blocks.valid(n)) return nullptr;
    return &ModVariables::Blocks[n];
}

const TerrainBlock* SelectedBlock() { return BlockAt(static_cast<float>(ModMovement::SelectedBlock)); }

float BlockAverage(const TerrainBlock& block)
{
    double sum = 0;
    for (float corner : {block.Corner1, block.Corner2, block.Corner3, block.Corner4}) {
        const TerrainPoint* p = PointAt(corner);
        if (p != nullptr) sum += p->Y;
    }
    // Always divides by four, so a corner whose point is missing counts as height 0 in the
    // average.
    return static_cast<float>(sum / 4);
}

bool MayMove(const TerrainPoint& point) { return !point.Locked || ModTouchUp::IgnoreLocked; }

void MarkChanged() { ModVariables::FileSaved = false; }

} // namespace ModToolCommon
