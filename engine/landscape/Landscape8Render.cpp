// Landscape8 rendering: the terrain pass with culling and cached bindings, texture stages and the chunk setters.
#include "engine/landscape/Landscape8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Globals8.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/landscape/LandscapeChunkBuffer.h"
#include "engine/landscape/LandscapeDraw.h"
#include "engine/landscape/LandscapeFailure.h"
#include "engine/mesh/DxMesh.h"

#include <cstring>

namespace qx {

using LandscapeDraw::addTriangles;
using LandscapeDraw::dev;
using LandscapeDraw::step;
using LandscapeDraw::tableMaterial;
using LandscapeDraw::tableTexture;

// Sets the terrain render states, then either hands the whole pass to RenderPaged or draws the
// chunks here with the water's reflection and inline water. After that it clears the texture
// stages and culling before the sky passes. Each device call goes through step.
void Landscape8::Render(bool WaterFog, bool RenderWater)
{
    const DeviceState& ds = engineState().device;
    step([] { dev().SetVertexShader(gfx::FVF_NORMALVERTEX); });
    step([] { dev().SetRenderState(gfx::RS_CULLMODE, gfx::CULL_CCW); });
    step([] { dev().SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0); });
    step([] { dev().SetRenderState(gfx::RS_ALPHABLENDENABLE, 0); });
    step([] { dev().SetRenderState(gfx::RS_LIGHTING, 1); });
    // The depth mode comes from the device state, so depth testing follows the mode the engine
    // chose rather than a fixed value.
    step([&] { dev().SetRenderState(gfx::RS_ZENABLE, static_cast<uint32_t>(ds.DepthBufferMode)); });
    step([] { dev().SetRenderState(gfx::RS_ZWRITEENABLE, 1); });
    // The detail stage is set before the light map stage, because SetLightMapStage picks stage 2
    // only when a detail texture is set.
    if (State.DetailTexture > 0) step([this] { SetDetailStage(); });
    if (State.LightMapTexture > 0) step([this] { SetLightMapStage(); });
    const LandscapeWater& w = State.Water;
    if (State.PagingEnabled != 0) {
        step([this] { RenderPaged(); });
    } else {
        // The water's clip plane is used only when the water is both enabled and reflected;
        // otherwise the terrain pass draws unclipped.
        const bool clipped = w.ReflectionEnabled && w.Enabled;
        if (clipped) step([&] { globals().SetUserClipPlane(true, 0, w.Plane.a, w.Plane.b, w.Plane.c, w.Plane.d); });
        // This pass also records each chunk's Visible flag, which renderInlineWater reads
        // afterwards, so it must run first.
        renderTerrainPass();
        if (clipped && RenderWater) {
            // The reflection pass moves the plane to its flipped side and switches it off when it
            // ends.
            renderReflectionPass();
        } else if (clipped) {
            // Without the reflection pass nothing else would switch the water's clip plane off again.
            step([&] { globals().SetUserClipPlane(false, 0, w.Plane.a, w.Plane.b, w.Plane.c, w.Plane.d); });
        }
        if (w.GridBuilt) renderInlineWater();
    }
    // With a detail texture, stages 1 and 2 are both cleared; without one, only the light map can
    // hold stage 1, which the next line disables.
    if (State.DetailTexture > 0) step([this] { ResetTextureStages(); });
    if (State.LightMapTexture > 0) step([] { dev().SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE); });
    step([] { dev().SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE); });
    renderSkyPasses(WaterFog, RenderWater);
}

// Binds the index strip made for grids of n vertices per side and hands back its index count. The
// SetIndices call is skipped when that buffer is already bound, but count is refreshed either way.
// A missing strip, or one without a buffer, throws.
void Landscape8::bindStrip(int32_t n, gfx::IndexBuffer*& bound, int32_t& count)
{
    const auto it = State.Strips.find(n);
    if (it == State.Strips.end() || !it->second.Buffer)
        throw Error(QX_ERR_OBJECT_MISSING, "Landscape8.Render", "no strip for a grid of " + std::to_string(n));
    count = it->second.Count;
    if (bound == it->second.Buffer.get()) return;
    dev().SetIndices(it->second.Buffer, 0);
    bound = it->second.Buffer.get();
}

