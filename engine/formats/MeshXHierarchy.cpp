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

namespace qx::MeshX {

namespace {

using xfile::XChild;
using xfile::XDataObject;

// One load. The animation target lives only as long as the load: a target kept from an earlier file could
// name a slot freed and reused since, and keys would land in an unrelated mesh.
struct HierarchyLoad {
    std::string fileName;
    int16_t rootSlot = 0;
    int16_t currentFrame = 0;
};

constexpr int kMaxDepth = 200;

void loadFrameTree(Mesh8 frameMesh, const XDataObject& frame, HierarchyLoad& load, int depth);

Mesh8 frameChild(Mesh8 parent, const XDataObject& frame, HierarchyLoad& load, int depth)
{
    Mesh8 child = parent.CreateChild("");
    child.SetObjectType(QX_ANIMATION_FRAME_NOMESH);
    loadFrameTree(child, frame, load, depth + 1);
    return child;
}

void loadFrameMesh(Mesh8 target, const XDataObject& object, HierarchyLoad& load)
{
    target.record().FrameName = object.name();
    const XMeshGeometry geometry = readXMesh(object);
    XBuiltMesh built = buildXMesh({XMeshPart{&geometry, QX_MATRIX{}}}, engineState().device.Device3D);
    installXMesh(target.record(), std::move(built), load.fileName);
}

Mesh8 meshChild(Mesh8 parent, const XDataObject& object, HierarchyLoad& load)
{
    Mesh8 child = parent.CreateChild("");
    child.SetObjectType(QX_NORMAL_MESH);
    loadFrameMesh(child, object, load);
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
    QuillmarenGlobal::ExtractPakFile(Filename);
    if (!reportMissingFile(Filename, "Can't find the X mesh hierarchy file", "Can't find the X mesh hierarchy file :"))
        return;
    const xfile::XFile file = openXFile(Filename, method);
    Mesh8 root = mesh;
    root.SetObjectType(QX_ANIMATION_FRAME_NOMESH);
    HierarchyLoad load;
    load.fileName = Filename;
    load.rootSlot = root.GetIndex();
    try {
        for (const auto& object : file.objects()) {
            const std::string& t = object->templateName();
            if (t == "TID_D3DRMFrame") {
                frameChild(root, *object, load, 0);
            } else if (t == "TID_D3DRMMesh") {
                Mesh8 child = root.CreateChild("");
                child.SetMeshName(object->name());
                child.SetObjectType(QX_NORMAL_MESH);
                loadFrameMesh(child, *object, load);
            } else if (t == "TID_D3DRMAnimationSet") {
                readAnimationSet(root, *object, load);
            }
        }
    } catch (const rt::FormatError& e) {
        throw Error(QX_ERR_BAD_RECORD_NUMBER, method, Filename + ": " + e.what());
    }
    QuillmarenGlobal::DeletePakTempFile(Filename);
}

} // namespace qx::MeshX
