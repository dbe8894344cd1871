// The viewport overlays drawn on the real engine: the segments of outlines and markers counted on a
// recording device, and red, green and panel pixels read back from the offscreen frame; labels of
// points almost in the camera's plane never overflow; the information panel holds its whole text.
#include "ViewportFixture.h"

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModFlatten.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSmooth.h"
#include "editor/tools/ModTools.h"
#include "editor/tools/ModTouchUp.h"
#include "engine/core/EngineState.h"
#include "engine/overlay/Screen8.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "runtime/Rounding.h"

#include <cmath>
#include <limits>

using namespace viewporttest;

namespace {

class OverlaysTest : public ViewportTest {
protected:
    void SetUp() override
    {
        ViewportTest::SetUp();
        newTerrain(5, 5, 256);
        camera(0, 2000, 0, -1.3f, 0);
        auto& overlay = qx::engineState().overlay;
        previousText_ = overlay.hooks.SceneDrawText;
        overlay.hooks.SceneDrawText = [this](const std::string& text, int32_t x, int32_t y, int32_t color) {
            texts.push_back({text, x, y, color});
            if (previousText_) previousText_(text, x, y, color);
        };
    }
    void TearDown() override
    {
        qx::engineState().overlay.hooks.SceneDrawText = previousText_;
        ViewportTest::TearDown();
    }

    // The world lines one overlay call draws.
    int lines(const std::function<void()>& overlay)
    {
        auto& slot = qx::engineState().device.Device3D;
        auto real = slot;
        auto recording = std::make_shared<qx::gfx::RecordingDevice>(real, real->GetPresentParameters());
        slot = recording;
        overlay();
        slot = real;
        return static_cast<int>(recording->callsStartingWith("DrawPrimitiveUP(2, 1,").size());
    }

    // Whether a pixel within two of the point's projection has the colour.
    bool colourNear(const qx::QX_VECTOR3& p, uint32_t rgb)
    {
        float fx = 0, fy = 0;
        project(p, fx, fy);
        const int x = rt::toInt32(fx), y = rt::toInt32(fy);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (near(pixel(x + dx, y + dy), rgb, 40)) return true;
        return false;
    }

    qx::QX_VECTOR3 at(float point) const
    {
        const TerrainPoint& p = ModVariables::Points[static_cast<int64_t>(point)];
        return {p.X, p.Y, p.Z};
    }

