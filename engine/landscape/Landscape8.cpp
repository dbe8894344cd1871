// Landscape8: construction defaults, teardown, chunk removal and the whole-state copy.
#include "engine/landscape/Landscape8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"

namespace qx {

using QuillmarenGlobal::WriteLog;

// The constructor is private, so the object is made with new; it becomes CurrentLandscape before
// its defaults are set.
std::shared_ptr<Landscape8> Landscape8::create()
{
    std::shared_ptr<Landscape8> land(new Landscape8());
    WriteLog("LANDSCAPE : Initialized");
    engineState().core.CurrentLandscape = land;
    land->setDefaults();
    return land;
}

Landscape8::Landscape8()
{
    State.FactorY = 1.0f;
    // Entry 0 of Chunks is never used: chunk numbers run from 1, as chunk() requires.
    State.Chunks.resize(1);
    State.ChunkCount = 0;
}

void Landscape8::setDefaults()
{
    LandscapeWater& w = State.Water;
    w.Altitude = 0;
    w.Phase = 0;
    w.TextureScale = 32.0f;
    w.SrcBlend = 5;
    w.DestBlend = 2;
    w.Direction = {0.707f, 0, 0.707f};
    w.Speed = 1.0f;
    w.Color = {1, 1, 1, 1};
    // The projection uses a fixed 4:3 aspect with near 1 and far 500, over the device's field of
    // view.
    const double aspect = 4.0 / 3.0;
    State.Projection = Math3D::MatrixPerspectiveFovLH(engineState().device.FieldOfView, float(aspect), 1.0f, 500.0f);
    State.LandscapeMode = QX_LANDMODE_SIMPLELAND;
    State.TextureScaleU = 1.0f;
    State.TerrainScale = {1, 1, 1};
    State.TextureScaleV = 1.0f;
    // SubsetTextures likewise holds one entry while its count is 0.
    State.SubsetTextures.assign(1, 0);
    State.SubsetTextureCount = 0;
    AffineDetail = QX_AFFINE_LOW;
}

Landscape8::~Landscape8()
{
    // DeleteAll and the logging may throw; each failure is swallowed so the destructor never
    // throws.
    try {
        DeleteAll();
    } catch (...) {
    }
    try {
        WriteLog("LANDSCAPE : Desallocate Landscape memory");
        // Only this landscape's own slot is cleared: a newer landscape stays current.
        auto& slot = engineState().core.CurrentLandscape;
        if (slot.get() == this) slot.reset();
    } catch (...) {
    }
}

void Landscape8::DeleteAll()
{
    WriteLog("LANDSCAPE UNLOAD : Delete All landscape meshes");
    // Chunks are reached through chunk(), which throws if Chunks is shorter than ChunkCount.
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        LandscapeChunk& c = chunk(i);
        c.ReservedA.reset();
        c.ReservedB.reset();
        c.ReservedC.reset();
        c.Mesh.reset();
        c.WaterMesh.reset();
        State.IndexBuffer.reset();
        c.VertexBuffer.reset();
    }
    if (State.ChunkCount > 0) State.Strips.clear();
    WriteLog("LANDSCAPE UNLOAD : End of Landscape unloading ");
    // Only the count is reset: the chunk entries remain, but chunk() refuses every number until
    // chunks are added again.
    State.ChunkCount = 0;
}

void Landscape8::SetState(const LandscapeState& state)
{
    // Assigning first copies, so a landscape given its own state keeps it.
    LandscapeState copy = state;
    State = std::move(copy);
}

LandscapeChunk& Landscape8::chunk(int32_t number)
{
    // Valid numbers are 1 to ChunkCount and below Chunks.size(); with ChunkCount 3 and four
    // entries, 1 to 3 pass.
    if (number < 1 || number > State.ChunkCount || static_cast<size_t>(number) >= State.Chunks.size())
        throw Error(QX_ERR_SUBSCRIPT, "Landscape8", "Subscript out of range (chunk " + std::to_string(number) + ")");
    return State.Chunks[static_cast<size_t>(number)];
}

const LandscapeChunk& Landscape8::chunk(int32_t number) const
{
    // The const overload reuses the checking overload, so both throw the same error.
    return const_cast<Landscape8*>(this)->chunk(number);
}

} // namespace qx
