// The viewport overlays: outlines of the selected and affected blocks, the Touch Up corner, and the
// markers and labels of locked points.
#include "editor/shell/ModRender.h"

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMovement.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModFlatten.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSmooth.h"
#include "editor/tools/ModTouchUp.h"
#include "engine/overlay/Screen8.h"
#include "runtime/NumberText.h"
#include "runtime/Rounding.h"

#include <cmath>
#include <initializer_list>

namespace ModRender {

namespace {

// Half the edge of a point marker, and how near a point must be for its label (world units).
constexpr float kMarkerHalf = 15;
// Compared with the straight-line distance; a point exactly 2048 away gets no label.
constexpr double kLabelDistance = 2048;
// Labels further off screen than this are never drawn (and never converted to an integer).
constexpr double kLabelLimit = 1.0e6;

// Point numbers are stored as floats; truncating to int64 gives the table index, so 12.0 indexes
// entry 12.
const TerrainPoint& point(float number) { return ModVariables::Points[static_cast<int64_t>(number)]; }

void line(qx::Screen8& screen, const TerrainPoint& a, const TerrainPoint& b, int32_t color)
{
    screen.DrawLine3D(a.X, a.Y, a.Z, b.X, b.Y, b.Z, color);
}

void outlines(const TerrainBlock& block, std::initializer_list<int> neighbours)
{
    // Each listed neighbour is outlined in red. A neighbour of 0 draws nothing, because
    // DrawBlockOutline skips numbers not above 0.
    for (int n : neighbours) DrawBlockOutline(block.neighbour(n), 1, 0, 0);
}

// The lone diagonal of a neighbour, when there is one.
void diagonal(qx::Screen8& screen, float block)
{
    if (block == 0) return;
    const TerrainBlock& b = ModVariables::Blocks[static_cast<int64_t>(block)];
    // Only the Corner1 to Corner4 diagonal, the same line DrawBlockOutline draws last.
    line(screen, point(b.Corner1), point(b.Corner4), PackColor(1, 0, 0));
}

void affectedBlocks(qx::Screen8& screen, const TerrainBlock& block)
{
    // Large Raise/Lower outlines neighbours 1 to 5 and 8 fully, but only the diagonal of 6 and 7.
    // Each tool is tested on its own, so several checked tools draw over each other.
    if (menuChecked("cmdRaiseLower") && ModRaiseLower::RaiseLowerRadius == 2) {
        outlines(block, {1, 2, 3, 4, 5, 8});
        diagonal(screen, block.Neighbour6);
        diagonal(screen, block.Neighbour7);
    }
    if (menuChecked("cmdSmooth") && ModSmooth::SmoothRadius == 2) outlines(block, {1, 2, 3, 4, 5, 6, 7, 8});
    if (menuChecked("cmdNoise") && ModNoise::NoiseRadius == 2) outlines(block, {1, 2, 3, 4, 5, 6, 7, 8});
    if (menuChecked("cmdFlatten")) {
        // Radius 2 outlines all eight neighbours, 3 only neighbours 1 and 2, and 4 only 3 and 4.
        // Radius 1 outlines none.
        switch (ModFlatten::FlattenRadius) {
        case 2: outlines(block, {1, 2, 3, 4, 5, 6, 7, 8}); break;
        case 3: outlines(block, {1, 2}); break;
        case 4: outlines(block, {3, 4}); break;
        default: break;
        }
    }
}

std::string labelText(const TerrainPoint& p)
{
    // Components are separated by ", " and given in the order X, Z, Y.
    return rt::numberText(p.X) + ", " + rt::numberText(p.Z) + ", " + rt::numberText(p.Y);
}

} // namespace

int32_t PackColor(float red, float green, float blue, float alpha)
{
    // Each component is scaled to 0 to 255, rounded with halves to even, and clamped. For example,
    // 0.5 * 255 = 127.5 rounds to 128, and 1.2 clamps to 255.
    auto byte = [](float c) {
        const double v = rt::roundHalfEven(static_cast<double>(c) * 255);
        return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    };
    // Alpha goes in the top byte, then red, green and blue. For example, PackColor(1, 0, 0) gives
    // the bits 0xFFFF0000.
    return static_cast<int32_t>((byte(alpha) << 24) | (byte(red) << 16) | (byte(green) << 8) | byte(blue));
}

void DrawBlockOutline(float block, float red, float green, float blue)
{
    // Written as !(block > 0) so that NaN and negative numbers are skipped along with 0.
    if (!(block > 0)) return;
    qx::Screen8* screen = ModVariables::EngineScreen.get();
    if (screen == nullptr) return;
    const TerrainBlock& b = ModVariables::Blocks[static_cast<int64_t>(block)];
    const TerrainPoint& c1 = point(b.Corner1);
    const TerrainPoint& c2 = point(b.Corner2);
    const TerrainPoint& c3 = point(b.Corner3);
    const TerrainPoint& c4 = point(b.Corner4);
    const int32_t color = PackColor(red, green, blue);
    // The four edges go around the quad as c3-c4-c2-c1-c3, then the c1-c4 diagonal is drawn.
    line(*screen, c3, c4, color);
    line(*screen, c4, c2, color);
    line(*screen, c2, c1, color);
    line(*screen, c1, c3, color);
    line(*screen, c1, c4, color);
}

bool LabelAllowed(float x, float y, float z)
{
    using ModMovement::CameraX, ModMovement::CameraY, ModMovement::CameraZ;
    using ModMovement::LookAtX, ModMovement::LookAtY, ModMovement::LookAtZ;
    const double dx = static_cast<double>(x) - CameraX, dy = static_cast<double>(y) - CameraY,
                 dz = static_cast<double>(z) - CameraZ;
    // Written as !(... < limit) so that a NaN distance also refuses the label.
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) < kLabelDistance)) return false;
    // d: the unit vector from the look-at point towards the camera.
    double ux = static_cast<double>(CameraX) - LookAtX, uy = static_cast<double>(CameraY) - LookAtY,
           uz = static_cast<double>(CameraZ) - LookAtZ;
    const double length = std::sqrt(ux * ux + uy * uy + uz * uz);
    // A camera sitting on its look-at point has no viewing direction, so no label is allowed.
    if (!(length > 0)) return false;
    ux /= length, uy /= length, uz /= length;
    // a, b and c are the positions along u of the point, the camera and the look-at point. The
    // label is allowed when the point lies strictly on the look-at side of the camera. For
    // example, a camera at Y 200 looking down at Y 20 gives u = (0, 1, 0), b = 200 and c = 20. A
    // point at Y 100 passes, one at Y 250 fails, and one at Y 200 fails.
    const double a = ux * x + uy * y + uz * z;
    const double b = ux * CameraX + uy * CameraY + uz * CameraZ;
    const double c = ux * LookAtX + uy * LookAtY + uz * LookAtZ;
    return (a > b && c > b) || (a < b && c < b);
}

