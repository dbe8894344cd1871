// Mesh8 vertex editing and the queries of faces, groups, vertices, hierarchy and placement.
#include "engine/mesh/Mesh8.h"

#include "engine/mesh/FrameSearch.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshMath.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

// Two overloads give the position writes for the normal and colour arrays the same call shape;
// only x, y and z change, so normals, colours and texture coordinates keep their values.
void setPosition(NormalVertex& v, float x, float y, float z)
{
    v.x = x;
    v.y = y;
    v.z = z;
}

void setPosition(ColorVertex& v, float x, float y, float z)
{
    v.x = x;
    v.y = y;
    v.z = z;
}

} // namespace

// Passes face group 0 to the face-relative form, so the index goes through meshaccess::vertexIndex
// exactly as it does there.
void Mesh8::MoveVertex(int32_t Vertex, float X, float Y, float Z, bool relative)
{
    MoveVertexInFace(Vertex, 0, X, Y, Z, relative);
}

void Mesh8::MoveVertexInFace(int32_t Vertex, int16_t FaceGroup, float X, float Y, float Z, bool relative)
{
    const char* m = "MoveVertexInFace";
    MeshGeometry& g = recordFor(m).Geometry;
    g.colorVertices(); // caught up before the positions it copies change
    const int64_t n = meshaccess::vertexIndex(g, Vertex, FaceGroup, m);
    NormalVertex& nv = meshaccess::element(g.Vertices, n, m, "vertex");
    // Each array adds the offset to its own current position, so if the two arrays disagreed
    // before the call they still disagree afterwards. For example, (1,2,3) moved relatively by
    // (0,1,0) becomes (1,3,3).
    if (relative) {
        setPosition(nv, nv.x + X, nv.y + Y, nv.z + Z);
    } else {
        setPosition(nv, X, Y, Z);
    }
    // The same index n addresses both arrays, so vertex n of the normal array and vertex n of the
    // colour array are kept as the same point.
    ColorVertex& cv = meshaccess::element(g.colorVertices(), n, m, "vertex");
    if (relative) {
        setPosition(cv, cv.x + X, cv.y + Y, cv.z + Z);
    } else {
        setPosition(cv, X, Y, Z);
    }
    // Called once, after both arrays hold the new position.
    meshaccess::verticesChanged(g);
}

void Mesh8::UpdateVertex(int32_t Vertex, QX_VECTOR3 Position, int32_t Color, float u, float v, float nx, float ny,
    float nz)
{
    UpdateVertexInFace(Vertex, 0, Position, Color, u, v, nx, ny, nz);
}

void Mesh8::UpdateVertexInFace(int32_t Vertex, int16_t FaceGroup, QX_VECTOR3 Position, int32_t Color, float u,
    float v, float nx, float ny, float nz)
{
    const char* m = "UpdateVertexInFace";
    MeshGeometry& g = recordFor(m).Geometry;
    g.colorVertices(); // caught up before the positions it copies change
    const int64_t n = meshaccess::vertexIndex(g, Vertex, FaceGroup, m);
    NormalVertex& nv = meshaccess::element(g.Vertices, n, m, "vertex");
    // The single u and v fill both texture coordinate pairs.
    nv = NormalVertex{Position.x, Position.y, Position.z, nx, ny, nz, u, v, u, v};
    ColorVertex& cv = meshaccess::element(g.colorVertices(), n, m, "vertex");
    // The colour vertex has no normal. Its specular value is carried over from the old vertex, and
    // only the diffuse colour is replaced.
    cv = ColorVertex{Position.x, Position.y, Position.z, Color, cv.specular, u, v, u, v};
    meshaccess::verticesChanged(g);
}

void Mesh8::UpdateVertexAdvanced(int32_t Vertex, QX_VECTOR3 Position, int32_t Color, float u1, float v1, float u2,
    float v2, float nx, float ny, float nz, int32_t Specular, bool UseTLVertex)
{
    UpdateVertexInFaceAdvanced(Vertex, 0, Position, Color, u1, v1, u2, v2, nx, ny, nz, Specular, UseTLVertex);
}

