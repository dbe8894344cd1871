// Optimising meshes: faces and attributes from the groups, index widths, refusals, levels of detail, pixels.
#include "MeshDeviceTestSupport.h"

#include "engine/core/QuillmarenGlobal.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/DxProgressiveMesh.h"
#include "engine/scene/Scene8.h"

#include <algorithm>
#include <array>
#include <set>

namespace {

using namespace qx;
using scenetest::near;
using scenetest::pixel;

// These tests build geometry straight into the mesh record, then check what Optimize and InitLOD
// make of it.
class MeshOptimize : public meshtest::MeshDeviceTest {
protected:
    // A mesh of count vertices, vertex i at (i, i * i, 0), and the given groups as (first, count).
    static Mesh8 rawMesh(int32_t count, int16_t primitive, const std::vector<std::pair<int32_t, int32_t>>& groups,
        const std::string& name = "Raw")
    {
        Mesh8 m = createMeshInTable(name);
        MeshGeometry& g = m.record().Geometry;
        // The count + 1 elements keep a spare past the vertex count; x holds the vertex number,
        // which faces() reads back.
        g.Vertices.assign(size_t(count) + 1, NormalVertex{});
        for (int32_t i = 0; i < count; ++i) {
            g.Vertices[size_t(i)].x = float(i);
            // y is (i % 97) * (i % 89) and z is i / 97, so y stays below 96 * 88 however large
            // count grows.
            g.Vertices[size_t(i)].y = float(i % 97) * float(i % 89);
            g.Vertices[size_t(i)].z = float(i / 97);
        }
        g.VertexCount = count;
        g.PrimitiveType = primitive;
        g.GroupCount = int16_t(groups.size());
        // Entry 0 is left unused; the given groups fill entries 1 to n.
        g.Groups.assign(groups.size() + 1, FaceGroup{});
        for (size_t k = 0; k < groups.size(); ++k) {
            g.Groups[k + 1].First = groups[k].first;
            g.Groups[k + 1].Count = groups[k].second;
        }
        return m;
    }

    // A flat list mesh of n x n quads over x and z, every triangle with vertices of its own, front faces up.
    static Mesh8 gridMesh(int32_t n)
    {
        Mesh8 m = createMeshInTable("Grid");
        MeshGeometry& g = m.record().Geometry;
        g.Vertices.clear();
        const auto put = [&g](int32_t x, int32_t z) {
            NormalVertex v;
            v.x = float(x);
            v.z = float(z);
            v.ny = 1;
            g.Vertices.push_back(v);
        };
        for (int32_t z = 0; z < n; ++z)
            for (int32_t x = 0; x < n; ++x) {
                // Each quad is two triangles with vertices of their own, so n = 16 gives 16 × 16 ×
                // 6 = 1536 vertices.
                put(x, z), put(x, z + 1), put(x + 1, z);
                put(x + 1, z), put(x, z + 1), put(x + 1, z + 1);
            }
        g.VertexCount = int32_t(g.Vertices.size());
        // The spare element is added after VertexCount is taken, so it is not counted.
        g.Vertices.emplace_back();
        g.PrimitiveType = QX_TRIANGLELIST;
        g.Groups.assign(2, FaceGroup{});
        g.GroupCount = 1;
        // One group covers every vertex.
        g.Groups[1].Count = g.VertexCount;
        return m;
    }

