// The main window started offscreen with the real engine, every module at its defaults, a fresh
// program folder, and a flat terrain made as a new map makes it; helpers to feed input and run the
// viewport's steps frame by frame.
#pragma once

#include "editor/shell/ModViewport.h"
#include "editor/shell/frmMain.h"
#include "engine/core/QxTypes.h"
#include "engine/platform/gfx/GfxTypes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace viewporttest {

// Runs Qt's event loop for a while.
void pump(int milliseconds);

class ViewportTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The frame the engine starts with, as its stored mode; 0 keeps the default 800 x 600. Set before SetUp.
    int32_t startWidth = 0;
    int32_t startHeight = 0;

    frmMain& window() { return *window_; }
    std::string folder() const { return dir_.path().toStdString(); }

    // A flat nx by nz terrain built through the new-map steps (engine objects, scene, block meshes).
    void newTerrain(int nx, int nz, int size);

    // The pointer at back-buffer pixel (x, y) of the view (inside unless told otherwise).
    void pointerAt(int32_t x, int32_t y, bool inside = true);
    // Key or mouse button state pushed into the engine's fed input, then read by the input object.
    void key(int32_t scanCode, bool down);
    void button(int32_t index, bool down);
    void wheel(int32_t notches);
    void updateInput();

    // One frame of the viewport's steps with a known frame time: camera, picking, tool step,
    // interface. No drawing.
    void step(int32_t elapsedMs = 10);
    // The frame drawn as the main loop draws it (clear, meshes, overlays), left unpresented.
    void draw();
    // The back buffer as 0xRRGGBB pixels.
    uint32_t pixel(int x, int y);
    void readFrame();
    int32_t bufferWidth() const;
    int32_t bufferHeight() const;

    // A world point's screen position with the current camera.
    void project(const qx::QX_VECTOR3& p, float& x, float& y);
    // The centre of a block (average of its corners).
    qx::QX_VECTOR3 blockCentre(int32_t block);

    // The main window's own pointer reading (the cursor mapped into the 3D view).
    ModViewport::Pointer windowPointer() { return windowPointer_ ? windowPointer_() : ModViewport::Pointer{}; }

    // Camera placed and handed to the scene.
    void camera(float x, float y, float z, float pitch, float yaw);

private:
    QTemporaryDir dir_;
    QTemporaryDir config_;
    std::unique_ptr<frmMain> window_;
    ModViewport::Pointer pointer_;
    std::function<ModViewport::Pointer()> windowPointer_;
    qx::gfx::SurfaceData frame_;
};

// Whether two 0xRRGGBB colours are within tol per channel.
bool near(uint32_t a, uint32_t b, int tol = 16);
std::string hex(uint32_t v);

} // namespace viewporttest
