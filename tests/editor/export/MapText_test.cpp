// The .MAP text: the 2 by 2 example, brush counts per split style, the splits chosen, bounds,
// positions, and the solid geometry of every brush on random terrains.
#include "tests/editor/export/ExportFixture.h"
#include "tests/editor/export/MapGeometry.h"

#include "runtime/RandomSource.h"

#include <map>
#include <memory>
#include <set>

namespace {

using MapText = ExportFixture;

// Splits text at each CRLF; a tail without one comes back with "<no CRLF>" appended so a line
// comparison fails visibly, while text ending in CRLF yields no empty last line ("a\r\nb\r\n"
// gives a and b).
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start) + "<no CRLF>");
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// Sets the heights of points 1, 2, ... in turn, as Points is indexed from 1; points past the list
// keep their height.
void setHeights(std::initializer_list<float> heights)
{
    int64_t i = 1;
    for (float h : heights) ModVariables::Points[i++].Y = h;
}

TEST_F(MapText, TwoByTwoExample)
{
    // Two points per side make a single cell, from -128 to 128 on both axes.
    TerrainGrid::Build(2, 2, 256);
    const auto l = lines(ModExport::BuildMapText());
    const std::vector<std::string> head{
        "{",
        "    \"classname\" \"worldspawn\"",
        "    {",
        "        ( -128 128 0 ) ( 128 128 0 ) ( 128 -128 0 ) OUT_DIRT1 0 0 0 2 2",
        "        ( 128 -128 -16 ) ( 128 128 -16 ) ( -128 128 -16 ) OUT_RK3 0 0 0 2 2",
        "        ( 128 128 0 ) ( -128 128 0 ) ( -128 128 -16 ) OUT_RK3 0 0 0 2 2",
        "        ( 128 -128 0 ) ( 128 128 0 ) ( 128 128 -16 ) OUT_RK3 0 0 0 2 2",
        "        ( -128 -128 0 ) ( 128 -128 0 ) ( 128 -128 -16 ) OUT_RK3 0 0 0 2 2",
        "        ( -128 128 0 ) ( -128 -128 0 ) ( -128 -128 -16 ) OUT_RK3 0 0 0 2 2",
        "    }",
        "    {",
        "        ( -128 128 16 ) ( 128 128 16 ) ( 128 -128 16 ) skip 0 0 0 1 1",
    };
    ASSERT_GE(l.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + static_cast<long>(head.size())), head);
    // Quad (8 lines) + hint (8) after the 2 framing lines; then the first sky slab.
    ASSERT_GT(l.size(), 20u);
    EXPECT_EQ(l[18], "    {");
    // Sky slabs sit outside the terrain: this one starts 16 units beyond the -128 edge.
    EXPECT_EQ(l[19], "        ( -144 128 16 ) ( -128 128 16 ) ( -128 -128 16 ) sky 0 0 0 1 1");
    EXPECT_EQ(l.back(), "}");
    // Five sky slabs of 8 lines and the closing brace complete the count: 2 + 8 + 8 + 40 + 1 = 59
    // lines.
    EXPECT_EQ(l.size(), 2u + 8 + 8 + 5 * 8 + 1);
    // The ceiling lies between the high bound and one step above it.
    EXPECT_EQ(l[l.size() - 8], "        ( -144 144 32 ) ( 144 144 32 ) ( 144 -144 32 ) sky 0 0 0 1 1");
}

TEST_F(MapText, OnlyFramingWithoutBrushes)
{
    // An export type matching no style writes no terrain brushes, and with hint and sky off only
    // the worldspawn framing is left.
    ModExport::ExportType = "x";
    ModExport::AddHint = false;
    ModExport::AddSky = false;
    EXPECT_EQ(ModExport::BuildMapText(), "{\r\n    \"classname\" \"worldspawn\"\r\n}\r\n");
}

// One row of the style table: the terrain brushes a style writes for the 4 cells and the faces
// each has.
struct StyleCount {
    std::string style;
    size_t terrainBrushes;
    size_t facesEach;
};