void Landscape8::renderTerrainPass()
{
    // The cache carries the bound index buffer, its index count and the last texture and material
    // from chunk to chunk, so neighbours that share them skip device calls.
    TerrainPassCache cache;
    cache.count = State.IndexCount;
    step([&] {
        dev().SetIndices(State.IndexBuffer, 0);
        cache.bound = State.IndexBuffer.get();
    });
    // The world transform is set once, from chunk 1, and is not changed per chunk in this pass.
    step([&] { dev().SetTransform(gfx::TS_WORLD, chunk(1).World); });
    // Every chunk's sphere is tested against this one matrix, read once for the whole pass.
    const QX_MATRIX world = engineState().core.WorldMatrix;
    // Chunks are numbered from 1 to ChunkCount.
    for (int32_t i = 1; i <= State.ChunkCount; ++i) step([&] { drawCulled(chunk(i), world, cache); });
}

void Landscape8::drawCulled(LandscapeChunk& c, const QX_MATRIX& world, TerrainPassCache& cache)
{
    // Visible is cleared first, so a culled chunk reads 0 afterwards in renderInlineWater and
    // IsChunkVisible.
    c.Visible = 0;
    if (QuillmarenGlobal::SphereInFrustumMatrix(c.SphereCentre, c.Radius, world) == 0) return;
    // The vertex stride is 40 bytes.
    dev().SetStreamSource(0, c.VertexBuffer, 40);
    c.Visible = 1;
    bindCached(c, cache.lastTexture, cache.lastMaterial);
    bindStrip(c.VertsX, cache.bound, cache.count);
    // A strip of count indices makes count - 2 triangles: 10 indices give 8.
    dev().DrawIndexedPrimitive(gfx::PT_TRIANGLESTRIP, 0, c.VertexCount, 0, cache.count - 2);
    addTriangles(cache.count - 2);
}

// Binds a chunk's texture and material only when they differ from the last ones bound, and updates
// the cached values.
void Landscape8::bindCached(const LandscapeChunk& c, int32_t& lastTexture, int32_t& lastMaterial)
{
    // For example, chunks with textures 3, 3, 0, 3 bind 3, skip, clear the stage, then bind 3
    // again.
    if (c.Texture > 0 && c.Texture != lastTexture) {
        dev().SetTexture(0, tableTexture(c.Texture));
        lastTexture = c.Texture;
    } else if (c.Texture <= 0) {
        // The stage is empty now: the next chunk with a texture must bind it again.
        dev().SetTexture(0, nullptr);
        lastTexture = -1;
    }
    if (c.Material > 0 && c.Material != lastMaterial) {
        dev().SetMaterial(tableMaterial(c.Material));
        lastMaterial = c.Material;
    } else if (c.Material <= 0) {
        // Material slot 0 is the fallback for chunks with no material. Setting -1 makes the next
        // chunk that has a material bind it, even if it equals the one before.
        dev().SetMaterial(tableMaterial(0));
        lastMaterial = -1;
    }
}

// Draws every chunk mirrored about the water plane and clipped to its other side, using each
// chunk's own Reflected matrix as built by SetWaterAltitude.
void Landscape8::renderReflectionPass()
{
    const QX_PLANE p = State.Water.Plane;
    // Negating b and d flips the plane's side: for altitude 10, (0, 1, 0, -10) becomes (0, -1, 0,
    // 10).
    step([&] { globals().SetUserClipPlane(true, 0, p.a, -p.b, p.c, -p.d); });
    step([] { dev().SetRenderState(gfx::RS_CULLMODE, gfx::CULL_CCW); });
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        step([&] {
            const LandscapeChunk& c = chunk(i);
            // Culling here tests the sphere against the chunk's mirror matrix and neither reads
            // nor changes Visible.
            if (QuillmarenGlobal::SphereInFrustumMatrix(c.SphereCentre, c.Radius, c.Reflected) == 0) return;
            dev().SetTransform(gfx::TS_WORLD, c.Reflected);
            // No cache is used here: the texture and material are bound for every chunk drawn.
            dev().SetTexture(0, c.Texture > 0 ? tableTexture(c.Texture) : nullptr);
            dev().SetMaterial(tableMaterial(c.Material > 0 ? c.Material : 0));
            drawReflected(c);
        });
    }
    step([&] { globals().SetUserClipPlane(false, 0, p.a, p.b, p.c, p.d); });
}

