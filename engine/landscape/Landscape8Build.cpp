// Landscape8 chunk builder: vertex grid, normals, buffers, bounds and patch tree from a height-map window.
#include "engine/landscape/Landscape8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/landscape/LandscapeChunkBuffer.h"
#include "engine/landscape/LandscapeFailure.h"
#include "engine/landscape/LandscapeImage.h"
#include "engine/landscape/LandscapeNormals.h"
#include "engine/landscape/LandscapeStrip.h"
#include "engine/mesh/MeshMath.h"
#include "runtime/Rounding.h"

#include <cmath>
#include <cstring>

namespace qx {

namespace {

// Prefix passed to LandscapeFailure::logged for each failing build step, and also used for the
// out-of-window log line.
constexpr const char* kBuildPrefix = "GENERATE TERRAIN : ";
// A height equal to this marks a hole: smoothing skips it and keeps it as it is, and any cell with
// a hole corner is left out of the triangle count.
constexpr float kHole = -1.0f;

// Returns the engine's 3D device, or throws an object-missing error naming the calling method, so
// callers never dereference a null device.
gfx::Device& device(const char* method)
{
    const auto& dev = engineState().device.Device3D;
    if (!dev) throw Error(QX_ERR_OBJECT_MISSING, method, "Object variable or With block variable not set");
    return *dev;
}

// Vertices per side for a cell size; the grid must fit 16-bit indices and have at least one cell.
int32_t vertsPerSide(int32_t precision)
{
    if (precision < 2 || precision > 256)
        throw Error(QX_ERR_INVALID_CALL, "Landscape8.BuildChunk",
                    "precision " + std::to_string(precision) + " is not a cell size from 2 to 256");
    // Example: precision 8 gives 256/8+1 = 33, and precision 3 gives 86.33, which rounds to 86.
    // The bounds keep n between 2 and 129, so n*n fits 16-bit indices.
    return static_cast<int32_t>(rt::roundHalfEven(256.0 / precision + 1.0));
}

// Mean of the raw heights around (row, col) within radius r, the last row and column left out; holes
// take no part. With no neighbour to use, the height stays as it was.
float smoothed(const std::vector<float>& h, int32_t n, int32_t row, int32_t col, int32_t r)
{
    double sum = 0;
    int32_t count = 0;
    for (int32_t dx = -r; dx <= r; ++dx) {
        for (int32_t dz = -r; dz <= r; ++dz) {
            const int32_t c = col + dx, w = row + dz;
            if (c < 0 || c > n - 2 || w < 0 || w > n - 2) continue;
            // Only raw heights are read, never smoothed ones, so the result does not depend on the
            // order in which vertices are visited.
            const float v = h[static_cast<size_t>(w * n + c)];
            if (v == kHole) continue;
            sum += v;
            ++count;
        }
    }
    return count > 0 ? static_cast<float>(sum / count) : h[static_cast<size_t>(row * n + col)];
}

// The position part of a vertex, used for the bounding sphere and the box.
QX_VECTOR3 pos(const NormalVertex& v) { return {v.x, v.y, v.z}; }

} // namespace

// HeightMapLoaded is set and the old image is cleared before loading. If LandscapeImage::load
// throws, width and height stay 0 and sampleHeight then returns 0 for every vertex.
void Landscape8::loadHeightMap(std::string& fileName)
{
    QuillmarenGlobal::WriteLog("LANDSCAPE : Load Heightmap");
    HeightMapLoaded = 1;
    ImageSurface.reset();
    ImageBytes.clear();
    ImageWidth = ImageHeight = 0;
    image::Image img = LandscapeImage::load(fileName, "Landscape8.BuildChunk", "the height map");
    // sampleHeight reads these bytes as three per pixel, row by row.
    ImageBytes = LandscapeImage::bgrBytes(img, 1);
    ImageWidth = img.width;
    ImageHeight = img.height;
    ImageSurface = std::move(img);
}

// Reads one channel byte of pixel (px, pz) and scales it by State.FactorY. A coordinate exactly
// one past the edge is pulled back onto the last pixel; anything further out sets outside and
// returns 0.
float Landscape8::sampleHeight(int32_t px, int32_t pz, bool& outside) const
{
    // With no image loaded, every height is 0 and outside is left unchanged.
    if (ImageWidth <= 0 || ImageHeight <= 0) return 0;
    // Example: on a 256-wide map, the last column with StartU 0 and SpanU 1 samples px = 256,
    // which becomes 255.
    if (px >= ImageWidth) --px;
    if (pz >= ImageHeight) --pz;
    if (px < 0 || pz < 0 || px >= ImageWidth || pz >= ImageHeight) {
        outside = true;
        return 0;
    }
    int32_t k = 0;
    // k picks byte 0, 1 or 2 of the pixel. ALLRGB reads the same byte as RED, and any other mode
    // gives height 0.
    switch (HeightMapColor) {
    case QX_HEIGHTMAP_RED: k = 0; break;
    case QX_HEIGHTMAP_GREEN: k = 1; break;
    case QX_HEIGHTMAP_BLUE: k = 2; break;
    case QX_HEIGHTMAP_ALLRGB: k = 0; break;
    default: return 0;
    }
    const size_t o = (static_cast<size_t>(pz) * static_cast<size_t>(ImageWidth) + static_cast<size_t>(px)) * 3;
    return float(ImageBytes[o + static_cast<size_t>(k)]) * State.FactorY;
}

void Landscape8::BuildChunk(std::string& fileName, int32_t precision, float PosX, float PosZ, float StartU,
                            float StartV, float SpanU, float SpanV, const std::string& name, bool Reload,
                            bool Affine, bool Flat)
{
    using LandscapeFailure::logged;
    // n is computed, and a bad precision rejected, before any state changes, so a rejected call
    // leaves the chunk list untouched.
    const int32_t n = vertsPerSide(precision);
    // Chunk numbers are int16, so at INT16_MAX no further chunk can be numbered.
    if (State.ChunkCount == INT16_MAX) throw Error(QX_ERR_OVERFLOW, "Landscape8.BuildChunk", "Overflow (chunk number)");
    const float c = static_cast<float>(precision);
    // The map is loaded only for a height-mapped chunk that asks to reload or finds none loaded.
    // GenerateHugeTerrain clears HeightMapLoaded once, then reuses the image for every chunk.
    if (!Flat && (Reload || HeightMapLoaded == 0)) logged(kBuildPrefix, [&] { loadHeightMap(fileName); });

    // Chunks are numbered from 1 and slot 0 stays unused; resizing to ChunkCount + 1 puts the new
    // chunk at index ChunkCount.
    State.ChunkCount = static_cast<int16_t>(State.ChunkCount + 1);
    State.Chunks.resize(static_cast<size_t>(State.ChunkCount) + 1);
    LandscapeChunk& C = State.Chunks[static_cast<size_t>(State.ChunkCount)];
    C.VertexCount = n * n;
    C.CellSize = c;
    logged(kBuildPrefix, [&] {
        // 40 bytes per vertex: the water grid's initialiser lists ten floats for each
        // NormalVertex.
        C.VertexBuffer = device("Landscape8.BuildChunk").CreateVertexBuffer(C.VertexCount * 40, gfx::FVF_NORMALVERTEX);
    });
    // An empty name becomes Terrain plus the chunk number, for example Terrain3 for chunk 3.
    C.Name = name.empty() ? "Terrain" + std::to_string(State.ChunkCount) : name;
    C.VertsX = C.VertsZ = n;
    C.Origin = {PosX, 0, PosZ};

    // vs has one spare slot past n*n. heights keeps the raw samples apart so that smoothing reads
    // unsmoothed values.
    std::vector<NormalVertex> vs(static_cast<size_t>(C.VertexCount) + 1);
    std::vector<float> heights(static_cast<size_t>(C.VertexCount), 0.0f);
    const double W = ImageWidth, H = ImageHeight;
    bool outside = false;
    for (int32_t row = 0; row < n; ++row) {
        for (int32_t col = 0; col < n; ++col) {
            const size_t v = static_cast<size_t>(row * n + col);
            NormalVertex& vx = vs[v];
            vx.x = float(col) * c + C.Origin.x;
            vx.z = float(row) * c + C.Origin.z;
            if (!Flat) {
                // Maps columns 0..n-1 onto the image from StartU to StartU+SpanU. Example: W =
                // 512, StartU = 0.5, SpanU = 0.5, n = 33 and col = 16 give 256 + 0.5*512*0.5 =
                // 384.
                const double px = rt::roundHalfEven(double(StartU) * W + double(col) / (n - 1) * W * double(SpanU));
                const double pz = rt::roundHalfEven(double(StartV) * H + double(row) / (n - 1) * H * double(SpanV));
                // Values beyond ±1e9 are not converted to int32; they count as outside and get
                // height 0.
                const bool fits = std::abs(px) < 1e9 && std::abs(pz) < 1e9;
                heights[v] = fits ? sampleHeight(int32_t(px), int32_t(pz), outside) : (outside = true, 0.0f);
            }
            // Normals start pointing straight up and are replaced once every height is final.
            vx.nx = 0;
            vx.ny = 1;
            vx.nz = 0;
            vx.u = float(col) / float(n - 1);
            vx.v = float(row) / float(n - 1);
        }
    }
    // Samples outside the map are logged once per chunk rather than thrown, and the chunk is built
    // with zero heights there.
    if (outside) {
        QuillmarenGlobal::WriteLog(std::string(kBuildPrefix) + std::to_string(QX_ERR_SUBSCRIPT) +
                                   " Subscript out of range (the image window reaches outside the height map)");
    }
    for (int32_t row = 0; row < n; ++row) {
        for (int32_t col = 0; col < n; ++col) {
            const size_t v = static_cast<size_t>(row * n + col);
            // Affine smoothing uses radius AffineDetail over the raw heights, and holes stay
            // holes.
            if (!Affine) vs[v].y = heights[v];
            else vs[v].y = heights[v] == kHole ? kHole : smoothed(heights, n, row, col, AffineDetail);
        }
    }
    // With Reload, the image is dropped after sampling, so the next chunk built without Reload
    // finds HeightMapLoaded 0 and loads again.
    if (Reload) {
        ImageSurface.reset();
        ImageBytes.clear();
        ImageWidth = ImageHeight = 0;
        HeightMapLoaded = 0;
    }

    // Counts the cells whose four corners are all non-hole; each such cell gives two triangles, or
    // six indices.
    int32_t fullCells = 0;
    for (int32_t row = 0; row + 1 < n; ++row) {
        for (int32_t col = 0; col + 1 < n; ++col) {
            const size_t v = static_cast<size_t>(row * n + col);
            if (vs[v].y != kHole && vs[v + 1].y != kHole && vs[v + size_t(n)].y != kHole &&
                vs[v + size_t(n) + 1].y != kHole)
                ++fullCells;
        }
    }
    C.TriangleIndexCount = 6 * fullCells;

    // Normals are computed only after all heights, smoothed ones included, are final, because
    // vertexNormal is handed the whole grid.
    for (int32_t row = 0; row < n; ++row) {
        for (int32_t col = 0; col < n; ++col) {
            const QX_VECTOR3 nrm = LandscapeNormals::vertexNormal(vs, n, row, col);
            NormalVertex& vx = vs[static_cast<size_t>(row * n + col)];
            vx.nx = nrm.x;
            vx.ny = nrm.y;
            vx.nz = nrm.z;
        }
    }
    // The index strip depends only on n and is stored in the shared State, not in the chunk.
    logged(kBuildPrefix, [&] { buildStrip(n); });
    C.World = QX_MATRIX{};
    meshmath::boundingSphereOf(C.VertexCount, [&vs](int32_t i) { return pos(vs[size_t(i)]); }, C.SphereCentre,
                               C.Radius);
    // The box is seeded with vertex 0, so min and max need no sentinel value.
    C.BoxMin = C.BoxMax = pos(vs[0]);
    for (int32_t i = 0; i < C.VertexCount; ++i) {
        C.BoxMin = Math3D::Vec3Minimize(C.BoxMin, pos(vs[size_t(i)]));
        C.BoxMax = Math3D::Vec3Maximize(C.BoxMax, pos(vs[size_t(i)]));
    }
    // One entry per triangle of the full grid plus one, all set to 1. Example: n = 33 gives
    // 2*32*32+1 = 2049.
    C.Subsets.assign(static_cast<size_t>(2 * (n - 1) * (n - 1) + 1), 1);
    // vs is moved into the chunk after the bounds are taken and before the upload, which is given
    // the chunk.
    C.Vertices = std::move(vs);
    logged(kBuildPrefix, [&] { LandscapeChunkBuffer::upload(C); });
    // The root patch sits at index 0. PatchCount counts only the patches added below it, so the
    // total number of patches is PatchCount + 1.
    C.Patches.assign(1, LandscapePatch{});
    C.PatchCount = 0;
    logged(kBuildPrefix, [&] {
        // The root spans the whole box. buildPatchTree writes the height range it finds back into
        // lo.y and hi.y, which become the box's vertical bounds.
        QX_VECTOR3 hi = C.BoxMax, lo = C.BoxMin;
        buildPatchTree(C, 0, hi, lo);
        C.BoxMin.y = lo.y;
        C.BoxMax.y = hi.y;
    });
    logged(kBuildPrefix, [&] { UpdateWaterQuad(); });
}

void Landscape8::buildPatchTree(LandscapeChunk& C, int16_t p, QX_VECTOR3& hi, QX_VECTOR3& lo)
{
    const float c = C.CellSize;
    const int32_t n = C.VertsX;
    // The x/z bounds become vertex indices relative to the origin. Example: cell size 8 over
    // 0..256 gives columns 0..32.
    const int32_t minX = int32_t(std::floor((lo.x - C.Origin.x) / c));
    const int32_t minZ = int32_t(std::floor((lo.z - C.Origin.z) / c));
    const int32_t cx = int32_t(std::floor((hi.x - C.Origin.x) / c));
    const int32_t cz = int32_t(std::floor((hi.z - C.Origin.z) / c));
    // Rejecting bounds outside the grid, or a patch index past the vector, keeps the vertex reads
    // below in range.
    if (minX < 0 || minZ < 0 || cx >= n || cz >= n || static_cast<size_t>(p) >= C.Patches.size())
        throw Error(QX_ERR_SUBSCRIPT, "Landscape8.BuildPatchTree", "Subscript out of range");
    // The range covers every vertex of the patch including its border, so neighbouring patches
    // share their edge vertices.
    float low = 100000.0f, high = -100000.0f;
    for (int32_t col = minX; col <= cx; ++col) {
        for (int32_t row = minZ; row <= cz; ++row) {
            const float y = C.Vertices[static_cast<size_t>(row * n + col)].y;
            low = std::min(low, y);
            high = std::max(high, y);
        }
    }
    // The range is written back through the references, so the caller sees the real heights.
    lo.y = low;
    hi.y = high;
    {
        // The reference is confined to this block because the resize below can move the vector's
        // storage.
        LandscapePatch& P = C.Patches[size_t(p)];
        P.MinCellX = minX;
        P.MinCellZ = minZ;
        // The last cell is one less than the last vertex index: vertices 0..32 cover cells 0..31.
        P.MaxCellX = cx - 1;
        P.MaxCellZ = cz - 1;
        P.Min = lo;
        P.Max = hi;
        P.ChildCount = 4;
        // A patch two cells wide or narrower is a leaf. Example: cell size 8 over 256 units splits
        // through 128, 64, 32 and stops at 16, four levels below the root.
        if (2 * c >= hi.x - lo.x) {
            P.IsLeaf = 1;
            return;
        }
        P.IsLeaf = 0;
    }
    // PatchCount is int16, which caps the patches below the root at INT16_MAX.
    if (C.PatchCount + 4 > INT16_MAX) throw Error(QX_ERR_OVERFLOW, "Landscape8.BuildPatchTree", "Overflow");
    C.Patches.resize(C.Patches.size() + 4);
    C.PatchCount = static_cast<int16_t>(C.PatchCount + 4);
    std::array<int16_t, 4> kids{};
    // The four new slots are PatchCount-3 to PatchCount, the indices just appended at the end of
    // the vector.
    for (int16_t j = 0; j < 4; ++j) kids[size_t(j)] = static_cast<int16_t>(C.PatchCount - 3 + j);
    C.Patches[size_t(p)].Children = kids;
    const QX_VECTOR3 m{(lo.x + hi.x) / 2, 0, (lo.z + hi.z) / 2};
    // Children are ordered: low x with low z, high x with low z, low x with high z, high x with
    // high z, around the midpoint m.
    const float xs[4][2] = {{lo.x, m.x}, {m.x, hi.x}, {lo.x, m.x}, {m.x, hi.x}};
    const float zs[4][2] = {{lo.z, m.z}, {lo.z, m.z}, {m.z, hi.z}, {m.z, hi.z}};
    for (int j = 0; j < 4; ++j) {
        QX_VECTOR3 childHi{xs[j][1], high, zs[j][1]};
        QX_VECTOR3 childLo{xs[j][0], low, zs[j][0]};
        // Children are built depth first, so child 0's whole subtree is numbered before child 1.
        buildPatchTree(C, kids[size_t(j)], childHi, childLo);
    }
}

void Landscape8::buildStrip(int32_t n)
{
    // The current index buffer is cleared before the new strip is made. The strip is then also
    // cached in State.Strips under n.
    State.IndexBuffer.reset();
    const StripBuffer strip = LandscapeStrip::buffer(device("Landscape8.BuildChunk"), n, "Landscape8.BuildChunk");
    State.IndexBuffer = strip.Buffer;
    State.IndexCount = strip.Count;
    State.Strips[n] = strip;
}

} // namespace qx
