// BSPTree8 loading: the loading panel, the format by magic, the Half-Life pipeline and its log lines.
#include "engine/levels/BSPTree8.h"

#include "engine/levels/HalfLifeCharge.h"
#include "engine/levels/LoadingPanel.h"

#include "engine/names/ClientFile.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/names/LoadNames.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <numbers>

namespace qx {

using QuillmarenGlobal::WriteLog;

namespace {

// Larger files are refused before they are read into memory.
constexpr uint64_t kMaxLevelBytes = 1ull << 30;

int32_t errorCode(const std::exception& e)
{
    if (const auto* qe = dynamic_cast<const Error*>(&e)) return qe->code();
    if (dynamic_cast<const rt::FormatError*>(&e) != nullptr) return QX_ERR_INPUT_PAST_END;
    return QX_ERR_INVALID_CALL;
}

std::string errorText(const std::exception& e)
{
    if (const auto* qe = dynamic_cast<const Error*>(&e)) return qe->description();
    return e.what();
}

void logLoadError(const std::exception& e)
{
    WriteLog("BSP TREE : Error during loading : " + errorText(e) + " " + std::to_string(errorCode(e)));
}

// The format a file's magic names, as its load's refusals name it, and what its loads may build.
struct LevelKind {
    const char* name;
    rt::ExpansionBound bound;
};

LevelKind levelKind(const std::string& magic, int32_t curveLevel)
{
    if (magic == "QBSP") return {"QSP level", kQspBound};
    if (magic == "IBSP") return {"Quake 3 level", quake3Bound(curveLevel)};
    return {"Half-Life level", kHalfLifeBound};
}

} // namespace

void BSPTree8::Load(std::string& Filename, bool LoadLightMaps, bool LoadTexture, bool TextureNumber,
                    const std::string& TexturePath, bool CreateDynamicLights, bool CreateMipmaps_)
{
    // Every failure below, whatever raised it, ends as the loader's own: a log line, the level as it stands.
    try {
        try {
            LoadingPanel::drawPanel(Filename);
        } catch (const std::exception& e) {
            logLoadError(e);
        }
        LevelFileName = Filename;
        TriggerTexture = -1;
        WriteLog("");
        WriteLog("------------------------------------");
        WriteLog("  BSP Loader for Quillmaren ");
        WriteLog("------------------------------------");
        WriteLog(" Load header and lumps.");
        CreateMipmaps = CreateMipmaps_;
        // On disk or in the open archive, read in memory. A missing file is never created; the load ends as the
        // file-not-found case does, quietly.
        std::string why;
        const std::optional<ClientFile> level = readClientFile(Filename, kMaxLevelBytes, why);
        if (!level) return;
        const std::vector<uint8_t>* bytes = &level->bytes;
        const std::string magic(bytes->begin(), bytes->begin() + std::min<size_t>(4, bytes->size()));
        // Everything this load reads and builds, textures' files apart, is held to the file's size.
        const LevelKind kind = levelKind(magic, CurvePrecision);
        const rt::LoadBudget budget(kind.name, bytes->size(), kind.bound);
        const LoadNames names;
        if (magic == "QBSP" || magic == "IBSP") {
            WriteLog(magic == "QBSP" ? "QUILLMAREN QSP MAP" : " QUAKE 3 MAP .");
            LevelFormat = magic == "QBSP" ? 2 : 1;
            try {
                resetPerLoad();
                if (LevelFormat == 1) LoadQuake3Level(*bytes);
                else LoadQspLevel(*bytes);
            } catch (const std::exception& e) {
                logLoadError(e);
            }
            return;
        }
        LevelFormat = 0;
        try {
            resetPerLoad();
            Level = readHalfLifeLevel(*bytes);
            levels::chargeHalfLifeWorld(Level, LoadLightMaps);
        } catch (const std::exception& e) {
            logLoadError(e);
            resetPerLoad();
            return;
        }
        for (int32_t i = 0; i < Level.UncutNames; ++i)
            WriteLog("BSP TREE : Error during loading : texture name without NUL " +
                     std::to_string(QX_ERR_INVALID_CALL));
        VisibleLeaves.assign(size_t(Level.LeafCount), 0);
        VisibleFaces.assign(size_t(Level.FaceCount), 0);
        LevelTextures.assign(size_t(Level.TexInfoCount), nullptr);
        LightmapPages.assign(1, nullptr);
        LevelWorldMatrix = Math3D::MatrixRotationX(-std::numbers::pi_v<float> / 2);
        Culling = QX_FRONT_CULL;
        logSummary();
        try {
            WriteLog("BSP TREE : Load textures.");
            if (LoadTexture) LoadHalfLifeTextures(TextureNumber, 0, 0, TexturePath);
            WriteLog("BSP TREE : Create world...");
            BuildHalfLifeWorld(LoadLightMaps);
        } catch (const std::exception& e) {
            // What the entities would make was refused: the level keeps nothing of this load.
            logLoadError(e);
            resetPerLoad();
            return;
        }
        SetParameters(LoadLightMaps, true, QX_BACK_CULL, false);
        if (CreateDynamicLights) {
            try {
                CreateEntityLights();
            } catch (const std::exception& e) {
                logLoadError(e);
            }
        }
    } catch (const std::exception& e) {
        logLoadError(e);
    }
}

// Everything one load builds starts empty: a second load on the same object never numbers its vertices,
// lightmap pages or faces after the first one's.
void BSPTree8::resetPerLoad()
{
    Level = HalfLifeLevel{};
    RenderFaces.clear();
    VisibleFaces.clear();
    VisibleLeaves.clear();
    VisibleLeafCount = 0;
    LevelTextures.clear();
    TexturesMade.clear();
    LightmapPages.clear();
    LightmapPageCount = 0;
    LevelVertices.clear();
    LevelVertexTotal = 0;
    LevelVertexBuffer.reset();
    LevelVertexBufferCount = 0;
    ModelSpheres.clear();
    LeafSpheres.clear();
    LastCameraLeaf = -50;
    LastCameraPosition = {-9999, -9999, -9999};
    LastVisibilityTime = 0;
    resetQuake3();
    Qsp = QspLevel{};
    QspVertexBuffer.reset();
    QspIndexBuffer.reset();
    QspBatches.clear();
    QspIndexStaging.clear();
    QspIndexTotal = 0;
    QspVisibleLeaves.clear();
    QspVisibleLeafCount = 0;
    QspFaceDrawn.clear();
    releasePackTextureSlots();
    QspCameraLeaf = -50;
    QspCameraPosition = {-999, -9999, -9999};
}

void BSPTree8::logSummary() const
{
    WriteLog("");
    WriteLog("BSP file Summary :");
    WriteLog("Vertexes, models, planes, leafs loaded");
    WriteLog(std::to_string(Level.VertexCount) + " Vertexes");
    WriteLog(std::to_string(Level.TexInfoCount) + " Textures");
    WriteLog(std::to_string(Level.ModelCount) + " Models");
    WriteLog(std::to_string(Level.FaceCount) + " Faces");
    WriteLog(std::to_string(Level.Lighting.size()) + " lightmap bytes.");
    WriteLog(std::to_string(Level.EntityText.size()) + " entity bytes");
    WriteLog("");
}

} // namespace qx