    // The faces of the optimised mesh as original vertex numbers (read back from x), each turned so that its
    // smallest corner comes first: the winding stays visible.
    static std::multiset<std::array<uint32_t, 4>> faces(const Mesh8& m)
    {
        const DxMesh& mesh = *m.record().OptimizedMesh;
        // A multiset compares faces regardless of their order in the optimised mesh and keeps any
        // repeats.
        std::multiset<std::array<uint32_t, 4>> out;
        for (int32_t f = 0; f < mesh.GetNumFaces(); ++f) {
            std::array<uint32_t, 3> c{};
            for (int k = 0; k < 3; ++k)
                c[size_t(k)] = uint32_t(mesh.position(int32_t(mesh.index(f * 3 + k))).x);
            const auto first = std::min_element(c.begin(), c.end()) - c.begin();
            // Rotating rather than sorting keeps the cyclic order, so a flipped triangle gives a
            // different entry.
            std::rotate(c.begin(), c.begin() + first, c.end());
            // The fourth entry is the face's attribute, which the tests expect to be the group
            // number minus 1.
            out.insert({c[0], c[1], c[2], mesh.attributeData()[size_t(f)]});
        }
        return out;
    }
};

TEST_F(MeshOptimize, StripTrianglesKeepTheirWinding)
{
    useRecordingDevice();
    // Group 1 covers vertices 10 to 13; the first ten vertices lie outside every group.
    Mesh8 m = rawMesh(14, QX_TRIANGLESTRIP, {{10, 4}});
    m.Optimize();
    ASSERT_EQ(m.record().Geometry.Optimized, -1);
    // (10, 11, 12) and (12, 11, 13), the second turned to start at 11; both with attribute 0.
    const std::multiset<std::array<uint32_t, 4>> expected = {{10, 11, 12, 0}, {11, 13, 12, 0}};
    EXPECT_EQ(faces(m), expected);
    // Only vertices 10 to 13 are used, so only four remain.
    EXPECT_EQ(m.record().OptimizedMesh->GetNumVertices(), 4) << "unused vertices are dropped";
    EXPECT_EQ(m.record().OptimizedMesh->GetFVF(), 0x112u);
}

TEST_F(MeshOptimize, EmptyListGroupGivesNoTriangleAndNoAttribute)
{
    useRecordingDevice();
    // Group 1 is empty, so attribute 0 never appears; group 2's six vertices give two triangles
    // with attribute 1.
    Mesh8 m = rawMesh(6, QX_TRIANGLELIST, {{0, 0}, {0, 6}});
    m.Optimize();
    ASSERT_EQ(m.record().Geometry.Optimized, -1);
    const std::multiset<std::array<uint32_t, 4>> expected = {{0, 1, 2, 1}, {3, 4, 5, 1}};
    EXPECT_EQ(faces(m), expected);
}

TEST_F(MeshOptimize, ListGroupGivesOnlyItsWholeTriangles)
{
    useRecordingDevice();
    // Group 1's five vertices give one triangle and two left over; group 2's seven give two
    // triangles and one left over.
    Mesh8 m = rawMesh(12, QX_TRIANGLELIST, {{0, 5}, {5, 7}});
    m.Optimize();
    ASSERT_EQ(m.record().Geometry.Optimized, -1);
    const std::multiset<std::array<uint32_t, 4>> expected = {{0, 1, 2, 0}, {5, 6, 7, 1}, {8, 9, 10, 1}};
    EXPECT_EQ(faces(m), expected);
}

TEST_F(MeshOptimize, IndexWidthSplitsAbove32000Vertices)
{
    useRecordingDevice();
    // 32000 vertices fit 16-bit indices; one more switches to 32-bit.
    for (const int32_t count : {32000, 32001}) {
        Mesh8 m = rawMesh(count, QX_TRIANGLELIST, {{0, count}});
        m.Optimize();
        ASSERT_EQ(m.record().Geometry.Optimized, -1) << count;
        EXPECT_EQ(m.record().OptimizedMesh->is32Bit(), count > 32000);
        // A list gives one triangle per three vertices: 10666, then 10667.
        EXPECT_EQ(m.record().OptimizedMesh->GetNumFaces(), count / 3);
    }
    const std::vector<std::string> expected = {"MESH CLASS : Optimize the mesh in 16bits",
        "MESH CLASS : Optimize the mesh in 32bits"};
    EXPECT_EQ(logLines(), expected);
}

TEST_F(MeshOptimize, RefusedMeshesLogAndStayDrawnFromTheirArrays)
{
    useRecordingDevice();
    struct Case {
        const char* what;
        std::function<Mesh8()> make;
    };
    // Each case builds a mesh named Big that Optimize refuses. 32770 strip vertices give 32768
    // triangles; a one-vertex strip group makes no triangle; a group from 3 for 6 ends past 6
    // vertices; a count of 64 overstates 7 elements; two list vertices make no triangle.
    const std::vector<Case> cases = {
        {"32,768 strip triangles", [] { return rawMesh(32770, QX_TRIANGLESTRIP, {{0, 32770}}, "Big"); }},
        {"a strip group of one vertex", [] { return rawMesh(6, QX_TRIANGLESTRIP, {{0, 1}, {1, 5}}, "Big"); }},
        {"a group past the vertices", [] { return rawMesh(6, QX_TRIANGLELIST, {{3, 6}}, "Big"); }},
        {"a vertex count past the arrays (water)",
            [] {
                Mesh8 m = rawMesh(6, QX_TRIANGLELIST, {{0, 6}}, "Big");
                m.record().Geometry.VertexCount = 64;
                return m;
            }},
        {"no triangles", [] { return rawMesh(6, QX_TRIANGLELIST, {{0, 2}}, "Big"); }},
    };
    for (const Case& c : cases) {
        // Removing the debug file keeps earlier cases' lines out of this case's check.
        std::filesystem::remove(folder() + "/debug.txt");
        Mesh8 m = c.make();
        m.Optimize();
        // Optimized stays 0 and no optimised mesh is kept, so the mesh is still drawn from its
        // arrays.
        EXPECT_EQ(m.record().Geometry.Optimized, 0) << c.what;
        EXPECT_FALSE(m.record().OptimizedMesh) << c.what;
        const std::vector<std::string> lines = logLines();
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.back(), "MESH BUILDER : Can't optimize the mesh 'Big") << c.what;
        // Level of detail starts with the same optimisation and gives up with it.
        m.InitLOD(1);
        EXPECT_EQ(m.record().Geometry.Optimized, 0) << c.what;
        EXPECT_EQ(m.record().Geometry.LODEnabled, 0) << c.what;
        EXPECT_FALSE(m.record().ProgressiveMesh) << c.what;
    }
}

