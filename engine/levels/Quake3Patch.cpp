// Quake3Patch: control points on the grid, midpoint subdivision down the columns and along the rows.
#include "engine/levels/Quake3Patch.h"

#include "engine/core/QuillmarenGlobal.h"

#include <algorithm>

namespace qx {

namespace {

// The overloads let subdivideLine and fillGrid run on positions and on 2-D coordinates alike.
QX_VECTOR3 midpoint(const QX_VECTOR3& a, const QX_VECTOR3& b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

std::array<float, 2> midpoint(const std::array<float, 2>& a, const std::array<float, 2>& b)
{
    return {(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f};
}

// One line of the grid: control points every `step` entries, filled by halving each quadratic segment
// until every grid point lies on the curve.
template <typename P>
void subdivideLine(std::vector<P>& pts, int32_t gridCount, int32_t step, size_t stride, size_t first)
{
    // at(k) is the line's k-th grid point, first + k × stride in the flat grid: stride 1 for a
    // row, the width for a column.
    const auto at = [&](int32_t k) -> P& { return pts[first + size_t(k) * stride]; };
    // Each pass takes the control triple at f, f + s and f + 2s and splits its quadratic in the
    // middle: the midpoint of the halved edges A and B lies on the curve and goes to f + s, while
    // A and B become the middle controls of the two halves. Step 4 over 9 points: s = 4 sets 4, 2
    // and 6; s = 2 treats 0, 2, 4 and 4, 6, 8; s = 1 sets only the odd points.
    for (int32_t s = step; s > 0;) {
        const int32_t half = s / 2;
        // f + 2s must not pass the line's last point, gridCount - 1.
        for (int32_t f = 0; f + 2 * s <= gridCount - 1; f += 2 * s) {
            const P A = midpoint(at(f), at(f + s)), B = midpoint(at(f + s), at(f + 2 * s));
            at(f + s) = midpoint(A, B);
            if (half > 0) {
                at(f + half) = A;
                at(f + 3 * half) = B;
            }
        }
        s = half;
    }
}

// Columns holding control points first, then every row.
template <typename P>
void fillGrid(std::vector<P>& pts, int32_t W, int32_t H, int32_t step)
{
    // Columns go first because each row pass needs a value at every step-th column on every row,
    // and only the column passes provide those.
    for (int32_t c = 0; c < W; c += step)
        subdivideLine(pts, H, step, size_t(W), size_t(c));
    for (int32_t r = 0; r < H; ++r)
        subdivideLine(pts, W, step, 1, size_t(r) * size_t(W));
}

// True when every point on an even column (across) or an even row (down) equals the point two
// further along, so no segment in that direction has any extent.
bool sameAsTwoAlong(const std::vector<QX_VECTOR3>& c, int32_t w, int32_t h, bool across)
{
    for (int32_t r = 0; r < h; ++r)
        for (int32_t k = 0; k < w; ++k) {
            const int32_t r2 = across ? r : r + 2, k2 = across ? k + 2 : k;
            if (r2 >= h || k2 >= w || (across ? k % 2 : r % 2) != 0) continue;
            const QX_VECTOR3 &a = c[size_t(r * w + k)], &b = c[size_t(r2 * w + k2)];
            if (a.x != b.x || a.y != b.y || a.z != b.z) return false;
        }
    return true;
}

} // namespace

std::optional<PatchGrid> patchGrid(const Q3Face& face, size_t vertexCount, int32_t level)
{
    const int64_t w = face.PatchSize[0], h = face.PatchSize[1];
    const bool shaped = w >= 3 && h >= 3 && w % 2 == 1 && h % 2 == 1;
    // w × h is formed in 64 bits, so a large patch size cannot wrap past the vertex checks.
    if (!shaped || w * h > face.VertexCount || face.FirstVertex < 0 ||
        int64_t(face.FirstVertex) + w * h > int64_t(vertexCount))
        return std::nullopt;
    // Level 4 gives step 16, so a 3-wide patch becomes 16 × 2 + 1 = 33 grid points.
    const int64_t step = int64_t(1) << std::clamp(level, 0, kMaxCurveLevel);
    // The control points lie inside the vertex lump, so each side is far below 2^31.
    return PatchGrid{int32_t(step * (w - 1) + 1), int32_t(step * (h - 1) + 1)};
}

std::optional<Quake3Patch> tessellatePatch(const Q3Face& face, const std::vector<Q3Vertex>& vertexes, int32_t level)
{
    const std::optional<PatchGrid> grid = patchGrid(face, vertexes.size(), level);
    if (!grid) {
        QuillmarenGlobal::WriteLog(kBadControlPoints);
        return std::nullopt;
    }
    const int64_t w = face.PatchSize[0], h = face.PatchSize[1];
    const int32_t step = 1 << std::clamp(level, 0, kMaxCurveLevel);
    std::vector<QX_VECTOR3> controls;
    for (int64_t k = 0; k < w * h; ++k)
        controls.push_back(vertexes[size_t(face.FirstVertex + k)].Position);
    // A patch with no extent in a direction is only logged, and tessellation goes on.
    if (sameAsTwoAlong(controls, int32_t(w), int32_t(h), true)) QuillmarenGlobal::WriteLog(kBadControlPoints);
    if (sameAsTwoAlong(controls, int32_t(w), int32_t(h), false)) QuillmarenGlobal::WriteLog(kBadControlPoints);
    Quake3Patch P;
    P.GridWidth = grid->Width;
    P.GridHeight = grid->Height;
    const size_t n = size_t(P.GridWidth) * size_t(P.GridHeight);
    P.Positions.resize(n);
    P.TexCoords.resize(n);
    P.LightmapCoords.resize(n);
    // k walks the control points in file order, row after row, so control (i, j) lands on grid
    // point (i × step, j × step).
    size_t k = size_t(face.FirstVertex);
    for (int32_t r = 0; r < P.GridHeight; r += step)
        for (int32_t c = 0; c < P.GridWidth; c += step, ++k) {
            const size_t g = size_t(r) * size_t(P.GridWidth) + size_t(c);
            P.Positions[g] = vertexes[k].Position;
            P.TexCoords[g] = vertexes[k].Surface;
            P.LightmapCoords[g] = vertexes[k].Lightmap;
        }
    // Each attribute is subdivided on its own by the same steps, so every grid point keeps its
    // position, texture and lightmap coordinates matched.
    fillGrid(P.Positions, P.GridWidth, P.GridHeight, step);
    fillGrid(P.TexCoords, P.GridWidth, P.GridHeight, step);
    fillGrid(P.LightmapCoords, P.GridWidth, P.GridHeight, step);
    const int32_t W = P.GridWidth;
    P.Indices.reserve(size_t(grid->indices()));
    // Each cell makes two triangles: with W = 3 the first cell gives (0, 3, 1) and (1, 3, 4).
    for (int32_t i = 0; i + 1 < P.GridHeight; ++i)
        for (int32_t j = 0; j + 1 < W; ++j) {
            const int32_t a = i * W + j, b = (i + 1) * W + j, c = i * W + j + 1, d = (i + 1) * W + j + 1;
            P.Indices.insert(P.Indices.end(), {a, b, c, c, b, d});
        }
    // The count equals 6 × (W - 1) × (H - 1), the figure reserved from the grid.
    P.IndexCount = int32_t(P.Indices.size());
    return P;
}

} // namespace qx
