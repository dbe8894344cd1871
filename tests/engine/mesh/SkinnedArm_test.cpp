// A skinned arm bent at its elbow: the forearm's frame turns under the shoulder's, which moves, so the order
// in which nested frames combine shows in where the bounds find the forearm.
#include "MeshDeviceTestSupport.h"

#include "engine/core/AreaLinks.h"
#include "engine/formats/MeshX.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace meshtest {
namespace {

using namespace qx;

// Root moved by (2, 10, -3); Shoulder moved by (1, 0, 0) inside it; Elbow inside Shoulder, turned a quarter
// about z and moved by (4, 0, 0). The upper arm's triangle hangs on Shoulder, the forearm's on Elbow, the elbow's
// skin (5, 1, -1) on both, three parts to one; (0, -3, 2) on no bone. Each bone's offset takes its bind place
// (x 1 and x 5) back to its bone's origin.
const char* kArm = R"(xof 0303txt 0032
Frame Root {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 2,10,-3,1;; }
 Mesh Arm {
  8;
  1;0;0;, 4;0;0;, 1;1;0;, 6;0;0;, 9;0;0;, 6;2;1;, 5;1;-1;, 0;-3;2;;
  3;
  3;0,2,1;, 3;3,5,4;, 3;6,7,2;;
  MeshMaterialList { 1; 3; 0,0,0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }
  XSkinMeshHeader { 2; 2; 2; }
  SkinWeights { "Shoulder"; 4; 0,1,2,6; 1,1,1,0.75; 1,0,0,0, 0,1,0,0, 0,0,1,0, -1,0,0,1;; }
  SkinWeights { "Elbow"; 4; 3,4,5,6; 1,1,1,0.25; 1,0,0,0, 0,1,0,0, 0,0,1,0, -5,0,0,1;; }
 }
 Frame Shoulder {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,0,0,1;; }
  Frame Elbow { FrameTransformMatrix { 0,1,0,0, -1,0,0,0, 0,0,1,0, 4,0,0,1;; } }
 }
}
)";

class SkinnedArm : public MeshDeviceTest {
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        linkAreas();
        useRecordingDevice();
    }
};

TEST_F(SkinnedArm, TheForearmBendsUpAtTheElbow)
{
    std::string path = folder() + "/arm.x";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << kArm;
    Mesh8 m = createMeshInTable("arm");
    MeshX::LoadSkinMesh(path, m);
    ASSERT_EQ(m.record().SkinPart.Skinned, 1);
    // The upper arm only moves. The forearm turns about the elbow, which stands at (7, 10, -3), its tip at
    // (7, 14, -3). The elbow's skin: three parts of (7, 11, -4) on the upper arm and one of (6, 10, -4) on the
    // forearm. The vertex on no bone moves with Root.
    const std::array<QX_VECTOR3, 8> posed{{{3, 10, -3}, {6, 10, -3}, {3, 11, -3}, {7, 11, -3}, {7, 14, -3},
                                           {5, 11, -2}, {6.75f, 10.75f, -4}, {2, 7, -1}}};
    QX_VECTOR3 lo = posed[0], hi = posed[0], sum{};
    for (const QX_VECTOR3& p : posed) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
    }
    QX_VECTOR3 boxMin, boxMax, centre;
    float radius = 0;
    m.GetBoundingBox(boxMin, boxMax, true);
    m.GetBoundingSphere(centre, radius, true);
    EXPECT_NEAR(boxMin.x, lo.x, 1e-4);
    EXPECT_NEAR(boxMin.y, lo.y, 1e-4);
    EXPECT_NEAR(boxMin.z, lo.z, 1e-4);
    EXPECT_NEAR(boxMax.x, hi.x, 1e-4);
    EXPECT_NEAR(boxMax.y, hi.y, 1e-4) << "the forearm's tip points up";
    EXPECT_NEAR(boxMax.z, hi.z, 1e-4);
    // The centre is the mean of every vertex, the elbow's skin among them.
    EXPECT_NEAR(centre.x, sum.x / 8, 1e-4);
    EXPECT_NEAR(centre.y, sum.y / 8, 1e-4);
    EXPECT_NEAR(centre.z, sum.z / 8, 1e-4);
}

} // namespace
} // namespace meshtest
