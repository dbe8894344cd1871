// Mesh8: the counted handle of one mesh table slot, with its building, editing, bounds and collision methods.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/core/Variant.h"
#include "engine/mesh/MeshTypes.h"
#include "engine/scene/Texture8.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

class KeyFrameAnim8;
class Shader8;
struct MeshRecord;

// Copies share one handle object and one count; the mesh table's Owner is one of them. When the last copy
// goes, the slot is freed. A default-constructed Mesh8 is "nothing"; every method on it fails.
class Mesh8 {
public:
    Mesh8() = default;

    // A new handle object, as constructed directly: slot 0 until bound, with its own key-frame animator.
    static Mesh8 construct();

    bool isNothing() const { return !state_; }
    explicit operator bool() const { return static_cast<bool>(state_); }
    friend bool operator==(const Mesh8& a, const Mesh8& b) { return a.state_ == b.state_; }
    // How many references share this handle object (the table's Owner counts as one).
    long referenceCount() const { return state_.use_count(); }

    // Mesh table and record
    int16_t GetIndex() const;
    void SetIndex(int16_t slot);
    void ResetMesh();

    // Face building
    int32_t AddVertex(float X, float Y, float Z, double Color, float u, float v, float nx = 0, float ny = 0,
        float nz = 1.0f, bool UseTLVertex = false);
    int32_t AddFace(Texture8 Texture, bool lightmap);
    void AddFaceFromPoint(Texture8 Texture, float x1, float y1, float z1, float X2, float y2, float z2, float X3,
        float Y3, float Z3, float X4, float Y4, float Z4, float TileW = 1.0f, float TileH = 1.0f,
        bool NewFace = true, bool OtherFaceSet = false);
    void AddTriangle(Texture8 Texture, float x1, float y1, float z1, float X2, float y2, float z2, float X3,
        float Y3, float Z3, float TileW = 1.0f, float TileH = 1.0f, bool NewFace = true, bool OtherFaceSet = false);
    void AddWall(Texture8 Texture, float x1, float z1, float X2, float z2, float Height, float Altitude = 0,
        float TileW = 1.0f, float TileH = 1.0f, bool NewFace = true, bool OtherFaceSet = false);
    void AddWall2(Texture8 Texture, float x1, float z1, float X2, float z2, float height1, float height2,
        float Altitude1 = 0, float Altitude2 = 0, float TileW = 1.0f, float TileH = 1.0f, bool NewFace = true,
        bool OtherFaceSet = false);
    void AddFloor(Texture8 Texture, float x1, float z1, float X2, float z2, float Altitude = 0, float TileW = 1.0f,
        float TileH = 1.0f, bool NewFace = true, bool OtherFaceSet = false);
    void SetFacePosition(const std::vector<float>& u, const std::vector<float>& v);
    void SetGroupPointer(int16_t Group);
    void SetPrimitiveType(int16_t Primitive);
    void SetVertexType(int16_t TypeV);
    int16_t CurrentGroup() const;

