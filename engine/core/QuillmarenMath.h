// The engine's first math module: vector, matrix, colour and vertex builders, Bezier tables and
// patches, the pick ray and ray/triangle tests. Plain procedures called by every subsystem.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/core/Variant.h"

#include <cstdint>
#include <span>

namespace qx {
// The mesh vertex layouts (types 530 and 706), defined with the mesh table.
struct NormalVertex;
struct ColorVertex;
} // namespace qx

namespace qx::QuillmarenMath {

// Builders.
QX_VECTOR3 MakeVector(float x, float y, float z);
QX_VECTOR3 MakeVectorFromVariants(const Variant& x, const Variant& y, const Variant& z);
QX_VECTOR2 MakeVector2(const Variant& x, const Variant& y);
QX_COLOR MakeColorValue(float r, float g, float b, float a);
RECT MakeRect(const Variant& left, const Variant& top, const Variant& right, const Variant& bottom);
// Diffuse and specular both take color.
LitVertex MakeLVertex(const Variant& x, const Variant& y, const Variant& z, const Variant& color, const Variant& u,
                      const Variant& v);
// Rhw is always 0.5; diffuse and specular both take color.
TransformedVertex MakeTLVertex(float x, float y, float z, int32_t color, float u, float v);
// A vertex of type 530 in its field order: position, normal, first and second texture pair.
template <typename Vertex = NormalVertex>
Vertex MakeVertex2(float x, float y, float z, float nx, float ny, float nz, float u1, float v1, float u2, float v2)
{
    return Vertex{x, y, z, nx, ny, nz, u1, v1, u2, v2};
}

// A vertex of type 706: position, diffuse = specular = color, first and second texture pair.
template <typename Vertex = ColorVertex>
Vertex MakeLVertex2(float x, float y, float z, int32_t color, float u1, float v1, float u2, float v2)
{
    return Vertex{x, y, z, color, color, u1, v1, u2, v2};
}

// The position of any vertex record.
template <typename Vertex>
QX_VECTOR3 VertexToVector(const Vertex& vertex)
{
    return {vertex.x, vertex.y, vertex.z};
}

// Vector arithmetic.
QX_VECTOR3 AddVectors(const QX_VECTOR3& a, const QX_VECTOR3& b);
QX_VECTOR3 SubtractVectors(const QX_VECTOR3& a, const QX_VECTOR3& b);
QX_VECTOR3 ScaleVector(const QX_VECTOR3& v, float s);
QX_VECTOR3 NegateVector(const QX_VECTOR3& v);
QX_VECTOR3 MultiplyComponents(const QX_VECTOR3& a, const QX_VECTOR3& b);
QX_VECTOR3 VectorMidpoint(const QX_VECTOR3& a, const QX_VECTOR3& b);
QX_VECTOR2 Vector2Midpoint(const QX_VECTOR2& a, const QX_VECTOR2& b);
float DotProduct(const QX_VECTOR3& a, const QX_VECTOR3& b);
float VectorLength(const QX_VECTOR3& v);
// The zero vector stays zero.
QX_VECTOR3 NormalizeVector(const QX_VECTOR3& v);
// Exact float equality of all three components.
bool VectorsEqual(const QX_VECTOR3& a, const QX_VECTOR3& b);
float MaxComponent(const QX_VECTOR3& v);
// Has no effect.
void IgnoreVector(const QX_VECTOR3& v);

// Matrices.
QX_VECTOR3 TransformPoint(const QX_MATRIX& m, const QX_VECTOR3& p);
// p transformed by the inverse of M; a singular M leaves p unchanged.
QX_VECTOR3 InverseTransformPoint(const QX_MATRIX& m, const QX_VECTOR3& p);
QX_MATRIX TranslateMatrix(const QX_MATRIX& m, float x, float y, float z);
// M x yaw-pitch-roll rotation with yaw = y, pitch = x, roll = z, all in degrees.
QX_MATRIX RotateMatrixDegrees(const QX_MATRIX& m, float x, float y, float z);
// M x S where S takes (x, y, z) to (a x, b z, c y).
QX_MATRIX ScaleMatrixSwapYZ(const QX_MATRIX& m, float a, float b, float c);

// Packed ARGB colours.
int32_t MakeRGBA(float r, float g, float b, float a);
// Each component x 255, rounded halves to even; above 255 counts as 255; a negative component's
// bits spread into the higher channels.
int32_t ColorValueToLong(const QX_COLOR& color);
QX_COLOR LongToColorValue(int32_t color);
// The IEEE bit pattern of f.
int32_t FloatToDWord(float f);
int16_t BytesToInteger(uint8_t low, uint8_t high);

// Bezier weights and curves. Curve points take a flat index into the table (round(t x 1024) for
// cubic, round(t x 768) for quadratic); an index outside the table throws QX_ERR_SUBSCRIPT.
void BuildBezierTables();
QX_VECTOR3 CubicBezierPoint(const QX_VECTOR3& p0, const QX_VECTOR3& p1, const QX_VECTOR3& p2, const QX_VECTOR3& p3,
                            int32_t index);
QX_VECTOR3 QuadraticBezierPoint(const QX_VECTOR3& p0, const QX_VECTOR3& p1, const QX_VECTOR3& p2, int32_t index);

// Refill the engine's PatchVertices with (n+1)(m+1) vertices from 16 (cubic) or 9 (quadratic)
// control points, row by row. A step count of 0 throws QX_ERR_DIVISION_BY_ZERO.
void TessellateCubicPatch(std::span<const QX_VECTOR3> points, int32_t n, int32_t m);
void TessellateQuadraticPatch(std::span<const QX_VECTOR3> points, int32_t n, int32_t m);

// The points under a screen pixel on the near and the far plane, through the engine's viewport,
// projection, view and world matrices.
void ScreenToRay(int32_t x, int32_t y, QX_VECTOR3& origin, QX_VECTOR3& farPoint);

// Two-sided test of the line through origin (any t counts). With store, a hit also sets the
// engine's CollisionNormal (edge1 x edge2, not normalised) and CollisionImpactPoint.
bool IntersectRayTriangle(const QX_VECTOR3& origin, const QX_VECTOR3& direction, const QX_VECTOR3& v0,
                          const QX_VECTOR3& v1, const QX_VECTOR3& v2, float& t, float& u, float& v, bool store);

// Euler angles (x, y, z) in radians of a rotation matrix.
QX_VECTOR3 MatrixToAngles(const QX_MATRIX& m);
// Two unit vectors across d: out2 = normalize((0,1,0) x d), out1 = normalize(d x that side).
void MakeBasis(const QX_VECTOR3& d, QX_VECTOR3& out1, QX_VECTOR3& out2);
// out = b x (b.a)/(b.b).
void ProjectOntoVector(const QX_VECTOR3& a, const QX_VECTOR3& b, QX_VECTOR3& out);
// out = projection of a onto b1 plus projection of a onto b2.
void ProjectOntoPlane(const QX_VECTOR3& a, const QX_VECTOR3& b1, const QX_VECTOR3& b2, QX_VECTOR3& out);

} // namespace qx::QuillmarenMath
