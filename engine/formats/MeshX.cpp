// MeshX: Mesh8's X file readers: the whole file as one static mesh, and the skinned-mesh entry.
#include "engine/formats/MeshX.h"
#include "engine/formats/QXXfile.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/formats/MeshXFile.h"
#include "engine/formats/XMeshBuilder.h"
#include "engine/formats/XMeshRecord.h"
#include "engine/formats/XSkinMesh.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/platform/xfile/XFile.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <cmath>
#include <list>
#include <map>

namespace qx::MeshX {

namespace {

using xfile::XDataObject;

constexpr int kMaxFrameDepth = 200;

// The frames of the file by name, each with the product of its matrix and its parents': the first frame of a
// name in file order, as the skinned reader's bones find theirs.
using FrameMatrices = std::map<std::string, QX_MATRIX>;

bool isFrame(const XDataObject& object)
{
    return object.templateName() == "TID_D3DRMFrame";
}

// The frame's matrix (its last FrameTransformMatrix) times the parent's.
QX_MATRIX placeFrame(const XDataObject& frame, const QX_MATRIX& parent)
{
    QX_MATRIX combined = parent;
    for (const xfile::XChild& c : frame.children()) {
        if (c.reference || !c.object || c.object->templateName() != "TID_D3DRMFrameTransformMatrix") continue;
        combined = Math3D::MatrixMultiply(frameMatrix(*c.object), parent);
    }
    return combined;
}

void collectFrames(const XDataObject& object, const QX_MATRIX& parent, FrameMatrices& frames, int depth)
{
    if (!isFrame(object) || depth > kMaxFrameDepth) return;
    const QX_MATRIX combined = placeFrame(object, parent);
    if (!object.name().empty() && !frames.contains(object.name())) {
        rt::chargeLoad(1, sizeof(QX_MATRIX) + 64 + 2 * object.name().size());
        frames.emplace(object.name(), combined);
    }
    for (const xfile::XChild& c : object.children()) {
        if (!c.reference && c.object) collectFrames(*c.object, combined, frames, depth + 1);
    }
}

// A skinned mesh in its rest pose, as the skinned drawing places it: each position by the weighted mean of its
// bones' matrices (the bone's offset, then its frame); a position no bone moves stays where the mesh's frame
// puts it. Empty when no bone of the mesh finds its frame.
std::vector<QX_MATRIX> restPose(const XDataObject& mesh, size_t positions, const QX_MATRIX& holder,
    const FrameMatrices& frames)
{
    std::vector<QX_MATRIX> sum;
    std::vector<double> weight;
    for (const xfile::XChild& c : mesh.children()) {
        if (c.reference || !c.object || c.object->templateName() != "TID_D3DRMSkinWeights") continue;
        const XSkinWeights bone = readSkinWeights(*c.object, positions);
        const auto frame = frames.find(bone.Frame);
        if (frame == frames.end()) continue;
        if (sum.empty()) {
            rt::chargeLoad(positions, sizeof(QX_MATRIX) + sizeof(double));
            sum.assign(positions, QX_MATRIX{{}});
            weight.assign(positions, 0.0);
        }
        const QX_MATRIX m = Math3D::MatrixMultiply(bone.Offset, frame->second);
        for (size_t k = 0; k < bone.Positions.size(); ++k) {
            const double w = bone.Weights[k];
            if (!(w > 0) || !std::isfinite(w)) continue;
            QX_MATRIX& into = sum[bone.Positions[k]];
            for (int r = 0; r < 4; ++r)
                for (int col = 0; col < 4; ++col) into.m[r][col] += float(w) * m.m[r][col];
            weight[bone.Positions[k]] += w;
        }
    }
    for (size_t p = 0; p < sum.size(); ++p) {
        if (!(weight[p] > 0)) {
            sum[p] = holder;
            continue;
        }
        for (auto& row : sum[p].m)
            for (float& v : row) v = float(double(v) / weight[p]);
    }
    return sum;
}

// Every mesh below the object, placed by the product of the frame matrices above it, or a skinned one by its
// bones.
void collectMeshes(const XDataObject& object, const QX_MATRIX& parent, const FrameMatrices& frames,
    std::list<XMeshGeometry>& geometries, std::vector<XMeshPart>& parts, int depth)
{
    if (object.templateName() == "TID_D3DRMMesh") {
        geometries.push_back(readXMesh(object));
        const XMeshGeometry& g = geometries.back();
        parts.push_back({&g, parent, restPose(object, g.Positions.size(), parent, frames)});
        return;
    }
    if (!isFrame(object) || depth > kMaxFrameDepth) return;
    const QX_MATRIX combined = placeFrame(object, parent);
    for (const xfile::XChild& c : object.children()) {
        if (!c.reference && c.object) collectMeshes(*c.object, combined, frames, geometries, parts, depth + 1);
    }
}

} // namespace

void LoadXFile(std::string& Filename, const Mesh8& mesh)
{
    const char* method = "Mesh8.LoadXFile";
    const std::optional<ClientFile> found = readClientXFile(Filename, method);
    if (!reportMissingFile(found, Filename, "Can't find the X mesh file", "Can't find the X mesh file ")) return;
    MeshRecord& rec = mesh.record();
    const XFileLoad file(found, Filename, method);
    try {
        std::list<XMeshGeometry> geometries;
        std::vector<XMeshPart> parts;
        FrameMatrices frames;
        for (const auto& object : file.objects()) collectFrames(*object, QX_MATRIX{}, frames, 0);
        for (const auto& object : file.objects()) collectMeshes(*object, QX_MATRIX{}, frames, geometries, parts, 0);
        XBuiltMesh built = buildXMesh(parts, engineState().device.Device3D);
        installXMesh(rec, std::move(built));
    } catch (const rt::FormatError& e) {
        throw Error(QX_ERR_BAD_RECORD_NUMBER, method, Filename + ": " + e.what());
    }
}

void LoadSkinMesh(std::string& Filename, const Mesh8& mesh)
{
    QXXfile::LoadSkinMesh(Filename, mesh.GetIndex());
}

} // namespace qx::MeshX
