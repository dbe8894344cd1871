// BSPTree8: construction, the current-level slot, parameters, placement, drawing dispatch and release.
#include "engine/levels/BSPTree8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/LoadRefusal.h"
#include "engine/core/Math3D.h"
#include "engine/core/Quillmaren8Global.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/overlay/Screen8.h"
#include "engine/scene/SceneState.h"

#include <numbers>

namespace qx {

QX_MATRIX BSPTree8::zeroMatrix()
{
    QX_MATRIX m;
    for (auto& row : m.m)
        for (float& v : row)
            v = 0;
    return m;
}

BSPTree8::BSPTree8() : stateLife_(engineState().level.Life)
{
    QuillmarenGlobal::WriteLog("BSP Tree object initialized. STATE : OK");
}

std::shared_ptr<BSPTree8> BSPTree8::create()
{
    std::shared_ptr<BSPTree8> level(new BSPTree8());
    engineState().core.CurrentLevelTree = level;
    return level;
}

BSPTree8::~BSPTree8()
{
    // A level outliving its thread's engine state finds nothing there to give back: what it holds of the
    // device goes with its members, each keeping its own context.
    if (stateLife_.expired()) return;
    try {
        QuillmarenGlobal::WriteLog("BSP Tree : Desallocate Memory from textures and lightmaps. ");
    } catch (...) {
    }
    FreeLevelTextures();
    // What the level holds in the engine's tables: its sky mesh and the table slots of its pack textures.
    try {
        releaseSky();
    } catch (...) {
    }
    releasePackTextureSlots();
}

void BSPTree8::SetParameters(bool UseLightMaps_, bool UsePVSInfo_, int32_t Culling_, bool DisplaySky_)
{
    UseLightMaps = UseLightMaps_;
    UsePVSInfo = UsePVSInfo_;
    Culling = Culling_;
    DisplaySky = DisplaySky_;
}

void BSPTree8::SetPosition(float X, float Y, float Z)
{
    LevelWorldMatrix = Math3D::MatrixMultiply(Math3D::MatrixRotationX(-std::numbers::pi_v<float> / 2),
                                              Math3D::MatrixTranslation(X, Y, Z));
}

QX_VECTOR3 BSPTree8::LevelToWorld(QX_VECTOR3& Point) const
{
    Point.x = -Point.x;
    return QuillmarenMath::TransformPoint(LevelWorldMatrix, Point);
}

void BSPTree8::Render()
{
    if (LevelFormat == 1) RenderQuake3();
    else if (LevelFormat == 2) RenderQsp();
    else RenderHalfLife();
}

void BSPTree8::DeleteAll()
{
    FreeLevelTextures();
}

Variant BSPTree8::Trace(QX_VECTOR3&, QX_VECTOR3&)
{
    return Variant{};
}

void BSPTree8::FreeLevelTextures()
{
    try {
        EngineState& es = engineState();
        if (es.device.Device3D) {
            QuillmarenGlobal::ClearDevice();
            // The message goes on the screen there is; one made here at engine teardown, after the screen
            // was released, would keep its font and the device past the device's own release.
            if (es.core.ConsoleEnabled && es.core.CurrentScreen)
                es.core.CurrentScreen->DrawText("Desallocate texture memory. Please Wait...", 10, 10,
                                                int32_t(0xffff0000));
            QuillmarenGlobal::PresentFrame();
        }
    } catch (...) {
    }
    // Every release below is of memory this object owns; files are never held open between calls, so there
    // is nothing to close (closing every engine file would close the client's PAK archive too).
    LevelTextures.clear();
    TexturesMade.clear();
    LightmapPages.clear();
    LevelVertexBuffer.reset();
    QspVertexBuffer.reset();
    QspIndexBuffer.reset();
    Level.Lighting.clear();
    Level.VisData.clear();
    Level.Faces.clear();
    RenderFaces.clear();
    VisibleFaces.clear();
    Level.Edges.clear();
    Level.Models.clear();
    Level.MipTex.clear();
    Level.MarkSurfaces.clear();
    Level.SurfEdges.clear();
    VisibleLeaves.clear();
    Level.Leaves.clear();
    Level.Planes.clear();
    Level.Nodes.clear();
}

void BSPTree8::LoadShaderDirectory(std::string& DirectoryPath)
{
    // A script past its bound is the scan's own error; anything else raised below it becomes one too.
    try {
        ShaderDir.scan(DirectoryPath);
    } catch (...) {
        LoadRefusal::rethrowAsError("BSPTree8.LoadShaderDirectory", DirectoryPath);
    }
}

void BSPTree8::OpenPackWAD(const std::string& WadFilename, int16_t PackNumber)
{
    WadOpen = true;
    CurrentWad = WadFilename;
    if (WadSlotCount < PackNumber + 1) WadSlotCount = PackNumber + 1;
    if (PackNumber < 0 || PackNumber > 10)
        throw Error(QX_ERR_SUBSCRIPT, "BSPTree8.OpenPackWAD", "pack number " + std::to_string(PackNumber) +
                                                                  " outside 0 to 10");
    WadPackSlots[size_t(PackNumber)] = WadFilename;
}

void BSPTree8::ClosePackWAD()
{
    WadOpen = false;
}

void BSPTree8::SetCopyTexturesFolder(bool OnOff, const std::string& pathname, bool TextureNumber)
{
    if (OnOff) {
        CopyTexturesFolder = pathname;
        CopyByNumber = TextureNumber;
    } else {
        CopyTexturesFolder.clear();
    }
}

int16_t BSPTree8::AddDynamicLight(int16_t LightID, Texture8 LightTexture)
{
    const int32_t slot = DynamicLightSlots.lowestFreeOrAppend(
        coveredSlots(DynamicLightCount, DynamicLights), INT16_MAX, inUseOf(DynamicLights),
        [this] {
            ++DynamicLightCount;
            DynamicLights.resize(size_t(DynamicLightCount) + 1);
        },
        [] { throw Error(QX_ERR_OVERFLOW, "BSPTree8.AddDynamicLight", "too many lights"); });
    const auto& lights = engineState().scene.LightTable;
    if (LightID < 0 || size_t(LightID) >= lights.size())
        throw Error(QX_ERR_SUBSCRIPT, "BSPTree8.AddDynamicLight", "light " + std::to_string(LightID) +
                                                                      " outside the light table");
    DynamicLight& d = DynamicLights[size_t(slot)];
    d.LightID = LightID;
    d.InUse = 1;
    d.TextureIndex = LightTexture.GetIndex();
    DynamicLightSlots.sync(slot, true);
    return int16_t(slot);
}

} // namespace qx
