// The records that hold a landscape's state: chunks, their patch trees, the water and sky settings read here.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/mesh/MeshVertex.h"
#include "engine/platform/gfx/Device.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class DxMesh;

// Cell size of a chunk's vertex grid.
enum CONST_QX_LANDSCAPE_PRECISION : int32_t {
    QX_PRECISION_BEST = 4,
    QX_PRECISION_HIGH = 8,
    QX_PRECISION_AVERAGE = 16,
    QX_PRECISION_LOW = 32,
};

// Which byte of a height-map pixel gives the height.
enum CONST_QX_LANDSCAPE_HEIGHTMAP : int32_t {
    QX_HEIGHTMAP_RED = 0,
    QX_HEIGHTMAP_GREEN = 1,
    QX_HEIGHTMAP_BLUE = 2,
    QX_HEIGHTMAP_ALLRGB = 3,
};

// Smoothing radius of the chunk builder.
enum CONST_QX_LANDSCAPE_AFFINE : int32_t {
    QX_AFFINE_LOW = 1,
    QX_AFFINE_HIGH = 2,
};

enum CONST_QX_LANDSCAPEMODE : int16_t {
    QX_LANDMODE_SIMPLELAND = 1,
    QX_LANDMODE_ADVANCEDLAND = 2,
};

// Every chunk covers this many landscape units in X and in Z.
inline constexpr float kChunkSize = 256.0f;

// One node of a chunk's bounding-box quadtree.
struct LandscapePatch {
    QX_VECTOR3 Min;
    QX_VECTOR3 Max;
    int32_t MinCellX = 0;
    int32_t MinCellZ = 0;
    int16_t IsLeaf = 0;
    int32_t MaxCellX = 0;
    int32_t MaxCellZ = 0;
    std::array<int16_t, 4> Children{};
    int16_t ChildCount = 0;
};

// One chunk (a "terrain" of the public interface).
struct LandscapeChunk {
    std::vector<LandscapePatch> Patches; // element 0 is the root
    int16_t RootPatch = 0;
    int16_t PatchCount = 0;
    QX_VECTOR3 Origin;
    QX_MATRIX World;
    QX_MATRIX Reflected;
    std::vector<NormalVertex> Vertices; // row x VertsX + column, one spare element at the end
    std::vector<NormalVertex> WaterVertices;
    gfx::VertexBufferPtr VertexBuffer;
    int32_t TriangleIndexCount = 0;
    int32_t VertexCount = 0;
    float CellSize = 0;
    int32_t VertsX = 0;
    int32_t VertsZ = 0;
    int32_t Texture = 0;
    int32_t Material = 0;
    int32_t Reserved = 0; // kept by the object container, not used here
    std::string Name;
    QX_VECTOR3 BoxMin;
    QX_VECTOR3 BoxMax;
    QX_VECTOR3 SphereCentre;
    float Radius = 0;
    std::shared_ptr<DxMesh> Mesh;
    std::shared_ptr<void> ReservedA;
    std::shared_ptr<void> ReservedB;
    std::shared_ptr<DxMesh> WaterMesh;
    std::shared_ptr<void> ReservedC;
    std::vector<int32_t> Subsets;
    int16_t Visible = 0;
};

// The water settings: the surface quad and its effects, the reflection plane and the inline water grid.
struct LandscapeWater {
    bool Enabled = false;
    bool ReflectionEnabled = false;
    QX_PLANE Plane;
    float Altitude = 0;
    float Phase = 0;
    float TextureScale = 0;
    int32_t SrcBlend = 0;
    int32_t DestBlend = 0;
    QX_VECTOR3 Direction;
    float Speed = 0;
    QX_COLOR Color;
    int32_t TextureIndex = 0;
    float Extension = 0;   // margin around the chunks on every side of the quad
    QX_MATRIX BumpMatrix{{}}; // only _11, _12, _21, _22 are used
    bool AlphaBlend = false;
    float Opacity = 0;
    bool Animated = false;
    std::array<ColorVertex, 5> Quad{}; // corners 1..4, drawn as one strip; element 0 is never used
    gfx::TexturePtr BumpTexture;       // V8U8, made on the first bump-mapped draw
    // The inline water cell grid.
    std::vector<std::array<float, 4>> GridPoints;
    int32_t GridStep = 0;
    int32_t GridChunksX = 0;
    int32_t GridChunksZ = 0;
    bool GridBuilt = false;
};

// Corners 1..4 of a quad drawn as one strip; element 0 is never used.
using SkyQuad = std::array<NormalVertex, 5>;

// A textured quad that keeps its offset from the camera and turns with its heading.
struct SkyObject {
    SkyQuad Corners{};
    int16_t Material = 0;
    QX_VECTOR3 Position;
    int16_t Texture = 0;
};

// A horizontal quad above the terrain whose texture scrolls.
struct CloudLayer {
    int16_t Material = 0;
    int16_t Texture = 0;
    SkyQuad Corners{};
    float VelocityX = 0;
    float VelocityZ = 0;
    float TilingX = 0;
    float TilingY = 0;
    float OffsetU = 0;
    float OffsetV = 0;
};

enum CONST_QX_LAND_CLOUDMODE : int16_t {
    QX_CLOUD_DEFAULT = 0,
    QX_CLOUD_MOVE = 1,
};

// The sun, the sky objects, the cloud layers and the pass switches.
struct LandscapeSky {
    SkyQuad SunQuad{};
    int16_t SunMaterial = 0;
    QX_VECTOR3 SunPosition;
    int16_t SunTexture = 0;
    std::vector<SkyObject> SkyObjects;
    int32_t SkyObjectCount = 0;
    std::vector<CloudLayer> CloudLayers; // layer 0 is never drawn
    int16_t CloudFlags = 0;
    bool CloudsEnabled = false;
    bool SunEnabled = false;
    bool RainEnabled = false;
};

// The strip index buffer of one vertex grid size.
struct StripBuffer {
    gfx::IndexBufferPtr Buffer;
    int32_t Count = 0;
};

// Nearly all of a landscape's state; copied whole by GetState and SetState.
struct LandscapeState {
    gfx::IndexBufferPtr IndexBuffer; // the strip of the latest chunk built
    int32_t IndexCount = 0;
    std::vector<LandscapeChunk> Chunks; // element 0 is never used
    int16_t ChunkCount = 0;
    float FactorY = 0;
    QX_MATRIX Projection;
    LandscapeWater Water;
    LandscapeSky Sky;
    int16_t LandscapeMode = 0;
    std::vector<int16_t> SubsetTextures;
    int16_t SubsetTextureCount = 0;
    QX_VECTOR3 TerrainScale;
    float TextureScaleU = 0;
    float TextureScaleV = 0;
    int32_t DetailTexture = 0;
    int32_t LightMapTexture = 0;
    int16_t PagingEnabled = 0;
    int16_t VisibleChunk = 0;
    // Painted textures: drawn through one shared target (PaintTargetSlot) and copied into each chunk's own.
    bool PaintMemoryManaged = false;
    int16_t PaintTargetSlot = 0;
    int32_t ChunksX = 0;
    int32_t ChunksZ = 0;
    // Every chunk is drawn with the strip of its own grid size (vertices per side), so chunks of
    // different precisions can share a landscape.
    std::map<int32_t, StripBuffer> Strips;
};

// One leaf patch a ray query crossed.
struct PickCandidate {
    int16_t Chunk = 0;
    int16_t Patch = 0;
    int32_t FirstColumn = 0;
    int32_t FirstRow = 0;
    int32_t LastColumn = 0;
    int32_t LastRow = 0;
};

} // namespace qx
