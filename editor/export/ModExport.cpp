// Export settings, brush texture settings and the last export path; the .MAP brush writers and export
// driver, and the commands Export To .MAP, Export .MAP Again and Export To .BMP.
#include "editor/export/ModExport.h"

#include "editor/export/BmpWriter.h"
#include "editor/export/ExportWindow.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModRender.h"
#include "editor/terrain/DocumentUi.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/PathText.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/names/WriteName.h"
#include "runtime/NumberText.h"
#include "runtime/Paths.h"
#include "runtime/RandomSource.h"
#include "runtime/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace ModExport {

// Clearing `LastExportPath` makes Export .MAP Again ask for a path before it writes.
void ResetDefaults()
{
    ExportType = "Best Fit";
    ExportPosition = 0;
    AddHint = true;
    AddSky = true;
    TopTexture = "OUT_DIRT1";
    TopScaleX = 2;
    TopScaleY = 2;
    SideTexture = "OUT_RK3";
    SideScaleX = 2;
    SideScaleY = 2;
    HintTexture = "hint";
    SkipTexture = "skip";
    SkyTexture = "sky";
    LastExportPath = "";
}

namespace {

// Every line of the .MAP text ends with a carriage return and line feed.
constexpr const char* kEol = "\r\n";

// A point of the .MAP file: x = grid X, y = grid Z, z = height.
struct MapPoint {
    float x;
    float y;
    float z;
};

// Corner numbers arrive as floats; they are rounded to the nearest whole number before they index
// `Points`.
const TerrainPoint& point(float number) { return ModVariables::Points[static_cast<int64_t>(std::nearbyint(number))]; }

// A face line's fixed texts and numbers are laid out in a buffer of its own and added to the text at once.
template <size_t N>
char* putText(char* at, const char (&text)[N])
{
    // Copies the literal without its terminating null, so the buffer holds no terminator; callers
    // append it by range.
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

char* putPoint(char* at, const MapPoint& p)
{
    at = rt::putNumberText(at, p.x);
    *at++ = ' ';
    at = rt::putNumberText(at, p.y);
    *at++ = ' ';
    return rt::putNumberText(at, p.z);
}

void writeFace(std::string& out, const MapPoint& a, const MapPoint& b, const MapPoint& c, const std::string& texture,
               const std::string& tail)
{
    // Three points of three numbers and two spaces each, plus 160 bytes for the 23 bytes of fixed
    // text, the line end and a short texture name and tail.
    char line[3 * (3 * rt::kNumberTextMax + 2) + 160];
    char* at = putText(line, "        ( ");
    at = putPoint(at, a);
    at = putText(at, " ) ( ");
    at = putPoint(at, b);
    at = putText(at, " ) ( ");
    at = putPoint(at, c);
    at = putText(at, " ) ");
    // The usual texture names and scales fit the line; longer ones are added on their own.
    if (texture.size() + tail.size() + 2 <= static_cast<size_t>(std::end(line) - at)) {
        at = std::copy(texture.begin(), texture.end(), at);
        at = std::copy(tail.begin(), tail.end(), at);
        at = putText(at, "\r\n");
        out.append(line, at);
        return;
    }
    out.append(line, at);
    out += texture;
    out += tail;
    out.append(kEol, 2);
}

// The end of a face line with texture scales, made again only when the scales change (a brush writes five).
struct ScaleTail {
    // Filled by the first call; until then `bits` and `text` are not compared.
    bool made = false;
    uint32_t bits[2] = {};
    std::string text;
};

// Compares the raw bit patterns of the two scales rather than their values, so 0.0 and -0.0 count
// as a change.
const std::string& scaleTail(ScaleTail& tail, float x, float y)
{
    uint32_t bits[2];
    std::memcpy(&bits[0], &x, sizeof x);
    std::memcpy(&bits[1], &y, sizeof y);
    if (!tail.made || std::memcmp(bits, tail.bits, sizeof bits) != 0) {
        // Offsets and rotation stay 0, followed by the x and y scales, in the order of a
        // Quake-style face line.
        tail.text = " 0 0 0 " + rt::numberText(x) + " " + rt::numberText(y);
        std::memcpy(tail.bits, bits, sizeof bits);
        tail.made = true;
    }
    return tail.text;
}

// Kept for the whole program, so a later export reuses the text while the scales stay the same.
ScaleTail topTail;
ScaleTail sideTail;
const std::string kPlainTail = " 0 0 0 1 1";

// A face of a terrain brush: +k is point k on the surface, -k point k at the flat level.
using FaceRefs = std::initializer_list<int>;

// `numbers` gives up to four corner point numbers, and each entry of `faces` gives three
// references. Faces are written only for `ExportPosition` 0 (flat level at `low`) and 1 (flat
// level at `high`); any other value writes an empty brush.
void writeTerrainBrush(std::string& out, std::initializer_list<float> numbers, float low, float high,
                       std::initializer_list<FaceRefs> faces)
{
    out += "    {";
    out += kEol;
    if (ExportPosition == 0 || ExportPosition == 1) {
        const bool top = ExportPosition == 1;
        const float flat = top ? high : low;
        MapPoint surface[4];
        MapPoint level[4];
        size_t count = 0;
        for (float n : numbers) {
            if (count == 4) break;
            const TerrainPoint& p = point(n);
            surface[count] = {p.X, p.Z, p.Y};
            // The flat copy of a point keeps its grid position and takes the flat height.
            level[count] = {p.X, p.Z, flat};
            ++count;
        }
        // With a flat top the surface and the flat level swap places in every face.
        auto at = [&](int ref) {
            // Example: with the flat level at the bottom, 2 gives surface point 2 and -2 the flat
            // point below it; with a flat top the two are swapped.
            const bool onSurface = (ref > 0) != top;
            // A reference beyond the given points takes the last one: 4 with three points gives
            // index 2.
            const size_t k = std::min(static_cast<size_t>(std::abs(ref) - 1), count - 1);
            return onSurface ? surface[k] : level[k];
        };
        int index = 0;
        for (const FaceRefs& face : faces) {
            ++index;
            const int* r = face.begin();
            const std::string* texture = &SideTexture;
            // The first two faces are the surface and the flat level. Whichever of them lies on
            // the surface gets the top texture, and every other face gets the side texture.
            if (index == 1) texture = top ? &SideTexture : &TopTexture;
            if (index == 2) texture = top ? &TopTexture : &SideTexture;
            // The first face takes the top scales and every other face the side scales.
            const std::string& tail =
                index == 1 ? scaleTail(topTail, TopScaleX, TopScaleY) : scaleTail(sideTail, SideScaleX, SideScaleY);
            writeFace(out, at(r[0]), at(r[1]), at(r[2]), *texture, tail);
        }
    }
    out += "    }";
    out += kEol;
}

// Cuts the cell along the diagonal from corner 1 to corner 4.
void splitOneFour(std::string& out, const TerrainBlock& b, const Bounds& bounds)
{
    WriteTriangleBrush1(out, b.Corner1, b.Corner3, b.Corner4, bounds.low, bounds.high);
    WriteTriangleBrush2(out, b.Corner1, b.Corner2, b.Corner4, bounds.low, bounds.high);
}

// Cuts the cell along the diagonal from corner 3 to corner 2.
void splitThreeTwo(std::string& out, const TerrainBlock& b, const Bounds& bounds)
{
    WriteTriangleBrush3(out, b.Corner3, b.Corner1, b.Corner2, bounds.low, bounds.high);
    WriteTriangleBrush4(out, b.Corner3, b.Corner4, b.Corner2, bounds.low, bounds.high);
}

// Cuts along the diagonal whose corner heights have the larger product. For example, h1 = 2 and h4
// = 3 (product 6) against h2 = h3 = 1 (product 1) cut along 1–4. Equal products where opposite
// edges are level, such as all four heights equal, give one quad brush. Any other tie cuts along
// 1–4.
void bestFit(std::string& out, const TerrainBlock& b, const Bounds& bounds)
{
    const float h1 = point(b.Corner1).Y;
    const float h2 = point(b.Corner2).Y;
    const float h3 = point(b.Corner3).Y;
    const float h4 = point(b.Corner4).Y;
    const float p14 = h1 * h4;
    const float p23 = h2 * h3;
    if (p14 > p23) {
        splitOneFour(out, b, bounds);
    } else if (p14 < p23) {
        splitThreeTwo(out, b, bounds);
    } else if ((h1 == h2 && h3 == h4) || (h1 == h3 && h2 == h4)) {
        WriteQuadBrush(out, b.Corner1, b.Corner2, b.Corner4, b.Corner3, bounds.low, bounds.high);
    } else {
        splitOneFour(out, b, bounds);
    }
}

// One cell in the given split style; false for a style that writes nothing.
bool writeCell(std::string& out, int32_t number, const Bounds& bounds)
{
    // Cells are numbered from 1 up to `BlockTotal()`.
    const TerrainBlock& b = ModVariables::Blocks[number];
    if (ExportType == "\\\\") {
        splitOneFour(out, b, bounds);
    } else if (ExportType == "//") {
        splitThreeTwo(out, b, bounds);
    } else if (ExportType == "X") {
        // A checkerboard of the two cuts. With a row stride of 5 there are 4 cells a row: cell 6
        // has r = 1, c = 1 and cuts along 1–4, while cell 5 has r = 1, c = 0 and cuts along 3–2.
        const int32_t perRow = ModVariables::RowStride() - 1;
        const int32_t r = (number - 1) / perRow;
        const int32_t c = (number - 1) % perRow;
        if ((r + c) % 2 == 0) {
            splitOneFour(out, b, bounds);
        } else {
            splitThreeTwo(out, b, bounds);
        }
    } else if (ExportType == "Random") {
        const float sum = rt::rnd() + 1.0f;
        // Half-way values round to the even neighbour, so a sum of 1.5 becomes 2 and takes the 3–2
        // cut.
        if (rt::roundHalfEven(sum) == 1) {
            splitOneFour(out, b, bounds);
        } else {
            splitThreeTwo(out, b, bounds);
        }
    } else if (ExportType == "Best Fit") {
        bestFit(out, b, bounds);
    } else {
        // An unknown style writes nothing for the cell, and `buildMapText` then leaves the
        // progress bar as it is.
        return false;
    }
    return true;
}

// Four walls, each one grid step thick, enclose the area between the first and the last point and
// run from `low` to `high`. A fifth brush lies over all of them, from `high` to one grid step
// above it.
void writeSkyBox(std::string& out, const Bounds& bounds)
{
    const float g = static_cast<float>(ModVariables::Grid);
    const TerrainPoint& first = ModVariables::Points[1];
    const TerrainPoint& last = ModVariables::Points[ModVariables::PointTotal()];
    const float x1 = first.X, z1 = first.Z, xn = last.X, zn = last.Z;
    const float lo = bounds.low, hi = bounds.high;
    WriteSkyBrush(out, x1 - g, x1, zn, z1, lo, hi);
    WriteSkyBrush(out, xn, xn + g, zn, z1, lo, hi);
    WriteSkyBrush(out, x1 - g, xn + g, zn + g, zn, lo, hi);
    WriteSkyBrush(out, x1 - g, xn + g, z1, z1 - g, lo, hi);
    WriteSkyBrush(out, x1 - g, xn + g, zn + g, z1 - g, hi, hi + g);
}

// Rejects blanks, control characters, DEL and both kinds of quote. Bytes of 0x80 and above pass.
bool usableTextureName(const std::string& name)
{
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (c <= ' ' || c == 0x7F || c == '"' || c == '\'') return false;
    }
    return true;
}

void addToDebug(const std::string& text) { qx::QuillmarenGlobal::WriteLog(text); }

// Folder and name proposed for an export file with the given extension (".map", ".bmp").
FileDialogRequest exportDialog(const std::string& title, const std::string& filter, const std::string& extension)
{
    FileDialogRequest request{title, filter, "", rt::programFolder()};
    const std::string& recent = ModVariables::RecentFiles.valid(1) ? ModVariables::RecentFiles[1] : std::string();
    // The proposal comes from the first usable source: the last .map export (its folder and name
    // with the new extension), then the open .RLM document, then the most recent file's folder
    // with the name "untitled".
    if (!LastExportPath.empty() && PathText::HasExtension(LastExportPath, ".MAP")) {
        request.initialFolder = PathText::FolderOf(LastExportPath);
        request.fileName = PathText::NameOf(PathText::WithoutLastFour(LastExportPath) + extension);
    } else if (PathText::HasExtension(ModVariables::FilePath, ".RLM")) {
        request.initialFolder = PathText::FolderOf(ModVariables::FilePath);
        request.fileName = PathText::WithoutLastFour(ModVariables::FileTitle) + extension;
    } else if (PathText::HasExtension(recent, ".RLM")) {
        request.fileName = "untitled" + extension;
        request.initialFolder = PathText::FolderOf(recent);
    }
    // Falls back to the program folder when the chosen path gives no folder.
    if (request.initialFolder.empty()) request.initialFolder = rt::programFolder();
    return request;
}

// A cancelled dialog yields an empty path, which the commands treat as nothing chosen.
std::string chosenPath(const FileDialogChoice& choice) { return choice.cancelled ? std::string() : choice.path; }

} // namespace