TEST_F(MeshOptimize, SecondOptimizeOnlyLogs)
{
    useRecordingDevice();
    Mesh8 m = rawMesh(6, QX_TRIANGLELIST, {{0, 6}}, "Tree");
    m.Optimize();
    // The shared pointer is kept, to show that the second call does not replace the mesh.
    const auto mesh = m.record().OptimizedMesh;
    m.Optimize();
    EXPECT_EQ(m.record().OptimizedMesh, mesh);
    ASSERT_FALSE(logLines().empty());
    EXPECT_EQ(logLines().back(), "MESH MANAGER : This mesh \"Tree\" has already been optimized");
}

TEST_F(MeshOptimize, ExactTestHitsAnOptimisedSphereAlongTheWholeRay)
{
    useRecordingDevice();
    Mesh8 sphere = createMeshInTable("");
    int32_t slice = 12, stack = 12;
    // This is a radius-10 sphere at the origin; a ray from z = -50 along +z meets its surface near
    // z = -10.
    sphere.CreateSphere(Texture8{}, 10.0f, slice, stack);
    // 40 units to the surface: past the precision of 30, which only the array walk applies.
    EXPECT_TRUE(sphere.Collision({0, 0, -50}, {0, 0, -49}, QX_TESTTYPE_ACCURATETESTING));
    // Pointing away from the sphere, the ray misses it.
    EXPECT_FALSE(sphere.Collision({0, 0, -50}, {0, 0, -51}, QX_TESTTYPE_ACCURATETESTING));
    // At y = 30 the ray passes 20 units clear of the radius.
    EXPECT_FALSE(sphere.Collision({0, 30, -50}, {0, 30, -49}, QX_TESTTYPE_ACCURATETESTING));
    const std::optional<float> d = sphere.CollisionDistance({0, 0, -50}, {0, 0, -49});
    ASSERT_TRUE(d.has_value());
    // The 0.5 tolerance allows for the faceted surface of 12 slices and stacks against the true
    // radius.
    EXPECT_NEAR(*d, 40.0f, 0.5f);
    sphere.SetCollisionEnable(false);
    // Once collisions are disabled, the ray that hit before reports nothing.
    EXPECT_FALSE(sphere.Collision({0, 0, -50}, {0, 0, -49}, QX_TESTTYPE_ACCURATETESTING));
}

TEST_F(MeshOptimize, LevelsOfDetailFollowTheVertexCount)
{
    useRecordingDevice();
    Mesh8 before = createMeshInTable("");
    // Setters on a mesh without InitLOD leave LODEnabled at 0.
    before.SetLODVertexes(10);
    before.SetLODIndex(2);
    EXPECT_EQ(before.record().Geometry.LODEnabled, 0) << "before InitLOD the setters do nothing";

    Mesh8 grid = gridMesh(16);
    // 80 is the smallest vertex count the levels may drop to.
    grid.InitLOD(80);
    ASSERT_EQ(grid.record().Geometry.LODEnabled, -1);
    DxProgressiveMesh& pm = *grid.record().ProgressiveMesh;
    ASSERT_GT(pm.levelCount(), 2);
    const int32_t full = pm.GetMaxVertices();
    EXPECT_EQ(full, 1536) << "every vertex at first";
    EXPECT_EQ(pm.GetNumVertices(), full);
    // Asking for 1 vertex gives the coarsest level.
    grid.SetLODVertexes(1);
    const int32_t coarsest = pm.GetNumVertices();
    EXPECT_GE(coarsest, 80) << "never below the minimum";
    EXPECT_LT(coarsest, full / 8);
    int32_t previous = full;
    // The requests fall, so each level must be no larger than the one before it, and no larger
    // than the request unless the request is below the coarsest; 60 is below 80.
    for (const int32_t n : {full, full / 2, full / 4, full / 8, full / 16, 60}) {
        grid.SetLODVertexes(n);
        EXPECT_LE(pm.GetNumVertices(), std::max(n, coarsest)) << n;
        EXPECT_LE(pm.GetNumVertices(), previous) << n;
        previous = pm.GetNumVertices();
    }
    // Index 2 gives a level of at most half the vertices, still above the coarsest.
    grid.SetLODIndex(2);
    EXPECT_LE(pm.GetNumVertices(), full / 2);
    EXPECT_GT(pm.GetNumVertices(), coarsest);
    const int32_t half = pm.GetNumVertices();
    grid.SetLODIndex(0);
    grid.SetLODIndex(-1);
    EXPECT_EQ(pm.GetNumVertices(), half) << "an index of 0 or below does nothing";
    // Index 1 is the full mesh.
    grid.SetLODIndex(1);
    EXPECT_EQ(pm.GetNumVertices(), full);
    // Asking for -1 vertices brings back every vertex.
    grid.SetLODVertexes(-1);
    EXPECT_EQ(pm.GetNumVertices(), full);
}

