// Landscape8 creators: a grid of chunks from one height map or flat, the progress panel and the seam smoothing.
#include "engine/landscape/Landscape8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8Global.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/landscape/LandscapeChunkBuffer.h"
#include "engine/landscape/LandscapeFailure.h"
#include "engine/overlay/Screen8.h"

#include <cmath>

namespace qx {

namespace {

// Runs a step of the huge-terrain generator; a failure is logged with the step in progress and the call goes on.
void hugeStep(const std::function<void()>& step)
{
    try {
        step();
    } catch (...) {
        // The log names the step held in TextureLoadStep, which GenerateHugeTerrain sets before
        // each chunk, along with the failure's number, helper text and description.
        const LandscapeFailure::Failure f = LandscapeFailure::current();
        QuillmarenGlobal::WriteLog("LANDSCAPE HUGE TERRAIN GENERATOR : Error in " + engineState().core.TextureLoadStep +
                                   ":" + std::to_string(f.number) + " /" + LandscapeFailure::helperText(f.number) +
                                   " " + f.description);
    }
}

// Unlike the builder's lookup, this one always names GenerateHugeTerrain as the failing method.
gfx::Device& device()
{
    const auto& dev = engineState().device.Device3D;
    if (!dev) throw Error(QX_ERR_OBJECT_MISSING, "Landscape8.GenerateHugeTerrain", "there is no device");
    return *dev;
}

// Panel fill colour, shared by the start panel and the progress box.
const int32_t kDarkGreen = QuillmarenMath::MakeRGBA(0, 0.2f, 0, 1);

// Example: 181 x 181 = 32761 fits, but 182 x 181 = 32942 does not. A zero-sized grid passes and
// builds nothing.
void checkGrid(int32_t Width, int32_t Height, const char* method)
{
    // The chunk numbers and the event's counts are 16-bit.
    if (Width < 0 || Height < 0 || int64_t(Width) * Height > INT16_MAX)
        throw Error(QX_ERR_OVERFLOW, method, "a grid of " + std::to_string(Width) + " x " + std::to_string(Height) +
                                                 " chunks does not fit the chunk numbers");
}

} // namespace

void Landscape8::showStartPanel()
{
    // Each drawing statement is a step of its own: one that fails leaves the others (and the scene's end) to run.
    hugeStep([] { QuillmarenGlobal::ClearDevice(); });
    hugeStep([] { device().BeginScene(); });
    hugeStep([] { Screen8::current()->DrawFilledBox(5, 5, 300, 200, kDarkGreen, false); });
    hugeStep([] { Screen8::current()->DrawBox(5, 5, 300, 200, QuillmarenMath::MakeRGBA(0, 1, 0, 1)); });
    hugeStep([] {
        Screen8::current()->DrawText("Quillmaren 8 Huge Terrain generator", 10, 10, QuillmarenMath::MakeRGBA(0, 1, 0, 1));
    });
    hugeStep([] { device().EndScene(); });
    hugeStep([] { QuillmarenGlobal::PresentFrame(); });
}

void Landscape8::showChunkProgress(int32_t i, int32_t j, int32_t Width, int32_t Height)
{
    // Percentage of chunks done before this one. Example: chunk (1, 2) in a 4 x 3 grid gives
    // floor(9/12*100) = 75.
    const int32_t p = int32_t(std::floor(double(j * Width + i) / (double(Width) * Height) * 100.0));
    const std::string text =
        "Create (" + std::to_string(i) + "," + std::to_string(j) + ") terrain. (" + std::to_string(p) + "%)";
    hugeStep([] { device().BeginScene(); });
    hugeStep([] { Screen8::current()->DrawFilledBox(10, 60, 200, 80, kDarkGreen, false); });
    // Capturing text by reference works because hugeStep runs the step at once.
    hugeStep([&] { Screen8::current()->DrawText(text, 15, 70, QuillmarenMath::MakeRGBA(1, 1, 0, 1)); });
    hugeStep([] { device().EndScene(); });
    hugeStep([] { QuillmarenGlobal::PresentFrame(); });
}

void Landscape8::raiseCreating(int32_t total)
{
    // With no handler attached, nothing is raised. ChunkCount is the landscape-wide chunk number,
    // not the count within this grid.
    if (!CreatingLandscape) return;
    CreatingLandscape(static_cast<int16_t>(total), State.ChunkCount,
                      static_cast<float>(double(State.ChunkCount) / double(total) * 100.0));
}

void Landscape8::GenerateHugeTerrain(const std::string& heightmap, int32_t Precision, int32_t Width, int32_t Height,
                                     float PosX, float PosZ, bool AffineTerrain)
{
    // The grid is checked before any state changes.
    checkGrid(Width, Height, "Landscape8.GenerateHugeTerrain");
    CoreState& core = engineState().core;
    // Clearing this makes the first chunk load the height map; the others reuse it because Reload
    // is false.
    HeightMapLoaded = 0;
    // The number the grid's first chunk will get, which is needed to find the grid's chunks when
    // smoothing seams.
    const int32_t first = State.ChunkCount + 1;
    QuillmarenGlobal::WriteLog("LANDSCAPE CREATOR : Generate huge terrain");
    core.TextureLoadStep = "GenerateHugeTerrain";
    if (core.ConsoleEnabled) showStartPanel();
    // BuildHeightGrid later walks the chunks using these counts.
    State.Water.GridChunksX = Width;
    State.Water.GridChunksZ = Height;
    for (int32_t j = 0; j < Height; ++j) {
        for (int32_t i = 0; i < Width; ++i) {
            if (core.ConsoleEnabled) showChunkProgress(i, j, Width, Height);
            core.TextureLoadStep = "Create : Terrain " + std::to_string(i) + " " + std::to_string(j);
            hugeStep([&] {
                std::string file = heightmap;
                // Each chunk is 256 units wide and samples its 1/Width by 1/Height share of the
                // image. Example: in a 4 x 2 grid, chunk (3, 1) starts at PosX + 768, PosZ + 256
                // and reads U 0.75 to 1 and V 0.5 to 1.
                BuildChunk(file, Precision, PosX + 256.0f * float(i), PosZ + 256.0f * float(j), float(i) / float(Width),
                           float(j) / float(Height), 1.0f / float(Width), 1.0f / float(Height), "", false,
                           AffineTerrain, false);
            });
            hugeStep([&] { raiseCreating(Width * Height); });
        }
    }
    State.ChunksX = Width;
    State.ChunksZ = Height;
    // Seams are smoothed only once every chunk exists, since each seam touches two chunks.
    if (AffineTerrain) smoothSeams(first, Width, Height, Precision);
}

void Landscape8::smoothSeams(int32_t first, int32_t Width, int32_t Height, int32_t Precision)
{
    if (Precision <= 0) throw Error(QX_ERR_DIVISION_BY_ZERO, "Landscape8.GenerateHugeTerrain", "Division by zero");
    // Example: precision 8 gives n = 33.
    const int32_t n = 256 / Precision + 1;
    // Checks the index against the chunk's vertex vector and throws rather than reading past it.
    const auto vertex = [this](int32_t c, int32_t v) -> NormalVertex& {
        LandscapeChunk& ch = chunk(c);
        if (v < 0 || static_cast<size_t>(v) >= ch.Vertices.size())
            throw Error(QX_ERR_SUBSCRIPT, "Landscape8.GenerateHugeTerrain", "Subscript out of range");
        return ch.Vertices[static_cast<size_t>(v)];
    };
    // Both vertices take their mean height and a takes b's normal, so the pair matches exactly
    // across the seam.
    const auto average = [](NormalVertex& a, NormalVertex& b) {
        const float y = (a.y + b.y) / 2;
        a.y = b.y = y;
        a.nx = b.nx;
        a.ny = b.ny;
        a.nz = b.nz;
    };
    for (int32_t j = 0; j < Height; ++j)
        for (int32_t i = 0; i + 1 < Width; ++i) {
            const int32_t c = first + j * Width + i;
            // Left-right seams: the last column of chunk c meets the first column of c + 1.
            // Example: with n = 33 and k = 2, vertex 98 is paired with vertex 66.
            for (int32_t k = 0; k < n; ++k) average(vertex(c, k * n + n - 1), vertex(c + 1, k * n));
        }
    for (int32_t i = 0; i < Width; ++i)
        for (int32_t j = 0; j + 1 < Height; ++j) {
            const int32_t c = first + j * Width + i;
            // Front-back seams: the last row of c, from n*(n-1), meets the first row of the chunk
            // Width numbers later. Corner vertices take part in both passes, so this pass averages
            // values the first pass already set.
            for (int32_t k = 0; k < n; ++k) average(vertex(c, n * (n - 1) + k), vertex(c + Width, k));
        }
    engineState().core.TextureLoadStep = "Affine : Remplace vertexes";
    for (int32_t c = first; c < first + Width * Height; ++c) {
        // Buffers are uploaded again only after both passes, once per chunk. A failed upload is
        // logged and the rest still run.
        hugeStep([&] { LandscapeChunkBuffer::upload(chunk(c)); });
    }
}

void Landscape8::CreateEmptyTerrain(int32_t Precision, int32_t Width, int32_t Height, float PositionX, float PositionZ)
{
    checkGrid(Width, Height, "Landscape8.CreateEmptyTerrain");
    for (int32_t j = 0; j < Height; ++j) {
        for (int32_t i = 0; i < Width; ++i) {
            std::string file;
            // Flat chunks skip the height map, so every height is 0, and Reload drops any loaded
            // image. A throwing chunk stops this loop, because nothing here catches it.
            BuildChunk(file, Precision, PositionX + 256.0f * float(i), PositionZ + 256.0f * float(j),
                       float(i) / float(Width), float(j) / float(Height), 1.0f / float(Width), 1.0f / float(Height), "",
                       true, false, true);
            raiseCreating(Width * Height);
        }
    }
    State.ChunksX = Width;
    State.ChunksZ = Height;
}

void Landscape8::GenerateTerrain(const std::string& heightmap, int32_t Precision, float PositionX, float PositionZ,
                                 const std::string& Name)
{
    std::string file = heightmap;
    // A single chunk over the whole image, loading the file and dropping it afterwards.
    BuildChunk(file, Precision, PositionX, PositionZ, 0, 0, 1, 1, Name, true, false, false);
}

void Landscape8::CreateTrackFromFile(const std::string& TrackDescFile, Texture8 RoadTexture)
{
    (void)TrackDescFile;
    (void)RoadTexture;
}

} // namespace qx