    // Vertex editing and face queries
    void MoveVertex(int32_t Vertex, float X, float Y, float Z, bool relative = false);
    void MoveVertexInFace(int32_t Vertex, int16_t FaceGroup, float X, float Y, float Z, bool relative = false);
    void UpdateVertex(int32_t Vertex, QX_VECTOR3 Position, int32_t Color, float u, float v, float nx, float ny,
        float nz);
    void UpdateVertexInFace(int32_t Vertex, int16_t FaceGroup, QX_VECTOR3 Position, int32_t Color, float u,
        float v, float nx, float ny, float nz);
    void UpdateVertexAdvanced(int32_t Vertex, QX_VECTOR3 Position, int32_t Color, float u1, float v1, float u2,
        float v2, float nx, float ny, float nz, int32_t Specular, bool UseTLVertex = false);
    void UpdateVertexInFaceAdvanced(int32_t Vertex, int16_t FaceGroup, QX_VECTOR3 Position, int32_t Color,
        float u1, float v1, float u2, float v2, float nx, float ny, float nz, int32_t Specular,
        bool UseTLVertex = false);
    // Vertices 0 .. Count - 1 moved to Positions, then the bounds recomputed: the same as Count calls of
    // MoveVertex and one of ComputeSphere (errors and all), with the checks done once for the whole run.
    void MoveVerticesComputeSphere(const QX_VECTOR3* Positions, int32_t Count);
    // The same for many meshes in turn: Meshes[k] takes Positions[k * Count] onwards. A failure stops at its
    // mesh, the ones before it moved. The memory of the meshes ahead is asked for while one is moved.
    static void MoveVerticesComputeSpheres(Mesh8* const* Meshes, size_t MeshCount, const QX_VECTOR3* Positions,
        int32_t Count);
    // The same for a row of handles, with the positions given by number: vertex v of Meshes[k] goes to point
    // Indices[k * Count + v] of Points, an array of points of PointStride bytes each (at least 12), x, y and z
    // their first three floats. Every index must name a point of the array.
    static void MoveVerticesToPointsComputeSpheres(Mesh8* Meshes, size_t MeshCount, const void* Points,
        size_t PointStride, const int32_t* Indices, int32_t Count);
    QX_VECTOR3 GetVertexPosition(int32_t Vertex, int16_t FaceGroup = 0) const;
    void GetDataAccess(std::vector<QX_VECTOR3>& vertices, int32_t& Num) const;
    // Moves by MoveVelocity over the last frame times Speed; gravity lowers the vertical velocity. With
    // CheckCollision a hit on the way (the current scene's Collide) stops the mesh and clears its velocity.
    void MoveMesh(float Speed = 1.0f, bool CheckCollision = false);
    void MoveRelative(float Front, float Up, float Strafe);
    QX_RETURNFACE GetFace(int32_t Face) const;
    void DisableFace(int32_t Face, bool Disabled);
    int16_t GetGroupFromName(const std::string& Name) const;
    std::string GetGroupName(int16_t Index) const;
    int16_t GetGroupsNumber() const;
    std::string GetMeshName() const;
    Mesh8 GetChildFrame(const std::string& FrameName) const;

    // Model files. A name may come back replaced by the file expanded from the open PAK archive. A load that
    // fails (a damaged file, or one its load's bound refuses) throws qx::Error and nothing else.
    void LoadXFile(std::string& Filename);
    void LoadXFileHierarchy(std::string& Filename, bool WithAnimation = false, bool WithMaterials = true);
    void LoadSkinMesh(std::string& Filename);
    void LoadQXModel(std::string& Filename, bool LoadTextures = true, bool LoadMaterial = true);
    void Load3DsMesh(std::string& Filename, bool ConvertAxis = true);
    void LoadDXE(const std::string& Filename);
    void LoadMilkshape3DAsciiFile(std::string& Filename);
    void SaveMesh(const std::string& Filename) const;
    void LoadMesh(const std::string& Filename);
    void SaveToQXO(const std::string& Filename, bool TexDesc = false) const;
    void LoadFromQXO(const std::string& Filename);
    std::shared_ptr<KeyFrameAnim8> GetKeyFrameClass() const;
    QX_VECTOR3 GetRotation2() const;
    void GetRotationMatrix(QX_MATRIX& Matrix) const;
    QX_VECTOR3 GetWorldPosition(QX_VECTOR3 LocalVector) const;

    // Bounds and normals
    void ComputeSphere();
    void GetBoundingSphere(QX_VECTOR3& Center, float& Radius, bool LocalSpace = false);
    void GetBoundingBox(QX_VECTOR3& BoxMin, QX_VECTOR3& BoxMax, bool LocalSpace = false);
    void ComputeNormals();
    void FlipBillboard(bool LeftRight, bool TopBottom);

