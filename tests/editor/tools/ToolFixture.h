// A small flat terrain, every tool module at its defaults, a fed input and a count of mesh updates.
#pragma once

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/TerrainGrid.h"
#include "editor/tools/ModFlatten.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSmooth.h"
#include "editor/tools/ModTouchUp.h"
#include "editor/tools/ToolInput.h"
#include "runtime/RandomSource.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// One QApplication for the GUI tests of a program.
inline void EnsureQtApp()
{
    static int argc = 1;
    static char name[] = "tools_test";
    static char* argv[] = {name, nullptr};
    // QApplication keeps references to argc and argv, so they are static and outlive this call;
    // the null check means repeated calls create one instance only.
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
}

class ToolFixture : public ::testing::Test {
protected:
    // Modules keep their state in statics that outlive a test, so each one is reset here before
    // every test. The menu singleton is cleared too, and a fresh fed input is installed for the
    // tools to read.
    void SetUp() override
    {
        ModVariables::ResetModel();
        ModRaiseLower::ResetDefaults();
        ModMountain::ResetDefaults();
        ModSmooth::ResetDefaults();
        ModNoise::ResetDefaults();
        ModFlatten::ResetDefaults();
        ModTouchUp::ResetDefaults();
        ModMovement::ResetDefaults();
        ModMainLoop::ResetDefaults();
        ModReset::MapExists = false;
        MenuModel::instance().reset();
        input = std::make_shared<FedToolInput>();
        ModToolInput::Install(input);
        meshUpdates = 0;
        // The hook captures this fixture to count mesh updates, so TearDown must clear it before
        // the fixture is destroyed.
        ModRender::UpdateMeshesHook = [this] { ++meshUpdates; };
        // The points are numbered 1 to 36, forming 5 x 5 blocks with block 13 at the centre.
        Grid(6, 6, 64);
    }

    void TearDown() override
    {
        ModRender::UpdateMeshesHook = nullptr;
        // Removing the installed input leaves no pointer to this fixture's input for the next
        // test.
        ModToolInput::Install(nullptr);
        rt::setRandomSource(nullptr);
    }

    // A flat nx by nz grid with fresh undo copies.
    static void Grid(int nx, int nz, int size)
    {
        TerrainGrid::Build(nx, nz, size);
        // The undo copies are allocated after the grid is built so that they match its point
        // count, and the history is then emptied.
        ModUndoRedo::AllocateArrays();
        ModUndoRedo::ResetUndo();
    }

    // Block corners are float fields holding point numbers, so these helpers take a float and cast
    // it to the array index; points run from 1 to PointTotal.
    static TerrainPoint& Point(float n) { return ModVariables::Points[static_cast<int64_t>(n)]; }
    static const TerrainBlock& Block(float n) { return ModVariables::Blocks[static_cast<int64_t>(n)]; }
    static float& Y(float n) { return Point(n).Y; }

    // The corners of a block in the order 3, 4, 1, 2.
    static std::vector<float> Corners(float block)
    {
        const TerrainBlock& b = Block(block);
        return {b.Corner3, b.Corner4, b.Corner1, b.Corner2};
    }
    static void SetCorners(float block, std::vector<float> heights)
    {
        const auto c = Corners(block);
        // heights must hold at least four values, and they are written in the 3, 4, 1, 2 order of
        // Corners.
        for (size_t i = 0; i < 4; ++i) Y(c[i]) = heights[i];
    }
    static std::vector<float> CornerHeights(float block)
    {
        std::vector<float> out;
        for (float c : Corners(block)) out.push_back(Y(c));
        return out;
    }
    static std::vector<float> AllHeights()
    {
        std::vector<float> out;
        for (int i = 1; i <= ModVariables::PointTotal(); ++i) out.push_back(Y(static_cast<float>(i)));
        return out;
    }
    // The number of points whose height is not 0.
    static int Raised()
    {
        int n = 0;
        for (float h : AllHeights()) n += h != 0 ? 1 : 0;
        return n;
    }

    // The selected block is what the tools act on; the touch-up tests use 0 for no selection.
    void Select(int block) { ModMovement::SelectedBlock = block; }
    void Press(int mouseY)
    {
        input->editButton = true;
        // A drag is measured between the rows of successive presses, so a test sets the button and
        // the row together.
        input->mouseY = mouseY;
    }
    void Release() { input->editButton = false; }

    std::shared_ptr<FedToolInput> input;
    int meshUpdates = 0;
};
