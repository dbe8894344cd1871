// BSPTree8: one indoor level: loading, drawing, collision queries, entities and dynamic lights.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/core/SlotIndex.h"
#include "engine/core/Variant.h"
#include "engine/levels/HalfLifeLevel.h"
#include "engine/levels/LevelFace.h"
#include "engine/levels/LoadedTextures.h"
#include "engine/levels/QspLevel.h"
#include "engine/levels/Quake3Level.h"
#include "engine/levels/Quake3Patch.h"
#include "engine/levels/ShaderDirectory.h"
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshTypes.h"
#include "engine/platform/gfx/Device.h"
#include "engine/scene/Texture8.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class CollisionResult8;


enum CONST_QX_CURVE : int32_t { QX_CURVE_LOW = 0, QX_CURVE_NORMAL = 1, QX_CURVE_HIGH = 2 };

struct DynamicLight {
    int16_t LightID = 0;
    int16_t InUse = 0;
    int16_t TextureIndex = 0;
};

struct EntitySearchResult {
    std::string Block;
    std::string Rest;
};

// A bounding sphere of a brush model or a leaf, in level space.
struct LevelSphere {
    QX_VECTOR3 Centre;
    float Radius = 0;
};

// The sphere around a box given in file coordinates, its centre in level space (X mirrored).
inline LevelSphere sphereOfBox(const QX_VECTOR3& mins, const QX_VECTOR3& maxs)
{
    const float dx = maxs.x - mins.x, dy = maxs.y - mins.y, dz = maxs.z - mins.z;
    return {{-(mins.x + maxs.x) * 0.5f, (mins.y + maxs.y) * 0.5f, (mins.z + maxs.z) * 0.5f},
            std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f};
}

class BSPTree8 : public std::enable_shared_from_this<BSPTree8> {
public:
    // Makes a level object and makes it CurrentLevelTree (a counted reference keeps it alive).
    static std::shared_ptr<BSPTree8> create();
    ~BSPTree8();
    BSPTree8(const BSPTree8&) = delete;
    BSPTree8& operator=(const BSPTree8&) = delete;

    // Public slots, in the type library's order.
    std::shared_ptr<CollisionResult8> AdvancedSphereCollision(QX_VECTOR3& SpherePos, QX_VECTOR3& NewSpherePosition,
                                                              float& SphereRadius);
    void DeleteAll();
    bool DetectSphereCollision(QX_VECTOR3& Position, float SphereRadius = 1.0f, int16_t Reserved1 = 0);
    void ClosePackWAD();
    float GetAltitudeFromPos(float PosX, float PosY, float PosZ, bool UseCameraPosition = false);
    QX_VECTOR3 GetStartPlayerPosition();
    bool DetectCollision(QX_VECTOR3& StartPos1, QX_VECTOR3& EndPos1);
    // Indexes the "*.shader" scripts of a folder for the Quake 3 levels loaded afterwards (appends).
    void LoadShaderDirectory(std::string& DirectoryPath);
    void OpenPackWAD(const std::string& WadFilename, int16_t PackNumber = 0);
    void Render();
    void SetCopyTexturesFolder(bool OnOff, const std::string& pathname, bool TextureNumber = false);
    void SetCurvePrecision(int32_t Precision) { CurvePrecision = Precision; }
    void SetParameters(bool UseLightMaps_ = true, bool UsePVSInfo_ = true, int32_t Culling_ = QX_BACK_CULL,
                       bool DisplaySky_ = false);
    void SetPosition(float X, float Y, float Z);
    bool SlidingCollision(QX_VECTOR3& StartPos1, QX_VECTOR3& EndPos1, QX_VECTOR3& ret, float Radius);
    float StayOnFloor(QX_VECTOR3& Position, float TestMin = -5.0f, float TestMax = 100.0f, float Radius = 5.0f);
    Variant Trace(QX_VECTOR3& StartPos, QX_VECTOR3& EndPos);
    void Load(std::string& Filename, bool LoadLightMaps = true, bool LoadTexture = true, bool TextureNumber = false,
              const std::string& TexturePath = "", bool CreateDynamicLights = false, bool CreateMipmaps = true);
    int16_t AddDynamicLight(int16_t LightID, Texture8 LightTexture);

