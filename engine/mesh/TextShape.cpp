// TextShape: glyph outlines from FreeType, filled with the GLU tessellator and extruded into a solid.
#include "engine/mesh/TextShape.h"

#include "engine/core/Error.h"
#include "engine/mesh/MeshMath.h"
#include "engine/platform/text/FontFace.h"

#include <GL/glu.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qx {

namespace {

constexpr const char* kMethod = "Mesh8.Create3DText";
constexpr int kMaxCurveSegments = 32;

[[noreturn]] void fail(const std::string& what) { throw Error(QX_ERR_INVALID_CALL, kMethod, what); }

struct Point2 {
    double x = 0, y = 0;
};

// A closed outline; the filled side lies to the right of its direction when fillRight, else to the left.
struct Contour {
    std::vector<Point2> points;
    bool fillRight = true;
};

FT_Library library()
{
    // One FreeType library for the process; it lives until the process ends.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

using FaceHandle = std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)>;

// Collects one glyph's contours in font units, curves cut into chords, shifted right by the pen.
struct OutlineSink {
    std::vector<Contour>* out = nullptr;
    double pen = 0;
    double tolerance = 1; // font units
    bool fillRight = true;
    Point2 last;

    Point2 at(const FT_Vector* v) const { return {pen + double(v->x), double(v->y)}; }
    void add(Point2 p)
    {
        out->back().points.push_back(p);
        last = p;
    }
};

int segmentsFor(double bend, double factor, double tolerance)
{
    const double n = std::ceil(std::sqrt(factor * bend / tolerance));
    return std::isfinite(n) ? std::clamp(static_cast<int>(n), 1, kMaxCurveSegments) : 1;
}

double length(double x, double y) { return std::sqrt(x * x + y * y); }

int moveTo(const FT_Vector* to, void* user)
{
    auto& s = *static_cast<OutlineSink*>(user);
    s.out->push_back(Contour{{}, s.fillRight});
    s.add(s.at(to));
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    auto& s = *static_cast<OutlineSink*>(user);
    s.add(s.at(to));
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto& s = *static_cast<OutlineSink*>(user);
    const Point2 p0 = s.last, c = s.at(control), p2 = s.at(to);
    // A quadratic's chords stray at most |p0 - 2c + p2| / (4 n^2) from it.
    const int n = segmentsFor(length(p0.x - 2 * c.x + p2.x, p0.y - 2 * c.y + p2.y), 0.25, s.tolerance);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        s.add({u * u * p0.x + 2 * u * t * c.x + t * t * p2.x, u * u * p0.y + 2 * u * t * c.y + t * t * p2.y});
    }
    return 0;
}

int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
{
    auto& s = *static_cast<OutlineSink*>(user);
    const Point2 p0 = s.last, c1 = s.at(control1), c2 = s.at(control2), p3 = s.at(to);
    // A cubic's chords stray at most 6 max|second difference| / (8 n^2) from it.
    const double bend = std::max(length(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y),
        length(c1.x - 2 * c2.x + p3.x, c1.y - 2 * c2.y + p3.y));
    const int n = segmentsFor(bend, 0.75, s.tolerance);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        s.add({a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y});
    }
    return 0;
}

// Drops repeated points and the closing repeat of the first point; contours of fewer than three points go.
void tidy(std::vector<Contour>& contours)
{
    for (Contour& c : contours) {
        std::vector<Point2> kept;
        for (const Point2& p : c.points)
            if (kept.empty() || p.x != kept.back().x || p.y != kept.back().y) kept.push_back(p);
        while (kept.size() > 1 && kept.front().x == kept.back().x && kept.front().y == kept.back().y)
            kept.pop_back();
        c.points = std::move(kept);
    }
    std::erase_if(contours, [](const Contour& c) { return c.points.size() < 3; });
}

FaceHandle openFace(const TextFormFont& font)
{
    // The text layer picks the file as it does for all engine text (fallback face included).
    const text::FontFace chosen(font.Name, -text::pointsToPixels(static_cast<int32_t>(std::lround(font.Size))),
        font.Bold ? 700 : 400, false);
    FT_Library lib = library();
    FT_Face face = nullptr;
    if (!lib || FT_New_Face(lib, chosen.fileName().c_str(), 0, &face) != 0)
        throw Error(QX_ERR_FILE_NOT_FOUND, kMethod, "cannot open the font " + chosen.fileName());
    FaceHandle handle(face, &FT_Done_Face);
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) fail("the font has no outlines");
    return handle;
}

