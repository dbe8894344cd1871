// Mountain/valley tool: settings, stroke state and the step that pulls a circle of points toward a dome.
#include "editor/tools/ModMountain.h"

#include "editor/shell/ModRender.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSmooth.h"
#include "editor/tools/ModToolCommon.h"
#include "editor/tools/ToolInput.h"

#include <cmath>

namespace ModMountain {

using ModToolCommon::PointAt;

// Besides the settings this ends any stroke: Lift goes to 0 and the base is cleared, so the next
// stroke takes a new base.
void ResetDefaults()
{
    MountVallRadius = 8;
    MountVallCorrection = 10;
    MountVallSensitivity = 5;
    MountVallPercent = 0.8f;
    MountVallSmoothOuter = true;
    Lift = 0;
    ClearBaseHeight();
}

void ClearBaseHeight()
{
    BaseHeight = 0;
    BaseHeightSet = false;
}

namespace {

// The grid spacing: X of point 2 minus X of point 1.
float cellLength()
{
    const TerrainPoint* p1 = PointAt(1);
    const TerrainPoint* p2 = PointAt(2);
    // With either point missing the length is 0, which makes the radius 0, and then no point lies
    // inside the circle.
    if (p1 == nullptr || p2 == nullptr) return 0;
    return static_cast<float>(static_cast<double>(p2->X) - p1->X);
}

void followMouse(float mouseY)
{
    float& prev = ModRaiseLower::PrevMouseY;
    // A previous Y of 0 means no earlier reading in this stroke, so that iteration only records
    // the mouse; a real mouse Y of exactly 0 is read the same way.
    if (prev == 0) {
        Lift = 0;
    } else if (prev < mouseY) {
        Lift = static_cast<float>(static_cast<double>(Lift) - MountVallSensitivity);
    } else if (prev > mouseY) {
        Lift = static_cast<float>(static_cast<double>(Lift) + MountVallSensitivity);
    }
    prev = mouseY;
}

} // namespace

void MountainStep()
{
    ToolInput& input = ModToolInput::Current();
    const auto mouseY = static_cast<float>(input.MouseY());
    // Button up ends the stroke by resetting the shared previous Y and the lift; the base is
    // cleared only by ClearBaseHeight.
    if (!input.EditButtonDown()) {
        ModRaiseLower::PrevMouseY = 0;
        Lift = 0;
        return;
    }
    const TerrainBlock* selected = ModToolCommon::SelectedBlock();
    if (selected == nullptr) return;
    followMouse(mouseY);
    // Returning before the base is taken makes the base the block average at the first iteration
    // with a nonzero lift.
    if (Lift == 0) return;
    if (!BaseHeightSet) {
        BaseHeight = ModToolCommon::BlockAverage(*selected);
        BaseHeightSet = true;
    }
    double sumX = 0;
    double sumZ = 0;
    for (float corner : {selected->Corner1, selected->Corner2, selected->Corner3, selected->Corner4}) {
        if (const TerrainPoint* p = PointAt(corner)) {
            sumX += p->X;
            sumZ += p->Z;
        }
    }
    // The centre is the mean X and Z of the four corners.
    const auto cx = static_cast<float>(sumX / 4);
    const auto cz = static_cast<float>(sumZ / 4);
    // Radius in world units: radius 8 with a cell length of 16 gives 128.
    const auto radius = static_cast<float>(static_cast<double>(MountVallRadius) * cellLength());
    const int32_t count = ModVariables::PointTotal();
    // Every point of the map is tested each iteration; RaisePointInCircle drops those on or
    // outside the circle.
    for (int32_t i = 1; i <= count; ++i) {
        RaisePointInCircle(static_cast<float>(i), cx, BaseHeight, cz, radius);
    }
    ModRender::UpdateMeshes();
}

void RaisePointInCircle(float point, float centreX, float base, float centreZ, float radius)
{
    TerrainPoint* p = PointAt(point);
    if (p == nullptr || !ModToolCommon::MayMove(*p)) return;
    const double dx = static_cast<double>(p->X) - centreX;
    const double dz = static_cast<double>(p->Z) - centreZ;
    const auto d = static_cast<float>(std::sqrt(dx * dx + dz * dz));
    if (d >= radius) return;
    const double r = radius;
    // h is the height of a sphere of the given radius at distance d, times the percent: radius 128
    // and d 0 give 102.4, so Lift 15 aims at 76.8 above the base.
    const auto h = static_cast<float>(std::sqrt(std::fabs(r * r - static_cast<double>(d) * d)) * MountVallPercent);
    const auto target = static_cast<float>(static_cast<double>(Lift) * h / 20 + base);
    // A correction below 1 would divide by zero or flip the blend; the dialog keeps it at 1 or more.
    const int16_t c = MountVallCorrection < 1 ? int16_t{1} : MountVallCorrection;
    // Each iteration moves the point 1/c of the way: c 10, height 0 and target 76.8 give 7.68
    // before GridRound.
    auto v = static_cast<float>(static_cast<double>(c - 1) * p->Y + target);
    v = static_cast<float>(static_cast<double>(v) / c);
    p->Y = ModVariables::GridRound(v);
    // Points within two cells of the rim (r minus d under twice the cell length) get a jump
    // smoothing when MountVallSmoothOuter is set.
    const auto rim = static_cast<float>(2.0 * cellLength());
    if (rim > static_cast<float>(r - d) && MountVallSmoothOuter) ModSmooth::SmoothPointJump(point);
}

void CycleRadius(int direction)
{
    // Only the sign of the direction counts.
    if (direction == 0) return;
    int radius = MountVallRadius + (direction > 0 ? 1 : -1);
    // The range 3..20 wraps both ways: 20 plus 1 gives 3, 3 minus 1 gives 20.
    if (radius >= 21) radius = 3;
    if (radius <= 2) radius = 20;
    MountVallRadius = static_cast<int16_t>(radius);
}

} // namespace ModMountain
