// Mesh8 face building: vertices, faces, the shape builders and the state that steers them.
#include "engine/mesh/Mesh8.h"

#include "engine/core/QuillmarenGlobal.h"
#include "engine/mesh/MeshAccess.h"

#include <array>
#include <cmath>
#include <limits>

namespace qx {

namespace {

constexpr int32_t kWhite = -1; // packed ARGB of (1, 1, 1, 1): all 32 bits set

// Colour * 1 as a packed ARGB value: halves to even; not finite or outside 32 bits is refused.
int32_t packedColour(double colour)
{
    const double product = colour * 1;
    if (!std::isfinite(product)) {
        throw Error(kMeshOverflow, "Mesh8.AddVertex", "the colour is not a number");
    }
    const double rounded = std::nearbyint(product);
    if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max()) {
        throw Error(kMeshOverflow, "Mesh8.AddVertex", "the colour lies outside the signed 32-bit range");
    }
    return static_cast<int32_t>(rounded);
}

// Tile fractions are formed in double and stored as float.
float tile(double fraction, float size) { return static_cast<float>(fraction * size); }

// The unit normal of the front of a vertical wall from (x1, z1) to (X2, z2) rising by height: the
// cross product of its first strip triangle. A wall without width or height keeps (1, 0, 0), never a
// zero normal that lighting would normalise into NaN.
std::array<float, 3> wallNormal(float x1, float z1, float X2, float z2, float height)
{
    const double dx = double(X2) - x1, dz = double(z2) - z1;
    const double sign = height < 0 ? -1.0 : 1.0;
    const double length = std::sqrt(dx * dx + dz * dz);
    if (height == 0 || !(length > 0) || !std::isfinite(length)) return {1, 0, 0};
    return {static_cast<float>(sign * dz / length), 0, static_cast<float>(-sign * dx / length)};
}

// The arrays of a mesh that has no vertices yet, and of its new face, made the size of the shape about to be
// added: a mesh of one shape (a terrain block) then takes one allocation per array instead of a growth in
// steps, and the blocks built one after another lie one after another in memory.
void reserveFirstShape(MeshGeometry& g, int16_t currentGroup, size_t vertices)
{
    if (g.Vertices.empty() && g.colorVertices().empty()) {
        g.Vertices.reserve(vertices + 1); // and the spare element
        g.colorVertices().reserve(vertices + 1);
    }
    if (currentGroup >= 0 && size_t(currentGroup) < g.Groups.size()) {
        std::vector<int32_t>& indices = g.Groups[size_t(currentGroup)].Indices;
        if (indices.empty()) indices.reserve(vertices + 1); // element 0 stays 0
    }
}

} // namespace

int32_t Mesh8::AddVertex(float X, float Y, float Z, double Color, float u, float v, float nx, float ny, float nz,
    bool /*UseTLVertex*/)
{
    const State& st = state("AddVertex");
    MeshRecord& rec = recordFor("AddVertex");
    MeshGeometry& g = rec.Geometry;
    // Every check before any change: a refused vertex leaves both arrays and the groups in step.
    const int32_t colour = packedColour(Color);
    if (g.VertexCount == std::numeric_limits<int32_t>::max()) {
        meshaccess::overflow("AddVertex", "a mesh holds at most 2147483647 vertices");
    }
    FaceGroup* target = nullptr;
    if (st.CurrentGroup >= 0) {
        target = &meshaccess::group(g, st.CurrentGroup, "AddVertex");
        if (target->Count == std::numeric_limits<int32_t>::max()) {
            meshaccess::overflow("AddVertex", "a face group holds at most 2147483647 vertices");
        }
    }
    const int32_t n = g.VertexCount;
    const size_t size = static_cast<size_t>(n) + 2;
    g.Vertices.resize(size);
    g.colorVertices().resize(size);
    g.Vertices[size - 2] = NormalVertex{X, Y, Z, nx, ny, nz, u, v, u, v};
    g.Vertices[size - 1] = NormalVertex{};
    g.colorVertices()[size - 2] = ColorVertex{X, Y, Z, colour, colour, u, v, u, v};
    g.colorVertices()[size - 1] = ColorVertex{};
    meshaccess::verticesChanged(g);
    g.VertexCount = n + 1;
    if (target) {
        target->Count += 1;
        target->Indices.resize(static_cast<size_t>(target->Count) + 1);
        target->Indices[static_cast<size_t>(target->Count)] = n;
    }
    return n;
}