TEST_F(MapText, BrushCountsPerStyleOnAFlatTerrain)
{
    TerrainGrid::Build(3, 3, 64);
    // On a flat 3 by 3 point grid (4 cells) Best Fit keeps each cell as one six-faced brush, the
    // other styles write two five-faced triangles per cell, and lower-case "best fit" writes none,
    // so the style name is matched case by case.
    for (const StyleCount& c : std::vector<StyleCount>{{"Best Fit", 4, 6},
                                                       {"\\\\", 8, 5},
                                                       {"//", 8, 5},
                                                       {"X", 8, 5},
                                                       {"Random", 8, 5},
                                                       {"best fit", 0, 0}}) {
        ModExport::ExportType = c.style;
        const auto brushes = MapGeometry::Parse(ModExport::BuildMapText());
        // Beyond the terrain come one hint brush per cell (4 here) and five sky slabs.
        ASSERT_EQ(brushes.size(), c.terrainBrushes + 4 + 5) << c.style;
        for (size_t i = 0; i < c.terrainBrushes; ++i) EXPECT_EQ(brushes[i].faces.size(), c.facesEach) << c.style;
        // Hint and sky brushes are six-faced boxes whatever the style.
        for (size_t i = c.terrainBrushes; i < brushes.size(); ++i) EXPECT_EQ(brushes[i].faces.size(), 6u);
    }
}

// For each cell, whether its two brushes split it along Corner1-Corner4 ("14"), Corner3-Corner2
// ("32"), or it is one brush ("quad").
std::vector<std::string> splits(const std::vector<MapGeometry::Brush>& brushes, size_t cells)
{
    // Brushes are consumed in file order: one for a six-faced cell, two for a split one, whose
    // first face is the surface triangle.
    std::vector<std::string> out;
    size_t i = 0;
    for (size_t cell = 1; cell <= cells; ++cell) {
        const MapGeometry::Brush& b = brushes.at(i);
        if (b.faces.size() == 6) {
            out.push_back("quad");
            ++i;
            continue;
        }
        // Blocks is indexed from 1 like the cells; its corner fields are point indices held as
        // floats.
        const TerrainBlock& block = ModVariables::Blocks[static_cast<int64_t>(cell)];
        std::set<std::pair<double, double>> surface;
        for (const auto& p : b.faces[0].p) surface.insert({p.x, p.y});
        auto has = [&](float corner) {
            const TerrainPoint& p = ModVariables::Points[static_cast<int64_t>(corner)];
            // Map x and y are the terrain's X and Z; the exact match holds because these grids
            // have whole-number coordinates.
            return surface.count({p.X, p.Z}) != 0;
        };
        // A surface triangle holds three of the four corners and so exactly one diagonal; "?"
        // stays only if the triangle does not stand on this cell's corners.
        std::string split = "?";
        if (has(block.Corner1) && has(block.Corner4)) split = "14";
        if (has(block.Corner3) && has(block.Corner2)) split = "32";
        out.push_back(split);
        i += 2;
    }
    return out;
}

TEST_F(MapText, CrossStyleAlternatesLikeACheckerboard)
{
    TerrainGrid::Build(3, 3, 64);
    // With 2 by 2 cells numbered row by row, cells 1 and 4 split along Corner1-Corner4 and cells 2
    // and 3 along Corner3-Corner2.
    ModExport::ExportType = "X";
    EXPECT_EQ(splits(MapGeometry::Parse(ModExport::BuildMapText()), 4),
              (std::vector<std::string>{"14", "32", "32", "14"}));
}

TEST_F(MapText, RandomStyleDrawsOncePerCellAfterAReseed)
{
    TerrainGrid::Build(3, 3, 64);
    ModExport::ExportType = "Random";
    // One draw per cell: 0.2 and 0.49 fall below 0.5 and split along Corner1-Corner4, 0.5 and 0.7
    // along Corner3-Corner2, the same pattern as X.
    auto source = std::make_shared<rt::ScriptedRandomSource>(std::vector<float>{0.2f, 0.5f, 0.7f, 0.49f});
    rt::setRandomSource(source);
    const std::string text = ModExport::BuildMapText();
    // Restores the default source so later builds do not draw from the emptied script.
    rt::setRandomSource(nullptr);
    // The export reseeds once per build and takes exactly the four draws, none spare.
    EXPECT_EQ(source->reseeds(), 1);
    EXPECT_EQ(source->drawsLeft(), 0u);
    // 1.5 rounds to 2 (halves to even): the split along Corner3-Corner2.
    EXPECT_EQ(splits(MapGeometry::Parse(text), 4), (std::vector<std::string>{"14", "32", "32", "14"}));
}

