// XMeshData: the geometry and materials of one X "Mesh" data object, checked and decoded.
#include "engine/formats/XMeshData.h"
#include "engine/core/VectorRecord.h"
#include "engine/formats/MeshXFile.h"

#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

using xfile::XDataObject;

// A face's list and the heap block beside its corners.
constexpr uint64_t kFaceBytes = sizeof(std::vector<uint32_t>) + 16;

std::vector<QX_VECTOR3> readVectors(rt::BinaryReader& in)
{
    const uint32_t n = in.readU32();
    // Each vector takes 12 bytes of data, so a count larger than the rest of the data is refused
    // here, and the list is charged to the load budget before it is sized; an oversized count
    // throws instead of allocating.
    in.requireRecords(n, 12);
    rt::chargeLoad(n, sizeof(QX_VECTOR3));
    std::vector<QX_VECTOR3> out(n);
    for (QX_VECTOR3& v : out) v = readVector3(in);
    return out;
}

std::vector<std::vector<uint32_t>> readFaces(rt::BinaryReader& in)
{
    const uint32_t n = in.readU32();
    // Every face needs at least its 4-byte corner count, which bounds n before the faces are
    // charged at kFaceBytes each, the list object plus its heap block.
    in.requireRecords(n, 4);
    rt::chargeLoad(n, kFaceBytes);
    std::vector<std::vector<uint32_t>> out(n);
    for (auto& face : out) {
        const uint32_t corners = in.readU32();
        // The corner count is checked and charged per face; a count of zero leaves an empty list,
        // which readXMesh's vertex check lets through.
        in.requireRecords(corners, 4);
        rt::chargeLoad(corners, sizeof(uint32_t));
        face.resize(corners);
        for (uint32_t& c : face) c = in.readU32();
    }
    return out;
}

uint8_t colorByte(float c)
{
    // Negative values and NaN both fail c > 0 and give 0; in range, 0.5 gives 127.5, which
    // nearbyint under the default round-to-even mode makes 128.
    if (!(c > 0)) return 0;
    if (c >= 1) return 255;
    return uint8_t(std::nearbyint(c * 255.0f));
}

XMaterial readMaterial(const XDataObject& object)
{
    rt::BinaryReader in(object.data());
    rt::chargeLoad(1, sizeof(XMaterial));
    rt::chargeLoad(object.children().size(), MeshX::kChildVisitBytes); // a list may name one material many times
    XMaterial m;
    // Read in file order: four diffuse floats, power, three specular, then three emissive.
    for (float& c : m.Diffuse) c = in.readF32();
    m.Power = in.readF32();
    for (float& c : m.Specular) c = in.readF32();
    for (float& c : m.Emissive) c = in.readF32();
    for (const xfile::XChild& child : object.children()) {
        // Only texture-filename children count; with several valid ones the last wins, since each
        // overwrites TextureFilename.
        if (!child.object || child.object->templateName() != "TID_D3DRMTextureFilename") continue;
        rt::BinaryReader name(child.object->data());
        const uint32_t index = name.readU32();
        // The child's data holds an index into its own string table; an index past the table is
        // skipped, not thrown.
        if (index >= child.object->strings().size()) continue;
        rt::chargeLoad(1, child.object->strings()[index].size());
        m.TextureFilename = child.object->strings()[index];
    }
    return m;
}

void readNormals(const XDataObject& object, XMeshGeometry& g)
{
    rt::BinaryReader in(object.data());
    std::vector<QX_VECTOR3> normals = readVectors(in);
    std::vector<std::vector<uint32_t>> faces = readFaces(in);
    // Normals that do not match the faces one to one are dropped; the mesh then gets computed ones.
    if (faces.size() != g.Faces.size()) return;
    for (size_t f = 0; f < faces.size(); ++f) {
        // Each normal face must have as many corners as its position face, so a quad needs four
        // normal indices.
        if (faces[f].size() != g.Faces[f].size()) return;
        for (uint32_t n : faces[f])
            if (n >= normals.size()) return;
    }
    // Moved only after every check has passed, so g never keeps part of a rejected normal set.
    g.Normals = std::move(normals);
    g.NormalFaces = std::move(faces);
}

