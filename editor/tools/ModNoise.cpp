// Noise tool: settings, the per-press mark and the step.
#include "editor/tools/ModNoise.h"

#include "editor/shell/ModRender.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModToolCommon.h"
#include "editor/tools/ToolInput.h"
#include "runtime/RandomSource.h"
#include "runtime/Rounding.h"

#include <cmath>

namespace ModNoise {

// The per-press mark is cleared along with the settings.
void ResetDefaults()
{
    NoiseRadius = 2;
    MaxNoise = 48;
    NoiseApplied = false;
}

namespace {

// The 16 points of the Large radius in their drawing order: corners, then the ring.
void noiseLarge(const TerrainBlock& s)
{
    // The block's four corners first, in this order, before the ring.
    for (float c : {s.Corner2, s.Corner1, s.Corner4, s.Corner3}) NoisePoint(c);
    struct Pick {
        float block;
        int corners[2];
    };
    // Each entry names a neighbouring block and up to two of its corners, numbered 1 to 4 with 0
    // for none: side neighbours give two corners and diagonal ones one, so 12 ring points join the
    // 4 corners.
    const Pick ring[] = {{s.Neighbour1, {2, 1}}, {s.Neighbour2, {4, 3}}, {s.Neighbour4, {2, 4}},
                         {s.Neighbour3, {1, 3}}, {s.Neighbour6, {2, 0}}, {s.Neighbour5, {1, 0}},
                         {s.Neighbour8, {4, 0}}, {s.Neighbour7, {3, 0}}};
    for (const Pick& pick : ring) {
        const TerrainBlock* b = ModToolCommon::BlockAt(pick.block);
        if (b == nullptr) continue;
        const float corners[4] = {b->Corner1, b->Corner2, b->Corner3, b->Corner4};
        for (int c : pick.corners) {
            if (c != 0) NoisePoint(corners[c - 1]);
        }
    }
}

} // namespace

void NoiseStep()
{
    // NoiseApplied makes a press add noise once however long the button is held.
    if (!ModToolInput::Current().EditButtonDown() || NoiseApplied) return;
    const TerrainBlock* selected = ModToolCommon::SelectedBlock();
    if (selected == nullptr) return;
    // Radius values other than 1 and 2 move no point but still update the meshes and set the mark.
    if (NoiseRadius == 1) {
        for (float c : {selected->Corner2, selected->Corner1, selected->Corner4, selected->Corner3}) NoisePoint(c);
    } else if (NoiseRadius == 2) {
        noiseLarge(*selected);
    }
    ModRender::UpdateMeshes();
    NoiseApplied = true;
}

float NoiseOffset(float r)
{
    // r maps linearly onto [-MaxNoise, MaxNoise): MaxNoise 48 and r 0.75 give 24; with Grid 16,
    // 24/16 = 1.5 rounds half to even to 2, so the offset is 32.
    const double v = (static_cast<double>(MaxNoise) + MaxNoise) * r - MaxNoise;
    const auto q = static_cast<float>(v / ModVariables::Grid);
    return static_cast<float>(rt::roundHalfEven(q) * ModVariables::Grid);
}

void NoisePoint(float point)
{
    // The negated test turns away NaN as well as 0 and negatives.
    if (!(point > 0)) return;
    // The reseed comes before the lock check, so locked points still reseed.
    rt::randomize();
    TerrainPoint* p = ModToolCommon::PointAt(point);
    if (p == nullptr || !ModToolCommon::MayMove(*p)) return;
    const float offset = NoiseOffset(rt::rnd());
    p->Y = static_cast<float>(static_cast<double>(p->Y) + offset);
}

} // namespace ModNoise
