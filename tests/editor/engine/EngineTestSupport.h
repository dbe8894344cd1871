// The editor on the real engine, offscreen: the main window as the program makes it, a program folder
// with a ground image, terrains made through the real pipeline, and one drawn frame read back.
#pragma once

#include "editor/shell/ModMessage.h"
#include "editor/shell/frmMain.h"
#include "engine/platform/gfx/GfxTypes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

// The ground image's colour (0xRRGGBB).
inline constexpr uint32_t kGroundColour = 0xC03020;
// The background of the solid view, 0.5, 0.5, 0.2, as the device stores it.
inline constexpr uint32_t kBackground = 0x7F7F33;

// The pixel at (x, y) from the top of an R5G6B5, X8R8G8B8 or A8R8G8B8 surface as 0xRRGGBB.
uint32_t pixel(const qx::gfx::SurfaceData& s, int x, int y);
// Every channel within tol.
bool near(uint32_t a, uint32_t b, int tol = 10);
// A 4 by 4 BMP of one colour written to path (any name: the engine reads images by their content).
void writeImage(const std::string& path, uint32_t rgb);

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string folder() const { return dir_.path().toStdString(); }

    // The main window, created as the program creates it (engine started offscreen).
    frmMain& window();
    // A new terrain through the real pipeline with the settings in ModVariables.
    void newTerrain();
    // The camera handed to the scene, one main-loop iteration, the back buffer read.
    qx::gfx::SurfaceData frame();
    // Mesh table slots in use.
    static size_t meshesInUse();

    std::vector<ModMessage::Request> shown;

private:
    QTemporaryDir dir_;
    std::unique_ptr<frmMain> window_;
};

} // namespace enginetest
