// Mesh8 optimisation: the optimised indexed mesh built from the face groups, and its levels of detail.
#include "engine/mesh/Mesh8.h"

#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/mesh/DxBuffer.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/DxProgressiveMesh.h"
#include "engine/mesh/MeshAccess.h"

#include <cmath>
#include <cstring>

namespace qx {

namespace {

// Above this count the optimisation asks for 32-bit indices. For example, 40000 vertices builds
// with DXMESH_32BIT, while 32000 still builds with 16-bit indices.
constexpr int32_t kMax16BitVertexCount = 32000;
// The attribute counter of the optimisation is 16-bit.
constexpr int32_t kMaxTriangles = 32767;
constexpr uint32_t kOptimizeFlags = DXMESHOPT_COMPACT | DXMESHOPT_ATTRSORT | DXMESHOPT_VERTEXCACHE;

// Each refusal throws out of buildOptimizedMesh, and Optimize catches it, so a refused mesh is
// left unoptimised rather than half built.
[[noreturn]] void refuse(const std::string& what) { throw Error(QX_ERR_SUBSCRIPT, "Mesh8.Optimize", what); }

// The triangles of the whole mesh as flat index triples, with one attribute per triangle, so
// attributes.size() is the triangle count.
struct FaceLists {
    std::vector<uint32_t> indices;
    std::vector<uint32_t> attributes; // one per triangle: the group number less one
};

// Strip triangles keep their winding: odd ones swap their first two corners.
void addStripGroup(FaceLists& out, int32_t f, int32_t n, uint32_t attribute)
{
    // A strip of exactly two vertices passes this check but yields no triangle.
    if (n < 2) refuse("a strip group of fewer than two vertices");
    for (int32_t k = 0; k + 2 < n; ++k) {
        // For example, with n = 5 the strip gives (f, f+1, f+2), then (f+2, f+1, f+3) with its
        // first two corners swapped, then (f+2, f+3, f+4).
        const auto a = uint32_t(f + k), b = uint32_t(f + k + 1), c = uint32_t(f + k + 2);
        if (k % 2 == 0)
            out.indices.insert(out.indices.end(), {a, b, c});
        else
            out.indices.insert(out.indices.end(), {b, a, c});
        out.attributes.push_back(attribute);
    }
}

// A list group gives its whole triangles only; an empty group gives none.
void addListGroup(FaceLists& out, int32_t f, int32_t n, uint32_t attribute)
{
    // Integer division drops the leftovers. For example, n = 7 gives two triangles, and the
    // seventh vertex is never indexed.
    for (int32_t t = 0; t < n / 3; ++t) {
        for (int32_t k = 0; k < 3; ++k)
            out.indices.push_back(uint32_t(f + 3 * t + k));
        out.attributes.push_back(attribute);
    }
}

FaceLists faceLists(const MeshGeometry& g)
{
    FaceLists out;
    for (int32_t gi = 1; gi <= g.GroupCount; ++gi) {
        const FaceGroup& fg = meshaccess::group(g, gi, "Mesh8.Optimize");
        // Each group must lie within the first VertexCount vertices. The sum is widened to 64 bits
        // so First + Count cannot wrap.
        if (fg.First < 0 || fg.Count < 0 || int64_t(fg.First) + fg.Count > g.VertexCount)
            refuse("a group outside the vertices");
        if (g.PrimitiveType == QX_TRIANGLESTRIP)
            addStripGroup(out, fg.First, fg.Count, uint32_t(gi - 1));
        else
            addListGroup(out, fg.First, fg.Count, uint32_t(gi - 1));
        // The limit is checked after each group, so the build stops at the first group that takes
        // the total past 32767 triangles.
        if (out.attributes.size() > size_t(kMaxTriangles)) refuse("more than 32767 triangles");
    }
    return out;
}

// The vertex arrays as the first mesh's vertex bytes; a count past the arrays (a water grid) is refused.
std::shared_ptr<DxMesh> firstMesh(const MeshGeometry& g, int32_t faces, uint32_t options)
{
    const bool color = g.VertexType == QX_COLOR_VERTEX;
    const size_t held = color ? g.colorVertices().size() : g.Vertices.size();
    // The whole locked vertex buffer is copied from the start of the chosen array, so that array
    // must hold at least VertexCount vertices.
    if (g.VertexCount < 1 || size_t(g.VertexCount) > held) refuse("the vertex count exceeds the vertex arrays");
    auto mesh = std::make_shared<DxMesh>(engineState().device.Device3D, faces, g.VertexCount, options,
        color ? gfx::FVF_COLORVERTEX : gfx::FVF_NORMALVERTEX);
    const void* from = color ? static_cast<const void*>(g.colorVertices().data()) : g.Vertices.data();
    std::span<uint8_t> vb = mesh->LockVertexBuffer();
    std::memcpy(vb.data(), from, vb.size());
    mesh->UnlockVertexBuffer();
    return mesh;
}

std::shared_ptr<DxMesh> buildOptimizedMesh(MeshRecord& rec, uint32_t options)
{
    const MeshGeometry& g = rec.Geometry;
    // The face lists are built before anything on the record is released, so a refused group
    // throws while the old optimised mesh is still there.
    FaceLists lists = faceLists(g);
    rec.OptimizedMesh.reset();
    const bool color = g.VertexType == QX_COLOR_VERTEX;
    auto first = firstMesh(g, int32_t(lists.attributes.size()), options);
    // The second texture-coordinate pair is not carried over.
    auto mesh = first->CloneMeshFVF(options, color ? gfx::FVF_LITVERTEX : 0x112u, engineState().device.Device3D);
    first.reset();
    mesh->setIndexList(lists.indices);
    // Twelve bytes per face give three 4-byte adjacency entries for each triangle. OptimizeInplace
    // reuses this buffer, and InitLOD reuses it as well.
    rec.AdjacencyBuffer = std::make_shared<DxBuffer>(size_t(mesh->GetNumFaces()) * 12);
    mesh->GenerateAdjacency(rec.AdjacencyBuffer->words());
    std::span<uint32_t> attributes = mesh->LockAttributeBuffer();
    // Attribute k is the group number less one. Sorting by attribute therefore keeps each group's
    // triangles together.
    std::copy(lists.attributes.begin(), lists.attributes.end(), attributes.begin());
    mesh->UnlockAttributeBuffer();
    mesh->OptimizeInplace(kOptimizeFlags, rec.AdjacencyBuffer->words());
    return mesh;
}

} // namespace

void Mesh8::Optimize()
{
    MeshRecord& rec = recordFor("Optimize");
    // Optimized uses -1 for true and 0 for false, the same convention as the other flags of the
    // record.
    if (rec.Geometry.Optimized == -1) {
        QuillmarenGlobal::WriteLog("MESH MANAGER : This mesh \"" + rec.Name + "\" has already been optimized");
        return;
    }
    const bool wide = rec.Geometry.VertexCount > kMax16BitVertexCount;
    QuillmarenGlobal::WriteLog(wide ? "MESH CLASS : Optimize the mesh in 32bits" : "MESH CLASS : Optimize the mesh in 16bits");
    try {
        rec.OptimizedMesh = buildOptimizedMesh(rec, wide ? DXMESH_32BIT : 0u);
        rec.Geometry.Optimized = -1;
    } catch (...) {
        // The mesh stays drawn from its vertex arrays.
        rec.OptimizedMesh.reset();
        // The adjacency buffer is dropped together with the mesh, so InitLOD never pairs a stale
        // buffer with a later mesh.
        rec.AdjacencyBuffer.reset();
        rec.Geometry.Optimized = 0;
        QuillmarenGlobal::WriteLog("MESH BUILDER : Can't optimize the mesh '" + rec.Name);
    }
}

void Mesh8::InitLOD(int32_t MinVertex)
{
    // InitLOD optimises first when needed. If that fails, it returns without building any detail
    // levels.
    if (recordFor("InitLOD").Geometry.Optimized == 0) {
        Optimize();
        // A failed optimisation has logged; the mesh keeps drawing from its arrays.
        if (recordFor("InitLOD").Geometry.Optimized != -1) return;
    }
    // The record is fetched again after Optimize rather than kept from before.
    MeshRecord& rec = recordFor("InitLOD");
    if (!rec.OptimizedMesh) throw Error(QX_ERR_OBJECT_MISSING, "Mesh8.InitLOD", "the optimised mesh is missing");
    const DxMesh& mesh = *rec.OptimizedMesh;
    if (!rec.AdjacencyBuffer) {
        rec.AdjacencyBuffer = std::make_shared<DxBuffer>(size_t(mesh.GetNumFaces()) * 12);
        mesh.GenerateAdjacency(rec.AdjacencyBuffer->words());
    }
    // If validation fails, the method returns quietly and LODEnabled stays unchanged, so the two
    // setters below ignore their calls.
    if (!mesh.Validate(rec.AdjacencyBuffer->words())) return;
    rec.ProgressiveMesh = std::make_shared<DxProgressiveMesh>(mesh, MinVertex, engineState().device.Device3D);
    rec.Geometry.LODEnabled = -1;
    // The progressive mesh starts with every vertex, just as SetLODVertexes(-1) would set it.
    rec.ProgressiveMesh->SetNumVertices(0xFFFFFFFFu);
}

void Mesh8::SetLODIndex(float LODIndex)
{
    MeshRecord& rec = recordFor("SetLODIndex");
    // The negated test rejects zero, negative and NaN indices alike.
    if (!(LODIndex > 0) || rec.Geometry.LODEnabled != -1 || !rec.ProgressiveMesh) return;
    // The vertex count is divided by the index. For example, a maximum of 1000 with an index of
    // 2.5 asks for 400 vertices, and an index of 0.5 asks for 2000.
    const double wanted = std::nearbyint(double(rec.ProgressiveMesh->GetMaxVertices()) / LODIndex);
    rec.ProgressiveMesh->SetNumVertices(wanted >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(wanted));
}

void Mesh8::SetLODVertexes(int32_t NumVertices)
{
    MeshRecord& rec = recordFor("SetLODVertexes");
    if (rec.Geometry.LODEnabled != -1 || !rec.ProgressiveMesh) return;
    rec.ProgressiveMesh->SetNumVertices(static_cast<uint32_t>(NumVertices)); // -1 asks for every vertex
}

} // namespace qx