TEST_F(MeshOptimize, InitLodOptimisesAnUntouchedMeshFirst)
{
    useRecordingDevice();
    // These are 30 strip vertices in one group, not optimised before InitLOD.
    Mesh8 m = rawMesh(30, QX_TRIANGLESTRIP, {{0, 30}});
    m.InitLOD();
    EXPECT_EQ(m.record().Geometry.Optimized, -1);
    EXPECT_EQ(m.record().Geometry.LODEnabled, -1);
    ASSERT_TRUE(m.record().ProgressiveMesh);
    // The progressive mesh starts from all 30 vertices.
    EXPECT_EQ(m.record().ProgressiveMesh->GetMaxVertices(), 30);
}

class MeshOptimizePixels : public MeshOptimize {
protected:
    // Renders one frame of the scene on the given device and reads it back.
    gfx::SurfaceData frame(Scene8& scene, gfx::Device& dev) { return scenetest::renderFrame(scene, dev); }

    // Counts the pixels close to colour, to check that each quad shows up.
    static int countNear(const gfx::SurfaceData& s, uint32_t colour)
    {
        int n = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                n += near(pixel(s, x, y), colour) ? 1 : 0;
        return n;
    }

    static bool samePixels(const gfx::SurfaceData& a, const gfx::SurfaceData& b)
    {
        if (a.width != b.width || a.height != b.height) return false;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (pixel(a, x, y) != pixel(b, x, y)) return false;
        return true;
    }
};

TEST_F(MeshOptimizePixels, OptimisedStripMeshDrawsTheSamePixelsWithBackFacesCulled)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    scene->SetSceneBackGround(0, 0, 0);
    MaterialFactory8 materials;
    const int16_t red = materials.CreateMaterialQuick(1, 0, 0, 1);
    const int16_t green = materials.CreateMaterialQuick(0, 1, 0, 1);
    Mesh8 m = createMeshInTable("");
    // Two upright quads facing the camera, a red one left (in group 1) and a green one right, and one facing
    // away.
    m.AddFaceFromPoint(Texture8{}, -12, -5, 0, -12, 5, 0, -2, -5, 0, -2, 5, 0, 1, 1, false);
    // The first quad was added without a new face, so it is in group 1, which gets red.
    m.SetMaterial(red, 1);
    m.AddFaceFromPoint(Texture8{}, 2, -5, 0, 2, 5, 0, 12, -5, 0, 12, 5, 0);
    m.SetMaterial(green, 2);
    m.AddFaceFromPoint(Texture8{}, 5, -12, -1, 5, -8, -1, -5, -12, -1, -5, -8, -1);
    m.SetMaterial(green, 3);
    // Culling is set before the first frame, so both frames drop the quad facing away alike.
    m.SetCullMode(int16_t(gfx::CULL_CCW));
    scene->SetViewFrustum(60, 1000);
    scene->SetCamera(0, 0, -30, 0, 0, 0);
    const gfx::SurfaceData plain = frame(*scene, *dev);
    // Each colour must cover over 100 pixels, so an empty frame cannot pass the comparison.
    ASSERT_GT(countNear(plain, 0xFF0000), 100);
    ASSERT_GT(countNear(plain, 0x00FF00), 100);
    m.Optimize();
    ASSERT_EQ(m.record().Geometry.Optimized, -1);
    const gfx::SurfaceData optimised = frame(*scene, *dev);
    // The optimised mesh, now drawn in place of the arrays, must give identical pixels.
    EXPECT_TRUE(samePixels(plain, optimised));
    m.InitLOD();
    ASSERT_EQ(m.record().Geometry.LODEnabled, -1);
    EXPECT_TRUE(samePixels(plain, frame(*scene, *dev))) << "all vertices at first";
}

} // namespace