    struct Text {
        std::string text;
        int32_t x, y, color;
    };
    std::vector<Text> texts;

private:
    std::function<void(const std::string&, int32_t, int32_t, int32_t)> previousText_;
};

TEST_F(OverlaysTest, HighlightsOutlineTheSelectedAndTheAffectedBlocks)
{
    struct Case {
        ModTools::Tool tool;
        int16_t radius;
        int32_t block;
        bool effected;
        int expected;
    };
    // Block 6 lies inside the 4 x 4 blocks, block 1 in a corner.
    const Case cases[] = {
        {ModTools::Tool::RaiseLower, 2, 6, true, 5 + 6 * 5 + 2},
        {ModTools::Tool::RaiseLower, 1, 6, true, 5},
        {ModTools::Tool::Smooth, 2, 6, true, 5 + 8 * 5},
        {ModTools::Tool::Noise, 2, 6, true, 5 + 8 * 5},
        {ModTools::Tool::Flatten, 2, 6, true, 5 + 8 * 5},
        {ModTools::Tool::Flatten, 3, 6, true, 5 + 2 * 5},
        {ModTools::Tool::Flatten, 4, 6, true, 5 + 2 * 5},
        {ModTools::Tool::Flatten, 5, 6, true, 5},
        {ModTools::Tool::Mountain, 2, 6, true, 5},
        {ModTools::Tool::Smooth, 2, 6, false, 5},
        {ModTools::Tool::Smooth, 2, 1, true, 5 + 3 * 5},
        {ModTools::Tool::TouchUp, 2, 6, true, 5 + 12},
        {ModTools::Tool::Smooth, 2, 0, true, 0},
    };
    for (const Case& c : cases) {
        ModTools::SelectTool(c.tool);
        ModRaiseLower::RaiseLowerRadius = c.radius;
        ModSmooth::SmoothRadius = c.radius;
        ModNoise::NoiseRadius = c.radius;
        ModFlatten::FlattenRadius = c.radius;
        MenuModel::instance().setChecked("cmdHighlightEffected", c.effected);
        ModMovement::SelectedBlock = c.block;
        EXPECT_EQ(lines([] { ModRender::DrawHighlights(); }), c.expected)
            << static_cast<int>(c.tool) << " radius " << c.radius << " block " << c.block;
    }
}

TEST_F(OverlaysTest, SelectedBlockOutlineIsRedOnTheFrame)
{
    ModTools::SelectTool(ModTools::Tool::Mountain);
    ModMovement::PickBlockHook = [] {}; // the selection is the test's
    ModMovement::SelectedBlock = 6;
    draw();
    const TerrainBlock& b = ModVariables::Blocks[6];
    const qx::QX_VECTOR3 c3 = at(b.Corner3), c4 = at(b.Corner4);
    const qx::QX_VECTOR3 mid{(c3.x + c4.x) / 2, 0, (c3.z + c4.z) / 2};
    EXPECT_TRUE(colourNear(mid, 0xFF0000u));
    // Nothing red in the middle of a block far from the selection.
    EXPECT_FALSE(colourNear(blockCentre(16), 0xFF0000u));
    ModMovement::SelectedBlock = 0;
    draw();
    EXPECT_FALSE(colourNear(mid, 0xFF0000u));
    ModMovement::PickBlockHook = nullptr;
}

TEST_F(OverlaysTest, LockedPointsGetGreenCubesAndNearOnesALabel)
{
    ModVariables::Points[13].Locked = true; // the middle point
    ModVariables::Points[1].Locked = true;
    EXPECT_EQ(lines([] { ModRender::DrawLockedPoints(); }), 24);
    MenuModel::instance().setChecked("cmdPointInfo", true);
    MenuModel::instance().setChecked("cmdInfo", false);
    draw();
    const qx::QX_VECTOR3 p = at(13);
    EXPECT_TRUE(colourNear({p.x + 15, p.y + 15, p.z}, 0x00FF00u));
    // The camera is 2000 units above the middle point: its label shows, the far corner's does not.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "0, 0, 0");
    EXPECT_EQ(static_cast<uint32_t>(texts[0].color), 0xFF00FF00u);
    float x = 0, y = 0;
    project(p, x, y);
    EXPECT_EQ(texts[0].x, rt::toInt32(x));
    EXPECT_EQ(texts[0].y, rt::toInt32(y));
}

TEST_F(OverlaysTest, LockedTouchUpCornerIsBlueWithALabel)
{
    ModTools::SelectTool(ModTools::Tool::TouchUp);
    MenuModel::instance().setChecked("cmdPointInfo", true);
    ModMovement::SelectedBlock = 6;
    ModTouchUp::SelectedCorner = 2;
    const float corner = ModTouchUp::SelectedCornerPoint();
    ModVariables::Points[static_cast<int64_t>(corner)].Locked = true;
    texts.clear();
    ModVariables::EngineScreen->Begin2D();
    ModRender::DrawLockedPoints();
    ModRender::DrawHighlights();
    ModVariables::EngineScreen->End2D();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(texts[0].color), 0xFF00FF00u);
    EXPECT_EQ(static_cast<uint32_t>(texts[1].color), 0xFF0000FFu);
    EXPECT_EQ(texts[0].x, texts[1].x);
    EXPECT_EQ(texts[0].text, texts[1].text);
}

TEST_F(OverlaysTest, LabelRulesAndTheOverflowMend)
{
    // Camera at (0, 2000, 0) looking almost straight down.
    EXPECT_TRUE(ModRender::LabelAllowed(0, 0, 0));
    EXPECT_FALSE(ModRender::LabelAllowed(0, 2000 - 2048, 0)); // exactly 2048 away
    EXPECT_FALSE(ModRender::LabelAllowed(0, 4000, 0));        // behind
    // Looking along +X: the plane x = 0 through the camera holds no labelled point.
    camera(0, 200, 0, 0, 0);
    EXPECT_FALSE(ModRender::LabelAllowed(0, 300, 50));
    EXPECT_TRUE(ModRender::LabelAllowed(10, 200, 0));
    EXPECT_FALSE(ModRender::LabelAllowed(-10, 200, 0));

    int32_t x = 7, y = 7;
    EXPECT_TRUE(ModRender::LabelPosition(12.5f, 13.5f, x, y));
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 14);
    const float huge = 3.0e9f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (auto [fx, fy] : {std::pair{huge, 0.0f}, std::pair{0.0f, -huge}, std::pair{nan, 1.0f}, std::pair{1.0f, inf}}) {
        EXPECT_FALSE(ModRender::LabelPosition(fx, fy, x, y)) << fx << " " << fy;
    }

    // A locked point a hair in front of the camera: its cube is drawn, its label never lands at an
    // overflowing position.
    ModVariables::Points[13] = TerrainPoint{0.001f, 200.0f, 0.0f, true};
    MenuModel::instance().setChecked("cmdPointInfo", true);
    texts.clear();
    EXPECT_EQ(lines([] { ModRender::DrawPointMarker(13, 0, 1, 0, true); }), 12);
    for (const Text& t : texts) {
        EXPECT_LT(std::abs(static_cast<int64_t>(t.x)), 1000000);
        EXPECT_LT(std::abs(static_cast<int64_t>(t.y)), 1000000);
    }
}