    // Collision tests
    bool Collision(QX_VECTOR3 Origin, QX_VECTOR3 EndPos, int16_t CheckType = QX_TESTTYPE_ACCURATETESTING);
    // Engine-internal: like Collision, but gives the world distance from Origin, along the line towards EndPos,
    // at which the ray enters the box or sphere (0 when Origin is inside), or of the nearest accepted triangle.
    // Not cut at EndPos. A box of zero extent on an axis is hit by a ray that reaches its plane.
    std::optional<float> CollisionDistance(QX_VECTOR3 Origin, QX_VECTOR3 EndPos,
        int16_t CheckType = QX_TESTTYPE_ACCURATETESTING);
    bool TestBoxCollideWith(const Mesh8& MeshCollide) const;
    bool TestSphereCollideWith(const Mesh8& MeshCollide);
    // Engine-internal exact tests in mesh space.
    bool IntersectRay(QX_VECTOR3 origin, QX_VECTOR3 direction, QX_VECTOR3& normal, float& distance) const;
    bool IntersectSegment(QX_VECTOR3 start, QX_VECTOR3 end, float length, int16_t skipGroup) const;

    // Optimisation and level of detail. Optimize logs and leaves the mesh drawn from its arrays when it
    // cannot build the optimised mesh; InitLOD optimises first and, when that fails, returns with both flags 0.
    void Optimize();
    void InitLOD(int32_t MinVertex = 1);
    void SetLODIndex(float LODIndex);
    void SetLODVertexes(int32_t NumVertices);

    // Dynamic water. Details must be 2, 4, 8, 16, 32 or 64 (the simulation walks the grid with bit masks).
    void AddDynamicWater(float PosX, float PosY, float PosZ, int16_t Details, bool EnvironmentMapping = false,
        bool Ripples = true, bool Caustics = false);
    void MakeWave(int32_t X, int32_t Z, float amp);
    void UpdateWater();

    // Light maps. GenerateLightMap divides the caller's precision by 16; SaveLightmaps replaces the file
    // whole, and leaves it alone when no group has a light map.
    void GenerateLightMap(float& LightMapPrecision, bool Shadow, int32_t AmbientColor = 0);
    void SaveLightmaps(const std::string& Filename);

    // Duplication and merging
    Mesh8 DuplicateMesh(const std::string& NewMeshName = "");
    void MergeMesh(const Mesh8& OtherMesh);


    // Drawing (the render pipeline)
    void Render();
    // Draws groups StartGroup to EndGroup (0: the last), light-mapped ones over their light map, then the
    // children whole. No shaders, blending modes or render caches.
    void RenderGroupRange(int32_t StartGroup, int32_t EndGroup);

    // Generated shapes, held in the mesh's optimised mesh and drawn from it. CreateSphere raises the caller's
    // Slice and Stack by one each and builds from the values before the raise.
    void CreateSphere(Texture8 Texture, float Radius, int32_t& Slice, int32_t& Stack, int32_t Color = -1);
    void CreateTeapot();
    void Create3DText(const std::string& Text, const std::string& FontName, float FontSize, float Extrude = 1.0f,
        float Deviation = 0, bool FontBold = false, const Variant& FontUnderline = int16_t{0});

    // Walls and Bezier patches. The thick wall is a box around the segment (x1, z1)-(X2, z2): a side strip of
    // 16 vertices, then bottom and top quads; the mesh turns to strips. A wall along +Z has no thickness.
    void AddWall3D(Texture8 Texture, float x1, float z1, float X2, float z2, float Height, float Size = 10.0f,
        bool DisableTop = false, bool DisableBottom = false, float Altitude = 0, float TileW = 1.0f,
        float TileH = 1.0f);
    // A patch of 2^(Details + 1) segments a side (Details -1 to 6) from 4 x 4 or 3 x 3 control points, row
    // by row, held in the optimised mesh and drawn as group 1. The Set methods move its control points.
    void AddCubicBezierPatch(const std::vector<QX_VECTOR3>& ControlPoint, int16_t Details, Texture8 Texture);
    void AddQuadraticBezierPatch(const std::vector<QX_VECTOR3>& ControlPoint, int16_t Details, Texture8 Texture);
    void SetCubicBezierPatch(const std::vector<QX_VECTOR3>& ControlPoint);
    void SetQuadraticBezierPatch(const std::vector<QX_VECTOR3>& ControlPoint);

