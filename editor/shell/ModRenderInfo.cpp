// The information panel at the top right of the 3D view, and the selection's origin it shares with
// the coordinate box.
#include "editor/shell/ModRender.h"

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModViewport.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModFlatten.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSmooth.h"
#include "editor/tools/ModTouchUp.h"
#include "engine/overlay/OverlayAccess.h"
#include "engine/overlay/Screen8.h"
#include "runtime/NumberText.h"
#include "runtime/Rounding.h"

#include <algorithm>

namespace ModRender {

namespace {

// Panel layout in pixels from the view's right edge (W = view width - 4) and top. The text keeps
// kTextInset from the box's sides; a line too wide for the box widens it to the left.
constexpr float kPanelLeft = 125, kPanelRight = 5, kPanelTop = 5, kPanelBottom = 70;
constexpr float kTextInset = 3;
// One top per entry of InfoLines, in order, 12 pixels apart, starting 3 pixels below the box top
// at 5.
constexpr int32_t kLineTops[5] = {8, 20, 32, 44, 56};

// The left edge of a panel whose right edge is at right: the design's width, or more for its text.
float panelLeft(float right, const std::array<std::string, 5>& lines)
{
    // The widest of the five lines as the overlay measures default text, starting from 0.
    int32_t widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, qx::OverlayAccess::defaultTextWidth(line));
    // Takes the smaller, further-left edge: either the design width of 120 (125 - 5) left of
    // right, or the widest line plus an inset on each side. For example, right 795 with a widest
    // line of 140 gives min(675, 795 - 140 - 6 = 649) = 649.
    return std::min(right - (kPanelLeft - kPanelRight), right - static_cast<float>(widest) - 2 * kTextInset);
}

// Rounds to the nearest integer with halves going to the even neighbour (2.5 gives 2, 3.5 gives
// 4), then narrows to float.
float roundedFloat(double v) { return static_cast<float>(rt::roundHalfEven(v)); }

// Any radius other than 1 reads as Large, including 0 and values above 2.
std::string smallOrLarge(int16_t radius) { return radius == 1 ? "Radius: Small" : "Radius: Large"; }

std::string flattenRadius()
{
    // Values outside 1 to 4 leave the radius line empty.
    switch (ModFlatten::FlattenRadius) {
    case 1: return "Radius: Small";
    case 2: return "Radius: Large";
    case 3: return "Radius: X Axes Large";
    case 4: return "Radius: Y Axes Large";
    default: return "";
    }
}

// Each check is independent, and a later match overwrites an earlier one. If several items are
// checked, the last in this order (Touch Up) wins. With none checked, both strings stay as the
// caller passed them (empty from InfoLines).
void toolLines(std::string& tool, std::string& radius)
{
    if (menuChecked("cmdRaiseLower")) {
        tool = "Tool: Raise\\Lower";
        radius = smallOrLarge(ModRaiseLower::RaiseLowerRadius);
    }
    if (menuChecked("cmdMountain")) {
        tool = "Tool: Mountain\\Valley";
        radius = "Radius: " + std::to_string(ModMountain::MountVallRadius) + " Blocks";
    }
    if (menuChecked("cmdSmooth")) {
        tool = "Tool: Smooth";
        radius = smallOrLarge(ModSmooth::SmoothRadius);
    }
    if (menuChecked("cmdNoise")) {
        tool = "Tool: Noise";
        radius = smallOrLarge(ModNoise::NoiseRadius);
    }
    if (menuChecked("cmdFlatten")) {
        tool = "Tool: Flatten";
        radius = flattenRadius();
    }
    if (menuChecked("cmdTouchUp")) {
        tool = "Tool: Touch Up";
        radius = "Radius: N/A";
    }
}

std::string originText(const Origin& o)
{
    // The components are joined with spaces in the order X, Z, Y, the same order the coordinate
    // box uses.
    return rt::numberText(o.X) + " " + rt::numberText(o.Z) + " " + rt::numberText(o.Y);
}

} // namespace