void Mesh8::UpdateVertexInFaceAdvanced(int32_t Vertex, int16_t FaceGroup, QX_VECTOR3 Position, int32_t Color,
    float u1, float v1, float u2, float v2, float nx, float ny, float nz, int32_t Specular, bool /*UseTLVertex*/)
{
    const char* m = "UpdateVertexInFaceAdvanced";
    MeshGeometry& g = recordFor(m).Geometry;
    g.colorVertices(); // caught up before the positions it copies change
    const int64_t n = meshaccess::vertexIndex(g, Vertex, FaceGroup, m);
    // Unlike UpdateVertexInFace, this version writes the specular value and the second texture
    // coordinate pair from the arguments.
    meshaccess::element(g.Vertices, n, m, "vertex") =
        NormalVertex{Position.x, Position.y, Position.z, nx, ny, nz, u1, v1, u2, v2};
    meshaccess::element(g.colorVertices(), n, m, "vertex") =
        ColorVertex{Position.x, Position.y, Position.z, Color, Specular, u1, v1, u2, v2};
    meshaccess::verticesChanged(g);
}

QX_VECTOR3 Mesh8::GetVertexPosition(int32_t Vertex, int16_t FaceGroup) const
{
    const char* m = "GetVertexPosition";
    const MeshGeometry& g = recordFor(m).Geometry;
    // Reads only the normal array, so a position that has been changed in the colour array alone
    // is not seen.
    const NormalVertex& nv = meshaccess::element(g.Vertices, meshaccess::vertexIndex(g, Vertex, FaceGroup, m), m,
        "vertex");
    return QX_VECTOR3{nv.x, nv.y, nv.z};
}

void Mesh8::GetDataAccess(std::vector<QX_VECTOR3>& vertices, int32_t& Num) const
{
    const char* m = "GetDataAccess";
    const MeshGeometry& g = recordFor(m).Geometry;
    // Num reports the VertexCount field. The check below fails the call when that count is larger
    // than the normal array holds.
    Num = g.VertexCount;
    if (int64_t(Num) > int64_t(g.Vertices.size())) {
        meshaccess::outOfRange(m, "the vertex count reaches past the vertex arrays");
    }
    // The output has Num + 1 entries, and the last one stays zero. For example, a VertexCount of 4
    // gives five entries: indices 0 to 3 hold positions and index 4 is (0,0,0). A negative count
    // gives a single zero entry.
    vertices.assign(static_cast<size_t>(std::max(Num, 0)) + 1, QX_VECTOR3{});
    for (int32_t i = 0; i < Num; ++i) {
        const NormalVertex& nv = meshaccess::element(g.Vertices, i, m, "vertex");
        vertices[static_cast<size_t>(i)] = QX_VECTOR3{nv.x, nv.y, nv.z};
    }
}

void Mesh8::MoveRelative(float Front, float Up, float Strafe)
{
    MeshRecord& rec = recordFor("MoveRelative");
    // The rows of the rotation matrix act as the mesh's own axes: row 2 is forward, row 1 is up
    // and row 0 is sideways. With the identity rotation, a Front of 5 adds 5 to z.
    const auto& r = rec.RotationMatrix.m;
    QX_VECTOR3& p = rec.Geometry.Position;
    if (Front != 0) {
        p = meshmath::add(p, meshmath::scale(meshmath::vec(r[2][0], r[2][1], r[2][2]), Front));
        // A MatrixDirty of -1 makes the render pass rebuild the world matrix. A distance of zero
        // leaves it untouched.
        rec.MatrixDirty = -1;
    }
    if (Up != 0) {
        p = meshmath::add(p, meshmath::scale(meshmath::vec(r[1][0], r[1][1], r[1][2]), Up));
        rec.MatrixDirty = -1;
    }
    if (Strafe != 0) {
        p = meshmath::add(p, meshmath::scale(meshmath::vec(r[0][0], r[0][1], r[0][2]), Strafe));
        rec.MatrixDirty = -1;
    }
}

