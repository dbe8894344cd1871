// Mesh8 dynamic water: the grid with its spiral strip, waves, and the height-field step that rebuilds it.
#include "engine/mesh/Mesh8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/mesh/DeviceBuffers.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshMath.h"

#include <cmath>
#include <cstring>

namespace qx {

namespace {

using namespace meshmath;

// Snell's law divides the sine of the incoming angle by this ratio to get the sine of the
// refracted angle.
constexpr double kRefractionIndex = 1.333;
// Entries 0..255 are filled, and the table holds one more that keeps its default values.
constexpr int kRefractionEntries = 256;

// Entry m stands for an incidence cosine x = m/256. For m = 0 (x = 0, angle π/2), s = 1, st ≈
// 0.750 and ct ≈ 0.661, which gives BendFactor ≈ 0.881, DirectionScale ≈ -0.750 and a white shade.
// The shade darkens steadily to black at m = 255.
void buildRefractionTable(WaterGrid& w)
{
    w.RefractionTable.assign(kRefractionEntries + 1, RefractionEntry{});
    for (int m = 0; m < kRefractionEntries; ++m) {
        const double x = m / 256.0;
        const double ti = QXMath::ArcCos(float(x));
        const double s = std::sin(ti);
        const double st = s / kRefractionIndex;
        const double ct = std::cos(QXMath::ArcSin(float(st)));
        RefractionEntry& e = w.RefractionTable[size_t(m)];
        e.BendFactor = float(s / st * ct - x);
        e.DirectionScale = float(-st / s);
        const auto g = float((255 - m) / 255.0);
        e.Shade = QuillmarenMath::MakeRGBA(g, g, g, 1.0f);
    }
}

// The strip: rings from the outside in, each ring walked right, down, left and up.
std::vector<int16_t> spiralIndices(int32_t d)
{
    // Each write adds two indices, and there are d·d writes in all. The vector keeps one spare
    // element beyond count.
    const int32_t count = 2 * d * d;
    std::vector<int16_t> out(size_t(count) + 1, 0);
    int32_t r = 0, col = 0, k = 0;
    const auto write = [&](int32_t a, int32_t b) {
        // This throws before a pair is stored past count, so the loop never writes out of range.
        if (k + 1 >= count) throw Error(QX_ERR_SUBSCRIPT, "Mesh8.AddDynamicWater", "the strip runs past its indices");
        out[size_t(k)] = int16_t(a);
        out[size_t(k + 1)] = int16_t(b);
        k += 2;
    };
    // Each pass walks one ring, and n shrinks by 2 per ring. For d = 2 the writes are (0,2),
    // (1,3), (3,2) and (2,0), which fills all 8 indices.
    for (int32_t n = d; n >= 0; n -= 2) {
        for (int32_t j = 0; j <= n - 1; ++j, ++col)
            write(r * d + col, r * d + col + d);
        col -= 1, r += 1;
        for (int32_t j = 1; j <= n - 1; ++j, ++r)
            write(r * d + col, r * d + col - 1);
        r -= 1, col -= 1;
        for (int32_t j = 1; j <= n - 1; ++j, --col)
            write(r * d + col, r * d + col - d);
        col += 1, r -= 1;
        for (int32_t j = 2; j <= n - 1; ++j, --r)
            write(r * d + col, r * d + col + 1);
        r += 1, col += 1;
    }
    // Any index that points past the last vertex is redirected to vertex 0.
    for (int32_t i = 0; i < count; ++i)
        if (out[size_t(i)] >= d * d) out[size_t(i)] = 0;
    return out;
}

void uploadVertices(WaterGrid& w)
{
    if (!w.GridVertexBuffer) throw Error(QX_ERR_OBJECT_MISSING, "Mesh8.UpdateWater", "the water has no vertex buffer");
    // Only the d·d real vertices are copied; the spare element at the end of GridVertices is not.
    const size_t bytes = size_t(w.GridVertexCount) * sizeof(WaterVertex);
    std::span<uint8_t> out = w.GridVertexBuffer->Buffer->Lock(0, int32_t(bytes));
    std::memcpy(out.data(), w.GridVertices.data(), bytes);
    w.GridVertexBuffer->Buffer->Unlock();
}

float heightAt(const WaterGrid& w, int32_t i) { return meshaccess::element(w.Cells, i, "Mesh8.UpdateWater", "cell").Height; }

// Pass 1: every velocity from the heights of the last step, on a torus.
void updateVelocities(WaterGrid& w, int32_t d)
{
    w.MeanLevel = 0;
    // Rows are tracked by their first index. up starts at the last row, so row 0's upper neighbour
    // wraps around to row d-1.
    int32_t up = (d - 1) * d, cur = 0, down = d, i = 0;
    do {
        int32_t left = d - 1, c = 0, right = 1;
        do {
            // The four diagonal neighbours weigh 1/12 each and the four edge neighbours 1/6 each,
            // so the weights sum to 1. For example, a cell with every neighbour at height 1 gets
            // avg = 1.
            const float avg = (heightAt(w, up + left) + heightAt(w, up + right) + heightAt(w, down + left) +
                                  heightAt(w, down + right)) / 12.0f +
                              (heightAt(w, up + c) + heightAt(w, cur + left) + heightAt(w, cur + right) +
                                  heightAt(w, down + c)) / 6.0f;
            WaterCell& cell = meshaccess::element(w.Cells, i, "Mesh8.UpdateWater", "cell");
            // Velocities with a magnitude of 0.01 or less are not damped.
            if (cell.Velocity > 0.01f || cell.Velocity < -0.01f) cell.Velocity = cell.Velocity * 0.99f;
            cell.Velocity = cell.Velocity + (avg - cell.Height) * 0.25f;
            // This sums each cell's next height (height plus velocity). Pass 2 subtracts the mean
            // of these sums so the sheet does not drift up or down.
            w.MeanLevel += cell.Height + cell.Velocity;
            ++i;
            left = c;
            c = right;
            // right wraps from d-1 back to 0. The inner loop ends once c has wrapped to 0, after
            // the last column.
            right = right + 1 > d - 1 ? 0 : right + 1;
        } while (c != 0);
        up = cur;
        cur = down;
        // For a power-of-two d, (d-1)·d masks row starts. With d = 4 the mask is 12, so down goes
        // 4, 8, 12, then 16 & 12 = 0, back to row 0.
        down = ((d - 1) * d) & (down + d);
    } while (cur != 0);
    w.MeanLevel = w.MeanLevel / float(w.GridVertexCount);
}

// Texture coordinates bent by refraction near the grid's corner, plain farther out.
void refractedUv(WaterVertex& v, QX_VECTOR3 p, QX_VECTOR3 n, QX_VECTOR3 view, const RefractionEntry& e, float texel)
{
    // The refracted direction is (n·BendFactor + view) scaled by DirectionScale.
    const QX_VECTOR3 r = scale(add(scale(n, e.BendFactor), view), e.DirectionScale);
    // q < 0 only for points within distance 6 of the mesh origin.
    const float q = dot(p, p) - 36.0f;
    if (q < 0) {
        const float b = 2 * dot(r, p);
        // This is the larger root of t² + b·t + q = 0. Because q < 0, the discriminant exceeds b²,
        // so t is positive.
        const float t = (-b + std::sqrt(b * b - 4 * q)) * 0.5f;
        v.u = (r.x * t + p.x) * texel + 0.5f;
        v.v = (r.z * t + p.z) * texel + 0.5f;
    } else {
        v.u = p.x * texel + 0.5f;
        v.v = p.z * texel + 0.5f;
    }
}

// Pass 2: heights, normals, shades and texture coordinates.
void updateVertices(WaterGrid& w, int32_t d)
{
    const QX_VECTOR3 camera = engineState().device.CameraPosition;
    int32_t up = 0, cur = 0, down = d, i = 0;
    do {
        int32_t left = d - 1, c = 0, right = 1;
        do {
            WaterCell& cell = meshaccess::element(w.Cells, i, "Mesh8.UpdateWater", "cell");
            // Subtracting the mean level from pass 1 keeps the average height near zero.
            cell.Height = cell.Velocity + cell.Height - w.MeanLevel;
            WaterVertex& v = meshaccess::element(w.GridVertices, i, "Mesh8.UpdateWater", "vertex");
            const QX_VECTOR3 p = vec(v.x, cell.Height, v.z);
            const float a = heightAt(w, up + left) - heightAt(w, down + right);
            const float b = heightAt(w, up + c) - heightAt(w, down + c);
            const float cc = heightAt(w, up + right) - heightAt(w, down + left);
            const float l = heightAt(w, cur + left) - heightAt(w, cur + right);
            // The y component is fixed at 1 before normalizing, so a flat neighbourhood (all
            // differences 0) gives the normal (0, 1, 0).
            const QX_VECTOR3 n = normalize(vec(a - cc + l, 1.0f, a + b + cc));
            ++i;
            const QX_VECTOR3 view = normalize(sub(camera, p));
            // k lies in 0..255. Looking straight along the normal gives 255 and a black shade; a
            // grazing view gives 0 and white.
            const auto k = int32_t(std::nearbyint(std::fabs(dot(view, n)) * 255.0f));
            const RefractionEntry& e = meshaccess::element(w.RefractionTable, k, "Mesh8.UpdateWater", "refraction");
            v.y = p.y;
            v.nx = n.x, v.ny = n.y, v.nz = n.z;
            v.diffuse = e.Shade;
            refractedUv(v, p, n, view, e, w.TexelScale);
            left = c;
            c = right;
            // This mask wrap matches the one in pass 1 and relies on d being a power of two.
            right = (d - 1) & (right + 1);
        } while (c != 0);
        up = cur;
        cur = down;
        down = ((d - 1) * d) & (down + d);
    } while (cur != 0);
}

} // namespace

void Mesh8::AddDynamicWater(float PosX, float PosY, float PosZ, int16_t Details, bool, bool, bool)
{
    const char* m = "Mesh8.AddDynamicWater";
    // The simulation steps rows and columns with bit masks: other sizes walk off the grid.
    if (Details != 2 && Details != 4 && Details != 8 && Details != 16 && Details != 32 && Details != 64)
        throw Error(QX_ERR_INVALID_CALL, m, "Details must be 2, 4, 8, 16, 32 or 64");
    const gfx::DevicePtr device = engineState().device.Device3D;
    if (!device) throw Error(QX_ERR_OBJECT_MISSING, m, "no device");
    SetPosition(PosX, PosY, PosZ);
    SetGroupPointer(1);
    MeshRecord& rec = recordFor("AddDynamicWater");
    WaterGrid& w = rec.Water;
    const int32_t d = Details;
    // UpdateWater refuses any record whose IsWater is not -1.
    w.IsWater = -1;
    w.GridSize = float(d);
    w.GridVertexCount = d * d;
    // Two indices per vertex, which matches the count spiralIndices produces.
    w.GridIndexCount = 2 * w.GridVertexCount;
    w.TexelScale = 1.0f / float(d);
    rec.Geometry.VertexCount = w.GridVertexCount;
    buildRefractionTable(w);
    // The buffer size is in bytes: two per 16-bit index.
    w.GridIndexBuffer = std::make_shared<DeviceIndexBuffer>(device->CreateIndexBuffer(w.GridIndexCount * 2, gfx::FMT_INDEX16));
    w.GridVertexBuffer = std::make_shared<DeviceVertexBuffer>(
        device->CreateVertexBuffer(w.GridVertexCount * int32_t(sizeof(WaterVertex)), 0x152u));
    w.GridIndices = spiralIndices(d);
    // Cells and vertices each keep one spare element beyond d·d.
    w.Cells.assign(size_t(w.GridVertexCount) + 1, WaterCell{});
    w.GridVertices.assign(size_t(w.GridVertexCount) + 1, WaterVertex{});
    std::span<uint8_t> ib = w.GridIndexBuffer->Buffer->Lock(0, w.GridIndexCount * 2);
    std::memcpy(ib.data(), w.GridIndices.data(), size_t(w.GridIndexCount) * 2);
    w.GridIndexBuffer->Buffer->Unlock();
    for (int32_t r = 0; r < d; ++r) {
        for (int32_t c = 0; c < d; ++c) {
            WaterVertex& v = w.GridVertices[size_t(r * d + c)];
            // The grid spacing is d/64. For d = 64 positions run from 0 to 63 in steps of 1; for d
            // = 8 they run from 0 to 0.875. Texture coordinates start at c/d and r/d.
            v = WaterVertex{float(d * c) / 64.0f, 0, float(d * r) / 64.0f, 0, 1, 0, int32_t(0xFFFFFFFF),
                float(c) * w.TexelScale, float(r) * w.TexelScale};
        }
    }
    uploadVertices(w);
    // The sphere is taken from the flat starting grid, and UpdateWater does not recompute it.
    boundingSphereOf(w.GridVertexCount, [&w](int32_t i) {
        const WaterVertex& v = w.GridVertices[size_t(i)];
        return vec(v.x, v.y, v.z);
    }, rec.Geometry.SphereCenter, rec.Geometry.SphereRadius);
}

void Mesh8::MakeWave(int32_t X, int32_t Z, float amp)
{
    WaterGrid& w = recordFor("MakeWave").Water;
    const float limit = w.GridSize - 1;
    // Only interior cells are accepted, so all eight neighbours exist. Anything else, including a
    // mesh never built as water (limit -1), is silently ignored.
    if (!(0 < X && float(X) < limit && 0 < Z && float(Z) < limit)) return;
    const auto d = int32_t(w.GridSize);
    const int32_t i = d * Z + X;
    const auto push = [&w](int32_t cell, float by) {
        meshaccess::element(w.Cells, cell, "Mesh8.MakeWave", "cell").Velocity -= by;
    };
    // The pushes total amp: one quarter at the centre, four eighths on the edges and four
    // sixteenths on the corners. With amp = 8 that is -2, -1 and -0.5.
    push(i, amp * 0.25f);
    for (const int32_t n : {i - 1, i + 1, i - d, i + d})
        push(n, amp * 0.125f);
    for (const int32_t n : {i - d - 1, i - d + 1, i + d - 1, i + d + 1})
        push(n, amp * 0.0625f);
}

void Mesh8::UpdateWater()
{
    WaterGrid& w = recordFor("UpdateWater").Water;
    if (w.IsWater != -1) throw Error(QX_ERR_SUBSCRIPT, "Mesh8.UpdateWater", "the mesh is not water");
    const auto d = int32_t(w.GridSize);
    // Velocities must come first because they read the previous step's heights. Pass 2 then moves
    // the heights, and only after that are the vertices uploaded.
    updateVelocities(w, d);
    updateVertices(w, d);
    uploadVertices(w);
}

} // namespace qx
