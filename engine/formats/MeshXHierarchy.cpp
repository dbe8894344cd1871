// MeshX: Mesh8's X file readers: the frame hierarchy with its animation keys.
#include "engine/formats/MeshX.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/formats/MeshXFile.h"
#include "engine/formats/XAnimationKeys.h"
#include "engine/formats/XMeshBuilder.h"
#include "engine/formats/XMeshRecord.h"
#include "engine/mesh/FrameSearch.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTypes.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <set>

namespace qx::MeshX {

namespace {

using xfile::XChild;
using xfile::XDataObject;

// One load. The animation target lives only as long as the load: a target kept from an earlier file could
// name a slot freed and reused since, and keys would land in an unrelated mesh.
struct HierarchyLoad {
    int16_t rootSlot = 0;
    int16_t currentFrame = 0;
    uint64_t searchable = 0; // the meshes a search by frame name from the root may visit
};

constexpr int kMaxDepth = 200;

// A child mesh's record, handle and place in its parent's list, in the load's budget units.
constexpr uint64_t kChildBytes = sizeof(MeshRecord) + 512;
// A search visits a mesh: compares its frame name and notes it as seen.
constexpr uint64_t kSearchVisitBytes = kNameVisitBytes + 64;

// The meshes from the slot down, each counted once.
uint64_t meshesFrom(int16_t slot)
{
    const char* method = "Mesh8.LoadXFileHierarchy";
    std::vector<int16_t> open{slot};
    std::set<int16_t> seen;
    while (!open.empty()) {
        const int16_t s = open.back();
        open.pop_back();
        if (!seen.insert(s).second) continue;
        const MeshRecord& rec = meshaccess::slotRecord(s, method);
        for (int32_t i = 1; i <= rec.ChildCount; ++i)
            open.push_back(meshaccess::element(rec.Children, i, method, "child"));
    }
    return seen.size();
}

Mesh8 newChild(Mesh8 parent, HierarchyLoad& load)
{
    rt::chargeLoad(1, kChildBytes);
    Mesh8 child = parent.CreateChild("");
    ++load.searchable;
    return child;
}

void loadFrameTree(Mesh8 frameMesh, const XDataObject& frame, HierarchyLoad& load, int depth);

Mesh8 frameChild(Mesh8 parent, const XDataObject& frame, HierarchyLoad& load, int depth)
{
    Mesh8 child = newChild(parent, load);
    child.SetObjectType(QX_ANIMATION_FRAME_NOMESH);
    loadFrameTree(child, frame, load, depth + 1);
    return child;
}

void loadFrameMesh(Mesh8 target, const XDataObject& object)
{
    target.record().FrameName = object.name();
    const XMeshGeometry geometry = readXMesh(object);
    XBuiltMesh built = buildXMesh({XMeshPart{&geometry, QX_MATRIX{}, {}}}, engineState().device.Device3D);
    installXMesh(target.record(), std::move(built));
}

Mesh8 meshChild(Mesh8 parent, const XDataObject& object, HierarchyLoad& load)
{
    Mesh8 child = newChild(parent, load);
    child.SetObjectType(QX_NORMAL_MESH);
    loadFrameMesh(child, object);
    return child;
}

void loadFrameTree(Mesh8 frameMesh, const XDataObject& frame, HierarchyLoad& load, int depth)
{
    if (depth > kMaxDepth) throw rt::FormatError("frames nest too deeply");
    MeshRecord& rec = frameMesh.record();
    rec.FrameName = frame.name();
    rec.Geometry.BuildLocalMatrix = 0;
    for (const XChild& c : frame.children()) {
        // References inside a frame are passed over: nothing of the hierarchy depends on them.
        if (c.reference || !c.object) continue;
        const std::string& t = c.object->templateName();
        if (t == "TID_D3DRMFrame") {
            frameChild(frameMesh, *c.object, load, depth);
        } else if (t == "TID_D3DRMMesh") {
            meshChild(frameMesh, *c.object, load);
        } else if (t == "TID_D3DRMFrameTransformMatrix") {
            MeshRecord& r = frameMesh.record();
            r.WorldTransform = frameMatrix(*c.object);
            r.MatrixDirty = 0;
            r.LocalTransform = r.WorldTransform;
            r.Geometry.BuildLocalMatrix = 0;
        }
    }
}

void readAnimationChild(Mesh8 root, const XChild& c, HierarchyLoad& load)
{
    if (c.reference) {
        if (c.object && c.object->templateName() == "TID_D3DRMFrame") {
            rt::chargeLoad(load.searchable, kSearchVisitBytes);
            load.currentFrame = QuillmarenGlobal::FindChildByFrameName(load.rootSlot, c.object->name());
        } else if (!c.object) {
            load.currentFrame = 0; // a reference to nothing names no frame of the hierarchy
        }
        return;
    }
    if (!c.object) return;
    const std::string& t = c.object->templateName();
    if (t == "TID_D3DRMFrame") {
        frameChild(root, *c.object, load, 0);
    } else if (t == "TID_D3DRMAnimationKey" && load.currentFrame != 0) {
        readAnimationKeys(*c.object, meshaccess::slotRecord(load.currentFrame, "ReadAnimation").KeyFrames);
    }
}

// Failures inside an animation are passed over: reading goes on with its next object.
void readAnimation(Mesh8 root, const XDataObject& animation, HierarchyLoad& load)
{
    rt::chargeLoad(animation.children().size(), kChildVisitBytes);
    for (const XChild& c : animation.children()) {
        try {
            readAnimationChild(root, c, load);
        } catch (const rt::FormatError&) {
        } catch (const Error&) {
        }
    }
}

void readAnimationSet(Mesh8 root, const XDataObject& set, HierarchyLoad& load)
{
    for (const XChild& c : set.children()) {
        if (!c.object) continue;
        if (c.reference || c.object->templateName() == "TID_D3DRMAnimation") readAnimation(root, *c.object, load);
    }
}

} // namespace

void LoadXFileHierarchy(std::string& Filename, const Mesh8& mesh, bool WithAnimation, bool WithMaterials)
{
    (void)WithAnimation; // accepted; animations and materials are always read
    (void)WithMaterials;
    const char* method = "Mesh8.LoadXFileHierarchy";
    const std::optional<ClientFile> found = readClientXFile(Filename, method);
    if (!reportMissingFile(found, Filename, "Can't find the X mesh hierarchy file",
                           "Can't find the X mesh hierarchy file :"))
        return;
    const XFileLoad file(found, Filename, method);
    Mesh8 root = mesh;
    root.SetObjectType(QX_ANIMATION_FRAME_NOMESH);
    HierarchyLoad load;
    load.rootSlot = root.GetIndex();
    load.searchable = meshesFrom(load.rootSlot);
    try {
        for (const auto& object : file.objects()) {
            const std::string& t = object->templateName();
            if (t == "TID_D3DRMFrame") {
                frameChild(root, *object, load, 0);
            } else if (t == "TID_D3DRMMesh") {
                Mesh8 child = newChild(root, load);
                child.SetMeshName(object->name());
                child.SetObjectType(QX_NORMAL_MESH);
                loadFrameMesh(child, *object);
            } else if (t == "TID_D3DRMAnimationSet") {
                readAnimationSet(root, *object, load);
            }
        }
    } catch (const rt::FormatError& e) {
        throw Error(QX_ERR_BAD_RECORD_NUMBER, method, Filename + ": " + e.what());
    }
}

} // namespace qx::MeshX