    // Group appearance: a group number, or -1 for every group
    void SetTexture(Texture8 Texture, float Group = -1.0f);
    Texture8 GetTexture(int16_t Group) const;
    void SetMaterial(int32_t MaterialIndex, float Group = -1.0f);
    int32_t GetMaterial(float Group = -1.0f) const;
    void DeleteMaterial(float Group = -1.0f);
    // Draws the matching groups with the shader's stages (nothing: plainly again) and restarts their animation.
    void SetShader(const std::shared_ptr<Shader8>& Shader, int16_t Group = -1);
    void SetBlendingMode(int16_t Blending = 0, int16_t Groups = -1);
    void SetAdvancedBlending(bool Enabled, int32_t Scr = 5, int32_t dest = 6, int32_t SkipPixelsLowerAs = 0,
        int16_t Groups = -1);
    void SetColor(int32_t Color, int16_t Vertex = -1);
    void EnableSphereMapping(bool OnOff, int32_t Mode = 0);
    void SetEnvironmentMap(bool Enabled, Texture8 Texture);

    // Placement and hierarchy
    void SetPosition(float X, float Y, float Z);
    QX_VECTOR3 GetPosition() const;
    void SetRotation(float X, float Y, float Z);
    QX_VECTOR3 GetRotation() const;
    void SetRotationMatrix(const QX_MATRIX& Matrix);
    void RotateX(float radangle);
    void RotateY(float radangle);
    void RotateZ(float radangle);
    void ScaleMesh(float X, float Y, float Z);
    void SetMatrix(const QX_MATRIX& Matrix);
    QX_MATRIX GetMatrix() const;
    void LookAtPoint(QX_VECTOR3 Point);
    void MoveForward(float StepPerSecond, bool FollowLandscape = false, float AltitudeOverLandscape = 5.0f,
        bool CheckCollision = false);
    void SetVelocity(float X, float Y, float Z, float Gravity = 0);
    void SetBillboardType(int16_t BillboardType);
    void SetObjectType(int16_t ObType);
    void SetCullMode(int16_t Cull);
    void SetDeathTime(float milliseconds);
    void Enable(bool OnOff);
    void SetCollisionEnable(bool Collision);
    void SetMeshName(const std::string& MeshName);
    int16_t IsVisible() const;
    // Refuses (with an invalid-argument error) the mesh itself and its ancestors, which would make a cycle.
    void AddChild(const Mesh8& ChildMesh);
    Mesh8 CreateChild(const std::string& Name = "");
    void DeleteChilds();

    // Engine-internal: the slot's record, checked against the table.
    MeshRecord& record() const;

private:
    struct State;
    explicit Mesh8(std::shared_ptr<State> state) : state_(std::move(state)) {}
    State& state(const char* method) const;
    MeshRecord& recordFor(const char* method) const;
    void addShapeVertex(const float (&pos)[3], float u, float v, int element, float TileW, float TileH,
        bool OtherFaceSet, const float (&normal)[3], const char* method);
    void startShape(Texture8 Texture, bool NewFace);
    void addPatch(const std::vector<QX_VECTOR3>& points, int16_t Details, Texture8 Texture, bool cubic);
    void setPatch(const std::vector<QX_VECTOR3>& points, bool cubic);
    template <int32_t Fixed, bool Masked, typename Handles, typename Source>
    static void moveQuadsComputeSpheres(Handles Meshes, size_t MeshCount, int32_t Count, Source from);

    std::shared_ptr<State> state_;

    friend Mesh8 createMeshInTable(const std::string& name);
};

} // namespace qx