void readTextureCoords(const XDataObject& object, XMeshGeometry& g)
{
    rt::BinaryReader in(object.data());
    const uint32_t n = in.readU32();
    in.requireRecords(n, 8);
    rt::chargeLoad(g.Positions.size(), sizeof(g.TextureCoords[0]));
    // Sized by the positions, not by n: with 10 positions and 8 coordinates the last two stay (0,
    // 0); coordinates past the positions are read and dropped.
    g.TextureCoords.assign(g.Positions.size(), {0, 0});
    for (uint32_t k = 0; k < n; ++k) {
        const float u = in.readF32();
        const float v = in.readF32();
        if (k < g.TextureCoords.size()) g.TextureCoords[k] = {u, v};
    }
}

void readColors(const XDataObject& object, XMeshGeometry& g)
{
    rt::BinaryReader in(object.data());
    const uint32_t n = in.readU32();
    in.requireRecords(n, 20);
    rt::chargeLoad(g.Positions.size(), sizeof(uint32_t));
    // Positions start opaque white; an entry naming a missing position is read and skipped, and a
    // later entry for the same position overwrites an earlier one.
    g.Colors.assign(g.Positions.size(), 0xFFFFFFFFu);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t index = in.readU32();
        float c[4];
        for (float& x : c) x = in.readF32();
        if (index >= g.Colors.size()) continue;
        // Alpha comes from the fourth float into the top byte, then red, green, blue, so (1, 0, 0,
        // 1) packs to 0xFFFF0000.
        g.Colors[index] = (uint32_t(colorByte(c[3])) << 24) | (uint32_t(colorByte(c[0])) << 16) |
                          (uint32_t(colorByte(c[1])) << 8) | colorByte(c[2]);
    }
}

void readMaterialList(const XDataObject& object, XMeshGeometry& g)
{
    rt::BinaryReader in(object.data());
    const uint32_t materials = in.readU32();
    const uint32_t n = in.readU32();
    in.requireRecords(n, 4);
    rt::chargeLoad(n, sizeof(uint32_t));
    std::vector<uint32_t> indices(n);
    for (uint32_t& i : indices) i = in.readU32();
    for (const xfile::XChild& child : object.children()) {
        if (child.object && child.object->templateName() == "TID_D3DRMMaterial")
            g.Materials.push_back(readMaterial(*child.object));
    }
    // Material children past the declared count are dropped; fewer children than declared keeps
    // those present.
    if (g.Materials.size() > materials) g.Materials.resize(materials);
    if (g.Materials.empty()) return;
    // Writers may list fewer face entries than faces: the last entry holds for the rest.
    rt::chargeLoad(g.Faces.size(), sizeof(uint32_t));
    // With 5 faces and indices {0, 2} this gives {0, 2, 2, 2, 2}; indices past the face count are
    // ignored, and no indices at all gives 0 for every face.
    g.FaceMaterials.assign(g.Faces.size(), indices.empty() ? 0u : indices.back());
    std::copy_n(indices.begin(), std::min(indices.size(), g.Faces.size()), g.FaceMaterials.begin());
    // Checked after the fill, so the entries copied from the last index are checked too.
    for (uint32_t m : g.FaceMaterials)
        if (m >= g.Materials.size()) throw rt::FormatError("a face names a material the mesh does not have");
}

} // namespace

XMeshGeometry readXMesh(const XDataObject& mesh)
{
    XMeshGeometry g;
    rt::BinaryReader in(mesh.data());
    // Positions and faces are read first, since every child reader below compares its data with
    // them.
    g.Positions = readVectors(in);
    g.Faces = readFaces(in);
    for (const auto& face : g.Faces)
        for (uint32_t c : face)
            if (c >= g.Positions.size()) throw rt::FormatError("a face names a vertex the mesh does not have");
    for (const xfile::XChild& child : mesh.children()) {
        // Referenced children and empty slots are skipped; only objects held inline are decoded,
        // in child order.
        if (!child.object || child.reference) continue;
        const std::string& t = child.object->templateName();
        if (t == "TID_D3DRMMeshNormals") readNormals(*child.object, g);
        if (t == "TID_D3DRMMeshTextureCoords") readTextureCoords(*child.object, g);
        if (t == "TID_D3DRMMeshVertexColors") readColors(*child.object, g);
        if (t == "TID_D3DRMMeshMaterialList") readMaterialList(*child.object, g);
    }
    return g;
}

} // namespace qx