void Mesh8::SetGroupPointer(int16_t Group)
{
    State& st = state("SetGroupPointer");
    MeshRecord& rec = recordFor("SetGroupPointer");
    MeshGeometry& g = rec.Geometry;
    st.CurrentGroup = Group;
    if (int32_t(Group) < int32_t(g.GroupCount) - 1) {
        return; // only selected
    }
    if (Group < 0) {
        meshaccess::outOfRange("SetGroupPointer", "face group " + std::to_string(Group) + " cannot be started");
    }
    if (int32_t(Group) > int32_t(g.GroupCount) + 1) {
        // Legal, but rarely meant: the groups in between are made empty and never drawn.
        QuillmarenGlobal::WriteLog("MESH : SetGroupPointer " + std::to_string(Group) + " on " + rec.Name +
                                   " skips past group " + std::to_string(g.GroupCount + 1) +
                                   ": the groups in between are created empty");
    }
    g.Groups.resize(static_cast<size_t>(Group) + 1);
    g.GroupCount = Group;
    FaceGroup& started = g.Groups[static_cast<size_t>(Group)];
    started.Count = 0;
    started.First = g.VertexCount;
}

int32_t Mesh8::AddFace(Texture8 Texture, bool lightmap)
{
    state("AddFace");
    const int16_t count = recordFor("AddFace").Geometry.GroupCount;
    if (count >= std::numeric_limits<int16_t>::max()) {
        meshaccess::overflow("AddFace", "a mesh holds at most 32767 face groups");
    }
    SetGroupPointer(static_cast<int16_t>(count + 1));
    MeshGeometry& g = recordFor("AddFace").Geometry;
    FaceGroup& face = g.Groups[static_cast<size_t>(g.GroupCount)];
    face.TextureSlot = Texture.Slot;
    face.LightMapSlot = lightmap ? 0 : -1;
    // The group number itself, so that it can be handed to GetFace and DisableFace unchanged.
    return g.GroupCount;
}

void Mesh8::SetFacePosition(const std::vector<float>& u, const std::vector<float>& v)
{
    State& st = state("SetFacePosition");
    st.FaceU = u;
    st.FaceV = v;
}

void Mesh8::SetPrimitiveType(int16_t Primitive) { recordFor("SetPrimitiveType").Geometry.PrimitiveType = Primitive; }

void Mesh8::SetVertexType(int16_t TypeV) { recordFor("SetVertexType").Geometry.VertexType = TypeV; }

void Mesh8::startShape(Texture8 Texture, bool NewFace)
{
    if (NewFace) {
        AddFace(Texture, true);
    }
}

// One white vertex of a shape; with OtherFaceSet its coordinates come from element `element` of FaceU/FaceV.
void Mesh8::addShapeVertex(const float (&pos)[3], float u, float v, int element, float TileW, float TileH,
    bool OtherFaceSet, const float (&normal)[3], const char* method)
{
    if (OtherFaceSet) {
        const State& st = state(method);
        u = tile(meshaccess::element(st.FaceU, element, method, "face position u"), TileW);
        v = tile(meshaccess::element(st.FaceV, element, method, "face position v"), TileH);
    }
    AddVertex(pos[0], pos[1], pos[2], kWhite, u, v, normal[0], normal[1], normal[2], false);
}

void Mesh8::AddFaceFromPoint(Texture8 Texture, float x1, float y1, float z1, float X2, float y2, float z2,
    float X3, float Y3, float Z3, float X4, float Y4, float Z4, float TileW, float TileH, bool NewFace,
    bool OtherFaceSet)
{
    const char* m = "AddFaceFromPoint";
    SetPrimitiveType(QX_TRIANGLESTRIP);
    startShape(Texture, NewFace);
    reserveFirstShape(recordFor(m).Geometry, state(m).CurrentGroup, 4);
    const float n[3] = {1, 0, 0};
    const double lo = 0.02, hi = 0.98;
    addShapeVertex({x1, y1, z1}, tile(lo, TileW), tile(lo, TileH), 0, TileW, TileH, OtherFaceSet, n, m);
    addShapeVertex({X2, y2, z2}, tile(lo, TileW), tile(hi, TileH), 2, TileW, TileH, OtherFaceSet, n, m);
    addShapeVertex({X3, Y3, Z3}, tile(hi, TileW), tile(lo, TileH), 1, TileW, TileH, OtherFaceSet, n, m);
    addShapeVertex({X4, Y4, Z4}, tile(hi, TileW), tile(hi, TileH), 3, TileW, TileH, OtherFaceSet, n, m);
}