bool LabelPosition(float projectedX, float projectedY, int32_t& x, int32_t& y)
{
    // Rounds first, then refuses anything beyond plus or minus 1e6, or NaN (via the negated test),
    // before converting to int32.
    const double rx = rt::roundHalfEven(projectedX);
    const double ry = rt::roundHalfEven(projectedY);
    if (!(std::fabs(rx) <= kLabelLimit) || !(std::fabs(ry) <= kLabelLimit)) return false;
    x = static_cast<int32_t>(rx);
    y = static_cast<int32_t>(ry);
    return true;
}

void DrawPointMarker(float number, float red, float green, float blue, bool showInfo)
{
    qx::Screen8* screen = ModVariables::EngineScreen.get();
    if (screen == nullptr) return;
    const TerrainPoint& p = point(number);
    const int32_t color = PackColor(red, green, blue);
    const float h = kMarkerHalf;
    // The square's corners are listed in order around it, so i and (i + 1) % 4 are adjacent
    // corners. With X 100 and half edge 15, the X values are 115, 85, 85, 115.
    const float xs[4] = {p.X + h, p.X - h, p.X - h, p.X + h};
    const float zs[4] = {p.Z + h, p.Z + h, p.Z - h, p.Z - h};
    // Top and bottom squares are drawn at Y plus and minus 15, then four vertical edges join them,
    // making a 30-unit wireframe cube.
    for (float y : {p.Y + h, p.Y - h}) {
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            screen->DrawLine3D(xs[i], y, zs[i], xs[j], y, zs[j], color);
        }
    }
    for (int i = 0; i < 4; ++i) screen->DrawLine3D(xs[i], p.Y + h, zs[i], xs[i], p.Y - h, zs[i], color);

    // A label needs showInfo from the caller, the Point Info menu item checked, and LabelAllowed
    // to pass.
    if (!showInfo || !menuChecked("cmdPointInfo") || !LabelAllowed(p.X, p.Y, p.Z)) return;
    float sx = 0, sy = 0;
    // Points near the camera's plane can project to huge values; LabelPosition refuses those.
    screen->Project3DPoint(qx::QX_VECTOR3{p.X, p.Y, p.Z}, sx, sy);
    int32_t x = 0, y = 0;
    if (!LabelPosition(sx, sy, x, y)) return;
    std::string font;
    screen->DrawText(labelText(p), x, y, color, font);
}

void DrawHighlights()
{
    if (DrawHighlightsHook) {
        DrawHighlightsHook();
        return;
    }
    const int32_t selected = ModMovement::SelectedBlock;
    // Nothing is drawn without a selection or without the engine's screen.
    if (selected == 0 || !ModVariables::EngineScreen) return;
    DrawBlockOutline(static_cast<float>(selected), 1, 0, 0);
    const TerrainBlock& block = ModVariables::Blocks[selected];
    // Affected neighbours are outlined only while the Highlight Effected menu item is checked.
    if (menuChecked("cmdHighlightEffected")) affectedBlocks(*ModVariables::EngineScreen, block);
    if (!menuChecked("cmdTouchUp")) return;
    const float corner = ModTouchUp::SelectedCornerPoint();
    if (corner == 0) return;
    // A locked corner gets a blue marker with its label allowed; an unlocked corner gets a red
    // marker without a label.
    if (point(corner).Locked) {
        DrawPointMarker(corner, 0, 0, 1, true);
    } else {
        DrawPointMarker(corner, 1, 0, 0, false);
    }
}

void DrawLockedPoints()
{
    if (DrawLockedPointsHook) {
        DrawLockedPointsHook();
        return;
    }
    if (!ModVariables::EngineScreen) return;
    const int64_t count = ModVariables::PointTotal();
    // Points are numbered from 1 to PointTotal(), and each locked one gets a green marker with a
    // label allowed.
    for (int64_t i = 1; i <= count; ++i) {
        if (ModVariables::Points[i].Locked) DrawPointMarker(static_cast<float>(i), 0, 1, 0, true);
    }
}

} // namespace ModRender
