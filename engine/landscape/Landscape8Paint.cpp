// Landscape8 painted textures: a texture per chunk painted at world positions, spread textures, BMP files.
#include "engine/landscape/Landscape8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8Global.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/landscape/LandscapeChunkBuffer.h"
#include "engine/landscape/LandscapePaint.h"
#include "engine/overlay/Screen8.h"
#include "engine/platform/gfx/TextureRequirements.h"
#include "engine/scene/TextureFactory8.h"

namespace qx {

using LandscapePaint::entry;

namespace {

// Returns the 3D device, or throws an object-missing error carrying the caller's method name if
// the device has not been created.
gfx::Device& paintDevice(const char* method)
{
    const auto& d = engineState().device.Device3D;
    if (!d) throw Error(QX_ERR_OBJECT_MISSING, method, "the device has not been created");
    return *d;
}

// Creates the current texture factory on first use and stores it in engine state, so later calls
// share the same factory.
TextureFactory8& paintFactory()
{
    auto& factory = engineState().core.CurrentTextureFactory;
    if (!factory) factory = std::make_shared<TextureFactory8>();
    return *factory;
}

// The size and format the device gives a texture it can draw into. The engine's default texture format is
// itself what the check settles on.
int32_t paintRequirements(gfx::Device& d, int32_t& W, int32_t& H)
{
    // W and H are references, so the device check may change the caller's requested size. Without
    // a Direct3D platform object, the sizes and the default format pass through unchecked.
    int32_t& format = engineState().scene.DefaultTextureFormat;
    if (gfx::Platform* p = engineState().device.Direct3D.get()) {
        int32_t levels = 0;
        gfx::CheckTextureRequirements(*p, gfx::DEVTYPE_HAL, W, H, levels, format);
        if (!gfx::isBackBufferFormat(format)) format = d.GetPresentParameters().BackBufferFormat;
    }
    return format;
}

// A new table slot holding a texture of W x H (with a render surface when drawable is set).
int16_t paintSlot(gfx::Device& d, int32_t W, int32_t H, int32_t format, bool drawable)
{
    // Creates a texture with a single mip level, then allocates a slot for it. Errors carry the
    // CreateDynTextures name.
    gfx::TexturePtr texture = d.CreateTexture(W, H, 1, format);
    const int16_t slot = paintFactory().AllocateTextureSlot();
    TextureRecord& r = entry(slot, "Landscape8.CreateDynTextures");
    r.Texture = std::move(texture);
    if (drawable) r.RenderToSurface = LandscapePaint::renderSurface(W, H);
    r.Width = W;
    r.Height = H;
    return slot;
}

std::string numberedFile(const std::string& Filename, int32_t n)
{
    // For example, "terrain" and 3 give "terrain3.bmp".
    return Filename + std::to_string(n) + ".bmp";
}

} // namespace

void Landscape8::CreateDynTextures()
{
    // The size is held in locals because the overload may rewrite it.
    int32_t w = 256, h = 256;
    CreateDynTextures(w, h);
}

// Negative sizes throw, and the caller's TextureWidth and TextureHeight receive the size the
// device settles on. With the memory manager, one drawable shared target is made plus a plain
// cleared texture per chunk. Without it, each chunk gets its own drawable texture, optionally
// repainted from its old one.
void Landscape8::CreateDynTextures(int32_t& TextureWidth, int32_t& TextureHeight, bool KeepOldTexture,
                                   bool UseMemoryManager)
{
    const char* method = "Landscape8.CreateDynTextures";
    if (TextureWidth < 0 || TextureHeight < 0)
        throw Error(QX_ERR_INVALID_CALL, method, "the texture size must not be negative");
    gfx::Device& d = paintDevice(method);
    const int32_t format = paintRequirements(d, TextureWidth, TextureHeight);
    const int32_t W = TextureWidth, H = TextureHeight;
    QuillmarenGlobal::WriteLog("LANDSCAPE MANAGING : Create dynamic textures " + std::to_string(W) + " " +
                               std::to_string(H) + " with format " + std::to_string(format));
    // The viewport covers the whole new texture, and direct painting in DynDrawTexture draws
    // through it.
    PaintViewport = gfx::Viewport{0, 0, W, H, 0.0f, 1.0f};
    if (UseMemoryManager) {
        // This shared target is where DynDrawTexture paints whenever PaintMemoryManaged is set.
        State.PaintTargetSlot = paintSlot(d, W, H, format, true);
        State.PaintMemoryManaged = true;
        for (int32_t i = 1; i <= State.ChunkCount; ++i) {
            const int16_t slot = paintSlot(d, W, H, format, false);
            // In this mode each chunk texture starts cleared, and KeepOldTexture has no effect.
            LandscapePaint::clearLevel(entry(slot, method).Texture);
            chunk(i).Texture = slot;
        }
        return;
    }
    // The new textures can be painted directly, so painting no longer goes through the shared target.
    State.PaintMemoryManaged = false;
    const auto screen = Screen8::current();
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        LandscapeChunk& c = chunk(i);
        const int16_t slot = paintSlot(d, W, H, format, true);
        // Drawing between the scene's creation and its end lands in the new texture.
        LandscapePaint::PaintScene scene(d, entry(slot, method).Texture, &PaintViewport);
        // Clears colour to 0 and depth to 1 before anything is drawn into the texture.
        d.Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        // The old picture covers the whole new texture, one texel beyond each edge; a chunk without one
        // keeps a blank texture.
        if (KeepOldTexture && c.Texture > 0 && entry(c.Texture, method).Texture)
            screen->DrawPartTexture(entry(c.Texture, method).Handle, -1, -1, float(W), float(H), 0.01f, 0.01f, State.TextureScaleU - 0.01f,
                                    State.TextureScaleV - 0.01f, -1, false);
        scene.end();
        scene.restore();
        c.Texture = slot;
    }
}