// Writes the surface triangle first, then the flat triangle in reverse order. The three side faces
// each join one surface edge to a flat point. The four triangle writers differ only in the order
// of points and sides.
void WriteTriangleBrush1(std::string& out, float p1, float p2, float p3, float low, float high)
{
    writeTerrainBrush(out, {p1, p2, p3}, low, high, {{3, 2, 1}, {-1, -2, -3}, {2, 3, -3}, {1, 2, -2}, {3, 1, -1}});
}

void WriteTriangleBrush2(std::string& out, float p1, float p2, float p3, float low, float high)
{
    writeTerrainBrush(out, {p1, p2, p3}, low, high, {{1, 2, 3}, {-3, -2, -1}, {2, 1, -1}, {3, 2, -2}, {1, 3, -3}});
}

void WriteTriangleBrush3(std::string& out, float p1, float p2, float p3, float low, float high)
{
    writeTerrainBrush(out, {p1, p2, p3}, low, high, {{1, 2, 3}, {-3, -2, -1}, {3, 2, -2}, {2, 1, -1}, {1, 3, -3}});
}

void WriteTriangleBrush4(std::string& out, float p1, float p2, float p3, float low, float high)
{
    writeTerrainBrush(out, {p1, p2, p3}, low, high, {{3, 2, 1}, {-1, -2, -3}, {1, 2, -2}, {2, 3, -3}, {3, 1, -1}});
}