    // Engine-internal (navigation and tests).
    QX_VECTOR3 LevelToWorld(QX_VECTOR3& Point) const;
    std::string GetEntityText() const { return Level.EntityText; }
    EntitySearchResult FindNextEntityBlock(const std::string& Key, const std::string& Value,
                                           const std::string& Text) const;
    static std::string GetEntityValue(const std::string& Block, const std::string& Key);
    static QX_VECTOR3 ParseVector(const std::string& Text);
    static void RoundTextureSize(int32_t& Width, int32_t& Height);
    // The leaf that holds a level-space point, by walking the node tree; 0 when the walk fails.
    int32_t FindCameraLeaf(const QX_VECTOR3& levelPoint) const;
    // Leaf numbers visible from leaf L (the list VisibleLeaves holds from index 1).
    int32_t GatherVisibleLeaves(int32_t L);

    // Common state.
    int32_t LevelFormat = 0;
    QX_MATRIX LevelWorldMatrix{zeroMatrix()};
    bool UseLightMaps = true;
    bool UsePVSInfo = true;
    int32_t Culling = QX_DOUBLESIDED;
    bool DisplaySky = false;
    int32_t CurvePrecision = QX_CURVE_LOW;
    int32_t LastCameraLeaf = -50;
    QX_VECTOR3 LastCameraPosition{-9999, -9999, -9999};
    int32_t QspCameraLeaf = -50;
    QX_VECTOR3 QspCameraPosition{-999, -9999, -9999};
    std::vector<DynamicLight> DynamicLights{1}; // index 0 is never used
    int16_t DynamicLightCount = 0;
    SlotIndex DynamicLightSlots; // free slots of 1..DynamicLightCount
    std::vector<int32_t> TouchedLeaves;
    int32_t TouchedLeafCount = 0;
    std::vector<gfx::TexturePtr> LevelTextures;
    std::vector<gfx::TexturePtr> LightmapPages;
    int32_t LightmapPageCount = 0;
    std::array<std::string, 11> WadPackSlots;
    int32_t WadSlotCount = 0;
    std::string CurrentWad;
    bool WadOpen = false;
    std::string CopyTexturesFolder;
    bool CopyByNumber = false;
    std::string LevelFileName;
    bool CreateMipmaps = true;
    int32_t TriggerTexture = -1;
    levels::LoadedTextures TexturesMade; // this load's textures, by the file or lump each was made from

    // Half-Life arrays and what the world build derives from them.
    HalfLifeLevel Level;
    std::vector<LevelFace> RenderFaces;
    std::vector<int32_t> VisibleFaces;
    std::vector<int32_t> VisibleLeaves;
    int32_t VisibleLeafCount = 0;
    int32_t CameraLeaf = 0;
    QX_VECTOR3 LastViewDirection;
    int32_t LastVisibilityTime = 0;
    std::array<QX_PLANE, 6> LastVisibilityPlanes{}; // the frustum the Half-Life marks were made in
    QX_VECTOR3 LastListPosition{-9999, -9999, -9999}; // camera position when the Quake 3 face list was built
    std::vector<gfx::NormalVertex> LevelVertices;
    int32_t LevelVertexTotal = 0;
    gfx::VertexBufferPtr LevelVertexBuffer;
    int32_t LevelVertexBufferCount = 0;
    std::vector<LevelSphere> ModelSpheres;
    std::vector<LevelSphere> LeafSpheres;
    gfx::Material LevelMaterial;

    // Quake 3 levels.
    Quake3Level Q3Level;
    ShaderDirectory ShaderDir;
    std::vector<Quake3Patch> Quake3Patches; // this load's patches
    std::vector<gfx::ColorVertex> Q3Vertices; // what LevelVertexBuffer holds
    int16_t SkyMeshIndex = 0;
    Mesh8 SkyMesh;
    std::vector<int32_t> SortedFaces, SortedFaceKeys; // slots 1..SortedFaceCount
    int32_t SortedFaceCount = 0;
    // The cluster holding a level-space point, by walking the node tree; -1 when the walk fails.
    int32_t FindCameraCluster(const QX_VECTOR3& levelPoint) const;

    // QSP levels.
    QspLevel Qsp;
    gfx::VertexBufferPtr QspVertexBuffer;
    gfx::IndexBufferPtr QspIndexBuffer;
    std::vector<TextureBatch> QspBatches;
    std::vector<uint16_t> QspIndexStaging;
    int32_t QspIndexTotal = 0;
    std::vector<int32_t> QspVisibleLeaves;
    int32_t QspVisibleLeafCount = 0;
    std::vector<uint8_t> QspFaceDrawn;
    // Texture table slots this level filled with its pack textures, with what it put there: a slot is
    // given back only while it still holds that texture.
    struct PackTextureSlot {
        int16_t Slot = 0;
        std::weak_ptr<gfx::Texture> Texture;
    };
    std::vector<PackTextureSlot> PackTextureSlots;
    // The leaves visible from `leaf` (its run-length row), into QspVisibleLeaves; returns how many.
    int32_t DecodeQspVisibility(int32_t leaf);
    // The QSP leaf holding a world point, by walking the node tree; 0 when the walk fails.
    int32_t FindLeaf(const QX_VECTOR3& world) const;

private:
    BSPTree8();
    static QX_MATRIX zeroMatrix();

