// The container's landscape: AddLandscape and LoadLandscape.
#include "engine/formats/FileQXO.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/LoadRefusal.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/VectorRecord.h"
#include "engine/formats/LandscapeChunkReader.h"
#include "engine/formats/QxoChunks.h"
#include "engine/landscape/Landscape8.h"

#include <algorithm>
#include <string>

namespace qx {

namespace {

// The heights a chunk's run holds: one per grid vertex and a last 0, the vertices it has filling the front.
std::vector<float> storedHeights(const LandscapeChunk& c)
{
    std::vector<float> heights(size_t(c.VertsX) * size_t(c.VertsZ) + 1, 0.0f);
    for (size_t i = 0; i < size_t(c.VertexCount); ++i) heights[i] = c.Vertices[i].y;
    return heights;
}

// Checked before anything is written, so a failing save leaves no part of a landscape in the container.
void checkSavable(const LandscapeState& s)
{
    const char* method = "FileQXO.AddLandscape";
    if (s.ChunkCount < 0 || size_t(s.ChunkCount) >= s.Chunks.size())
        throw Error(QX_ERR_SUBSCRIPT, method, "Subscript out of range (chunk count)");
    for (int32_t i = 1; i <= s.ChunkCount; ++i) {
        const LandscapeChunk& c = s.Chunks[size_t(i)];
        const int64_t grid = int64_t(c.VertsX) * int64_t(c.VertsZ);
        if (c.VertsX < 0 || c.VertsZ < 0 || grid > 65536 || c.VertexCount < 0 || c.VertexCount > grid ||
            c.Vertices.size() < size_t(c.VertexCount)) {
            throw Error(QX_ERR_SUBSCRIPT, method,
                "Subscript out of range (the vertices of chunk " + std::to_string(i) + ")");
        }
    }
}

} // namespace

void FileQXO::AddLandscape()
{
    QuillmarenGlobal::WriteLog("QXO FILE : Add landscape to QXO");
    if (!writer_) return;
    const std::shared_ptr<Landscape8> land = engineState().core.CurrentLandscape;
    if (!land) {
        throw Error(QX_ERR_OBJECT_MISSING, "FileQXO.AddLandscape", "Object variable or With block variable not set");
    }
    const LandscapeState s = land->GetState();
    checkSavable(s);
    writer_->beginChunk(CHUNK_LANDSCAPE);
    writer_->beginChunk(CHUNK_LANDFEATURES1);
    writer_->out().writeI16(s.ChunkCount);
    for (int32_t i = 1; i <= s.ChunkCount; ++i) {
        const LandscapeChunk& c = s.Chunks[size_t(i)];
        writer_->beginChunk(CHUNK_TERRAIN);
        writer_->beginChunk(CHUNK_TERRAINFEATURES);
        rt::BinaryWriter& out = writer_->out();
        writeVector3(out, c.Origin);
        out.writeI32(c.VertsX);
        out.writeI32(c.VertsZ);
        out.writeF32(c.CellSize);
        out.writeI32(c.Texture);
        out.writeI32(c.Material);
        out.writeI32(c.Reserved);
        writer_->beginChunk(CHUNK_LANDSCAPE_WATER);
        writeVector3(writer_->out(), c.SphereCentre);
        writer_->out().writeF32(c.Radius);
        writer_->beginChunk(CHUNK_TERRAINHEIGHTMAP);
        for (float h : storedHeights(c)) writer_->out().writeF32(h);
    }
}

std::shared_ptr<Landscape8> FileQXO::LoadLandscape()
{
    const char* method = "FileQXO.LoadLandscape";
    if (!forRead_) return nullptr;
    // Every readable container holds at least its version chunk: a damaged one must not replace the landscape.
    if (directory_.chunkNumber() == 0)
        throw Error(QX_ERR_BAD_RECORD_NUMBER, method, fileName_ + " is not a readable QXO container");
    // Built aside first: a landscape becomes current only once every chunk of it stands.
    LandscapeState chunks;
    try {
        rt::LoadBudget budget("object container landscape", bytes_.size(), LandscapeChunkReader::kLoadBound);
        LandscapeChunkReader reader(method);
        for (int32_t i = 1; i < directory_.chunkNumber(); ++i) {
            reader.step(directory_.entries()[size_t(i)].ChunkType, directory_.chunkData(i));
        }
        reader.build(chunks, engineState().device.Device3D);
    } catch (...) {
        LoadRefusal::rethrowAsError(method, fileName_);
    }
    std::shared_ptr<Landscape8> land = Landscape8::create();
    // The new landscape keeps its own defaults for everything the container does not store.
    LandscapeState state = land->GetState();
    state.Chunks = std::move(chunks.Chunks);
    state.ChunkCount = chunks.ChunkCount;
    state.Strips = std::move(chunks.Strips);
    state.IndexBuffer = std::move(chunks.IndexBuffer);
    state.IndexCount = chunks.IndexCount;
    land->SetState(state);
    return land;
}

} // namespace qx
