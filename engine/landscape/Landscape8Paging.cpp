// Landscape8 paging: the chunk grid repeated around the camera, and its opposite borders stitched together.
#include "engine/landscape/Landscape8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/landscape/LandscapeChunkBuffer.h"
#include "engine/landscape/LandscapeDraw.h"
#include "engine/landscape/LandscapePaging.h"
#include "runtime/Rounding.h"

namespace qx {

namespace {

// Returns a reference to vertex v's height so that average can write both borders in place. The
// index is bounds-checked, and errors carry the SetPagingSystem name.
float& heightOf(LandscapeChunk& c, int32_t v)
{
    if (v < 0 || static_cast<size_t>(v) >= c.Vertices.size())
        throw Error(QX_ERR_SUBSCRIPT, "Landscape8.SetPagingSystem", "Subscript out of range");
    return c.Vertices[static_cast<size_t>(v)].y;
}

// Gives both heights their mean so the two borders meet: for example, 4 and 10 both become 7.
void average(float& a, float& b)
{
    const float h = (a + b) / 2;
    a = h;
    b = h;
}

// Returns the world width of the given number of 256-unit chunks times the scale, rounded half to
// even. For example, 4 chunks at scale 1.5 give 1536. A result outside int32, or NaN (which fails
// both comparisons), throws an overflow error.
int32_t tileSize(int32_t chunks, float scale)
{
    const double r = rt::roundHalfEven(double(chunks) * 256.0 * double(scale));
    if (!(r >= INT32_MIN && r <= INT32_MAX)) throw Error(QX_ERR_OVERFLOW, "Landscape8.Render", "Overflow");
    return static_cast<int32_t>(r);
}

} // namespace

// Stores the radius and the flag as -1 for on and 0 for off. Every enabling call stitches the
// borders again, which rewrites heights.
void Landscape8::SetPagingSystem(bool Enable, int16_t VisibleChunk)
{
    State.VisibleChunk = VisibleChunk;
    State.PagingEnabled = Enable ? -1 : 0;
    if (Enable) stitchSeams();
}

// Chunks are numbered from 1, with grid row i holding chunks ChunksX*i+1 to ChunksX*(i+1). The
// first pass averages the left vertex column of each row's first chunk with the right column of
// its last chunk. The second pass averages the top vertex row of grid row 0 with the bottom vertex
// row of the last grid row. Vertex indices use VertsX in both directions.
void Landscape8::stitchSeams()
{
    for (int32_t i = 0; i < State.ChunksZ; ++i) {
        const int32_t first = State.ChunksX * i + 1, last = first + State.ChunksX - 1;
        LandscapeChunk &a = chunk(first), &b = chunk(last);
        const int32_t W = a.VertsX;
        for (int32_t j = 0; j < W; ++j) average(heightOf(a, j * W), heightOf(b, (j + 1) * W - 1));
        // Re-uploads both chunks so their vertex buffers carry the averaged heights.
        LandscapeChunkBuffer::upload(a);
        LandscapeChunkBuffer::upload(b);
    }
    for (int32_t k = 0; k < State.ChunksX; ++k) {
        LandscapeChunk &top = chunk(k + 1), &bottom = chunk((State.ChunksZ - 1) * State.ChunksX + k + 1);
        const int32_t W = top.VertsX;
        for (int32_t l = 0; l < W; ++l) average(heightOf(top, l), heightOf(bottom, W * (W - 1) + l));
        LandscapeChunkBuffer::upload(top);
        LandscapeChunkBuffer::upload(bottom);
    }
}

// Draws a (2r+1) by (2r+1) block of chunk slots around the camera's chunk, so r = 1 gives 9 draws.
// wrap yields the real chunk to draw (Index) and the tile offset that places that copy in the
// world (Tile).
void Landscape8::RenderPaged()
{
    using LandscapeDraw::dev;
    TerrainPassCache cache;
    // The cache records the index buffer and index count already bound, for drawCulled.
    cache.bound = State.IndexBuffer.get();
    cache.count = State.IndexCount;
    dev().SetIndices(State.IndexBuffer, 0);
    const QX_VECTOR3 camera = engineState().device.CameraPosition, scale = State.TerrainScale;
    // M starts as chunk 1's world matrix and keeps its scale and height. Only the x and z
    // translation change for each slot.
    QX_MATRIX M = chunk(1).World;
    const int32_t camX = LandscapePaging::cameraChunk(camera.x, M.m[3][0], scale.x);
    const int32_t camZ = LandscapePaging::cameraChunk(camera.z, M.m[3][2], scale.z);
    const int32_t tileW = tileSize(State.ChunksX, scale.x), tileD = tileSize(State.ChunksZ, scale.z);
    const int32_t r = State.VisibleChunk;
    for (int32_t a = -r; a <= r; ++a) {
        for (int32_t b = -r; b <= r; ++b) {
            const LandscapePaging::Slot x = LandscapePaging::wrap(camX + a, State.ChunksX);
            const LandscapePaging::Slot z = LandscapePaging::wrap(camZ + b, State.ChunksZ);
            // Multiplying in int64 keeps a large tile number times the tile width from overflowing
            // before the value becomes a float.
            M.m[3][0] = float(int64_t(x.Tile) * tileW);
            M.m[3][2] = float(int64_t(z.Tile) * tileD);
            dev().SetTransform(gfx::TS_WORLD, M);
            drawCulled(chunk(State.ChunksX * z.Index + x.Index + 1), M, cache);
        }
    }
}

} // namespace qx
