// Faults of the face builders: walls carry a usable normal on every vertex, and an unusual group
// jump is logged.
#include "MeshTestSupport.h"

#include "engine/core/QuillmarenGlobal.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace qx;
using namespace qxtest;

namespace {

using MeshFaults = MeshTest;

// Each case below starts from an empty table, so the new mesh always lands in slot 1, which the
// checks read.
TEST_F(MeshFaults, EveryWallVertexCarriesTheWallsUnitNormal)
{
    // A case names the builder, the wall's two ground points and its height, and the unit normal
    // that each of the wall's four vertices must carry.
    struct Case {
        const char* what;
        bool second; // AddWall2
        float x1, z1, x2, z2, height;
        QX_VECTOR3 normal;
    };
    // sqrt(0.5) is each component of a unit vector at 45 degrees, so (-s, 0, s) has length 1 for
    // the diagonal wall from (0, 0) to (4, 4).
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {"along +X, rising", false, 0, 0, 10, 0, 5, {0, 0, -1}},
        {"along +Z, rising", false, 0, 0, 0, 10, 5, {1, 0, 0}},
        {"diagonal, hanging down (a billboard)", false, 0, 0, 4, 4, -3, {-s, 0, s}},
        {"AddWall2 along +X", true, 0, 0, 10, 0, 4, {0, 0, -1}},
        {"AddWall2 along -Z", true, 3, 8, 3, 2, 6, {-1, 0, 0}},
        {"no width", false, 2, 2, 2, 2, 5, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetMeshTable();
        Mesh8 m = createMeshInTable();
        // AddWall2 takes two heights; height + 2 supplies the second, so both builders share one
        // case layout.
        if (c.second)
            m.AddWall2(Texture8{}, c.x1, c.z1, c.x2, c.z2, c.height, c.height + 2, 0, 1);
        else
            m.AddWall(Texture8{}, c.x1, c.z1, c.x2, c.z2, c.height, 0);
        const MeshGeometry& g = slot(1).Geometry;
        // A wall is one strip quad, so four vertices are checked.
        ASSERT_EQ(g.VertexCount, 4);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const NormalVertex& v = g.Vertices[i];
            EXPECT_NEAR(v.nx, c.normal.x, 1e-6f);
            EXPECT_NEAR(v.ny, c.normal.y, 1e-6f);
            EXPECT_NEAR(v.nz, c.normal.z, 1e-6f);
            // In the "no width" case both ends sit at (2, 2), and the expected (1, 0, 0) shows
            // that a zero-length edge still yields a unit vector.
            EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0f, 1e-6f) << "never a zero normal";
        }
    }
}

TEST_F(MeshFaults, TheWallNormalFacesTheSideItsTrianglesShow)
{
    Mesh8 m = createMeshInTable();
    // The wall runs from (1, 2) to (7, -3) and rises 4, off every axis, so a sign slip in any
    // component would show.
    m.AddWall(Texture8{}, 1, 2, 7, -3, 4, 1);
    const MeshGeometry& g = slot(1).Geometry;
    const NormalVertex &a = g.Vertices[0], &b = g.Vertices[1], &c = g.Vertices[2];
    // The first strip triangle's face normal, clockwise front as the device draws it.
    const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    // This is the cross product e1 × e2 in double. A positive dot product with the vertex normal
    // means the normal lies on the side the triangle shows.
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    EXPECT_GT(n[0] * a.nx + n[1] * a.ny + n[2] * a.nz, 0.0);
}

TEST_F(MeshFaults, AGroupJumpPastTheNextGroupIsLogged)
{
    // mkdtemp replaces the six X's in place, so folder then holds the path of the created
    // directory.
    char folder[] = "/tmp/qxmeshfaults-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    CoreState& core = engineState().core;
    // The debug file name is saved, then pointed into the temporary folder, so the log can be read
    // back whole.
    const std::string saved = core.DebugFileName;
    core.DebugFileName = std::string(folder) + "/debug.txt";
    Mesh8 m = createMeshInTable("Jumper");
    m.SetGroupPointer(2); // the next group: usual, not logged
    m.SetGroupPointer(500);
    // The log is read before the name is restored and the folder removed, since either step would
    // lose it.
    std::ifstream in(core.DebugFileName);
    std::stringstream text;
    text << in.rdbuf();
    core.DebugFileName = saved;
    std::filesystem::remove_all(folder);
    // The expected text names group 3 as the one skipped, because it follows the current count of
    // 2.
    EXPECT_EQ(slot(1).Geometry.GroupCount, 500) << "the jump still sets the group count";
    EXPECT_NE(text.str().find("MESH : SetGroupPointer 500 on Jumper skips past group 3"), std::string::npos)
        << text.str();
    // The trailing space keeps this search from matching a longer number such as 20.
    EXPECT_EQ(text.str().find("SetGroupPointer 2 "), std::string::npos);
}

} // namespace