TEST_F(MapText, BestFitChoosesBySlope)
{
    // A 2 by 2 point grid gives one cell, so each case writes one terrain brush or two.
    TerrainGrid::Build(2, 2, 64);
    // Points 1..4 are Corner3, Corner4, Corner1, Corner2 of the one cell.
    struct Case {
        float h3, h4, h1, h2;
        std::string split;
    };
    // The first two cases are planes, their opposite-corner sums equal (10 + 20 = 10 + 20, 7 + 9 =
    // 9 + 7), and stay one brush; the rest split along the diagonal whose corners are raised, or
    // along 1-4 when only Corner2 is raised.
    for (const Case& c : std::vector<Case>{{20, 20, 10, 10, "quad"},
                                           {7, 9, 7, 9, "quad"},
                                           {5, 0, 0, 5, "32"},
                                           {0, 5, 5, 0, "14"},
                                           {16, 0, 0, 16, "32"},
                                           {0, 0, 0, 16, "14"}}) {
        setHeights({c.h3, c.h4, c.h1, c.h2});
        EXPECT_EQ(splits(MapGeometry::Parse(ModExport::BuildMapText()), 1), std::vector<std::string>{c.split})
            << c.h1 << " " << c.h2 << " " << c.h3 << " " << c.h4;
    }
}

// Every line of one cell per split style on a terrain of 2 x 2 cells with distinct heights: points 1 to
// 9 row by row, X fastest, from -64 to 64 on both axes; the flat level is the low bound, -32 less 16.
// Cell 1 (corners 3, 4, 1, 2 = points 1, 2, 4, 5) has h1 h4 = 960 > h2 h3 = 128; cell 2 (points 2, 3,
// 5, 6) has 64 < 1344, so Best Fit splits them differently.
const std::vector<std::string> kCell1AlongOneFour{
    "    {",
    "        ( 0 -64 24 ) ( -64 -64 8 ) ( -64 0 40 ) OUT_DIRT1 0 0 0 2 2",
    "        ( -64 0 -48 ) ( -64 -64 -48 ) ( 0 -64 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( -64 -64 8 ) ( 0 -64 24 ) ( 0 -64 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( -64 0 40 ) ( -64 -64 8 ) ( -64 -64 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( 0 -64 24 ) ( -64 0 40 ) ( -64 0 -48 ) OUT_RK3 0 0 0 2 2",
    "    }",
    "    {",
    "        ( -64 0 40 ) ( 0 0 16 ) ( 0 -64 24 ) OUT_DIRT1 0 0 0 2 2",
    "        ( 0 -64 -48 ) ( 0 0 -48 ) ( -64 0 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( 0 0 16 ) ( -64 0 40 ) ( -64 0 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( 0 -64 24 ) ( 0 0 16 ) ( 0 0 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( -64 0 40 ) ( 0 -64 24 ) ( 0 -64 -48 ) OUT_RK3 0 0 0 2 2",
    "    }",
};
// The same cell as "//" writes it, along Corner3-Corner2, with the same heights and flat level.
const std::vector<std::string> kCell1AlongThreeTwo{
    "    {",
    "        ( -64 -64 8 ) ( -64 0 40 ) ( 0 0 16 ) OUT_DIRT1 0 0 0 2 2",
    "        ( 0 0 -48 ) ( -64 0 -48 ) ( -64 -64 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( 0 0 16 ) ( -64 0 40 ) ( -64 0 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( -64 0 40 ) ( -64 -64 8 ) ( -64 -64 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( -64 -64 8 ) ( 0 0 16 ) ( 0 0 -48 ) OUT_RK3 0 0 0 2 2",
    "    }",
    "    {",
    "        ( 0 0 16 ) ( 0 -64 24 ) ( -64 -64 8 ) OUT_DIRT1 0 0 0 2 2",
    "        ( -64 -64 -48 ) ( 0 -64 -48 ) ( 0 0 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( -64 -64 8 ) ( 0 -64 24 ) ( 0 -64 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( 0 -64 24 ) ( 0 0 16 ) ( 0 0 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( 0 0 16 ) ( -64 -64 8 ) ( -64 -64 -48 ) OUT_RK3 0 0 0 2 2",
    "    }",
};
// Cell 2 along Corner3-Corner2, its corners at points 2, 3, 5 and 6; X and Best Fit both write it
// this way.
const std::vector<std::string> kCell2AlongThreeTwo{
    "    {",
    "        ( 0 -64 24 ) ( 0 0 16 ) ( 64 0 56 ) OUT_DIRT1 0 0 0 2 2",
    "        ( 64 0 -48 ) ( 0 0 -48 ) ( 0 -64 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( 64 0 56 ) ( 0 0 16 ) ( 0 0 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( 0 0 16 ) ( 0 -64 24 ) ( 0 -64 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( 0 -64 24 ) ( 64 0 56 ) ( 64 0 -48 ) OUT_RK3 0 0 0 2 2",
    "    }",
    "    {",
    "        ( 64 0 56 ) ( 64 -64 4 ) ( 0 -64 24 ) OUT_DIRT1 0 0 0 2 2",
    "        ( 0 -64 -48 ) ( 64 -64 -48 ) ( 64 0 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( 0 -64 24 ) ( 64 -64 4 ) ( 64 -64 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( 64 -64 4 ) ( 64 0 56 ) ( 64 0 -48 ) OUT_RK3 0 0 0 2 2",
    "        ( 64 0 56 ) ( 0 -64 24 ) ( 0 -64 -48 ) OUT_RK3 0 0 0 2 2",
    "    }",
};