Origin SelectionOrigin()
{
    Origin o;
    const int32_t selected = ModMovement::SelectedBlock;
    // With no selection, the default 0 0 0 is returned.
    if (selected == 0) return o;
    // Under Touch Up, the origin is the one chosen corner; a corner of 0 means none is chosen and
    // gives 0 0 0.
    if (menuChecked("cmdTouchUp")) {
        const float corner = ModTouchUp::SelectedCornerPoint();
        if (corner == 0) return o;
        // Point numbers are held as floats and index the table after truncation to an integer.
        const TerrainPoint& p = ModVariables::Points[static_cast<int64_t>(corner)];
        return {roundedFloat(p.X), roundedFloat(p.Y), roundedFloat(p.Z)};
    }
    const TerrainBlock& b = ModVariables::Blocks[selected];
    // Sums in double and rounds only once at the end. For example, corner X values 0, 64, 0, 65
    // give 129 / 4 = 32.25, which rounds to 32.
    double x = 0, y = 0, z = 0;
    for (float c : {b.Corner1, b.Corner2, b.Corner3, b.Corner4}) {
        const TerrainPoint& p = ModVariables::Points[static_cast<int64_t>(c)];
        x += p.X, y += p.Y, z += p.Z;
    }
    return {roundedFloat(x / 4), roundedFloat(y / 4), roundedFloat(z / 4)};
}

std::array<std::string, 5> InfoLines()
{
    std::array<std::string, 5> lines;
    // Fills the tool and radius lines, which stay empty when no tool item is checked.
    toolLines(lines[0], lines[1]);
    const int32_t selected = ModMovement::SelectedBlock;
    if (selected == 0) {
        lines[2] = "Block: No Selection.";
        lines[3] = "Origin: No Selection.";
    } else {
        lines[2] = "Block: " + rt::numberText(static_cast<float>(selected));
        // Under Touch Up, " Point: " and the chosen corner's number are appended to the block
        // line; a corner of 0 appends nothing.
        if (menuChecked("cmdTouchUp")) {
            const float corner = ModTouchUp::SelectedCornerPoint();
            if (corner != 0) lines[2] += " Point: " + rt::numberText(corner);
        }
        // Uses the same SelectionOrigin and originText as CoordText, so the panel and the
        // coordinate box show the same origin.
        lines[3] = "Origin: " + originText(SelectionOrigin());
    }
    // Grid is formatted with std::to_string rather than numberText.
    lines[4] = "Grid: " + std::to_string(ModVariables::Grid);
    return lines;
}

std::string CoordText()
{
    const int32_t selected = ModMovement::SelectedBlock;
    // Unlike the panel, the coordinate box never shows the Touch Up point.
    if (selected == 0) return "No Selection.";
    return "Block: " + rt::numberText(static_cast<float>(selected)) + " Origin: " + originText(SelectionOrigin());
}

void DrawInfo()
{
    if (DrawInfoHook) {
        DrawInfoHook();
        return;
    }
    qx::Screen8* screen = ModVariables::EngineScreen.get();
    // Without the engine's screen, nothing is drawn.
    if (screen == nullptr) return;
    const std::array<std::string, 5> lines = InfoLines();
    // W is 4 pixels narrower than the view, so the panel's right edge sits at view width - 9.
    const float w = static_cast<float>(ModViewport::ViewWidth() - 4);
    const float right = w - kPanelRight;
    const float boxLeft = panelLeft(right, lines);
    // The border is light grey while the Points menu item is checked, black otherwise.
    const int32_t border = menuChecked("cmdPoints") ? PackColor(0.8f, 0.8f, 0.8f) : PackColor(0, 0, 0);
    // Both boxes are drawn between End2D and Begin2D, and the text after Begin2D. The fill is grey
    // at half alpha.
    screen->End2D();
    screen->DrawFilledBox(boxLeft, kPanelTop, right, kPanelBottom, PackColor(0.35f, 0.35f, 0.35f, 0.5f), true);
    screen->DrawBox(boxLeft, kPanelTop, right, kPanelBottom, border);
    screen->Begin2D();
    // Text starts kTextInset pixels right of the box's left edge, converted to a whole pixel.
    const int32_t left = rt::toInt32(boxLeft + kTextInset);
    const int32_t color = PackColor(0.9f, 0, 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        // An empty font name is passed on each call.
        std::string font;
        screen->DrawText(lines[i], left, kLineTops[i], color, font);
    }
}

} // namespace ModRender
