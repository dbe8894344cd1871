// The whole-map passes of the Map menu and their settings dialogs.
#include "editor/tools/ModPasses.h"

#include "editor/shell/ModRender.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModSmooth.h"
#include "editor/tools/ModToolCommon.h"
#include "editor/tools/frmNoiseConfig.h"
#include "editor/tools/frmScaleConfig.h"
#include "editor/tools/frmSmoothConfig.h"
#include "runtime/RandomSource.h"
#include "runtime/Rounding.h"

#include <QApplication>

namespace ModPasses {

namespace {

// The hourglass pointer for the length of a pass.
class Hourglass {
public:
    Hourglass() : shown_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (shown_) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Hourglass()
    {
        if (shown_) QApplication::restoreOverrideCursor();
    }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    bool shown_;
};

// Undo snapshot before, meshes and document state after: what every pass that changes heights does.
template <typename PerPoint>
void runPass(PerPoint perPoint)
{
    ModUndoRedo::SaveUndo();
    const int32_t count = ModVariables::PointTotal();
    for (int32_t i = 1; i <= count; ++i) perPoint(i);
    ModRender::UpdateMeshes();
    ModToolCommon::MarkChanged();
}


} // namespace

void SmoothingPass()
{
    Hourglass wait;
    runPass([](int32_t i) { ModSmooth::SmoothPointJump(static_cast<float>(i)); });
}

void NoisePass()
{
    Hourglass wait;
    runPass([](int32_t i) {
        rt::randomize();
        TerrainPoint& p = ModVariables::Points[i];
        if (!ModToolCommon::MayMove(p)) return;
        p.Y = static_cast<float>(static_cast<double>(p.Y) + ModNoise::NoiseOffset(rt::rnd()));
    });
}

void ScalingPass()
{
    Hourglass wait;
    const float factor = ModVariables::ScaleFactor;
    if (factor == 1.0f || factor == 0.0f) return;
    runPass([factor](int32_t i) {
        TerrainPoint& p = ModVariables::Points[i];
        if (!ModToolCommon::MayMove(p)) return;
        const auto q = static_cast<float>(static_cast<double>(factor) * p.Y / ModVariables::Grid);
        p.Y = static_cast<float>(rt::roundHalfEven(q) * ModVariables::Grid);
    });
}

// One copy of each dialog (the tool's Configuration shares the smoothing and noise ones).
void SmoothPassConfig(QWidget* owner) { FloatingDialog::open<frmSmoothConfig>(owner); }
void NoisePassConfig(QWidget* owner) { FloatingDialog::open<frmNoiseConfig>(owner); }
void ScalePassConfig(QWidget* owner) { FloatingDialog::open<frmScaleConfig>(owner); }

} // namespace ModPasses