// Like the triangle writers, but the surface and flat faces use the first three of the four
// corners, and there are four side faces.
void WriteQuadBrush(std::string& out, float p1, float p2, float p3, float p4, float low, float high)
{
    writeTerrainBrush(out, {p1, p2, p3, p4}, low, high,
                      {{1, 2, 3}, {-3, -2, -1}, {2, 1, -1}, {3, 2, -2}, {4, 3, -3}, {1, 4, -4}});
}

// Writes a box over the cell from `low` to `high`: skip texture on the top and bottom, hint
// texture on the four sides. The corners must go round the cell, as the callers' order 1, 2, 4, 3
// does.
void WriteHintBrush(std::string& out, float p1, float p2, float p3, float p4, float low, float high)
{
    MapPoint hi[4];
    MapPoint lo[4];
    int k = 0;
    for (float n : {p1, p2, p3, p4}) {
        const TerrainPoint& p = point(n);
        hi[k] = {p.X, p.Z, high};
        lo[k] = {p.X, p.Z, low};
        ++k;
    }
    out += "    {";
    out += kEol;
    writeFace(out, hi[0], hi[1], hi[2], SkipTexture, kPlainTail);
    writeFace(out, lo[2], lo[1], lo[0], SkipTexture, kPlainTail);
    writeFace(out, hi[1], hi[0], lo[0], HintTexture, kPlainTail);
    writeFace(out, hi[2], hi[1], lo[1], HintTexture, kPlainTail);
    writeFace(out, hi[3], hi[2], lo[2], HintTexture, kPlainTail);
    writeFace(out, hi[0], hi[3], lo[3], HintTexture, kPlainTail);
    out += "    }";
    out += kEol;
}

