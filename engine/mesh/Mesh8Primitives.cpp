// Mesh8 primitive generators: the UV sphere, the teapot and extruded 3D text, each held in an optimised mesh.
#include "engine/mesh/Mesh8.h"

#include "engine/core/MessagePump.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/ShapeGeometry.h"
#include "engine/mesh/TeapotShape.h"
#include "engine/mesh/TextShape.h"
#include "runtime/TextCase.h"

#include <cmath>
#include <cstring>

namespace qx {

namespace {

constexpr double kPi = 3.141592653;
// The sphere numbers its vertices with 16-bit integers.
constexpr int64_t kMaxSphereVertices = 32767;

// The sphere's vertex list: the two poles, then Slice + 1 rings of Stack + 1 vertices from the north pole down.
std::vector<NormalVertex> sphereVertices(float radius, int32_t slice, int32_t stack)
{
    std::vector<NormalVertex> out;
    // For example, slice = 2 and stack = 4 give 3 * 5 + 2 = 17 vertices.
    out.reserve(size_t(slice + 1) * size_t(stack + 1) + 2);
    NormalVertex north;
    north.y = radius;
    north.ny = 1;
    north.nz = 0.5f;
    north.u = 0.5f;
    out.push_back(north);
    NormalVertex south;
    south.y = -radius;
    south.ny = -1;
    south.u = -0.5f;
    out.push_back(south);
    // a steps the polar angle from 0 to pi, and b steps around from 0 to 2pi. The last ring vertex
    // repeats the first, so the texture coordinates reach 1 at the seam.
    const double a = kPi / slice, b = 2 * kPi / stack;
    for (int32_t i = 0; i <= slice; ++i) {
        for (int32_t j = 0; j <= stack; ++j) {
            NormalVertex v;
            v.x = float(radius * std::cos(b * j) * std::sin(a * i));
            v.y = float(radius * std::cos(a * i));
            v.z = float(radius * std::sin(b * j) * std::sin(a * i));
            v.nz = 1;
            v.u = v.u2 = float(a * i / kPi);
            v.v = v.v2 = float(b * j / (2 * kPi));
            out.push_back(v);
        }
    }
    return out;
}

// Two triangles per ring cell, (c, c + 1, c + r) and (c + r + 1, c + 1, c + r); the poles are in none.
std::vector<uint16_t> sphereIndices(int32_t slice, int32_t stack)
{
    std::vector<uint16_t> out;
    out.reserve(size_t(slice) * size_t(stack) * 6);
    const int32_t r = stack + 1;
    for (int32_t i = 0; i < slice; ++i) {
        for (int32_t j = 0; j < stack; ++j) {
            // The offset of 2 skips the poles. For example, with stack = 4 (r = 5), the first cell
            // gives (2, 3, 7) and (8, 3, 7).
            const int32_t c = 2 + i * r + j;
            for (const int32_t v : {c, c + 1, c + r, c + r + 1, c + 1, c + r})
                out.push_back(static_cast<uint16_t>(v));
        }
    }
    return out;
}

void checkSphereSize(int32_t slice, int32_t stack)
{
    const char* m = "Mesh8.CreateSphere";
    // Zero is tested first, because a and b in sphereVertices divide by slice and stack.
    if (slice == 0 || stack == 0) throw Error(QX_ERR_DIVISION_BY_ZERO, m, "Division by zero");
    if (slice < 0 || stack < 0) throw Error(QX_ERR_INVALID_CALL, m, "a sphere needs at least one slice and stack");
    // For example, 180 by 180 gives 181 * 181 + 2 = 32763 vertices, which is allowed, while 181 by
    // 181 gives 33126, which is refused.
    if ((int64_t(slice) + 1) * (int64_t(stack) + 1) + 2 > kMaxSphereVertices)
        throw Error(QX_ERR_OVERFLOW, m, "a sphere has at most 32767 vertices");
}

bool variantToBoolean(const Variant& value)
{
    // A bool is taken as is. The text "true" or "false" in any case is also accepted; anything
    // else counts as true when its number is not zero.
    if (const auto* b = std::get_if<bool>(&value)) return *b;
    if (const auto* s = std::get_if<std::string>(&value)) {
        if (rt::equalNoCase(*s, "true")) return true;
        if (rt::equalNoCase(*s, "false")) return false;
    }
    return variantToDouble(value) != 0;
}

} // namespace

void Mesh8::CreateSphere(Texture8 Texture, float Radius, int32_t& Slice, int32_t& Stack, int32_t Color)
{
    (void)Color;
    SetTexture(Texture, -1);
    // The caller's variables are the counters: raised first, then read again (one variable passed twice
    // is raised twice).
    Stack = Stack + 1;
    Slice = Slice + 1;
    const int32_t slice = Slice - 1, stack = Stack - 1;
    checkSphereSize(slice, stack);
    const std::vector<NormalVertex> vertices = sphereVertices(Radius, slice, stack);
    const std::vector<uint16_t> indices = sphereIndices(slice, stack);
    // The mesh holds two triangles per ring cell.
    auto mesh = std::make_shared<DxMesh>(engineState().device.Device3D, 2 * slice * stack,
        int32_t(vertices.size()), 0u, uint32_t(QX_NORMAL_VERTEX));
    std::memcpy(mesh->LockVertexBuffer().data(), vertices.data(), vertices.size() * sizeof(NormalVertex));
    mesh->UnlockVertexBuffer();
    std::memcpy(mesh->LockIndexBuffer().data(), indices.data(), indices.size() * sizeof(uint16_t));
    mesh->UnlockIndexBuffer();
    recordFor("CreateSphere").OptimizedMesh = mesh;
    recordFor("CreateSphere").Geometry.Optimized = -1;
    SetGroupPointer(1);
    MeshGeometry& g = recordFor("CreateSphere").Geometry;
    // Group 1 counts the indices, which are three per triangle.
    meshaccess::group(g, 1, "CreateSphere").Count = 3 * mesh->GetNumFaces();
    g.VertexCount = mesh->GetNumVertices();
}

void Mesh8::CreateTeapot()
{
    SetGroupPointer(1);
    auto mesh = makeDxMesh(buildTeapot(), engineState().device.Device3D);
    mesh->ComputeNormals();
    MeshRecord& rec = recordFor("CreateTeapot");
    rec.OptimizedMesh = mesh;
    rec.Generated = -1;
    rec.Geometry.Optimized = -1;
    // Scaling by 4 also multiplies SphereRadius by 4 relative to the previous scale, which is why
    // the record is fetched again afterwards.
    ScaleMesh(4, 4, 4);
    MeshRecord& after = recordFor("CreateTeapot");
    after.MatrixDirty = -1;
    after.Geometry.VertexCount = mesh->GetNumVertices();
    // A fixed count for the triangle statistics, whatever the teapot's size.
    meshaccess::group(after.Geometry, 1, "CreateTeapot").Count = 30;
}

void Mesh8::Create3DText(const std::string& Text, const std::string& FontName, float FontSize, float Extrude,
    float Deviation, bool FontBold, const Variant& FontUnderline)
{
    // The mesh is checked before the shared font form is changed.
    state("Create3DText");
    TextFormFont& form = textFormFont();
    form.Name = FontName;
    form.Size = FontSize;
    form.Bold = FontBold;
    form.Underline = variantToBoolean(FontUnderline);
    // One pump of pending messages runs before the text shape is built.
    MessagePump::runOnce();
    SetGroupPointer(1);
    const gfx::DevicePtr device = engineState().device.Device3D;
    if (!device) throw Error(QX_ERR_OBJECT_MISSING, "Mesh8.Create3DText", "no device");
    auto mesh = makeDxMesh(buildTextShape(Text, form, Deviation, Extrude), device);
    MeshRecord& rec = recordFor("Create3DText");
    rec.OptimizedMesh = mesh;
    rec.Generated = -1;
    rec.Geometry.Optimized = -1;
    rec.MatrixDirty = -1;
    rec.Geometry.VertexCount = mesh->GetNumVertices();
    meshaccess::group(rec.Geometry, 1, "Create3DText").Count = 3 * mesh->GetNumFaces();
    // The scale is reset to 1, and SphereRadius is divided by the previous largest scale factor.
    ScaleMesh(1, 1, 1);
}

} // namespace qx
