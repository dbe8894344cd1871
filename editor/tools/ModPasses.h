// The whole-map passes of the Map menu (smoothing, random noise, scaling) and their settings dialogs.
#pragma once

class QWidget;

namespace ModPasses {

// Each pass: hourglass pointer, one undo snapshot, every point in order under the lock rule, the
// meshes moved once, the document marked changed.
void SmoothingPass();
void NoisePass();
// Does nothing (no snapshot) while ModVariables.ScaleFactor is exactly 0 or 1.
void ScalingPass();

// "Pass Configuration": stops the main loop and opens the pass's dialog, owned by the main window.
void SmoothPassConfig(QWidget* owner);
void NoisePassConfig(QWidget* owner);
void ScalePassConfig(QWidget* owner);

} // namespace ModPasses