// Writes an upright box from `x1` to `x2`, `y1` to `y2` and `z1` to `z2`, with the sky texture on
// all six faces.
void WriteSkyBrush(std::string& out, float x1, float x2, float y1, float y2, float z1, float z2)
{
    out += "    {";
    out += kEol;
    writeFace(out, {x1, y1, z2}, {x2, y1, z2}, {x2, y2, z2}, SkyTexture, kPlainTail);
    writeFace(out, {x2, y2, z1}, {x2, y1, z1}, {x1, y1, z1}, SkyTexture, kPlainTail);
    writeFace(out, {x1, y1, z2}, {x1, y2, z2}, {x1, y2, z1}, SkyTexture, kPlainTail);
    writeFace(out, {x2, y2, z2}, {x2, y1, z2}, {x2, y1, z1}, SkyTexture, kPlainTail);
    writeFace(out, {x2, y1, z2}, {x1, y1, z2}, {x1, y1, z1}, SkyTexture, kPlainTail);
    writeFace(out, {x1, y2, z2}, {x2, y2, z2}, {x2, y2, z1}, SkyTexture, kPlainTail);
    out += "    }";
    out += kEol;
}

// The lowest and highest point heights, each widened by one grid step. For example, heights 0 to
// 100 with a grid of 64 give -64 and 164.
Bounds ComputeBounds()
{
    Bounds b{4096, -4096};
    for (const TerrainPoint& p : ModVariables::Points) {
        if (p.Y < b.low) b.low = p.Y;
        if (p.Y > b.high) b.high = p.Y;
    }
    b.low -= static_cast<float>(ModVariables::Grid);
    b.high += static_cast<float>(ModVariables::Grid);
    return b;
}

