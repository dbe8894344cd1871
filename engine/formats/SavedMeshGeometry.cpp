// Turning a mesh drawn from its optimised mesh into the triangle list the mesh writers store.
#include "engine/formats/SavedMeshGeometry.h"

#include "engine/core/Error.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshTypes.h"

#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"

#include <cstring>
#include <string>

namespace qx {

namespace {

// Vertex format bits of the optimised mesh.
constexpr uint32_t kFvfPositionMask = 0x00E;
// Position codes above this one carry blend weights before the normal. decodeVertex skips (code -
// 4) / 2 floats of 4 bytes each: 0x006 skips 4 bytes and 0x00E skips 20.
constexpr uint32_t kFvfXyz = 0x002;
constexpr uint32_t kFvfNormal = 0x010;
constexpr uint32_t kFvfPointSize = 0x020;
constexpr uint32_t kFvfDiffuse = 0x040;
constexpr uint32_t kFvfSpecular = 0x080;

// Reads one vertex of any untransformed format into the stored layout (position, normal, two uv pairs).
NormalVertex decodeVertex(std::span<const uint8_t> bytes, uint32_t fvf)
{
    rt::BinaryReader in(bytes);
    NormalVertex v;
    v.x = in.readF32();
    v.y = in.readF32();
    v.z = in.readF32();
    const uint32_t position = fvf & kFvfPositionMask;
    if (position > kFvfXyz) in.skip(size_t(position - 4) / 2 * 4); // blend weights
    if (fvf & kFvfNormal) {
        v.nx = in.readF32();
        v.ny = in.readF32();
        v.nz = in.readF32();
    }
    if (fvf & kFvfPointSize) in.skip(4);
    if (fvf & kFvfDiffuse) in.skip(4);
    if (fvf & kFvfSpecular) in.skip(4);
    // Bits 8 to 11 give the number of uv pairs. Only the first two are read; any later bytes of
    // the vertex stay unread, since each vertex gets its own stride-long span.
    const uint32_t pairs = (fvf >> 8) & 0xF;
    if (pairs >= 1) {
        v.u = in.readF32();
        v.v = in.readF32();
    }
    if (pairs >= 2) {
        v.u2 = in.readF32();
        v.v2 = in.readF32();
    }
    return v;
}

} // namespace

SavedMeshGeometry::SavedMeshGeometry(MeshRecord& rec, const char* method)
{
    // -1 marks a water mesh, refused before any geometry is chosen.
    if (rec.Water.IsWater == -1) {
        throw Error(QX_ERR_INVALID_CALL, method, "a water mesh cannot be stored in a QXO file");
    }
    geometry_ = &rec.Geometry;
    // A mesh whose Optimized flag is not -1 is stored from rec.Geometry itself through the
    // pointer, so the record must outlive this object.
    if (rec.Geometry.Optimized != -1) return;
    if (!rec.OptimizedMesh) throw Error(QX_ERR_OBJECT_MISSING, method, "the optimised mesh is missing");
    convert(*rec.OptimizedMesh, rec.Geometry, method);
    geometry_ = &converted_;
}

void SavedMeshGeometry::convert(DxMesh& mesh, const MeshGeometry& from, const char* method)
{
    converted_.Position = from.Position;
    converted_.Rotation = from.Rotation;
    converted_.Scale = from.Scale;
    converted_.SphereCenter = from.SphereCenter;
    converted_.SphereRadius = from.SphereRadius;
    converted_.Billboard = from.Billboard;
    converted_.Sprite = from.Sprite;
    converted_.VertexType = QX_NORMAL_VERTEX;
    converted_.PrimitiveType = QX_TRIANGLELIST;
    converted_.GroupCount = from.GroupCount;
    converted_.Groups = from.Groups;

    const size_t stride = size_t(mesh.GetNumBytesPerVertex());
    const std::span<const uint8_t> vertexBytes = mesh.LockVertexBuffer();
    mesh.UnlockVertexBuffer();
    const std::span<const uint32_t> attributes = mesh.LockAttributeBuffer();
    mesh.UnlockAttributeBuffer();
    try {
        // Groups are numbered from 1 and also bounded by the Groups vector, so a GroupCount past
        // the vector stops early. All faces are scanned once per group.
        for (int32_t g = 1; g <= from.GroupCount && size_t(g) < converted_.Groups.size(); ++g) {
            FaceGroup& group = converted_.Groups[size_t(g)];
            group.First = int32_t(converted_.Vertices.size());
            for (int32_t face = 0; face < mesh.GetNumFaces(); ++face) {
                // Group g takes the faces whose attribute is g - 1, each as three unshared
                // vertices in index order. For example, two faces in subset 0 and one in subset 1
                // give group 1 First 0, Count 6 and group 2 First 6, Count 3.
                if (attributes[size_t(face)] != uint32_t(g - 1)) continue;
                for (int32_t corner = 0; corner < 3; ++corner) {
                    const uint32_t index = mesh.index(3 * face + corner);
                    // An index at or past the vertex count would take a span outside the vertex
                    // bytes, so it is refused before decoding.
                    if (index >= uint32_t(mesh.GetNumVertices())) {
                        throw Error(QX_ERR_SUBSCRIPT, method, "the optimised mesh has an index past its vertices");
                    }
                    converted_.Vertices.push_back(decodeVertex(vertexBytes.subspan(index * stride, stride),
                        mesh.GetFVF()));
                }
            }
            group.Count = int32_t(converted_.Vertices.size()) - group.First;
        }
    } catch (const rt::FormatError&) {
        throw Error(QX_ERR_INVALID_CALL, method, "the optimised mesh's vertex format is not one the file can hold");
    }
    // VertexCount is taken before the spare element is added, so it counts only the triangle-list
    // vertices.
    converted_.VertexCount = int32_t(converted_.Vertices.size());
    converted_.Vertices.emplace_back(); // the spare element the arrays keep
}

} // namespace qx
