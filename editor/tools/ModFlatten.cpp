// Flatten tool: its radius and the step that levels the selected block and its neighbours.
#include "editor/tools/ModFlatten.h"

#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModToolCommon.h"
#include "editor/tools/ToolInput.h"

#include <vector>

namespace ModFlatten {

void ResetDefaults()
{
    FlattenRadius = 2;
}

namespace {

// The blocks each radius levels, the selected block first.
std::vector<float> blocksOf(const TerrainBlock& s, float self)
{
    switch (FlattenRadius) {
    case 1: return {self};
    case 2:
        return {self,         s.Neighbour1, s.Neighbour2, s.Neighbour3, s.Neighbour4,
                s.Neighbour5, s.Neighbour6, s.Neighbour7, s.Neighbour8};
    case 3: return {self, s.Neighbour1, s.Neighbour2};
    case 4: return {self, s.Neighbour4, s.Neighbour3};
    default: return {};
    }
}

} // namespace

void FlattenStep()
{
    if (!ModToolInput::Current().EditButtonDown()) return;
    const TerrainBlock* selected = ModToolCommon::SelectedBlock();
    if (selected == nullptr) return;
    // The target is taken once, before any corner moves.
    const float target = ModVariables::GridRound(ModToolCommon::BlockAverage(*selected));
    for (float block : blocksOf(*selected, static_cast<float>(ModMovement::SelectedBlock))) {
        FlattenBlock(block, target);
    }
    ModRender::UpdateMeshes();
}

void FlattenBlock(float block, float height)
{
    const TerrainBlock* b = ModToolCommon::BlockAt(block);
    if (b == nullptr) return;
    for (float corner : {b->Corner1, b->Corner2, b->Corner3, b->Corner4}) {
        TerrainPoint* p = ModToolCommon::PointAt(corner);
        if (p != nullptr && ModToolCommon::MayMove(*p)) p->Y = height;
    }
}

} // namespace ModFlatten