namespace {

// Text handed on in pieces of about this size.
constexpr size_t kPieceBytes = 1 << 20;

// Builds the .MAP text; every piece of about kPieceBytes goes to `piece` as it is complete, and the rest
// stays in `out`.
void buildMapText(std::string& out, const std::function<void(std::string&)>& piece, ExportWindow* window)
{
    // Seeds the generator used by the "Random" style.
    rt::randomize();
    const Bounds bounds = ComputeBounds();
    // A little more than one piece, since the text is handed on only after a whole cell has pushed
    // it past `kPieceBytes`.
    out.reserve(kPieceBytes + 8192);
    const auto handOn = [&] {
        // The callback must empty `out`; without a callback, all the text stays in `out`.
        if (piece && out.size() >= kPieceBytes) piece(out);
    };
    out += "{";
    out += kEol;
    out += "    \"classname\" \"worldspawn\"";
    out += kEol;
    const int32_t blocks = ModVariables::BlockTotal();
    for (int32_t b = 1; b <= blocks; ++b) {
        if (writeCell(out, b, bounds) && window != nullptr) window->setProgress(static_cast<float>(b));
        handOn();
    }
    // The hint pass runs the same progress bar from 1 again.
    if (AddHint) {
        if (window != nullptr) {
            window->setStatusText("Exporting Hint Brushes...");
            window->repaint();
        }
        for (int32_t b = 1; b <= blocks; ++b) {
            const TerrainBlock& cell = ModVariables::Blocks[b];
            WriteHintBrush(out, cell.Corner1, cell.Corner2, cell.Corner4, cell.Corner3, bounds.low, bounds.high);
            if (window != nullptr) window->setProgress(static_cast<float>(b));
            handOn();
        }
    }
    if (AddSky) writeSkyBox(out, bounds);
    out += "}";
    out += kEol;
}

} // namespace