// Draws one reflected chunk from its mesh when it has one, and otherwise from its vertex buffer
// and the strip for its grid size.
void Landscape8::drawReflected(const LandscapeChunk& c)
{
    if (c.Mesh) {
        addTriangles(c.Mesh->GetNumFaces());
        c.Mesh->DrawSubset(0);
        return;
    }
    // A chunk built here has no mesh of its own: its buffers draw the same triangles.
    gfx::IndexBuffer* bound = nullptr;
    int32_t count = 0;
    // bound starts as null, so the strip's index buffer is always set again here.
    bindStrip(c.VertsX, bound, count);
    dev().SetStreamSource(0, c.VertexBuffer, 40);
    addTriangles(count - 2);
    dev().DrawIndexedPrimitive(gfx::PT_TRIANGLESTRIP, 0, c.VertexCount, 0, count - 2);
}

// Draws the water mesh of each chunk the terrain pass found visible.
void Landscape8::renderInlineWater()
{
    const LandscapeWater& w = State.Water;
    // Slot 0 is no texture: the water is then drawn without one.
    step([&] { dev().SetTexture(0, w.TextureIndex > 0 ? tableTexture(w.TextureIndex) : nullptr); });
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        step([&] {
            const LandscapeChunk& c = chunk(i);
            // A chunk with no cell under water has no water mesh: nothing to draw there.
            if (c.Visible != 1 || !c.WaterMesh) return;
            // The mesh is placed by translation only: x and z from the chunk's origin, and y at
            // the water altitude.
            dev().SetTransform(gfx::TS_WORLD, Math3D::MatrixTranslation(c.Origin.x, w.Altitude, c.Origin.z));
            c.WaterMesh->DrawSubset(0);
        });
    }
}

// Puts the detail texture on stage 1 over stage 0's result, using the engine's chosen colour
// operation and the second coordinate set.
void Landscape8::SetDetailStage()
{
    if (State.DetailTexture <= 0) return;
    gfx::Device& d = dev();
    d.SetTexture(1, tableTexture(State.DetailTexture));
    d.SetTextureStageState(1, gfx::TSS_COLOROP, static_cast<uint32_t>(engineState().device.DetailTextureOp));
    d.SetTextureStageState(1, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    d.SetTextureStageState(1, gfx::TSS_COLORARG2, gfx::TA_CURRENT);
    d.SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, 1);
}