// Every glyph's contours along the baseline; returns the pen position after the last glyph (font units).
double layoutGlyphs(FT_Face face, std::u32string_view text, const TextFormFont& font, double tolerance,
    std::vector<Contour>& contours)
{
    const bool emboldenOutlines = font.Bold && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
    const FT_Pos strength = face->units_per_EM / 24;
    const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    OutlineSink sink;
    sink.out = &contours;
    sink.tolerance = tolerance;
    for (const char32_t c : text) {
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        double advance = double(slot->advance.x);
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (emboldenOutlines) {
                FT_Outline_Embolden(&slot->outline, strength);
                advance += double(strength);
            }
            sink.fillRight = FT_Outline_Get_Orientation(&slot->outline) != FT_ORIENTATION_FILL_LEFT;
            FT_Outline_Decompose(&slot->outline, &funcs, &sink);
        }
        sink.pen += advance;
    }
    return sink.pen;
}

// The underline: a bar under the whole advance, centred on the font's underline position.
void addUnderline(FT_Face face, double width, std::vector<Contour>& contours)
{
    if (width <= 0) return;
    const double thickness = std::max<double>(face->underline_thickness, face->units_per_EM / 20.0);
    const double y0 = double(face->underline_position) - thickness / 2, y1 = y0 + thickness;
    // Clockwise in y-up coordinates: filled on the right, as the outlines the tessellator is given.
    contours.push_back(Contour{{{0, y0}, {0, y1}, {width, y1}, {width, y0}}, true});
}

// The GLU tessellator's output: triangles over the contour points and the points it had to add.
struct TessPoint {
    GLdouble xyz[3] = {0, 0, 0};
    uint32_t id = 0;
};

struct Tessellation {
    std::deque<TessPoint> points; // stable addresses: the tessellator keeps pointers to them
    std::vector<uint32_t> triangles;
    bool failed = false;

    TessPoint& add(double x, double y)
    {
        TessPoint& p = points.emplace_back();
        p.xyz[0] = x;
        p.xyz[1] = y;
        p.id = static_cast<uint32_t>(points.size() - 1);
        return p;
    }
};

void GLAPIENTRY onBegin(GLenum, void*) {}
void GLAPIENTRY onEnd(void*) {}
// Asking for edge flags makes the tessellator give separate triangles only.
void GLAPIENTRY onEdgeFlag(GLboolean, void*) {}

void GLAPIENTRY onVertex(void* vertex, void* data)
{
    static_cast<Tessellation*>(data)->triangles.push_back(static_cast<TessPoint*>(vertex)->id);
}

void GLAPIENTRY onCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
{
    *out = &static_cast<Tessellation*>(data)->add(coords[0], coords[1]);
}

void GLAPIENTRY onError(GLenum, void* data) { static_cast<Tessellation*>(data)->failed = true; }

template <typename F>
_GLUfuncptr callback(F* f)
{
    return reinterpret_cast<_GLUfuncptr>(f);
}

// Fills the contours (non-zero rule) with triangles; contour point k of all contours in order has id k.
Tessellation tessellate(const std::vector<Contour>& contours)
{
    Tessellation t;
    for (const Contour& c : contours)
        for (const Point2& p : c.points)
            t.add(p.x, p.y);
    std::unique_ptr<GLUtesselator, decltype(&gluDeleteTess)> tess(gluNewTess(), &gluDeleteTess);
    if (!tess) fail("no tessellator");
    gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, callback(&onBegin));
    gluTessCallback(tess.get(), GLU_TESS_END_DATA, callback(&onEnd));
    gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, callback(&onEdgeFlag));
    gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, callback(&onVertex));
    gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, callback(&onCombine));
    gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, callback(&onError));
    gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess.get(), 0, 0, 1);
    gluTessBeginPolygon(tess.get(), &t);
    size_t next = 0;
    for (const Contour& c : contours) {
        gluTessBeginContour(tess.get());
        for (size_t k = 0; k < c.points.size(); ++k, ++next) {
            TessPoint& p = t.points[next];
            gluTessVertex(tess.get(), p.xyz, &p);
        }
        gluTessEndContour(tess.get());
    }
    gluTessEndPolygon(tess.get());
    if (t.failed) fail("the outline cannot be filled");
    t.triangles.resize(t.triangles.size() / 3 * 3);
    return t;
}

