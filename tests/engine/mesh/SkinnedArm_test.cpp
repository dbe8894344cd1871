// A skinned arm bent at its elbow: the forearm's frame turns under the shoulder's, which moves, so the order
// in which nested frames combine shows in where the bounds find the forearm.
#include "MeshDeviceTestSupport.h"

#include "engine/core/AreaLinks.h"
#include "engine/formats/MeshX.h"

#include <fstream>

namespace meshtest {
namespace {

using namespace qx;

// Root moved by (2, 10, -3); Shoulder moved by (1, 0, 0) inside it; Elbow inside Shoulder, turned a quarter
// about z and moved by (4, 0, 0). The upper arm's triangle hangs on Shoulder, the forearm's on Elbow; each
// bone's offset takes its bind place (x 1 and x 5) back to its bone's origin.
const char* kArm = R"(xof 0303txt 0032
Frame Root {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 2,10,-3,1;; }
 Mesh Arm {
  6;
  1;0;0;, 4;0;0;, 1;1;0;, 6;0;0;, 9;0;0;, 6;2;1;;
  2;
  3;0,2,1;, 3;3,5,4;;
  MeshMaterialList { 1; 2; 0,0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }
  XSkinMeshHeader { 1; 1; 2; }
  SkinWeights { "Shoulder"; 3; 0,1,2; 1,1,1; 1,0,0,0, 0,1,0,0, 0,0,1,0, -1,0,0,1;; }
  SkinWeights { "Elbow"; 3; 3,4,5; 1,1,1; 1,0,0,0, 0,1,0,0, 0,0,1,0, -5,0,0,1;; }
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
    // The upper arm only moves: (3, 10, -3), (6, 10, -3), (3, 11, -3). The forearm turns about the elbow, which
    // stands at (7, 10, -3): (7, 11, -3), its tip at (7, 14, -3), and (5, 11, -2).
    QX_VECTOR3 lo, hi;
    m.GetBoundingBox(lo, hi, true);
    EXPECT_NEAR(lo.x, 3, 1e-4);
    EXPECT_NEAR(lo.y, 10, 1e-4);
    EXPECT_NEAR(lo.z, -3, 1e-4);
    EXPECT_NEAR(hi.x, 7, 1e-4);
    EXPECT_NEAR(hi.y, 14, 1e-4) << "the forearm's tip points up";
    EXPECT_NEAR(hi.z, -2, 1e-4);
}

} // namespace
} // namespace meshtest
