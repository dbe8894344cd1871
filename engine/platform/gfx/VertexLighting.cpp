// VertexLighting: GL's per-vertex lighting arithmetic on the processor, light ranges, and bounds of positions.
#include "engine/platform/gfx/VertexLighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qx::gfx {

namespace {

// Converts the spot cone's full angle, held in radians, into the degrees that the cutoff clamp
// works in.
constexpr float radiansToDegrees = 57.29578f;

float dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Made unit length; a zero vector stays zero.
void normalize3(float* v)
{
    // A zero-length vector is left as it is. towardsLight relies on the same rule, so a vertex
    // exactly at a light gets a zero unit vector and no diffuse term.
    const float length = std::sqrt(dot3(v, v));
    if (length > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

// The point p (w = 1) moved by the row-vector m, divided by w where m is projective.
void movePoint(const float* p, const QX_MATRIX& m, float* out)
{
    float w = m.m[3][3] + p[0] * m.m[0][3] + p[1] * m.m[1][3] + p[2] * m.m[2][3];
    // A w of exactly 0 counts as 1, so the point is used undivided instead of turning into
    // infinities.
    if (w == 0.0f) w = 1.0f;
    for (int c = 0; c < 3; ++c)
        out[c] = (m.m[3][c] + p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c]) / w;
}

// Only the 3 x 3 part is applied, because a direction must ignore translation (row 3) and the
// projective column.
void moveDirection(const float* d, const QX_MATRIX& m, float* out)
{
    for (int c = 0; c < 3; ++c)
        out[c] = d[0] * m.m[0][c] + d[1] * m.m[1][c] + d[2] * m.m[2][c];
}

// GL moves normals by the inverse of the model-view's 3 x 3 part: n' = n M^-1 with M as GL holds it, the
// transpose of the row-vector matrix here. Answers the matrix that takes a normal there as a row vector.
void normalMatrix(const QX_MATRIX& m, float out[3][3])
{
    // out[r][c] = cof[r][c] / det. Example: a uniform scale by 2 gives cofactors of 4 on the
    // diagonal and det 8, so out scales normals by 0.5. Only their length changes, and `normalize`
    // restores it.
    const auto a = [&m](int r, int c) { return m.m[r][c]; };
    float cof[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Cyclic indices make each cofactor's sign come out right without a separate
            // (-1)^(r+c) factor.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
        }
    float det = a(0, 0) * cof[0][0] + a(0, 1) * cof[0][1] + a(0, 2) * cof[0][2];
    if (det == 0.0f) det = 1.0f; // GL leaves a singular matrix's normals to chance; keep their direction
    // (A^-1)^T is the cofactor matrix over the determinant.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = cof[r][c] / det;
}

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// The distance of a vertex in eye space from a positional light, and the unit vector towards the light.
float towardsLight(const EyeLight& l, const float* eye, float* unit)
{
    for (int i = 0; i < 3; ++i)
        unit[i] = l.position[i] - eye[i];
    const float d = std::sqrt(dot3(unit, unit));
    if (d > 0.0f)
        for (int i = 0; i < 3; ++i)
            unit[i] /= d;
    return d;
}

// Attenuation and spot factor of a positional light at distance d along `unit` (towards the light).
float positionalFactor(const EyeLight& l, float d, const float* unit)
{
    // Constant, linear and quadratic terms in d. eyeLight replaces an all-zero set with a constant
    // of 1, so this divisor is never all zeros from there.
    float factor = 1.0f / (l.attenuation[0] + l.attenuation[1] * d + l.attenuation[2] * d * d);
    if (l.spot) {
        // s is the cosine between the spot's axis and the direction from the light to the vertex.
        // `unit` points the other way, towards the light, hence the minus sign.
        const float s = -dot3(unit, l.spotDirection);
        // Vertices outside the cone get nothing, including the ambient share. Inside, the factor
        // is scaled by cos^exponent.
        factor = s > l.spotCosCutoff ? factor * std::pow(std::fabs(s), l.spotExponent) : 0.0f;
    }
    return factor;
}

struct VertexLayout {
    size_t normal = 0, diffuse = 0;
    bool hasNormal = false, hasDiffuse = false;
};

VertexLayout layoutOf(uint32_t fvf)
{
    VertexLayout v;
    // Each vertex starts with a three-float position (12 bytes). It is followed by an optional
    // three-float normal and an optional 4-byte point size, then the diffuse colour. Example:
    // normal and diffuse without point size puts the normal at 12 and the diffuse at 24.
    size_t at = 12;
    v.hasNormal = (fvf & FVF_NORMAL) != 0;
    v.normal = at;
    if (v.hasNormal) at += 12;
    if (fvf & FVF_PSIZE) at += 4;
    v.hasDiffuse = (fvf & FVF_DIFFUSE) != 0;
    v.diffuse = at;
    return v;
}

ColorValue diffuseOf(const uint8_t* v, const VertexLayout& layout)
{
    const uint8_t* c = v + layout.diffuse; // B, G, R, A
    // Each byte is divided by 255, so a stored 0x80 becomes about 0.502.
    return {float(c[2]) / 255.0f, float(c[1]) / 255.0f, float(c[0]) / 255.0f, float(c[3]) / 255.0f};
}

void addProduct(float* to, float k, const ColorValue& a, const ColorValue& b)
{
    // Adds k times the component-wise product of two colours to the RGB sums. Alpha is never
    // accumulated.
    to[0] += k * a.r * b.r;
    to[1] += k * a.g * b.g;
    to[2] += k * a.b * b.b;
}

} // namespace

EyeLight eyeLight(const Light& light, const QX_MATRIX& view)
{
    EyeLight e;
    e.ambient = light.Ambient;
    e.diffuse = light.Diffuse;
    e.specular = light.Specular;
    if (light.Type == LIGHT_DIRECTIONAL) {
        // A directional light's Direction points away from the light. Negating it stores the
        // direction towards the light, which is what the N.L term needs.
        const float towards[3] = {-light.Direction.x, -light.Direction.y, -light.Direction.z};
        moveDirection(towards, view, e.position);
        normalize3(e.position);
        // This is the half vector for a viewer infinitely far along +z. Example: a light straight
        // ahead at (0,0,1) gives (0,0,2), which normalizes to (0,0,1).
        const float half[3] = {e.position[0], e.position[1], e.position[2] + 1.0f};
        std::memcpy(e.halfVector, half, sizeof half);
        normalize3(e.halfVector);
        return e;
    }
    e.positional = true;
    const float at[3] = {light.Position.x, light.Position.y, light.Position.z};
    movePoint(at, view, e.position);
    // When all three attenuation terms are zero, a constant of 1 is used, so positionalFactor
    // never divides by zero.
    const bool none = light.Attenuation0 == 0 && light.Attenuation1 == 0 && light.Attenuation2 == 0;
    e.attenuation[0] = none ? 1.0f : light.Attenuation0;
    e.attenuation[1] = light.Attenuation1;
    e.attenuation[2] = light.Attenuation2;
    e.range = light.Range;
    if (light.Type == LIGHT_SPOT) {
        e.spot = true;
        const float direction[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
        moveDirection(direction, view, e.spotDirection);
        normalize3(e.spotDirection);
        // Phi is the full cone angle, so half of it in degrees becomes the cutoff, clamped to
        // 0..90. Example: Phi = pi/2 gives 45 degrees and spotCosCutoff of about 0.7071.
        const float cutoff = std::clamp(light.Phi * 0.5f * radiansToDegrees, 0.0f, 90.0f);
        e.spotCosCutoff = static_cast<float>(std::cos(static_cast<double>(cutoff) * 3.14159265358979323846 / 180.0));
        // Falloff becomes the spot exponent, clamped to 0..128.
        e.spotExponent = std::clamp(light.Falloff, 0.0f, 128.0f);
    }
    return e;
}

void lightVertices(const LightingModel& model, std::span<const EyeLight> lights, const QX_MATRIX& modelView,
                   uint32_t fvf, int32_t stride, const uint8_t* vertices, int64_t first, int64_t end, LitColour* out)
{
    const VertexLayout layout = layoutOf(fvf);
    const Material& m = model.material;
    float toNormal[3][3];
    normalMatrix(modelView, toNormal);
    // Emissive plus scene ambient times material ambient is the same for every vertex and every
    // light, so it is computed once.
    const float base[3] = {m.Emissive.r + model.sceneAmbient.r * m.Ambient.r,
                           m.Emissive.g + model.sceneAmbient.g * m.Ambient.g,
                           m.Emissive.b + model.sceneAmbient.b * m.Ambient.b};
    // The vertex's own colour replaces the material's diffuse only when the format actually
    // carries one.
    const bool colourDiffuse = model.colourDiffuse && layout.hasDiffuse;
    for (int64_t i = first; i < end; ++i) {
        const uint8_t* v = vertices + i * stride;
        float position[3], eye[3], normal[3] = {0, 0, 0};
        std::memcpy(position, v, sizeof position);
        movePoint(position, modelView, eye);
        // Without a normal, `normal` stays zero. N.L is then 0, so such a vertex gets only
        // emissive and ambient light.
        if (layout.hasNormal) {
            float given[3];
            std::memcpy(given, v + layout.normal, sizeof given);
            for (int c = 0; c < 3; ++c)
                normal[c] = given[0] * toNormal[0][c] + given[1] * toNormal[1][c] + given[2] * toNormal[2][c];
            if (model.normalize) normalize3(normal);
        }
        const ColorValue diffuse = colourDiffuse ? diffuseOf(v, layout) : m.Diffuse;
        float primary[3] = {base[0], base[1], base[2]}, secondary[3] = {0, 0, 0};
        // In eye space the viewer looks down -z. With localViewer off, the direction to the viewer
        // is the constant +z. With it on, the direction is from the vertex to the eye at the
        // origin.
        float viewer[3] = {0, 0, 1};
        if (model.localViewer) {
            for (int c = 0; c < 3; ++c)
                viewer[c] = -eye[c];
            normalize3(viewer);
        }
        for (const EyeLight& l : lights) {
            float unit[3];
            float factor = 1.0f;
            if (l.positional) {
                const float d = towardsLight(l, eye, unit);
                // The range test comes before the ambient term, so an out-of-range light adds
                // nothing at all. A NaN distance is also skipped.
                if (!(d <= l.range)) continue;
                factor = positionalFactor(l, d, unit);
            } else {
                std::memcpy(unit, l.position, sizeof unit);
            }
            addProduct(primary, factor, m.Ambient, l.ambient);
            const float nl = dot3(normal, unit);
            // A back-facing or NaN N.L skips both the diffuse and the specular terms.
            if (!(nl > 0.0f)) continue;
            addProduct(primary, factor * nl, diffuse, l.diffuse);
            float half[3];
            // The precomputed halfVector only holds for a directional light and a distant viewer.
            // Every other case builds the half vector per vertex.
            if (l.positional || model.localViewer) {
                for (int c = 0; c < 3; ++c)
                    half[c] = unit[c] + viewer[c];
                normalize3(half);
            } else {
                std::memcpy(half, l.halfVector, sizeof half);
            }
            const float nh = std::max(dot3(normal, half), 0.0f);
            addProduct(secondary, factor * std::pow(nh, m.Power), m.Specular, l.specular);
        }
        LitColour& o = out[i];
        for (int c = 0; c < 3; ++c) {
            o.primary[c] = clamp01(primary[c]);
            o.secondary[c] = clamp01(secondary[c]);
        }
        // The lit alpha is the diffuse alpha, taken from the vertex or the material. Secondary
        // alpha is fixed at 0.
        o.primary[3] = clamp01(diffuse.a);
        o.secondary[3] = 0.0f;
    }
}

void Box::add(const float* p)
{
    // Infinite or NaN positions are skipped, so one bad vertex cannot stretch the box without
    // bound.
    if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) return; // drawn as nothing sane
    // The first accepted point sets both corners. After that, lo and hi only widen.
    if (empty()) {
        for (int c = 0; c < 3; ++c)
            lo[c] = hi[c] = p[c];
        return;
    }
    for (int c = 0; c < 3; ++c) {
        lo[c] = std::min(lo[c], p[c]);
        hi[c] = std::max(hi[c], p[c]);
    }
}

void Box::add(const Box& b)
{
    if (b.empty()) return;
    // For an axis-aligned box, adding its two opposite corners is enough to cover all of it.
    add(b.lo);
    add(b.hi);
}

Box positionBounds(const uint8_t* vertices, int32_t stride, int64_t first, int64_t end)
{
    Box box;
    for (int64_t i = first; i < end; ++i) {
        float p[3];
        // Only the first 12 bytes of each vertex, its position, are read.
        std::memcpy(p, vertices + i * stride, sizeof p);
        box.add(p);
    }
    return box;
}

Box movedBox(const Box& box, const QX_MATRIX& m)
{
    Box moved;
    if (box.empty()) return moved;
    // With no projective column, an affine matrix needs no division, so a closed form suffices.
    // Example: x scaled by -3 on a box with x in [0,2] gives centre -3 and extent 3, so x spans
    // [-6,0].
    const bool affine = m.m[0][3] == 0.0f && m.m[1][3] == 0.0f && m.m[2][3] == 0.0f && m.m[3][3] == 1.0f;
    if (affine) {
        // The centre moves as a point; the half extents as the sum of what each axis contributes.
        for (int c = 0; c < 3; ++c) {
            float centre = m.m[3][c], extent = 0.0f;
            for (int r = 0; r < 3; ++r) {
                centre += 0.5f * (box.lo[r] + box.hi[r]) * m.m[r][c];
                extent += 0.5f * (box.hi[r] - box.lo[r]) * std::fabs(m.m[r][c]);
            }
            moved.lo[c] = centre - extent;
            moved.hi[c] = centre + extent;
        }
        return moved;
    }
    for (int corner = 0; corner < 8; ++corner) {
        const float p[3] = {(corner & 1) ? box.hi[0] : box.lo[0], (corner & 2) ? box.hi[1] : box.lo[1],
                            (corner & 4) ? box.hi[2] : box.lo[2]};
        // A corner behind the projection's plane leaves the box unbounded.
        const float w = m.m[3][3] + p[0] * m.m[0][3] + p[1] * m.m[1][3] + p[2] * m.m[2][3];
        // Both w <= 0 and NaN take this branch.
        if (!(w > 0.0f)) {
            const float inf = std::numeric_limits<float>::infinity();
            for (int c = 0; c < 3; ++c) {
                moved.lo[c] = -inf;
                moved.hi[c] = inf;
            }
            return moved;
        }
        float q[3];
        movePoint(p, m, q);
        // When every corner has positive w, the box of the eight projected corners is used.
        moved.add(q);
    }
    return moved;
}

RangeCut rangeCut(const EyeLight& light, const Box& eyeBox)
{
    // An empty box has nothing for the range to leave out.
    if (eyeBox.empty()) return RangeCut::Nothing;
    float nearest = 0.0f, farthest = 0.0f;
    for (int c = 0; c < 3; ++c) {
        const float p = light.position[c];
        // `gap` is the per-axis distance from the light to the box, 0 when the light lies within
        // the box's span on that axis. `reach` is the distance to the box's farther face on that
        // axis.
        const float gap = std::max({eyeBox.lo[c] - p, 0.0f, p - eyeBox.hi[c]});
        const float reach = std::max(std::fabs(p - eyeBox.lo[c]), std::fabs(p - eyeBox.hi[c]));
        nearest += gap * gap;
        farthest += reach * reach;
    }
    // Example: a light at the origin and a box with x in [3,5], y = z = 0 give nearest 3 and
    // farthest 5. A range of 6 leaves Nothing out, a range of 4 leaves Some out, and a range of 2
    // leaves Everything out.
    if (std::sqrt(farthest) <= light.range) return RangeCut::Nothing;
    // A NaN distance counts as out of range.
    if (!(std::sqrt(nearest) <= light.range)) return RangeCut::Everything;
    return RangeCut::Some;
}

} // namespace qx::gfx