std::string BuildMapText(ExportWindow* window)
{
    std::string out;
    // Room for the usual text of every cell (about 800 bytes, 1,300 with its hint brush) in one piece.
    out.reserve(static_cast<size_t>(std::max(ModVariables::BlockTotal(), 0)) * (AddHint ? 1408u : 896u) + 4096u);
    buildMapText(out, nullptr, window);
    return out;
}

bool WriteMapFile(const std::string& path, ExportWindow* window, std::string* error)
{
    rt::AtomicFile file(qx::nameForWrite(path));
    // After a failed write the text is still made to the end, so the progress shown is the same.
    bool ok = true;
    std::string out;
    buildMapText(
        out,
        [&](std::string& piece) {
            // Once a write has failed, `ok` short-circuits the rest of the writes. Each piece is
            // still cleared, so `out` does not keep growing.
            ok = ok && file.write(piece);
            piece.clear();
        },
        window);
    // The remainder is written and the file committed only if every earlier write succeeded.
    ok = ok && file.write(out) && file.commit();
    if (!ok && error != nullptr) *error = file.error();
    return ok;
}

// Returns the first problem as a message, or an empty string when all settings can be written.
// Hint and skip names are checked only when hint brushes are added, and the sky name only with the
// sky box.
std::string TextureProblem()
{
    struct Named {
        const char* label;
        const std::string* name;
        bool used;
    };
    const Named names[] = {
        {"Top Texture", &TopTexture, true},     {"Side Texture", &SideTexture, true},
        {"Hint Texture", &HintTexture, AddHint}, {"Skip Texture", &SkipTexture, AddHint},
        {"Sky Texture", &SkyTexture, AddSky},
    };
    for (const Named& n : names) {
        if (n.used && !usableTextureName(*n.name)) {
            return std::string("The ") + n.label +
                   " setting cannot be written to a .MAP file: a texture name must not be empty or hold blanks, "
                   "quotes or control characters.";
        }
    }
    // A scale that is not a number would write a word where the face line needs one.
    const std::pair<const char*, float> scales[] = {{"Top X Scale", TopScaleX},
                                                    {"Top Y Scale", TopScaleY},
                                                    {"Side X Scale", SideScaleX},
                                                    {"Side Y Scale", SideScaleY}};
    for (const auto& [label, value] : scales) {
        // Also rejects infinities.
        if (!std::isfinite(value)) {
            return std::string("The ") + label + " setting cannot be written to a .MAP file: it is not a number.";
        }
    }
    return {};
}

// The writers index `Points` and `Blocks` up to these totals, so a size that differs from them
// stops every export command.
bool MapReady()
{
    return ModReset::MapExists && ModVariables::PointCount >= 4 && ModVariables::PointsPerRow >= 2 &&
           ModVariables::Points.size() == static_cast<size_t>(ModVariables::PointTotal()) &&
           ModVariables::Blocks.size() == static_cast<size_t>(ModVariables::BlockTotal());
}

