// Landscape8: a chunked height-field landscape built from height-map images, queried, picked and drawn.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/landscape/LandscapeDataFile.h"
#include "engine/landscape/LandscapeRecords.h"
#include "engine/landscape/TexGen.h"
#include "engine/platform/image/Image.h"
#include "engine/scene/Texture8.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

class CollisionResult8;
class ParticleSystem8;

class Landscape8 : public std::enable_shared_from_this<Landscape8> {
public:
    // A new empty landscape, which becomes CurrentLandscape.
    static std::shared_ptr<Landscape8> create();
    ~Landscape8();
    Landscape8(const Landscape8&) = delete;
    Landscape8& operator=(const Landscape8&) = delete;

    // Object and state.
    void DeleteAll();
    LandscapeState GetState() const { return State; }
    void SetState(const LandscapeState& state);

    // How the chunk builder reads heights.
    void SetFactorY(float factor) { State.FactorY = factor; }
    void SetHeightMapColor(int32_t ReadColor) { HeightMapColor = ReadColor; }
    void SetAffineDetail(int32_t value) { AffineDetail = value; }

    // Creation.
    void GenerateHugeTerrain(const std::string& heightmap, int32_t Precision, int32_t Width, int32_t Height,
                             float PosX, float PosZ, bool AffineTerrain = false);
    void CreateEmptyTerrain(int32_t Precision, int32_t Width, int32_t Height, float PositionX, float PositionZ);
    void GenerateTerrain(const std::string& heightmap, int32_t Precision, float PositionX, float PositionZ,
                         const std::string& Name = "");
    void CreateTrackFromFile(const std::string& TrackDescFile, Texture8 RoadTexture);
    // Raised after each chunk a creator builds: the grid's chunk count, the chunk's number, the percentage.
    std::function<void(int16_t NumTotalTerrain, int16_t CurrentTerrain, float Percentage)> CreatingLandscape;

    // Queries and point editing.
    float GetHeight(float X, float Z) const;
    QX_VECTOR3 GetNormal(float X, float Z) const;
    float GetSlope(float X, float Z, float x1, float z1) const;
    float GetSlopeAngle(float X, float Z, float x1, float z1) const;
    void ChangePointAltitude(float fX, float fZ, float Height);
    void SetTerrainScale(float X, float Y, float Z);

    // Picking and collision.
    std::shared_ptr<CollisionResult8> MousePick(int32_t X, int32_t Y);
    std::shared_ptr<CollisionResult8> AdvancedCollide(QX_VECTOR3 StartPos, QX_VECTOR3 EndPos);

    // The landscape data file: heights (and normals) of a landscape built with the same grid.
    void SaveTerrainData(const std::string& Filename, int32_t DataSaved = QX_LANDSAVE_HEIGHT, bool Append = false,
                         int32_t FileOffset = 1, int32_t RetFillOffsetStart = 0);
    void LoadTerrainData(const std::string& Filename, int32_t FileOffset = 1);

    // Paging: the grid repeats around the camera within VisibleChunk chunks; switching on stitches the
    // grid's opposite borders.
    void SetPagingSystem(bool Enable, int16_t VisibleChunk = 5);

    // Sky: the sun and the sky objects keep their offset from the camera; cloud layers scroll; rain follows the
    // camera. Sky objects count from 0, cloud layers from 1.
    void InitSun(Texture8 SunTexture, QX_VECTOR3 Position, float SunSize = 1.0f);
    int32_t InitNewSkyObject(Texture8 ObjectTexture, QX_VECTOR3 Position, float Size = 1.0f, float r = 2.0f,
                             float g = 1.5f, float b = 0.0f);
    void ChangeSkyObjectColor(int32_t SkyObject, float Red, float Green, float Blue);
    void SetSunMaterial(int16_t Material) { State.Sky.SunMaterial = Material; }
    void SetSunPosition(QX_VECTOR3 Position) { State.Sky.SunPosition = Position; }
    void SetSkyObjectMaterial(int32_t SkyObject, int16_t Material);
    void SetSkyObjectPosition(int32_t SkyObject, QX_VECTOR3 Position);
    void InitClouds(Texture8 CloudTexture, int16_t CloudFlags = QX_CLOUD_MOVE, float CloudHeight = 500.0f,
                    int16_t Layer = 1, int16_t LayerCount = 1, float TilingX = 1.0f, float TilingY = 1.0f,
                    float CloudExpand = 0.0f);
    void SetCloudTexture(Texture8 Texture, int16_t Layer = -1);
    void SetCloudMaterial(int16_t MaterialIndex, int16_t Layer = -1);
    void SetCloudVelocity(int16_t Layer, float VelocX, float VelocZ);
    void InitRain(float density, Texture8 RainTexture, float FallSpeed = -1.0f, float WindX = 0.0f, float WindZ = 0.0f,
                  float RandomValue = 0.1f);
    // The rain's particle system, once InitRain made it.
    const std::shared_ptr<ParticleSystem8>& rain() const { return Rain; }