QX_RETURNFACE Mesh8::GetFace(int32_t Face) const
{
    const char* m = "GetFace";
    const MeshGeometry& g = recordFor(m).Geometry;
    QX_RETURNFACE result;
    const FaceGroup& face = meshaccess::group(g, Face, m); // a missing group fails the call
    result.FaceDisabled = face.Disabled;
    result.MaterialId = face.MaterialSlot;
    result.TextureId = face.TextureSlot;
    const int64_t next = int64_t(Face) + 1;
    // The face's vertex count is the gap between its First and the next group's First, or the gap
    // to VertexCount for the last group. For example, a First of 6 followed by a First of 12 gives
    // vertices 6 to 11.
    const int64_t count = next < int64_t(g.Groups.size()) ? int64_t(g.Groups[size_t(next)].First) - face.First
                                                          : int64_t(g.VertexCount) - face.First;
    if (count > int64_t(g.Vertices.size())) {
        meshaccess::outOfRange(m, "face " + std::to_string(Face) + " reaches past the vertex arrays");
    }
    result.VertexCount = static_cast<int32_t>(count);
    if (count <= 0) {
        return result; // an empty face, last or not, gives empty arrays
    }
    result.VertexIdNumbers.resize(static_cast<size_t>(count));
    result.VertexPosition.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const int64_t n = int64_t(face.First) + i;
        result.VertexIdNumbers[size_t(i)] = static_cast<int32_t>(n);
        // An id that falls outside the normal array is still listed, but its position stays zero.
        if (n >= 0 && n < int64_t(g.Vertices.size())) {
            const NormalVertex& nv = g.Vertices[size_t(n)];
            result.VertexPosition[size_t(i)] = QX_VECTOR3{nv.x, nv.y, nv.z};
        }
    }
    return result;
}

void Mesh8::DisableFace(int32_t Face, bool Disabled)
{
    // Stored as -1 or 0. The render pass skips every group whose Disabled value is not 0.
    meshaccess::group(recordFor("DisableFace").Geometry, Face, "DisableFace").Disabled = Disabled ? -1 : 0;
}

int16_t Mesh8::GetGroupFromName(const std::string& Name) const
{
    const MeshGeometry& g = recordFor("GetGroupFromName").Geometry;
    const int16_t count = g.GroupCount;
    // Matching ignores case and returns the first match. The search starts at group 1 and stops at
    // whichever is smaller, GroupCount or the length of the Groups array. It returns 0 when no
    // group matches.
    for (int32_t i = 1; i <= count && i < int32_t(g.Groups.size()); ++i) {
        if (rt::equalNoCase(g.Groups[size_t(i)].GroupName, Name)) {
            return static_cast<int16_t>(i);
        }
    }
    return 0;
}

std::string Mesh8::GetGroupName(int16_t Index) const
{
    return meshaccess::group(recordFor("GetGroupName").Geometry, Index, "GetGroupName").GroupName;
}

int16_t Mesh8::GetGroupsNumber() const { return recordFor("GetGroupsNumber").Geometry.GroupCount; }

std::string Mesh8::GetMeshName() const { return recordFor("GetMeshName").Name; }

Mesh8 Mesh8::GetChildFrame(const std::string& FrameName) const
{
    const int16_t found = QuillmarenGlobal::FindChildByFrameName(state("GetChildFrame").Slot, FrameName);
    // A result of 0 means no child frame carries the name, and a default Mesh8 is returned.
    if (found == 0) {
        return Mesh8();
    }
    return meshaccess::slotRecord(found, "GetChildFrame").Owner;
}

std::shared_ptr<KeyFrameAnim8> Mesh8::GetKeyFrameClass() const { return state("GetKeyFrameClass").KeyFrameAnimator; }

// Euler angles in radians of the rotation matrix; near gimbal lock x is 0.
QX_VECTOR3 Mesh8::GetRotation2() const
{
    const auto& r = recordFor("GetRotation2").RotationMatrix.m;
    // Worked example: the identity matrix gives y = 0 and c = 1, and then x = atan2(0,1) = 0 and z
    // = 0.
    const double y = -std::asin(double(r[0][2]));
    const double c = std::cos(y);
    double x = 0;
    double z = 0;
    // When |cos y| is 0.0005 or less, x and z turn about the same axis and cannot be separated. In
    // that case x is left at 0 and z, taken from row 1, carries the whole turn.
    if (std::fabs(c) > 0.0005) {
        x = std::atan2(-r[1][2] / c, r[2][2] / c);
        z = std::atan2(-r[0][1] / c, r[0][0] / c);
    } else {
        z = -std::atan2(double(r[1][0]), double(r[1][1]));
    }
    return QX_VECTOR3{float(x), float(y), float(z)};
}

void Mesh8::GetRotationMatrix(QX_MATRIX& Matrix) const { Matrix = recordFor("GetRotationMatrix").RotationMatrix; }

QX_VECTOR3 Mesh8::GetWorldPosition(QX_VECTOR3 LocalVector) const
{
    // Uses the stored world transform. MoveRelative only marks that transform as dirty, so after a
    // move the result lags until the next render rebuilds it.
    return meshmath::transformCoord(LocalVector, recordFor("GetWorldPosition").WorldTransform);
}

} // namespace qx
