// Landscape object: construction defaults, the current-landscape slot, chunk removal and the state copy.
#include "LandscapeTestSupport.h"

namespace landtest {
namespace {

// A fresh landscape starts with no chunks, unit scale on every axis, a height factor of 1,
// simple-land mode and a water texture scale of 32, and it is the engine's current landscape the
// moment it is created.
TEST_F(LandscapeTest, NewLandscapeHasItsDefaultsAndIsCurrent)
{
    Landscape8& l = newLandscape();
    EXPECT_EQ(l.state().ChunkCount, 0);
    EXPECT_FLOAT_EQ(l.state().FactorY, 1.0f);
    EXPECT_EQ(l.state().LandscapeMode, QX_LANDMODE_SIMPLELAND);
    EXPECT_FLOAT_EQ(l.state().TerrainScale.x, 1.0f);
    EXPECT_FLOAT_EQ(l.state().TerrainScale.y, 1.0f);
    EXPECT_FLOAT_EQ(l.state().TerrainScale.z, 1.0f);
    EXPECT_FLOAT_EQ(l.state().Water.TextureScale, 32.0f);
    EXPECT_EQ(engineState().core.CurrentLandscape.get(), &l);
    EXPECT_TRUE(logHas("LANDSCAPE : Initialized"));
}

// Releasing an older landscape leaves the newer one current.
TEST_F(LandscapeTest, ReleasingAnOlderLandscapeKeepsTheCurrentOne)
{
    std::shared_ptr<Landscape8> first = Landscape8::create();
    std::shared_ptr<Landscape8> second = Landscape8::create();
    EXPECT_EQ(engineState().core.CurrentLandscape, second);
    // The release log line shows the older landscape's memory was freed, while the current slot
    // still compares equal to the newer pointer.
    first.reset();
    EXPECT_EQ(engineState().core.CurrentLandscape, second);
    EXPECT_TRUE(logHas("LANDSCAPE : Desallocate Landscape memory"));
}

TEST_F(LandscapeTest, DeleteAllThenBuildStartsAgainAtChunkOne)
{
    Landscape8& l = newLandscape();
    // DeleteAll on a landscape without chunks still logs both the start and the end of unloading.
    l.DeleteAll();
    EXPECT_TRUE(logHas("LANDSCAPE UNLOAD : Delete All landscape meshes"));
    EXPECT_TRUE(logHas("LANDSCAPE UNLOAD : End of Landscape unloading "));
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 2, 1, 0, 0);
    l.DeleteAll();
    EXPECT_EQ(l.state().ChunkCount, 0);
    // Deleting drops the shared index buffer and chunk 1's vertex buffer, yet entry 1 still
    // exists, since chunkOf reads it with at.
    EXPECT_FALSE(l.state().IndexBuffer);
    EXPECT_FALSE(chunkOf(l, 1).VertexBuffer);
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    // Chunk numbering restarts at 1, so the single chunk is named Terrain1.
    EXPECT_EQ(l.state().ChunkCount, 1);
    EXPECT_EQ(chunkOf(l, 1).Name, "Terrain1");
    EXPECT_EQ(chunkOf(l, 1).PatchCount, 20);
}

TEST_F(LandscapeTest, AStateCopyKeepsItsOwnVerticesButSharesTheBuffers)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    // The copy holds vertices by value, so later edits miss it, while its buffer handles compare
    // equal to the landscape's.
    const LandscapeState copy = l.GetState();
    // With 9 vertices per side and cells of 32, point (32, 32) is column 1, row 1, so vertex index
    // 1 * 9 + 1 = 10 is the one checked in the copy.
    l.ChangePointAltitude(32, 32, 50);
    EXPECT_FLOAT_EQ(vertexY(l, 1, 1, 1), 50.0f);
    EXPECT_FLOAT_EQ(copy.Chunks[1].Vertices[10].y, 0.0f);
    EXPECT_EQ(copy.Chunks[1].VertexBuffer, chunkOf(l, 1).VertexBuffer);

    std::shared_ptr<Landscape8> other = Landscape8::create();
    // SetState on another landscape takes the copy's chunk count and the same index buffer handle.
    other->SetState(copy);
    EXPECT_EQ(other->state().ChunkCount, 1);
    EXPECT_EQ(other->state().IndexBuffer, l.state().IndexBuffer);
}

} // namespace
} // namespace landtest