    std::weak_ptr<int> stateLife_; // the level area's life token of the thread that made the level

    void FreeLevelTextures();
    void loadHalfLife(const std::string& path, bool LoadLightMaps, bool LoadTexture, bool TextureNumber,
                      const std::string& TexturePath, bool CreateDynamicLights);
    void resetPerLoad();
    void logSummary() const;
    void LoadHalfLifeTextures(bool TextureNumber, int32_t Width, int32_t Height, const std::string& folder);
    // A pack texture in the 16-bit format of its colour table; `raise` makes each side at least 8 texels.
    gfx::TexturePtr textureFromPack(const struct Wad3Pack& pack, const struct WadEntry& entry, bool keyed,
                                    bool raise = true) const;
    // A compiled level's pack texture: always keyed (A1R5G5B5, blue transparent), at its own size.
    gfx::TexturePtr CreateTextureFromWadMiptex(const struct Wad3Pack& pack, const struct WadEntry& entry) const;
    gfx::TexturePtr textureFromImage(int32_t i, bool TextureNumber, int32_t w, int32_t h, const std::string& folder);
    void BuildHalfLifeWorld(bool LoadLightMaps);
    void applyBrushEntities();
    void buildFace(size_t f);
    void LoadHalfLifeLightmaps();
    void faceLightmap(size_t f);
    gfx::TexturePtr CreateTextureFromBytes(int32_t FaceIndex, int32_t Offset);
    void writeVertexBuffer();
    void CreateEntityLights();

    bool SegmentHitsFaces(QX_VECTOR3 Start, QX_VECTOR3 End, float& T, float& U, float& V, bool TestOnly);
    bool faceTestable(size_t f) const;
    bool SphereHitsHalfLifeTree(const QX_VECTOR3& P, float Radius);
    // The Quake 3 walk; with Reserved 1 it gathers the leaves it reaches into TouchedLeaves instead.
    bool SphereHitsQuake3Tree(const QX_VECTOR3& P, float Radius, int16_t Reserved);
    // The nearest triangle of the gathered leaves' faces along a level-space ray, closer than radius.
    struct SphereHit {
        float T = 0, U = 0, V = 0;
        QX_VECTOR3 Normal, Impact;
    };
    SphereHit nearestGatheredHit(const QX_VECTOR3& p0, const QX_VECTOR3& dir, float radius) const;
    QX_VECTOR3 worldToFile(const QX_VECTOR3& world) const;

    void LoadQuake3Level(const std::vector<uint8_t>& bytes);
    void resetQuake3();
    void LoadQuake3Lightmaps();
    void writeLightmapPage(int32_t i) const;
    void BuildQuake3World();
    void resolveShaders();
    void buildQuake3Face(size_t f, std::vector<gfx::ColorVertex>& out);
    void makeSky(int16_t shader);
    // Stops drawing the sky and gives its mesh slot back.
    void releaseSky();
    void RenderQuake3();
    void MarkVisibleClusters(int32_t cluster);
    void AddLeafFaces(int32_t leaf);
    void sortFaces();
    void drawQ3Face(gfx::Device& dev, int32_t f);
    void DrawShaderRun(gfx::Device& dev, int32_t s, int32_t a, int32_t b);
    void LoadQspLevel(const std::vector<uint8_t>& bytes);
    // The level's textures; `filled` gets the table slots their files filled.
    void loadQspTextures(std::vector<PackTextureSlot>& filled);
    void releasePackTextureSlots();
    void loadQspLightmaps();
    void RenderQsp();
    void gatherQspFaces();

    void RenderHalfLife();
    void MarkVisibleLeaves(int32_t L);
    void DrawHalfLifeFaces(gfx::Device& dev);
    void drawFace(gfx::Device& dev, const LevelFace& face);
    void DrawBrushModels(gfx::Device& dev);
    void drawModel(gfx::Device& dev, const HlModel& m);
    void RenderDynamicLights(gfx::Device& dev);
    void lightFace(gfx::Device& dev, const LevelFace& face, const DynamicLight& light);
};

} // namespace qx