    // Lens flare: the flare elements are shared by every landscape of the thread; the sun is this landscape's.
    void InitLensFlare(int16_t Count);
    void SetLensFlare(int16_t Index, float Size, Texture8 Texture, float Position, int32_t NormalColor,
                      int32_t HighLightColor);
    void RenderLensFlare();

    // Texture generator: layers shared by the thread's landscapes, blended by altitude into a BMP file.
    int32_t TexGen_AddLayer(const std::string& TextureFile, int32_t AltitudeStart, int32_t AltitudeEnd,
                            float BlendPower = 1.0f, float TextureScaleX = 1.0f, float TextureScaleY = 1.0f,
                            float Randomness = 0.0f)
    {
        return TexGen::AddLayer(TextureFile, AltitudeStart, AltitudeEnd, BlendPower, TextureScaleX, TextureScaleY,
                                Randomness);
    }
    void TexGen_ClearLayers() { TexGen::ClearLayers(); }
    void TexGen_Generate(const std::string& heightmap, const std::string& CompileFile, int32_t TexRes)
    {
        TexGen::Generate(heightmap, CompileFile, TexRes);
    }
    // Does nothing.
    void TexGen_SetShading(bool b) { (void)b; }

    // Painted textures: a texture of its own for every chunk, painted at world positions, saved and loaded as
    // Filename & n & ".bmp" (n = 1..ChunkCount). Sizes come back as the device accepts them.
    void CreateDynTextures(int32_t& TextureWidth, int32_t& TextureHeight, bool KeepOldTexture = false,
                           bool UseMemoryManager = false);
    void CreateDynTextures();
    void DynDrawTexture(Texture8 Texture, float X, float Z, float x1, float z1, int32_t Color = -1,
                        bool blended = false);
    // Spreads Texture over the chunks of the chunk-cell rectangle, each cell taking an equal part of it.
    void ExpandTexture(Texture8 Texture, int16_t TerrainMinX, int16_t TerrainMinZ, int16_t TerrainMaxX,
                       int16_t TerrainMaxZ);
    void LoadDynTexture(const std::string& Filename, bool KeepDynamic = false);
    void SaveDynTexture(const std::string& Filename) const;
    const gfx::Viewport& paintViewport() const { return PaintViewport; }

    // Water: one flat quad over all chunks at the water altitude, optionally blended, swaying, mirroring the
    // terrain (the plane Render reflects about) or bump-mapped.
    void SetWaterAltitude(float Altitude);
    void SetWaterEffect(bool alpha, float AlphaFactor = 0.4f, bool Animated = false, int32_t SrcBlend = 5,
                        int32_t DestBlend = 6, bool Reflected = false, float WaterExt = 0.0f);
    void SetWaterEnable(bool OnOff) { State.Water.Enabled = OnOff; }
    void SetWaterTexture(Texture8 Texture) { State.Water.TextureIndex = Texture.GetIndex(); }
    void SetWaterTextureScale(float ScaleTexture);
    void SetWaterColor(float Red, float Green, float Blue, float Opacity);
    void SetWaterAnimation(float DirectionX, float DirectionZ, float Speed);
    void RenderWater(bool WaterFog = false);
    void RenderBumpMapped();

    // Rendering and the chunks' appearance.
    void Render(bool WaterFog = true, bool RenderWater = true);
    void SetTexture(Texture8 tex, int16_t NumTerrain = -1);
    void SetMaterial(int32_t MatIndex, int32_t NumTerrain = -1);
    void DeleteMaterial(int32_t NumTerrain = -1);
    int32_t GetMaterial(int32_t NumTerrain = -1) const;
    void SetTextureScale(float tuScale, float tvScale, int16_t Terrainindex = -1);
    void SetDetailTextureScale(float tuScale, float tvScale, int16_t Terrainindex = -1);
    void SetDetailTexture(Texture8 Texture);
    void SetCustomLightMap(Texture8 lightmap);
    // Does nothing.
    void Optimize() {}

    // Engine-internal.
    // Appends one chunk built from a window of the height-map image (fractions of its width and height).
    void BuildChunk(std::string& fileName, int32_t precision, float PosX, float PosZ, float StartU, float StartV,
                    float SpanU, float SpanV, const std::string& name, bool Reload, bool Affine, bool Flat);
    // The inline water: a water mesh per chunk of the last grid over the cells whose ground lies below
    // altitude + 10, on a square grid of the given step; and a raise of the water grid's points.
    void BuildHeightGrid(int32_t step, float altitude);
    void RaiseHeightGrid(float X, float Z, float value);
    // Cell subsets: the ids of the cell's two triangles in every chunk holding (X, Z), landscape units; a hidden
    // cell has its ids negated (so id 0 cannot be hidden). Each changed chunk's ids go into its mesh.
    void SetCellAttribute(int16_t id, float X, float Z);
    void SetCellVisible(bool visible, float X, float Z);
    void SetSubsetTextures(int16_t count, const std::vector<Texture8>& textures);
    void SetLandscapeMode(int16_t mode);
    int16_t IsChunkVisible(int16_t i) const;
    // The ray test of the scene's picking and collision: the segment from start to end.
    std::shared_ptr<CollisionResult8> CollideRay(QX_VECTOR3 start, QX_VECTOR3 end);
    const LandscapeState& state() const { return State; }
    LandscapeState& state() { return State; }
    const std::vector<PickCandidate>& pickCandidates() const { return PickCandidates; }
    int16_t pickCandidateCount() const { return PickCandidateCount; }
    bool heightMapLoaded() const { return HeightMapLoaded != 0; }

private:
    Landscape8();
    void setDefaults();

