// QXXfile: skinned X meshes: the file's frames, meshes and animation sets read into a mesh's skin part.
#include "engine/formats/QXXfile.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/LoadRefusal.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/formats/MeshXFile.h"
#include "engine/formats/ModelFileSupport.h"
#include "engine/formats/XAnimationKeys.h"
#include "engine/formats/XMeshRecord.h"
#include "engine/formats/XSkinMesh.h"
#include "engine/mesh/DxBuffer.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/DxSkinMesh.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshRecord.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <stdexcept>

namespace qx::QXXfile {

namespace {

using xfile::XChild;
using xfile::XDataObject;

// readFrame throws once depth passes this, the top-level object being depth 0, so at most 201
// nested frames are read.
constexpr int kMaxDepth = 200;
// Palette size handed to ConvertToIndexedBlendedMesh for every skinned container.
constexpr int32_t kPaletteSize = 255;

SkinPart& skinOf(int16_t slot, const char* method)
{
    return meshaccess::slotRecord(slot, method).SkinPart;
}

// Checks against FrameCount, not the vector's size, so the spare element past the count is never
// handed out.
SkinFrame& frameAt(SkinPart& skin, int16_t f, const char* method)
{
    if (f < 0 || f >= skin.FrameCount) throw Error(QX_ERR_SUBSCRIPT, method, "no frame " + std::to_string(f));
    return meshaccess::element(skin.Frames, f, method, "frame");
}

// Every count is capped so count + 1 and the spare element still fit in int16_t; a count of 32766
// throws a FormatError instead of growing.
int16_t grown(int16_t count, const char* what)
{
    if (count >= 32766) throw rt::FormatError(std::string("too many ") + what);
    return int16_t(count + 1);
}

// The number of a new element of a table with elements 0 to count (element count stays spare).
template <typename T> int16_t newElement(int16_t& count, std::vector<T>& table, const char* what)
{
    const int16_t n = count;
    count = grown(count, what);
    table.resize(size_t(count) + 1);
    return n;
}

// Appends a number to a counted list that keeps one spare element.
void appendCounted(int16_t& count, std::vector<int16_t>& list, int16_t value, const char* what)
{
    count = grown(count, what);
    list.resize(size_t(count) + 1);
    list[size_t(count - 1)] = value;
}

// An empty skin part: only the root frame, at the identity, with no children or containers.
void resetSkin(SkinPart& skin)
{
    releaseSkinMesh(skin);
    const float speed = skin.AnimationSpeed;
    const int16_t playing = skin.Playing;
    skin = SkinPart{};
    skin.AnimationSpeed = speed;
    skin.Playing = playing;
    skin.Frames.assign(1, SkinFrame{});
    skin.Containers.assign(1, MeshContainer{});
    skin.AnimationSets.assign(1, AnimationSet{});
    skin.AnimationSetNames.assign(1, std::string{});
    skin.FrameCount = 1;
}

// The first fault of the running load for which an object was passed over (a damaged object, or one past
// the load's bound): the load goes on with the next object and logs it once when it ends.
thread_local std::string firstPassedOver;

void passOver(const std::exception& e)
{
    if (firstPassedOver.empty()) firstPassedOver = e.what();
}

void logPassedOver(const std::string& fileName)
{
    if (!firstPassedOver.empty())
        QuillmarenGlobal::WriteLog("MESH MANAGER : objects of " + fileName + " passed over : " + firstPassedOver);
    firstPassedOver.clear();
}

// Declared ahead because loadObject and readFrame call each other for nested frames.
void readFrame(int16_t slot, int16_t parent, const XDataObject& object, const std::string& fileName, int depth);

// Dispatches on the template name; a frame matrix sets the matrix of parent, which for a frame's
// own child is that frame. Templates not named here are dropped without a log entry.
void loadObject(int16_t slot, int16_t parent, const XDataObject& object, const std::string& fileName, int depth)
{
    const char* method = "QXXfile.LoadXFileObject";
    const std::string& t = object.templateName();
    if (t == "TID_D3DRMMesh") {
        LoadMeshContainer(slot, object, parent, fileName);
    } else if (t == "TID_D3DRMFrameTransformMatrix") {
        const QX_MATRIX m = MeshX::frameMatrix(object);
        frameAt(skinOf(slot, method), parent, method).Transformation = m;
    } else if (t == "TID_D3DRMAnimationSet") {
        SkinPart& skin = skinOf(slot, method);
        // The set number is worked out and the load charged before the tables grow, so a refused
        // charge leaves AnimationSetCount and both tables as they were.
        const int16_t s = grown(skin.AnimationSetCount, "animation sets");
        rt::chargeLoad(1, sizeof(AnimationSet) + sizeof(std::string) + object.name().size());
        skin.AnimationSets.resize(size_t(s) + 1);
        skin.AnimationSetNames.resize(size_t(s) + 1);
        // The count is raised only after both tables hold the new element.
        skin.AnimationSetCount = s;
        skin.AnimationSetNames[size_t(s)] = object.name();
        ReadAnimationSet(slot, s, object);
    } else if (t == "TID_D3DRMFrame") {
        readFrame(slot, parent, object, fileName, depth);
    }
}

void readFrame(int16_t slot, int16_t parent, const XDataObject& object, const std::string& fileName, int depth)
{
    const char* method = "QXXfile.LoadXFileObject";
    // Checked before anything is charged or appended, so a frame too deep adds nothing to the
    // tables.
    if (depth > kMaxDepth) throw rt::FormatError("frames nest too deeply");
    SkinPart& skin = skinOf(slot, method);
    // Called only to throw when parent is not a frame yet.
    frameAt(skin, parent, method);
    rt::chargeLoad(1, sizeof(SkinFrame) + sizeof(int16_t) + object.name().size());
    const int16_t f = newElement(skin.FrameCount, skin.Frames, "frames");
    // The parent is looked up only after newElement, because resizing Frames can move every frame
    // and would leave an earlier reference dangling.
    SkinFrame& p = skin.Frames[size_t(parent)];
    appendCounted(p.ChildCount, p.ChildFrames, f, "child frames");
    SkinFrame& frame = skin.Frames[size_t(f)];
    frame.Parent = parent;
    frame.Name = object.name();
    frame.Transformation = QX_MATRIX{};
    for (const XChild& c : object.children()) {
        // References inside a frame are skipped; only the frame's own data objects are loaded.
        if (c.reference || !c.object) continue;
        // A failing child is passed over alone, so its siblings and the frame itself stay loaded.
        try {
            loadObject(slot, f, *c.object, fileName, depth + 1);
        } catch (const rt::FormatError& e) {
            passOver(e);
        } catch (const Error& e) {
            passOver(e);
        }
    }
}

// Trades the key tracks of a skin frame's key set and a key-frame set, which share their layout.
void swapTracks(FrameKeys& a, KeyFrames& b)
{
    std::swap(a.PositionKeyCount, b.PositionKeyCount);
    std::swap(a.RotationKeyCount, b.RotationKeyCount);
    std::swap(a.ScaleKeyCount, b.ScaleKeyCount);
    std::swap(a.MatrixKeyCount, b.MatrixKeyCount);
    std::swap(a.PositionKeys, b.PositionKeys);
    std::swap(a.RotationKeys, b.RotationKeys);
    std::swap(a.ScaleKeys, b.ScaleKeys);
    std::swap(a.MatrixKeys, b.MatrixKeys);
}

// The key tracks of an AnimationKey object replace those of its type in the frame's key set.
void readKeys(const XDataObject& track, FrameKeys& keys)
{
    KeyFrames read;
    swapTracks(keys, read);
    try {
        readAnimationKeys(track, read);
    } catch (...) {
        swapTracks(keys, read);
        throw;
    }
    swapTracks(keys, read);
}

// Every bone table gets one spare element past BoneCount, and each offset matrix takes 16 words of
// BoneOffsetsBuffer, so bone k starts at word k * 16.
void readBoneTables(MeshContainer& c, const DxSkinMesh& skin, const DxBuffer& adjacency)
{
    const std::vector<DxBone>& bones = skin.bones();
    c.BoneCount = int16_t(bones.size());
    c.BoneOffsetMatrices.assign(bones.size() + 1, QX_MATRIX{});
    c.BoneFrames.assign(bones.size() + 1, 0);
    c.BoneNames.assign(bones.size() + 1, std::string{});
    c.BoneOffsetsBuffer = std::make_shared<DxBuffer>(bones.size() * sizeof(QX_MATRIX));
    for (size_t k = 0; k < bones.size(); ++k) {
        c.BoneOffsetMatrices[k] = bones[k].Offset;
        c.BoneNames[k] = bones[k].Name;
        std::memcpy(c.BoneOffsetsBuffer->words().data() + k * 16, &bones[k].Offset, sizeof(QX_MATRIX));
    }
    DxBlendedMesh blended = skin.ConvertToIndexedBlendedMesh(kPaletteSize, engineState().device.Device3D);
    c.DrawableMesh = blended.Mesh;
    c.CombinationCount = int32_t(blended.Combinations.size());
    const int32_t format = int32_t(c.DrawableMesh->GetFVF() & 14u);
    // Blend count from the position bits of the converted mesh's vertex format: 0 gives 1,
    // otherwise (format - 4) / 2, e.g. 8 gives 2.
    c.BlendCount = format == 0 ? int16_t{1} : int16_t((format - 4) / 2);
    // A failed optimisation is ignored, and the converted mesh is drawn unoptimised.
    try {
        c.DrawableMesh->OptimizeInplace(DXMESHOPT_ATTRSORT | DXMESHOPT_VERTEXCACHE, adjacency.words());
    } catch (const std::exception&) {
        // drawn as converted
    }
    c.BoneCombinations = std::move(blended.Combinations);
    c.BonePalettes = std::move(blended.Palettes);
    // CombinationCount was taken before these spare entries, so it counts only the converted
    // combinations; the spare palette holds -1 in every entry.
    c.BoneCombinations.emplace_back();
    c.BonePalettes.emplace_back().fill(-1);
}

// Does nothing without a device; otherwise alpha blending is turned on with fixed source and
// destination factors.
void setBlendStates()
{
    const gfx::DevicePtr& dev = engineState().device.Device3D;
    if (!dev) return;
    dev->SetRenderState(gfx::RS_ALPHABLENDENABLE, uint32_t(-1));
    dev->SetRenderState(gfx::RS_SRCBLEND, 5);
    dev->SetRenderState(gfx::RS_DESTBLEND, 6);
}

} // namespace

// The load is charged for a visit to every frame whatever the answer. No match and a match on the
// root both give 0.
int16_t FindFrameByName(int16_t slot, const std::string& name)
{
    const SkinPart& skin = skinOf(slot, "QXXfile.FindFrameByName");
    rt::chargeLoad(uint64_t(std::max<int16_t>(skin.FrameCount, 0)), MeshX::kNameVisitBytes);
    for (int16_t f = 0; f < skin.FrameCount && size_t(f) < skin.Frames.size(); ++f)
        if (skin.Frames[size_t(f)].Name == name) return f;
    return 0;
}

void LoadXFileObject(int16_t slot, int16_t parentFrame, const XDataObject& object, const std::string& fileName)
{
    loadObject(slot, parentFrame, object, fileName, 0);
}

// fileName is not used; textures are resolved through convertXMaterial.
void LoadMeshContainer(int16_t slot, const XDataObject& mesh, int16_t parentFrame, const std::string& /*fileName*/)
{
    const char* method = "QXXfile.LoadMeshContainer";
    SkinPart& skin = skinOf(slot, method);
    frameAt(skin, parentFrame, method);
    rt::chargeLoad(1, sizeof(MeshContainer) + sizeof(int16_t) + mesh.name().size());
    // The container is attached to its frame before the X mesh is read, so a failing loadXSkinMesh
    // leaves an empty container in the tables.
    const int16_t c = newElement(skin.ContainerCount, skin.Containers, "meshes");
    SkinFrame& p = skin.Frames[size_t(parentFrame)];
    appendCounted(p.ContainerCount, p.Containers, c, "meshes of a frame");
    MeshContainer& container = skin.Containers[size_t(c)];
    container.Name = mesh.name();
    XSkinLoad load = loadXSkinMesh(mesh, engineState().device.Device3D);
    chargeXMaterials(load.Materials.size());
    container.MaterialCount = int32_t(load.Materials.size());
    // Only a mesh with bones keeps SkinMesh, which later selects blended drawing; one without
    // bones is drawn plain from its original mesh.
    if (load.Skin->GetNumBones() > 0) {
        container.SkinMesh = load.Skin;
        readBoneTables(container, *load.Skin, *load.Adjacency);
    } else {
        container.DrawableMesh = load.Skin->GetOriginalMesh();
    }
    // One spare entry past MaterialCount, as in the other counted tables.
    container.MaterialIndices.assign(load.Materials.size() + 1, 0);
    container.TextureIndices.assign(load.Materials.size() + 1, 0);
    setBlendStates();
    // The textures are looked up in the X file's load (XFileLoad: the current folder, then the file's own).
    for (size_t k = 0; k < load.Materials.size(); ++k)
        convertXMaterial(load.Materials[k], container.MaterialIndices[k], container.TextureIndices[k]);
}

void ReadAnimationSet(int16_t slot, int16_t set, const XDataObject& object)
{
    // References are followed whatever their template, but only Animation data objects are read;
    // each failing animation is passed over alone.
    for (const XChild& c : object.children()) {
        if (!c.object) continue;
        if (!c.reference && c.object->templateName() != "TID_D3DRMAnimation") continue;
        try {
            ReadAnimation(slot, set, *c.object);
        } catch (const rt::FormatError& e) {
            passOver(e);
        } catch (const Error& e) {
            passOver(e);
        }
    }
}

void ReadAnimation(int16_t slot, int16_t set, const XDataObject& object)
{
    const char* method = "QXXfile.ReadAnimation";
    SkinPart& skin = skinOf(slot, method);
    AnimationSet& s = meshaccess::element(skin.AnimationSets, set, method, "animation set");
    rt::chargeLoad(object.children().size(), MeshX::kChildVisitBytes);
    // Every set keeps a key set per frame: sets times frames is charged, not only the file's keys.
    if (s.Frames.size() < size_t(skin.FrameCount) + 1) {
        rt::chargeLoad(size_t(skin.FrameCount) + 1 - s.Frames.size(), sizeof(FrameKeys));
        s.Frames.resize(size_t(skin.FrameCount) + 1);
    }
    // Keys before any frame reference go to the root frame 0.
    int16_t target = 0;
    for (const XChild& c : object.children()) {
        try {
            if (c.reference) {
                // A reference without an object, or to a frame whose name matches none, points
                // later keys at the root; a reference to any other template keeps the current
                // target.
                if (!c.object || c.object->templateName() == "TID_D3DRMFrame")
                    target = c.object ? FindFrameByName(slot, c.object->name()) : int16_t{0};
            } else if (c.object && c.object->templateName() == "TID_D3DRMAnimationKey") {
                readKeys(*c.object, s.Frames[size_t(target)]);
            }
        } catch (const rt::FormatError& e) {
            passOver(e);
        } catch (const Error& e) {
            passOver(e);
        }
    }
}

// Walks frame f and every frame below it, depth first.
void LinkBones(int16_t slot, int16_t frame)
{
    const char* method = "QXXfile.LinkBones";
    SkinPart& skin = skinOf(slot, method);
    const SkinFrame& f = frameAt(skin, frame, method);
    for (int16_t k = 0; k < f.ContainerCount; ++k) {
        MeshContainer& c = meshaccess::element(skin.Containers, meshaccess::element(f.Containers, k, method, "mesh"), method, "mesh");
        if (!c.SkinMesh) continue;
        // A mesh whose bones the load cannot afford to find is passed over, its bones left on the root frame.
        try {
            for (int16_t b = 0; b < c.BoneCount; ++b) c.BoneFrames[size_t(b)] = FindFrameByName(slot, c.BoneNames[size_t(b)]);
        } catch (const std::exception& e) {
            std::fill(c.BoneFrames.begin(), c.BoneFrames.end(), int16_t{0});
            QuillmarenGlobal::WriteLog("MESH MANAGER : bones of " + c.Name + " not linked : " + e.what());
        }
    }
    for (int16_t k = 0; k < f.ChildCount; ++k) LinkBones(slot, meshaccess::element(f.ChildFrames, k, method, "child frame"));
}

void LoadSkinMesh(std::string& Filename, int16_t slot)
{
    const char* method = "Mesh8.LoadSkinMesh";
    // A missing file returns before the reset, so the slot keeps its previous skin part.
    const std::optional<ClientFile> found = MeshX::readClientXFile(Filename, method);
    if (!MeshX::reportMissingFile(found, Filename, "Can't find the X mesh hierarchy file",
                                  "Can't find the X mesh hierarchy file :"))
        return;
    // The part is emptied before the file is parsed, so a file that fails to read leaves the
    // emptied part behind.
    resetSkin(skinOf(slot, method));
    firstPassedOver.clear();
    const MeshX::XFileLoad file(found, Filename, method);
    // Animation sets last: their frame references then find frames the file writes after them.
    for (const bool sets : {false, true}) {
        for (const auto& object : file.objects()) {
            if ((object->templateName() == "TID_D3DRMAnimationSet") != sets) continue;
            try {
                LoadXFileObject(slot, 0, *object, Filename);
            } catch (const rt::FormatError& e) {
                passOver(e);
            } catch (const Error& e) {
                passOver(e);
            }
        }
    }
    // Linking runs once all frames and containers exist; a failure is logged and the load still
    // ends normally.
    try {
        LinkBones(slot, 0);
    } catch (const std::exception& e) {
        QuillmarenGlobal::WriteLog(std::string("MESH MANAGER : bones not linked : ") + e.what());
    }
    logPassedOver(Filename);
    SkinPart& skin = skinOf(slot, method);
    // Skinned is set even when no object loaded.
    skin.Skinned = 1;
    if (skin.AnimationSetCount >= 1) skin.CurrentAnimationSet = 1;
}

// Adds to the skin part without resetting it, in one pass, so frame references in the sets only
// find frames already in the slot.
void LoadAdditionalAnimations(std::string& Filename, int16_t slot)
{
    const char* method = "KeyFrameAnim8.LoadAdditionalAnimations";
    // Whatever fails below the reader (an allocation) is its error too.
    try {
        const std::optional<ClientFile> found = MeshX::readClientXFile(Filename, method);
        if (!found) {
            MeshX::reportMissingFile(found, Filename, "Can't find the X mesh animation file",
                                     "Can't find the X mesh animation file :");
            return;
        }
        (void)skinOf(slot, method);
        firstPassedOver.clear();
        const MeshX::XFileLoad file(found, Filename, method);
        for (const auto& object : file.objects()) {
            try {
                LoadXFileObject(slot, 0, *object, Filename);
            } catch (const rt::FormatError& e) {
                passOver(e);
            } catch (const Error& e) {
                passOver(e);
            }
        }
        logPassedOver(Filename);
    } catch (...) {
        LoadRefusal::rethrowAsError(method, Filename);
    }
}

} // namespace qx::QXXfile
