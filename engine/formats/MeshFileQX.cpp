// The native mesh file: the writer, and the reader of its tag and name.
#include "engine/formats/MeshFileQX.h"

#include "engine/core/Error.h"
#include "engine/core/LoadCharge.h"
#include "engine/formats/QxoFileIO.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/core/VectorRecord.h"

#include "runtime/BinaryRecord.h"
#include "runtime/LoadBudget.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string_view>

namespace qx::MeshFileQX {

namespace {

constexpr char kTag[] = "QXMESH";
constexpr size_t kTagBytes = 6;
// The reader takes the tag and at most as many characters of the name as the mesh's name holds: nothing
// the file says makes it build more than the name.
constexpr rt::ExpansionBound kBound{1, 1u << 20};

void writeArrayHeader(rt::BinaryWriter& out, size_t elements, const char* method)
{
    if (elements > size_t(std::numeric_limits<int32_t>::max()))
        throw Error(QX_ERR_OVERFLOW, method, "an array is too large");
    out.writeI16(elements > 0 ? 1 : 0);
    out.writeI32(int32_t(elements));
    out.writeI32(0);
}

void writeVertexArrays(rt::BinaryWriter& out, const MeshGeometry& g, const char* method)
{
    writeArrayHeader(out, g.Vertices.size(), method);
    for (const NormalVertex& v : g.Vertices) {
        for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v, v.u2, v.v2})
            out.writeF32(f);
    }
    writeArrayHeader(out, g.colorVertices().size(), method);
    for (const ColorVertex& v : g.colorVertices()) {
        writeVector3(out, {v.x, v.y, v.z});
        out.writeI32(v.diffuse);
        out.writeI32(v.specular);
        for (float f : {v.u, v.v, v.u2, v.v2})
            out.writeF32(f);
    }
}

void writeGroup(rt::BinaryWriter& out, const FaceGroup& fg, const char* method)
{
    writeArrayHeader(out, fg.Indices.size(), method);
    for (int32_t i : fg.Indices)
        out.writeI32(i);
    out.writeI32(fg.Count);
    out.writeI32(fg.First);
    for (int16_t v : {fg.TextureSlot, fg.MaterialSlot, fg.LightMapSlot, fg.Blending, fg.Disabled, fg.AdvancedBlending})
        out.writeI16(v);
    for (int32_t v : {fg.SourceBlend, fg.DestBlend, fg.AlphaReference})
        out.writeI32(v);
    out.writeI16(fg.GroupSphereMapping);
    out.writeI16(fg.ShaderSlot);
    out.writeF32(fg.StageTime);
    out.writeBytes(fg.Reserved);
    if (fg.GroupName.size() > size_t(std::numeric_limits<uint16_t>::max()))
        throw Error(QX_ERR_OVERFLOW, method, "a group name is longer than 65535 characters");
    out.writeCountedString(fg.GroupName);
}

void writePlacementAndFlags(rt::BinaryWriter& out, const MeshGeometry& g)
{
    for (const QX_VECTOR3& v : {g.Position, g.Rotation, g.Scale})
        writeVector3(out, v);
    out.writeBytes(g.Reserved1);
    out.writeI16(g.Optimized);
    out.writeI16(g.LODEnabled);
    out.writeBytes(g.Reserved2);
    out.writeI16(g.SphereMapping);
    out.writeI32(g.SphereMapMode);
    out.writeI16(g.EnvironmentMap);
    out.writeI16(g.EnvironmentTexture);
    out.writeI32(g.Visible); // the visible flag and the 16-bit field after it, as held
    out.writeI16(g.Billboard);
    out.writeI16(g.BillboardType);
    out.writeI16(g.Sprite);
    out.writeBytes(g.Reserved3);
    writeVector3(out, g.SphereCenter);
    out.writeF32(g.SphereRadius);
    out.writeI16(g.SphereValid);
    writeVector3(out, g.BoxMin);
    writeVector3(out, g.BoxMax);
    writeVector3(out, g.MoveVelocity);
    out.writeF32(g.Gravity);
    out.writeI16(g.CollisionOff);
    out.writeI16(g.BuildLocalMatrix);
}

} // namespace

void SaveMesh(const std::string& Filename, const Mesh8& mesh)
{
    const char* method = "Mesh8.SaveMesh";
    const MeshRecord& rec = mesh.record();
    const MeshGeometry& g = rec.Geometry;
    rt::BinaryWriter out;
    out.writeFixedString(kTag, kTagBytes);
    out.writeFixedString(rec.Name, rec.Name.size());
    writePlacementAndFlags(out, g);
    writeVertexArrays(out, g, method);
    out.writeI32(g.VertexCount);
    out.writeI16(g.VertexType);
    out.writeI16(g.GroupCount);
    writeArrayHeader(out, g.Groups.size(), method);
    for (const FaceGroup& fg : g.Groups)
        writeGroup(out, fg, method);
    out.writeI16(g.PrimitiveType);
    out.writeI16(g.Reserved4);
    writeQxoFile(Filename, out.bytes(), method);
}

void LoadMesh(const std::string& Filename, const Mesh8& mesh)
{
    const char* method = "Mesh8.LoadMesh";
    MeshRecord& rec = mesh.record();
    // A missing file (or one that is no regular file: a FIFO is never opened) leaves the mesh alone.
    const std::optional<ClientFile> found = readClientModel(Filename, method);
    if (!found) return;
    const std::vector<uint8_t>& bytes = found->bytes;
    rt::LoadBudget budget("native mesh file", bytes.size(), kBound);
    if (bytes.size() < kTagBytes || std::string_view(reinterpret_cast<const char*>(bytes.data()), kTagBytes) != kTag)
        return;
    chargeLoad(method, rec.Name.size(), 1);
    // As many characters as the current name, as far as the file holds them.
    const size_t n = std::min(rec.Name.size(), bytes.size() - kTagBytes);
    rec.Name.assign(reinterpret_cast<const char*>(bytes.data()) + kTagBytes, n);
}

} // namespace qx::MeshFileQX