    // Chunk builder.
    void loadHeightMap(std::string& fileName);
    void loadTerrainData(const std::string& Filename, int32_t FileOffset);
    float sampleHeight(int32_t px, int32_t pz, bool& outside) const;
    void buildPatchTree(LandscapeChunk& c, int16_t p, QX_VECTOR3& hi, QX_VECTOR3& lo);
    void buildStrip(int32_t n);
    void smoothSeams(int32_t first, int32_t Width, int32_t Height, int32_t Precision);
    void showStartPanel();
    void showChunkProgress(int32_t i, int32_t j, int32_t Width, int32_t Height);
    void raiseCreating(int32_t total);

    // Queries.
    std::optional<float> heightInChunk(const LandscapeChunk& c, float x, float z) const;
    void refitPatches(LandscapeChunk& c, int32_t col, int32_t row);

    // Picking.
    std::shared_ptr<CollisionResult8> IntersectRay(QX_VECTOR3 Start, QX_VECTOR3 End, bool segment);
    void CollectPatchCells(int16_t chunk, int16_t patch, QX_VECTOR3 S, QX_VECTOR3 R);

    // Subsets.
    void copySubsetsToMesh(const LandscapeChunk& c) const;

    // Data file.
    LandscapeDataFile::Record dataRecord(int32_t DataSaved) const;
    void applyRecord(const LandscapeDataFile::Record& r);

    // Rendering.
    void renderTerrainPass();
    void renderReflectionPass();
    void renderInlineWater();
    void SetDetailStage();
    void SetLightMapStage();
    void ResetTextureStages();
    // What the terrain passes bound last: the caching rule's texture and material, the strip in use.
    struct TerrainPassCache {
        int32_t lastTexture = -1;
        int32_t lastMaterial = -1;
        gfx::IndexBuffer* bound = nullptr;
        int32_t count = 0;
    };
    // Culls the chunk against the frustum under world; draws it when inside, marking it visible.
    void drawCulled(LandscapeChunk& c, const QX_MATRIX& world, TerrainPassCache& cache);
    void bindCached(const LandscapeChunk& c, int32_t& lastTexture, int32_t& lastMaterial);
    void bindStrip(int32_t n, gfx::IndexBuffer*& bound, int32_t& count);
    void drawReflected(const LandscapeChunk& c);
    void rewriteCoordinates(float tuScale, float tvScale, int16_t Terrainindex, bool detail);
    LandscapeChunk& chunk(int32_t number);
    const LandscapeChunk& chunk(int32_t number) const;

    // Paging.
    void stitchSeams();

    // Lens flare.
    void BuildFlareQuad(int16_t Index, float Size, int32_t NormalColor, int32_t HighLightColor);
    void drawFlareChain(QX_MATRIX M);

    // Sky.
    SkyObject& skyObject(int32_t index, const char* method);
    CloudLayer& cloudLayer(int32_t layer, const char* method);
    void renderRain();
    void renderClouds();

    // Passes of the paging, water and sky code, called in the render order.
    void RenderPaged();
    void UpdateWaterQuad();
    void renderSkyPasses(bool WaterFog, bool RenderWater);

    // Water. The surface pass runs each statement through `run`: Render's trap, or none for RenderWater.
    void renderWaterSurface(bool WaterFog, const std::function<void(const std::function<void()>&)>& run);
    void animateWaterQuad();
    void CreateWaterBumpTexture();
    float BumpTime = 0; // time of the bump matrix's turn, advanced only by RenderBumpMapped

    std::optional<image::Image> ImageSurface;
    std::vector<uint8_t> ImageBytes; // 3 bytes a pixel (blue, green, red), rows from the top
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    LandscapeState State;
    int16_t HeightMapLoaded = 0;
    int32_t AffineDetail = 0;
    int32_t HeightMapColor = 0;
    std::shared_ptr<ParticleSystem8> Rain; // lives with the object, not in its state
    std::vector<PickCandidate> PickCandidates;
    int16_t PickCandidateCount = 0;
    gfx::Viewport PaintViewport{0, 0, 0, 0, 0, 0}; // of every direct painting scene
};

} // namespace qx