TEST_F(MapText, EveryLineOfOneCellPerSplitStyle)
{
    TerrainGrid::Build(3, 3, 64);
    // Point 7 at -32 is the lowest height, which puts the low bound at -32 less 16 = -48, the z of
    // every bottom corner.
    setHeights({8, 24, 4, 40, 16, 56, -32, 88, 72});
    struct Case {
        const char* style;
        std::vector<float> draws; // for "Random": below 0.5 splits along Corner1-Corner4
        int cell;
        const std::vector<std::string>* expected;
    };
    // Draws for cells 1 to 4 in turn: 0.2 gives cell 1 the Corner1-Corner4 split and 0.7 gives
    // cell 2 the Corner3-Corner2 split.
    const std::vector<float> mixed{0.2f, 0.7f, 0.2f, 0.2f};
    for (const Case& c : std::vector<Case>{{"\\\\", {}, 1, &kCell1AlongOneFour},
                                           {"//", {}, 1, &kCell1AlongThreeTwo},
                                           {"X", {}, 1, &kCell1AlongOneFour},
                                           {"X", {}, 2, &kCell2AlongThreeTwo},
                                           {"Random", mixed, 1, &kCell1AlongOneFour},
                                           {"Random", mixed, 2, &kCell2AlongThreeTwo},
                                           {"Best Fit", {}, 1, &kCell1AlongOneFour},
                                           {"Best Fit", {}, 2, &kCell2AlongThreeTwo}}) {
        SCOPED_TRACE(testing::Message() << c.style << " cell " << c.cell);
        ModExport::ExportType = c.style;
        // Only Random cases install a script, and it is cleared right after the build so no other
        // case draws from it.
        if (!c.draws.empty()) rt::setRandomSource(std::make_shared<rt::ScriptedRandomSource>(c.draws));
        const auto l = lines(ModExport::BuildMapText());
        rt::setRandomSource(nullptr);
        // Every cell before this one is two five-sided brushes of 7 lines each.
        const size_t first = 2 + 14 * static_cast<size_t>(c.cell - 1);
        ASSERT_GE(l.size(), first + c.expected->size());
        const auto begin = l.begin() + static_cast<long>(first);
        EXPECT_EQ(std::vector<std::string>(begin, begin + static_cast<long>(c.expected->size())), *c.expected);
    }
}

TEST_F(MapText, BoundsStartFromTheSeeds)
{
    // On the fixture's flat default terrain the bounds are -16 and 16.
    EXPECT_EQ(ModExport::ComputeBounds().low, -16);
    EXPECT_EQ(ModExport::ComputeBounds().high, 16);
    for (TerrainPoint& p : ModVariables::Points) p.Y = 5000;
    // Raising every point to 5000 moves the high bound to 5016, 16 above the top, but the low
    // bound only to 4080, so it is not simply the lowest height less 16.
    EXPECT_EQ(ModExport::ComputeBounds().low, 4080);
    EXPECT_EQ(ModExport::ComputeBounds().high, 5016);
}

TEST_F(MapText, FlatTopSwapsSurfaceAndLevelButNotScales)
{
    TerrainGrid::Build(2, 2, 64);
    setHeights({10, 20, 30, 0});
    // Position 1 hangs the brush from level 46: the flat face comes first with OUT_RK3 and the top
    // scales 0.5 0.25, and the terrain face follows with OUT_DIRT1 at 2 2, its points reversed so
    // its normal faces down.
    ModExport::ExportPosition = 1;
    ModExport::TopScaleX = 0.5f;
    ModExport::TopScaleY = 0.25f;
    std::string out;
    // Point indices 1, 2 and 3, then the low and high levels; the position picks which level the
    // brush reaches.
    ModExport::WriteTriangleBrush1(out, 1, 2, 3, -16, 46);
    const auto l = lines(out);
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[1], "        ( -32 32 46 ) ( 32 -32 46 ) ( -32 -32 46 ) OUT_RK3 0 0 0 0.5 0.25");
    EXPECT_EQ(l[2], "        ( -32 -32 10 ) ( 32 -32 20 ) ( -32 32 30 ) OUT_DIRT1 0 0 0 2 2");
    ModExport::ExportPosition = 0;
    out.clear();
    ModExport::WriteTriangleBrush1(out, 1, 2, 3, -16, 46);
    // Position 0 puts the terrain face first, facing up, with the top scales; the side faces drop
    // to the low level -16.
    EXPECT_EQ(lines(out)[1], "        ( -32 32 30 ) ( 32 -32 20 ) ( -32 -32 10 ) OUT_DIRT1 0 0 0 0.5 0.25");
    EXPECT_EQ(lines(out)[3], "        ( 32 -32 20 ) ( -32 32 30 ) ( -32 32 -16 ) OUT_RK3 0 0 0 2 2");
}