NormalVertex vertexAt(double x, double y, float z, QX_VECTOR3 n)
{
    NormalVertex v;
    v.x = static_cast<float>(x);
    v.y = static_cast<float>(y);
    v.z = z;
    v.nx = n.x;
    v.ny = n.y;
    v.nz = n.z;
    return v;
}

// The filled faces at both ends of the extrusion, each with its own vertices.
void addCaps(const Tessellation& t, double scale, float zNear, float zFar, ShapeGeometry& shape)
{
    for (const auto& cap : {std::pair{zNear, QX_VECTOR3{0, 0, -1}}, std::pair{zFar, QX_VECTOR3{0, 0, 1}}}) {
        // Plain copies: the lambda below may not capture structured bindings on every compiler.
        const float z = cap.first;
        const QX_VECTOR3 normal = cap.second;
        std::unordered_map<uint32_t, uint32_t> made;
        const auto vertexOf = [&](uint32_t id) {
            const auto [it, fresh] = made.try_emplace(id, static_cast<uint32_t>(shape.vertices.size()));
            if (fresh) {
                const TessPoint& p = t.points[id];
                shape.vertices.push_back(vertexAt(p.xyz[0] * scale, p.xyz[1] * scale, z, normal));
            }
            return it->second;
        };
        for (size_t k = 0; k + 2 < t.triangles.size(); k += 3) {
            const uint32_t a = vertexOf(t.triangles[k]), b = vertexOf(t.triangles[k + 1]);
            shape.addTriangle(a, b, vertexOf(t.triangles[k + 2]), normal);
        }
    }
}

// One flat quad per contour edge, facing away from the filled side.
void addSides(const std::vector<Contour>& contours, double scale, float zNear, float zFar, ShapeGeometry& shape)
{
    for (const Contour& c : contours) {
        for (size_t k = 0; k < c.points.size(); ++k) {
            const Point2 p = c.points[k], q = c.points[(k + 1) % c.points.size()];
            const double dx = q.x - p.x, dy = q.y - p.y;
            const QX_VECTOR3 out = meshmath::normalize(c.fillRight ? QX_VECTOR3{float(-dy), float(dx), 0}
                                                                   : QX_VECTOR3{float(dy), float(-dx), 0});
            const auto first = static_cast<uint32_t>(shape.vertices.size());
            shape.vertices.push_back(vertexAt(p.x * scale, p.y * scale, zNear, out));
            shape.vertices.push_back(vertexAt(q.x * scale, q.y * scale, zNear, out));
            shape.vertices.push_back(vertexAt(p.x * scale, p.y * scale, zFar, out));
            shape.vertices.push_back(vertexAt(q.x * scale, q.y * scale, zFar, out));
            shape.addTriangle(first, first + 1, first + 2, out);
            shape.addTriangle(first + 3, first + 2, first + 1, out);
        }
    }
}

void checkArguments(const TextFormFont& font, float deviation, float extrude)
{
    if (font.Name.empty()) fail("no font name");
    if (!(font.Size > 0.0f) || font.Size > 2048.0f) fail("invalid font size");
    if (!std::isfinite(deviation) || deviation < 0) fail("invalid deviation");
    if (!std::isfinite(extrude)) fail("invalid extrusion");
}

} // namespace

TextFormFont& textFormFont()
{
    thread_local TextFormFont font;
    return font;
}

ShapeGeometry buildTextShape(std::string_view text, const TextFormFont& font, float deviation, float extrude)
{
    checkArguments(font, deviation, extrude);
    const FaceHandle face = openFace(font);
    const double unitsPerEm = face->units_per_EM;
    const double tolerance = deviation > 0 ? std::max(double(deviation) * unitsPerEm, 1e-3) : 1.0;
    std::vector<Contour> contours;
    const double width = layoutGlyphs(face.get(), text::decodeText(text), font, tolerance, contours);
    if (font.Underline) addUnderline(face.get(), width, contours);
    tidy(contours);
    if (contours.empty()) fail("the text has no outline");
    const Tessellation t = tessellate(contours);
    if (t.triangles.empty()) fail("the text has no outline");
    const float zNear = std::min(0.0f, -extrude), zFar = std::max(0.0f, -extrude);
    ShapeGeometry shape;
    const double scale = 1.0 / unitsPerEm;
    addCaps(t, scale, zNear, zFar, shape);
    addSides(contours, scale, zNear, zFar, shape);
    return shape;
}

} // namespace qx