// Paints Texture onto every chunk whose texture the world rectangle (X, Z)–(x1, z1) reaches.
// texelRect maps the rectangle into that chunk's texel coordinates, and chunks it misses are
// skipped. blended turns the alpha test on and is passed on to the draw.
void Landscape8::DynDrawTexture(Texture8 Texture, float X, float Z, float x1, float z1, int32_t Color, bool blended)
{
    const char* method = "Landscape8.DynDrawTexture";
    if (Texture.isNothing()) throw Error(QX_ERR_OBJECT_MISSING, method, "no texture to draw");
    gfx::Device& d = paintDevice(method);
    if (blended) d.SetRenderState(gfx::RS_ALPHATESTENABLE, 1);
    const auto screen = Screen8::current();
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        TextureRecord& e = entry(chunk(i).Texture, method);
        const auto r = LandscapePaint::texelRect(chunk(i).Origin, e.Width, e.Height, X, Z, x1, z1);
        if (!r) continue;
        const auto draw = [&] {
            // The source is sampled from 0.002 to 0.998 of its extent, not from edge to edge.
            screen->DrawPartTexture(Texture, r->X, r->Y, r->X1, r->Y1, 0.002f, 0.002f, 0.998f, 0.998f, Color, blended);
        };
        // The order of steps matters here. Copying the chunk's texture into the shared target,
        // drawing, ending the scene, and then copying the target back leaves the painted result in
        // the chunk's own texture.
        if (State.PaintMemoryManaged) {
            const gfx::TexturePtr target = entry(State.PaintTargetSlot, method).Texture;
            // The chunk's own earlier painting goes under the new picture, not another chunk's.
            LandscapePaint::copyLevel(e.Texture, target, method);
            LandscapePaint::PaintScene scene(d, target, nullptr);
            draw();
            scene.end();
            LandscapePaint::copyLevel(target, e.Texture, method);
            scene.restore();
        } else {
            // Direct painting needs each chunk texture to have a render surface, so a chunk
            // without one stops the loop, leaving earlier chunks already painted.
            if (!e.Texture || !e.RenderToSurface)
                throw Error(QX_ERR_OBJECT_MISSING, method,
                            "the texture of chunk " + std::to_string(i) + " cannot be painted on");
            LandscapePaint::PaintScene scene(d, e.Texture, &PaintViewport);
            draw();
            scene.end();
            scene.restore();
        }
    }
    // Depth state and the engine's main viewport are re-applied after the paint scenes have drawn
    // through their own viewports.
    d.SetRenderState(gfx::RS_ZENABLE, static_cast<uint32_t>(engineState().device.DepthBufferMode));
    d.SetRenderState(gfx::RS_ZWRITEENABLE, 1);
    const QX_VIEWPORT& v = engineState().core.Viewport;
    d.SetViewport(gfx::Viewport{v.X, v.Y, v.Width, v.Height, v.MinZ, v.MaxZ});
}