TEST_F(MapText, OtherPositionsWriteEmptyTerrainBrushes)
{
    TerrainGrid::Build(2, 2, 64);
    // The single cell's terrain brush comes out as empty braces, and the hint brush follows at
    // once.
    ModExport::ExportPosition = 2;
    const auto l = lines(ModExport::BuildMapText());
    EXPECT_EQ(l[2], "    {");
    EXPECT_EQ(l[3], "    }");
    EXPECT_EQ(l[4], "    {");
    EXPECT_EQ(l[5], "        ( -32 32 16 ) ( 32 32 16 ) ( 32 -32 16 ) skip 0 0 0 1 1");
}

// Every brush of every style in both positions on random terrains is a closed convex solid whose faces
// point out; terrain brushes stand on grid points and reach the flat level.
TEST_F(MapText, EveryBrushIsASolidOnRandomTerrains)
{
    auto source = std::make_shared<rt::ClockRandomSource>(20261214);
    rt::setRandomSource(source);
    // 0 and 16 appear twice, so each is drawn twice as often as the other levels, and 400 gives
    // steep jumps.
    const float levels[] = {-48, -16, 0, 0, 16, 16, 32, 400};
    for (int trial = 0; trial < 6; ++trial) {
        // Over the six trials the grids are 2x2, 3x3, 4x4, 2x5, 3x2 and 4x3 points.
        const int nx = 2 + trial % 3, nz = 2 + (trial * 5) % 4;
        TerrainGrid::Build(nx, nz, 64);
        for (TerrainPoint& p : ModVariables::Points) p.Y = levels[static_cast<int>(rt::rnd() * 8)];
        std::map<std::pair<double, double>, double> grid;
        // Heights by (X, Z), to check each terrain corner against the grid.
        for (const TerrainPoint& p : ModVariables::Points) grid[{p.X, p.Z}] = p.Y;
        const ModExport::Bounds bounds = ModExport::ComputeBounds();
        for (const char* style : {"Best Fit", "\\\\", "//", "X", "Random"}) {
            for (int16_t position : {0, 1}) {
                ModExport::ExportType = style;
                ModExport::ExportPosition = position;
                // Position 0 builds down to the low bound and position 1 up to the high bound, as
                // the triangle-brush test showed.
                const double flat = position == 0 ? bounds.low : bounds.high;
                const auto brushes = MapGeometry::Parse(ModExport::BuildMapText());
                const size_t cells = static_cast<size_t>(ModVariables::BlockTotal());
                // What remains after one hint brush per cell and the five sky slabs; the terrain
                // brushes come first in the file.
                const size_t terrain = brushes.size() - cells - 5;
                // Best Fit may keep a cell as one brush, so only the other styles have a fixed
                // count.
                if (std::string(style) != "Best Fit") {
                    EXPECT_EQ(terrain, 2 * cells);
                }
                for (size_t i = 0; i < brushes.size(); ++i) {
                    std::vector<MapGeometry::Vec> corners;
                    const std::string problem = MapGeometry::Check(brushes[i], corners);
                    ASSERT_EQ(problem, "") << style << " position " << position << " brush " << i;
                    // Hint and sky brushes need only be solid.
                    if (i >= terrain) continue;
                    for (const auto& corner : corners) {
                        // Corners are whole numbers here; the solver gives them to within rounding.
                        const MapGeometry::Vec v{std::nearbyint(corner.x), std::nearbyint(corner.y),
                                                 std::nearbyint(corner.z)};
                        ASSERT_LT((corner - v).length(), 1e-3);
                        const auto it = grid.find({v.x, v.y});
                        ASSERT_NE(it, grid.end()) << "corner off the grid";
                        // A corner is either on the terrain at its grid point or on the flat level
                        // of this position.
                        EXPECT_TRUE(v.z == it->second || v.z == flat) << style << " z " << v.z;
                    }
                }
            }
        }
    }
    // Later tests get the default random source again.
    rt::setRandomSource(nullptr);
}

} // namespace