TEST_F(OverlaysTest, InformationPanelIsATranslucentBoxAtTheTopRight)
{
    MenuModel::instance().setChecked("cmdInfo", false);
    draw();
    const int w = bufferWidth() - 4;
    const uint32_t before = pixel(w - 10, 67);
    const uint32_t outside = pixel(w - 130, 40);
    MenuModel::instance().setChecked("cmdInfo", true);
    texts.clear();
    draw();
    const uint32_t after = pixel(w - 10, 67);
    // Half of the grey 0x59 over what was there.
    for (int shift : {0, 8, 16}) {
        const int was = static_cast<int>((before >> shift) & 0xFF);
        EXPECT_NEAR(static_cast<int>((after >> shift) & 0xFF), (was + 0x59) / 2, 4) << hex(before) << " " << hex(after);
    }
    EXPECT_TRUE(near(pixel(w - 5, 40), 0x000000u, 8)) << hex(pixel(w - 5, 40));
    EXPECT_EQ(pixel(w - 130, 40), outside);
    ASSERT_EQ(texts.size(), 5u);
    const int32_t tops[] = {8, 20, 32, 44, 56};
    for (size_t i = 0; i < texts.size(); ++i) {
        // Three pixels inside the box, which is wider than 120 only where its text needs it.
        EXPECT_LE(texts[i].x, w - 122);
        EXPECT_GE(texts[i].x, w - 135);
        EXPECT_EQ(texts[i].x, texts[0].x);
        EXPECT_EQ(texts[i].y, tops[i]);
        EXPECT_EQ(static_cast<uint32_t>(texts[i].color), 0xFFE50000u);
    }
    // In the point render mode the border is light grey.
    MenuModel::instance().setChecked("cmdSolid", false);
    MenuModel::instance().setChecked("cmdPoints", true);
    draw();
    EXPECT_TRUE(near(pixel(w - 5, 40), 0xCCCCCCu, 8)) << hex(pixel(w - 5, 40));
}

TEST_F(OverlaysTest, TheInformationPanelHoldsItsWholeText)
{
    // Corners 16383 units out: origins far into negative X and Z.
    newTerrain(3, 3, 16383);
    camera(0, 40000, 0, -1.5f, 0);
    ModMountain::MountVallRadius = 32767;
    ModMovement::PickBlockHook = [] {}; // the selection is the test's
    struct Case {
        const char* name;
        ModTools::Tool tool;
        int32_t block;
        float height;
    };
    const Case cases[] = {
        {"no selection", ModTools::Tool::RaiseLower, 0, 0},
        {"Mountain\\Valley, widest radius", ModTools::Tool::Mountain, 1, -16384},
        {"Touch Up corner, seven-digit height", ModTools::Tool::TouchUp, 1, -9999999},
        {"exponent height", ModTools::Tool::Flatten, 1, -1.5e7f},
    };
    const int w = bufferWidth() - 4;
    const int right = w - 5;
    for (const Case& c : cases) {
        ModTools::SelectTool(c.tool);
        ModMovement::SelectedBlock = c.block;
        for (int64_t i = 1; i <= ModVariables::PointTotal(); ++i) ModVariables::Points[i].Y = c.height;
        MenuModel::instance().setChecked("cmdInfo", false);
        draw();
        std::vector<uint32_t> without;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < bufferWidth(); ++x) without.push_back(pixel(x, y));
        MenuModel::instance().setChecked("cmdInfo", true);
        draw();
        // The black border: its top line runs left from the right edge.
        ASSERT_TRUE(near(pixel(right, 5), 0x000000u, 8)) << c.name;
        int left = right;
        while (left > 0 && near(pixel(left - 1, 5), 0x000000u, 8)) --left;
        EXPECT_LE(left, w - 125) << c.name;
        int changed = 0, outside = 0;
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < bufferWidth(); ++x) {
                if (pixel(x, y) == without[static_cast<size_t>(y * bufferWidth() + x)]) continue;
                ++changed;
                if (x < left || x > right || y < 5 || y > 70) ++outside;
            }
        }
        EXPECT_GT(changed, 0) << c.name;
        EXPECT_EQ(outside, 0) << c.name << ": the panel spans " << left << " to " << right;
    }
    ModMovement::PickBlockHook = nullptr;
}

} // namespace