bool ExportMap(DocumentUi& ui, ExportWindow& window, const std::string& path)
{
    if (!MapReady()) return false;
    if (const std::string problem = TextureProblem(); !problem.empty()) {
        ui.showExclamation(problem, "Ridgeloft");
        return false;
    }
    // The render loop stays stopped while the file is written; `CloseDialog` below starts it
    // again.
    ModRender::StopLoop();
    window.setMousePointer(MousePointer::Hourglass);
    window.showProgress(ModVariables::BlockCount);
    window.setStatusText("Exporting Brushes...");
    window.repaint();
    std::string error;
    bool written = false;
    try {
        written = WriteMapFile(path, &window, &error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (written) addToDebug("MAP EXPORT : Map Exporting " + path);
    window.hideProgress();
    window.setStatusText("No Selection.");
    window.setMousePointer(MousePointer::Default);
    if (!written) ui.showExclamation("The map could not be exported to " + path + ":\n" + error, "Ridgeloft");
    // The closing step of the dialog protocol, with no dialog: restarts the loop when a map exists.
    ModRender::CloseDialog(nullptr);
    return written;
}

void cmdExport_Click(DocumentUi& ui, ExportWindow& window)
{
    if (!MapReady()) return;
    // The texture settings are checked before the dialog, so no path is asked for a map that
    // cannot be written.
    if (const std::string problem = TextureProblem(); !problem.empty()) {
        ui.showExclamation(problem, "Ridgeloft");
        return;
    }
    const std::string chosen =
        chosenPath(ui.showSaveDialog(exportDialog("Export Map File.", "Map Files (*.map)|*.map", ".map")));
    if (chosen.empty() || !PathText::HasExtension(chosen, ".MAP")) return;
    // The path is kept and Export Again enabled before the export runs, so a failed export can be
    // repeated.
    LastExportPath = chosen;
    MenuModel::instance().setEnabled("cmdExportAgain", true);
    ExportMap(ui, window, chosen);
}

void cmdExportAgain_Click(DocumentUi& ui, ExportWindow& window)
{
    if (!MapReady()) return;
    // Only a .map path is written without asking; any other (a document may carry one) asks first.
    if (LastExportPath.empty() || !PathText::HasExtension(LastExportPath, ".MAP")) {
        cmdExport_Click(ui, window);
        return;
    }
    ExportMap(ui, window, LastExportPath);
}

uint8_t HeightGrey(float height)
{
    // For example, height 0 gives 128 and 1000 gives 159.25, which becomes 159. Height 4080 gives
    // 255.5, which rounds to 256 and is capped at 255.
    const float v = height / 32.0f + 128.0f;
    const double g = rt::roundHalfEven(v);
    // Also maps a NaN height to 0, since no comparison with it is true.
    if (!(g > 0)) return 0;
    if (g > 255) return 255;
    return static_cast<uint8_t>(g);
}

std::vector<uint8_t> HeightImage()
{
    std::vector<uint8_t> grey;
    grey.reserve(ModVariables::Points.size());
    // One grey value for each point, in the order of `Points`.
    for (const TerrainPoint& p : ModVariables::Points) grey.push_back(HeightGrey(p.Y));
    return grey;
}

void cmdExportBMP_Click(DocumentUi& ui, ExportWindow& window)
{
    if (!MapReady()) return;
    const std::string chosen =
        chosenPath(ui.showSaveDialog(exportDialog("Export Bitmap File.", "Bitmap Files (*.bmp)|*.bmp", ".bmp")));
    if (chosen.empty() || !PathText::HasExtension(chosen, ".BMP")) return;
    window.setMousePointer(MousePointer::Hourglass);
    const int32_t width = ModVariables::RowStride();
    // `GreyImage` throws a `RangeError` unless the point count equals width × height.
    const int32_t height = ModVariables::PointTotal() / width;
    std::string error;
    const bool written =
        rt::writeFileAtomically(qx::nameForWrite(chosen), BmpWriter::GreyImage(width, height, HeightImage()), &error);
    if (written) {
        addToDebug("BMP EXPORT : BitMap Exporting " + chosen);
    } else {
        ui.showExclamation("The height image could not be exported to " + chosen + ":\n" + error, "Ridgeloft");
    }
    window.setMousePointer(MousePointer::Arrow);
}

} // namespace ModExport