// Stretches one texture across a rectangle of chunk cells. Each chunk whose cell lies in the
// rectangle takes Texture and the UVs for its share. For example, cells 0 to 3 along X give a =
// 0.25, so a chunk at cell 2 gets u from 0.5 to 0.75.
void Landscape8::ExpandTexture(Texture8 Texture, int16_t TerrainMinX, int16_t TerrainMinZ, int16_t TerrainMaxX,
                               int16_t TerrainMaxZ)
{
    const char* method = "Landscape8.ExpandTexture";
    if (Texture.isNothing()) throw Error(QX_ERR_OBJECT_MISSING, method, "no texture to spread");
    if (TerrainMaxX < TerrainMinX || TerrainMaxZ < TerrainMinZ)
        throw Error(QX_ERR_INVALID_CALL, method, "the chunk-cell rectangle is empty (a maximum below its minimum)");
    // Each cell of the rectangle takes an equal part, so the texture ends on the last cell's far edge.
    const float a = 1.0f / static_cast<float>(TerrainMaxX - TerrainMinX + 1);
    const float b = 1.0f / static_cast<float>(TerrainMaxZ - TerrainMinZ + 1);
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        LandscapeChunk& c = chunk(i);
        const auto [cx, cz] = LandscapePaint::chunkCell(c.Origin);
        // chunkCell gives the chunk's cell in the landscape, and chunks outside the rectangle keep
        // their texture and UVs.
        if (cx < TerrainMinX || cx > TerrainMaxX || cz < TerrainMinZ || cz > TerrainMaxZ) continue;
        c.Texture = Texture.GetIndex();
        const int32_t nX = c.VertsX, nZ = c.VertsZ;
        // At least two vertices are needed each way because the UVs divide by nX - 1 and nZ - 1. A
        // throw here leaves earlier chunks already changed.
        if (nX < 2 || nZ < 2 || c.Vertices.size() < static_cast<size_t>(nX) * static_cast<size_t>(nZ))
            throw Error(QX_ERR_SUBSCRIPT, method, "Subscript out of range");
        for (int32_t n = 0; n < nX; ++n)
            for (int32_t w = 0; w < nZ; ++w) {
                NormalVertex& v = c.Vertices[static_cast<size_t>(n + w * nX)];
                // Column n's position within the chunk, n/(nX-1), is scaled to the chunk's share
                // and offset by where that share starts. For example, with nX = 17, vertex 8 at
                // cell 2 of 4 gets 0.5*0.25 + 0.5 = 0.625.
                v.u = static_cast<float>(double(n) / double(nX - 1) * a + double(cx - TerrainMinX) * a);
                v.v = static_cast<float>(double(w) / double(nZ - 1) * b + double(cz - TerrainMinZ) * b);
            }
        // Re-uploads the chunk so its vertex buffer carries the new UVs.
        LandscapeChunkBuffer::upload(c);
    }
}

// Loads Filename1.bmp to FilenameN.bmp, one per chunk, under the factory names DynTex1 to DynTexN.
// A missing file throws, leaving earlier chunks already switched.
void Landscape8::LoadDynTexture(const std::string& Filename, bool KeepDynamic)
{
    const char* method = "Landscape8.LoadDynTexture";
    for (int32_t n = 1; n <= State.ChunkCount; ++n) {
        const std::string file = numberedFile(Filename, n);
        const Texture8 tex = paintFactory().LoadTexture(file, "DynTex" + std::to_string(n), -1, -1, QX_COLORKEY_NO, true);
        if (tex.isNothing()) throw Error(QX_ERR_FILE_NOT_FOUND, method, "cannot load the painted texture " + file);
        TextureRecord& e = entry(tex.GetIndex(), method);
        if (!e.Texture) throw Error(QX_ERR_OBJECT_MISSING, method, "cannot load the painted texture " + file);
        const int32_t Wl = e.Texture->Width(0), Hl = e.Texture->Height(0);
        chunk(n).Texture = tex.GetIndex();
        // KeepDynamic gives each loaded texture a render surface for direct painting.
        // PaintViewport ends up sized to the last texture loaded.
        if (KeepDynamic) {
            e.RenderToSurface = LandscapePaint::renderSurface(Wl, Hl);
            // Direct painting on the loaded textures draws over their whole size.
            PaintViewport = gfx::Viewport{0, 0, Wl, Hl, 0.0f, 1.0f};
        }
    }
}

void Landscape8::SaveDynTexture(const std::string& Filename) const
{
    // Writes each chunk's texture to Filename<n>.bmp, the same numbering LoadDynTexture reads.
    for (int32_t n = 1; n <= State.ChunkCount; ++n)
        QuillmarenGlobal::SaveTextureToBMP(numberedFile(Filename, n),
                                           entry(chunk(n).Texture, "Landscape8.SaveDynTexture").Texture);
}

} // namespace qx
