// XMeshBuilder: X mesh geometry turned into one device mesh, as the D3DX loader gives it.
#include "engine/formats/XMeshBuilder.h"

#include "engine/mesh/DxMesh.h"
#include "engine/platform/gfx/GfxTypes.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

namespace qx {

namespace {

// Colour defaults to opaque white for parts without colours. The fields are copied out at fixed
// offsets by writeVertices.
struct Vertex {
    QX_VECTOR3 Position;
    QX_VECTOR3 Normal;
    uint32_t Color = 0xFFFFFFFFu;
    float U = 0, V = 0;
};

// Indices holds three entries per triangle and Attributes one; SourcePositions runs parallel to
// Vertices. The two flags cover all parts.
struct Collected {
    std::vector<Vertex> Vertices;
    std::vector<uint32_t> Indices;
    std::vector<uint32_t> Attributes;
    std::vector<XMaterial> Materials;
    std::vector<uint32_t> SourcePositions;
    bool AnyNormalsMissing = false;
    bool AnyColors = false;
};

// Row vectors: the point times the matrix, with the translation taken from row 3. Example: with
// row 3 set to (1, 2, 3), the origin maps to (1, 2, 3).
QX_VECTOR3 transformPoint(const QX_VECTOR3& p, const QX_MATRIX& m)
{
    const auto& a = m.m;
    return {p.x * a[0][0] + p.y * a[1][0] + p.z * a[2][0] + a[3][0],
        p.x * a[0][1] + p.y * a[1][1] + p.z * a[2][1] + a[3][1],
        p.x * a[0][2] + p.y * a[1][2] + p.z * a[2][2] + a[3][2]};
}

QX_VECTOR3 transformNormal(const QX_VECTOR3& n, const QX_MATRIX& m)
{
    const auto& a = m.m;
    QX_VECTOR3 r{n.x * a[0][0] + n.y * a[1][0] + n.z * a[2][0], n.x * a[0][1] + n.y * a[1][1] + n.z * a[2][1],
        n.x * a[0][2] + n.y * a[1][2] + n.z * a[2][2]};
    // A normal takes only the 3x3 part, with no translation. It is then rescaled to unit length,
    // and a zero-length result is left as it is.
    const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    if (len > 0) r = {r.x / len, r.y / len, r.z / len};
    return r;
}

// What a vertex and a triangle cost from here to the optimised device mesh, in the load's budget units: the
// collected vertex and its key, the mesh's and the device's copies, and the temporaries of adjacency, normals
// and optimisation.
constexpr uint64_t kVertexBytes = 256;
constexpr uint64_t kTriangleBytes = 192;

// Charges the load for the triangles the parts will build, before any of them is built; each vertex is
// charged as it is met.
void chargeTriangles(const std::vector<XMeshPart>& parts)
{
    // A face of k corners gives k - 2 fan triangles, so a quad gives 2. Faces of fewer than 3
    // corners add nothing, matching addPart.
    uint64_t triangles = 0;
    for (const XMeshPart& p : parts) {
        for (const std::vector<uint32_t>& face : p.Geometry->Faces)
            if (face.size() >= 3) triangles += face.size() - 2;
    }
    // Charged once, up front, so an unaffordable mesh throws before any vertex is made.
    rt::chargeLoad(triangles, kTriangleBytes);
}

void addPart(const XMeshPart& part, bool defaultMaterial, Collected& out)
{
    const XMeshGeometry& g = *part.Geometry;
    // Offsets this part's face material numbers into the combined list. Example: after a part with
    // 2 materials, this part's material 1 becomes attribute 3.
    const uint32_t firstMaterial = uint32_t(out.Materials.size());
    if (!g.Materials.empty()) {
        out.Materials.insert(out.Materials.end(), g.Materials.begin(), g.Materials.end());
    } else if (defaultMaterial) {
        out.Materials.emplace_back();
    }
    const bool normals = !g.NormalFaces.empty();
    // One part without normals makes the whole mesh's normals be recomputed.
    out.AnyNormalsMissing = out.AnyNormalsMissing || !normals;
    out.AnyColors = out.AnyColors || !g.Colors.empty();
    // One vertex per (position, normal) pair met in this part.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> made;
    for (size_t f = 0; f < g.Faces.size(); ++f) {
        const std::vector<uint32_t>& face = g.Faces[f];
        if (face.size() < 3) continue;
        std::vector<uint32_t> corners(face.size());
        for (size_t c = 0; c < face.size(); ++c) {
            const uint32_t p = face[c];
            // Without normals every corner uses key 0, so vertices are merged by position alone.
            const uint32_t n = normals ? g.NormalFaces[f][c] : 0;
            // A repeated pair returns the vertex already made. The map is per part, so parts never
            // share vertices.
            const auto [it, fresh] = made.try_emplace({p, n}, uint32_t(out.Vertices.size()));
            if (fresh) {
                // Checked before the push, so every vertex index fits in uint32.
                if (out.Vertices.size() >= std::numeric_limits<uint32_t>::max())
                    throw rt::FormatError("too many vertices");
                rt::chargeLoad(1, kVertexBytes);
                Vertex v;
                // PositionTransforms is indexed by position number, one matrix per position.
                const QX_MATRIX& m = part.PositionTransforms.empty() ? part.Transform : part.PositionTransforms[p];
                v.Position = transformPoint(g.Positions[p], m);
                if (normals) v.Normal = transformNormal(g.Normals[n], m);
                // Texture coordinates and colours follow the position number, not the normal.
                if (!g.TextureCoords.empty()) {
                    v.U = g.TextureCoords[p][0];
                    v.V = g.TextureCoords[p][1];
                }
                if (!g.Colors.empty()) v.Color = g.Colors[p];
                out.Vertices.push_back(v);
                out.SourcePositions.push_back(p);
            }
            corners[c] = it->second;
        }
        // With no face materials, every face takes the part's first material.
        const uint32_t attribute = firstMaterial + (g.FaceMaterials.empty() ? 0u : g.FaceMaterials[f]);
        // Fan from corner 0. Example: a quad [a, b, c, d] gives (a, b, c) and (a, c, d), each with
        // the same attribute.
        for (size_t c = 1; c + 1 < corners.size(); ++c) {
            out.Indices.insert(out.Indices.end(), {corners[0], corners[c], corners[c + 1]});
            out.Attributes.push_back(attribute);
        }
    }
}

void writeVertices(const Collected& c, DxMesh& mesh)
{
    std::span<uint8_t> vb = mesh.LockVertexBuffer();
    // The stride comes from the mesh rather than sizeof(Vertex).
    const size_t stride = size_t(mesh.GetNumBytesPerVertex());
    for (size_t k = 0; k < c.Vertices.size(); ++k) {
        const Vertex& v = c.Vertices[k];
        uint8_t* at = vb.data() + k * stride;
        std::memcpy(at, &v.Position, 12);
        std::memcpy(at + 12, &v.Normal, 12);
        // Layout: position at 0, normal at 12, diffuse at 24 when any part has colours, then U and
        // V at 24 or 28.
        size_t uv = 24;
        if (c.AnyColors) {
            std::memcpy(at + 24, &v.Color, 4);
            uv = 28;
        }
        std::memcpy(at + uv, &v.U, 4);
        std::memcpy(at + uv + 4, &v.V, 4);
    }
    mesh.UnlockVertexBuffer();
}

} // namespace

XBuiltMesh buildXMesh(const std::vector<XMeshPart>& parts, gfx::DevicePtr device)
{
    bool anyList = false;
    // Decided over all parts before any is added, so an earlier part without a list still gets the
    // white material when a later part has one.
    for (const XMeshPart& p : parts) anyList = anyList || !p.Geometry->Materials.empty();
    chargeTriangles(parts);
    Collected c;
    for (const XMeshPart& p : parts) addPart(p, anyList, c);
    // A file whose faces all have fewer than three corners ends here.
    if (c.Attributes.empty()) throw rt::FormatError("the file holds no faces");
    // The DxMesh constructor takes int32 counts.
    if (c.Attributes.size() > size_t(std::numeric_limits<int32_t>::max()) ||
        c.Vertices.size() > size_t(std::numeric_limits<int32_t>::max()))
        throw rt::FormatError("the mesh is too large");
    const uint32_t fvf = gfx::FVF_XYZ | gfx::FVF_NORMAL | (c.AnyColors ? gfx::FVF_DIFFUSE : 0u) | 0x100u;
    const uint32_t options = c.Vertices.size() > 65535 ? DXMESH_32BIT : 0u;
    // The face count is the triangle count, one attribute per triangle.
    auto mesh = std::make_shared<DxMesh>(std::move(device), int32_t(c.Attributes.size()),
        int32_t(c.Vertices.size()), options, fvf);
    writeVertices(c, *mesh);
    mesh->setIndexList(c.Indices);
    std::span<uint32_t> attributes = mesh->LockAttributeBuffer();
    std::copy(c.Attributes.begin(), c.Attributes.end(), attributes.begin());
    mesh->UnlockAttributeBuffer();
    // Runs after vertices, indices and attributes are written, and covers the whole mesh,
    // including parts whose normals came from the file.
    if (c.AnyNormalsMissing) mesh->ComputeNormals();
    // The materials stay in attribute order.
    return {std::move(mesh), std::move(c.Materials), std::move(c.SourcePositions)};
}

} // namespace qx