void Mesh8::AddTriangle(Texture8 Texture, float x1, float y1, float z1, float X2, float y2, float z2, float X3,
    float Y3, float Z3, float TileW, float TileH, bool NewFace, bool OtherFaceSet)
{
    const char* m = "AddTriangle";
    startShape(Texture, NewFace);
    const float n[3] = {1, 0, 0};
    const double lo = 0.02, hi = 0.98;
    addShapeVertex({x1, y1, z1}, tile(lo, TileW), tile(lo, TileH), 0, TileW, TileH, OtherFaceSet, n, m);
    addShapeVertex({X2, y2, z2}, tile(lo, TileW), tile(hi, TileH), 2, TileW, TileH, OtherFaceSet, n, m);
    addShapeVertex({X3, Y3, Z3}, tile(hi, TileW), tile(lo, TileH), 1, TileW, TileH, OtherFaceSet, n, m);
}

void Mesh8::AddWall(Texture8 Texture, float x1, float z1, float X2, float z2, float Height, float Altitude,
    float TileW, float TileH, bool NewFace, bool OtherFaceSet)
{
    const char* m = "AddWall";
    startShape(Texture, NewFace);
    const std::array<float, 3> w = wallNormal(x1, z1, X2, z2, Height);
    const float n[3] = {w[0], w[1], w[2]};
    const float top = Altitude + Height;
    addShapeVertex({x1, Altitude, z1}, 0, 0, 0, TileW, TileH, OtherFaceSet, n, m);
    addShapeVertex({x1, top, z1}, 0, TileH, 2, TileW, TileH, OtherFaceSet, n, m);
    addShapeVertex({X2, Altitude, z2}, TileW, 0, 1, TileW, TileH, OtherFaceSet, n, m);
    addShapeVertex({X2, top, z2}, TileW, TileH, 3, TileW, TileH, OtherFaceSet, n, m);
    SetPrimitiveType(QX_TRIANGLESTRIP);
}

void Mesh8::AddWall2(Texture8 Texture, float x1, float z1, float X2, float z2, float height1, float height2,
    float Altitude1, float Altitude2, float TileW, float TileH, bool NewFace, bool OtherFaceSet)
{
    const char* m = "AddWall2";
    startShape(Texture, NewFace);
    const std::array<float, 3> w = wallNormal(x1, z1, X2, z2, height1 != 0 ? height1 : height2);
    const float n[3] = {w[0], w[1], w[2]};
    addShapeVertex({x1, Altitude1, z1}, 0, 0, 0, TileW, TileH, OtherFaceSet, n, m);
    addShapeVertex({x1, Altitude1 + height1, z1}, 0, TileH, 2, TileW, TileH, OtherFaceSet, n, m);
    addShapeVertex({X2, Altitude2, z2}, TileW, 0, 1, TileW, TileH, OtherFaceSet, n, m);
    addShapeVertex({X2, Altitude2 + height2, z2}, TileW, TileH, 3, TileW, TileH, OtherFaceSet, n, m);
    SetPrimitiveType(QX_TRIANGLESTRIP);
}

void Mesh8::AddFloor(Texture8 Texture, float x1, float z1, float X2, float z2, float Altitude, float TileW,
    float TileH, bool NewFace, bool OtherFaceSet)
{
    const char* m = "AddFloor";
    startShape(Texture, NewFace);
    SetPrimitiveType(QX_TRIANGLESTRIP);
    const float n[3] = {0, -1, 0};
    const double lo = 0.02, hi = 0.98;
    addShapeVertex({x1, Altitude, z1}, tile(lo, TileW), tile(lo, TileH), 0, TileW, TileH, OtherFaceSet, n, m);
    addShapeVertex({x1, Altitude, z2}, tile(lo, TileW), tile(hi, TileH), 2, TileW, TileH, OtherFaceSet, n, m);
    addShapeVertex({X2, Altitude, z1}, tile(hi, TileW), tile(lo, TileH), 1, TileW, TileH, OtherFaceSet, n, m);
    addShapeVertex({X2, Altitude, z2}, tile(hi, TileW), tile(hi, TileH), 3, TileW, TileH, OtherFaceSet, n, m);
}

} // namespace qx
