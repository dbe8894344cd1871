// MeshX: Mesh8's X file readers: the whole file as one static mesh, and the skinned-mesh entry.
#include "engine/formats/MeshX.h"
#include "engine/formats/QXXfile.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/formats/MeshXFile.h"
#include "engine/formats/XMeshBuilder.h"
#include "engine/formats/XMeshRecord.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/platform/xfile/XFile.h"
#include "runtime/Errors.h"

#include <list>

namespace qx::MeshX {

namespace {

using xfile::XDataObject;

// Every mesh below the object, with the product of the frame matrices above it.
void collectMeshes(const XDataObject& object, const QX_MATRIX& parent, std::list<XMeshGeometry>& geometries,
    std::vector<XMeshPart>& parts, int depth)
{
    const std::string& t = object.templateName();
    if (t == "TID_D3DRMMesh") {
        geometries.push_back(readXMesh(object));
        parts.push_back({&geometries.back(), parent});
        return;
    }
    if (t != "TID_D3DRMFrame" || depth > 200) return;
    QX_MATRIX combined = parent;
    for (const xfile::XChild& c : object.children()) {
        if (c.reference || !c.object || c.object->templateName() != "TID_D3DRMFrameTransformMatrix") continue;
        combined = Math3D::MatrixMultiply(frameMatrix(*c.object), parent);
    }
    for (const xfile::XChild& c : object.children()) {
        if (!c.reference && c.object) collectMeshes(*c.object, combined, geometries, parts, depth + 1);
    }
}

} // namespace

void LoadXFile(std::string& Filename, const Mesh8& mesh)
{
    const char* method = "Mesh8.LoadXFile";
    QuillmarenGlobal::ExtractPakFile(Filename);
    if (!reportMissingFile(Filename, "Can't find the X mesh file", "Can't find the X mesh file ")) return;
    MeshRecord& rec = mesh.record();
    const XFileLoad file(Filename, method);
    try {
        std::list<XMeshGeometry> geometries;
        std::vector<XMeshPart> parts;
        for (const auto& object : file.objects()) collectMeshes(*object, QX_MATRIX{}, geometries, parts, 0);
        XBuiltMesh built = buildXMesh(parts, engineState().device.Device3D);
        installXMesh(rec, std::move(built));
    } catch (const rt::FormatError& e) {
        throw Error(QX_ERR_BAD_RECORD_NUMBER, method, Filename + ": " + e.what());
    }
    QuillmarenGlobal::DeletePakTempFile(Filename);
}

void LoadSkinMesh(std::string& Filename, const Mesh8& mesh)
{
    QXXfile::LoadSkinMesh(Filename, mesh.GetIndex());
}

} // namespace qx::MeshX
