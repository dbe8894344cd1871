// Bounds of a skinned X mesh: taken from its skin's vertices as its bones and frames place them.
#include "MeshDeviceTestSupport.h"

#include "engine/core/AreaLinks.h"
#include "engine/formats/MeshX.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

namespace meshtest {
namespace {

using namespace qx;

// Two triangles of distinct shape, each on a bone of its own, inside a frame moved by (2, 10, -3). The
// right bone stands at x = 5 and its offset undoes that, so both stand in the bind pose as written.
const char* kSkin = R"(xof 0303txt 0032
Frame Root {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 2,10,-3,1;; }
 Mesh Skin {
  6;
  0;0;0;, 4;0;0;, 0;1;0;, 6;0;2;, 9;0;2;, 6;3;5;;
  2;
  3;0,2,1;, 3;3,5,4;;
  MeshMaterialList { 1; 2; 0,0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }
  XSkinMeshHeader { 1; 1; 2; }
  SkinWeights { "Left"; 3; 0,1,2; 1,1,1; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  SkinWeights { "Right"; 3; 3,4,5; 1,1,1; 1,0,0,0, 0,1,0,0, 0,0,1,0, -5,0,0,1;; }
 }
 Frame Left { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; } }
 Frame Right { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,0,0,1;; } }
}
)";

// These are the six positions as written in kSkin. Left's frame is the identity and Right's offset
// cancels its frame's +5, so this is also the bind pose.
const std::array<QX_VECTOR3, 6> kWritten{{{0, 0, 0}, {4, 0, 0}, {0, 1, 0}, {6, 0, 2}, {9, 0, 2}, {6, 3, 5}}};

// load writes kSkin to a file in the test folder and reads it back through MeshX::LoadSkinMesh
// into a new table mesh.
class SkinnedBounds : public MeshDeviceTest {
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        linkAreas();
        useRecordingDevice();
    }

    Mesh8 load()
    {
        std::string path = folder() + "/skin.x";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << kSkin;
        Mesh8 m = createMeshInTable("skin");
        MeshX::LoadSkinMesh(path, m);
        return m;
    }

    // The centre (mean), radius (farthest from the mean) and box of the points, moved by (2, 10, -3).
    static void expectBounds(Mesh8& m, const std::array<QX_VECTOR3, 6>& points)
    {
        // Sums are kept in double so the mean is close enough for the 1e-4 checks. For x: (0 + 4 +
        // 0 + 6 + 9 + 6) / 6 = 25 / 6.
        double sum[3] = {0, 0, 0};
        QX_VECTOR3 lo = points[0], hi = points[0];
        for (const QX_VECTOR3& p : points) {
            sum[0] += p.x, sum[1] += p.y, sum[2] += p.z;
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        const QX_VECTOR3 c{float(sum[0] / 6), float(sum[1] / 6), float(sum[2] / 6)};
        // The expected radius is the distance from the mean to the farthest point.
        double far = 0;
        for (const QX_VECTOR3& p : points)
            far = std::max(far, std::hypot(double(p.x) - c.x, double(p.y) - c.y, double(p.z) - c.z));
        QX_VECTOR3 centre;
        float radius = 0;
        m.GetBoundingSphere(centre, radius, true);
        // Root moves every point by (2, 10, -3), so each expected value adds that move.
        EXPECT_NEAR(centre.x, c.x + 2, 1e-4);
        EXPECT_NEAR(centre.y, c.y + 10, 1e-4);
        EXPECT_NEAR(centre.z, c.z - 3, 1e-4);
        EXPECT_NEAR(radius, far, 1e-4);
        QX_VECTOR3 boxMin, boxMax;
        m.GetBoundingBox(boxMin, boxMax, true);
        EXPECT_NEAR(boxMin.x, lo.x + 2, 1e-4);
        EXPECT_NEAR(boxMin.y, lo.y + 10, 1e-4);
        EXPECT_NEAR(boxMin.z, lo.z - 3, 1e-4);
        EXPECT_NEAR(boxMax.x, hi.x + 2, 1e-4);
        EXPECT_NEAR(boxMax.y, hi.y + 10, 1e-4);
        EXPECT_NEAR(boxMax.z, hi.z - 3, 1e-4);
    }
};

TEST_F(SkinnedBounds, TheSphereHoldsTheSkinAsItsBonesPlaceIt)
{
    Mesh8 m = load();
    ASSERT_EQ(m.record().SkinPart.Skinned, 1);
    ASSERT_EQ(m.record().SkinPart.ContainerCount, 1);
    expectBounds(m, kWritten);
    // Loading leaves the sphere marked valid (-1).
    EXPECT_EQ(m.record().Geometry.SphereValid, -1);
}

// Vertices 3 to 5 have weight 1 on Right. Lifting Right's frame and calling ComputeSphere raises
// exactly those three by 4 in both the sphere and the box.
TEST_F(SkinnedBounds, ComputedAgainAfterABoneMovesTheBoundsFollowIt)
{
    Mesh8 m = load();
    SkinPart& skin = m.record().SkinPart;
    int16_t right = -1;
    for (int16_t f = 0; f < skin.FrameCount; ++f)
        if (skin.Frames[size_t(f)].Name == "Right") right = f;
    ASSERT_GE(right, 0);
    // Row 3 holds the translation, as the last row of each FrameTransformMatrix in kSkin shows, so
    // m[3][1] is its y.
    skin.Frames[size_t(right)].Transformation.m[3][1] = 4; // the right bone lifted by 4
    m.ComputeSphere();
    std::array<QX_VECTOR3, 6> lifted = kWritten;
    for (size_t v = 3; v < 6; ++v) lifted[v].y += 4;
    expectBounds(m, lifted);
}

// A scale of (1, 3, 2) widens the radius by its largest component, 3. The scale is set back and
// ComputeSphere is called before the plain radius is read, and a plain radius above 1 keeps the
// comparison meaningful.
TEST_F(SkinnedBounds, TheScaleWidensTheRadius)
{
    Mesh8 m = load();
    m.record().Geometry.Scale = {1, 3, 2};
    QX_VECTOR3 centre;
    float scaled = 0, plain = 0;
    m.GetBoundingSphere(centre, scaled, true);
    m.record().Geometry.Scale = {1, 1, 1};
    m.ComputeSphere();
    m.GetBoundingSphere(centre, plain, true);
    EXPECT_GT(plain, 1.0f);
    EXPECT_NEAR(scaled, 3 * plain, 1e-4);
}

} // namespace
} // namespace meshtest