void Landscape8::SetLightMapStage()
{
    // Without single-pass multitexturing the light map is not bound at all.
    if (!engineState().device.SinglePassMultitexture) return;
    // The light map uses stage 1 when there is no detail texture, and stage 2 when the detail
    // texture holds stage 1.
    const int32_t s = State.DetailTexture > 0 ? 2 : 1;
    gfx::Device& d = dev();
    d.SetTexture(s, tableTexture(State.LightMapTexture));
    d.SetTextureStageState(s, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    d.SetTextureStageState(s, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    d.SetTextureStageState(s, gfx::TSS_COLORARG2, gfx::TA_CURRENT);
    // The light map reads the first coordinate set, the same one as the base texture.
    d.SetTextureStageState(s, gfx::TSS_TEXCOORDINDEX, 0);
}

// Unbinds and disables stages 1 and 2, whatever they held.
void Landscape8::ResetTextureStages()
{
    gfx::Device& d = dev();
    d.SetTexture(1, nullptr);
    d.SetTexture(2, nullptr);
    d.SetTextureStageState(2, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    d.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
}

// NumTerrain -1 gives every chunk the texture; any other value names one chunk directly.
void Landscape8::SetTexture(Texture8 tex, int16_t NumTerrain)
{
    if (NumTerrain != -1) {
        chunk(NumTerrain).Texture = tex.GetIndex();
        return;
    }
    for (int32_t i = 1; i <= State.ChunkCount; ++i) chunk(i).Texture = tex.GetIndex();
}

void Landscape8::SetMaterial(int32_t MatIndex, int32_t NumTerrain)
{
    if (NumTerrain != -1) {
        chunk(NumTerrain).Material = MatIndex;
        return;
    }
    for (int32_t i = 1; i <= State.ChunkCount; ++i) chunk(i).Material = MatIndex;
}

// A material of 0 is drawn with the fallback material, slot 0.
void Landscape8::DeleteMaterial(int32_t NumTerrain)
{
    SetMaterial(0, NumTerrain);
}

int32_t Landscape8::GetMaterial(int32_t NumTerrain) const
{
    // -1 names every chunk, which the setters give one material: the first chunk's answers for them.
    if (NumTerrain == -1) return State.ChunkCount > 0 ? chunk(1).Material : 0;
    return chunk(NumTerrain).Material;
}

// Rewrites one coordinate set of the chosen chunk, or of all chunks with -1, so that it runs from
// 0 to the scale across each chunk. Each rewritten chunk is then passed to
// LandscapeChunkBuffer::upload.
void Landscape8::rewriteCoordinates(float tuScale, float tvScale, int16_t Terrainindex, bool detail)
{
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        // A Terrainindex that names no chunk matches nothing, so nothing changes.
        if (Terrainindex != -1 && Terrainindex != i) continue;
        LandscapeChunk& c = chunk(i);
        const int32_t nX = c.VertsX, nZ = c.VertsZ;
        // Needing two vertices per side keeps nX - 1 and nZ - 1 from being zero. When all chunks
        // are rewritten, the chunks before a failing one stay rewritten.
        if (nX < 2 || nZ < 2 || c.Vertices.size() < static_cast<size_t>(nX * nZ))
            throw Error(QX_ERR_SUBSCRIPT, "Landscape8.SetTextureScale", "Subscript out of range");
        for (int32_t col = 0; col < nX; ++col) {
            for (int32_t row = 0; row < nZ; ++row) {
                // Vertices are stored row by row, nX to a row.
                NormalVertex& v = c.Vertices[static_cast<size_t>(nX * row + col)];
                // For example, with nX = 5 and tuScale = 4, column 2 gets 2 / 4 * 4 = 2 and the
                // last column gets 4.
                const float u = float(col) / float(nX - 1) * tuScale, w = float(row) / float(nZ - 1) * tvScale;
                (detail ? v.u2 : v.u) = u;
                (detail ? v.v2 : v.v) = w;
            }
        }
        LandscapeChunkBuffer::upload(c);
    }
}

void Landscape8::SetTextureScale(float tuScale, float tvScale, int16_t Terrainindex)
{
    rewriteCoordinates(tuScale, tvScale, Terrainindex, false);
    // The scale is stored only after every chunk is rewritten, so a throw leaves the old scale
    // recorded.
    State.TextureScaleU = tuScale;
    State.TextureScaleV = tvScale;
}

void Landscape8::SetDetailTextureScale(float tuScale, float tvScale, int16_t Terrainindex)
{
    rewriteCoordinates(tuScale, tvScale, Terrainindex, true);
}

// Takes effect at the next Render: an index above 0 turns the detail stage on, and anything else
// leaves it off.
void Landscape8::SetDetailTexture(Texture8 Texture)
{
    State.DetailTexture = Texture.GetIndex();
}

void Landscape8::SetCustomLightMap(Texture8 lightmap)
{
    State.LightMapTexture = lightmap.GetIndex();
}

} // namespace qx
