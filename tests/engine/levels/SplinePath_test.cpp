// Spline paths: nodes, points of the closed curve at known parameters, and the camera flown along it.
#include "LevelTestSupport.h"

#include "engine/core/EngineClock.h"
#include "engine/core/Math3D.h"
#include "engine/levels/Path8.h"
#include "engine/scene/Camera8.h"

namespace leveltest {
namespace {

// square() builds the closed path every test here flies; with four nodes a whole parameter n lands
// on the nth node counting A as 0, and 4 is back at A.
class SplinePath : public LevelTest {
protected:
    // A = (0, 0, 0), B = (10, 0, 0), C = (10, 0, 10), D = (0, 0, 10).
    static Path8 square()
    {
        Path8 p;
        for (const QX_VECTOR3& v : {QX_VECTOR3{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}})
            p.AddPathNode(v);
        return p;
    }
};

void expectPoint(const QX_VECTOR3& got, const QX_VECTOR3& want, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

TEST_F(SplinePath, PointsAtKnownParameters)
{
    const Path8 p = square();
    struct Case {
        float step;
        QX_VECTOR3 want;
    };
    // Whole steps land on nodes; 0.5 lies between A and B but bows out of the square to z = -1.25,
    // away from C and D, so the curve is no straight chord. 5.5 wraps by the four nodes to 1.5,
    // between B and C, and -0.5 lands between D and A.
    for (const Case& c : {Case{0, {0, 0, 0}}, Case{1, {10, 0, 0}}, Case{3, {0, 0, 10}}, Case{4, {0, 0, 0}},
                          Case{0.5f, {5, 0, -1.25f}}, Case{-0.5f, {-1.25f, 0, 5}}, Case{5.5f, {11.25f, 0, 5}}})
        expectPoint(p.GetSplinePoint(c.step), c.want, "step " + std::to_string(c.step));
}

TEST_F(SplinePath, IndicesOneWrapCannotReachFail)
{
    const Path8 p = square();
    // 9.5 and -4.5 need indices that one wrap by the node count cannot bring into range, and 40000
    // is far past; each throws.
    for (float step : {9.5f, -4.5f, 40000.0f})
        EXPECT_THROW((void)p.GetSplinePoint(step), Error) << step;
    EXPECT_THROW((void)Path8().GetSplinePoint(0), Error) << "no nodes";
    Path8 one;
    one.AddPathNode({1, 2, 3});
    EXPECT_THROW((void)one.GetSplinePoint(0), Error) << "index 3 is beyond twice one node";
    Path8 reset = square();
    reset.ResetPath();
    EXPECT_EQ(reset.GetNodeCount(), 0);
    EXPECT_THROW((void)reset.GetSplinePoint(0), Error);
}

TEST_F(SplinePath, NodesAndNodeZero)
{
    Path8 p;
    EXPECT_THROW((void)p.GetNode(0), Error) << "no array before the first node";
    p = square();
    EXPECT_EQ(p.GetNodeCount(), 4);
    // Nodes count from 1, so GetNode(3) is C; slot 0 reads as zeros, the same point as A here, and
    // 5 and -1 are out of range.
    expectPoint(p.GetNode(0), {0, 0, 0}, "node 0");
    expectPoint(p.GetNode(3), {10, 0, 10}, "node 3");
    EXPECT_THROW((void)p.GetNode(5), Error);
    EXPECT_THROW((void)p.GetNode(-1), Error);
}

TEST_F(SplinePath, MoveMeshChangesNothingWhateverApplyToMeshRecorded)
{
    Path8 p = square();
    Mesh8 mesh = currentScene().CreateMeshBuilder("follower");
    mesh.SetPosition(1, 2, 3);
    p.ApplyToMesh(mesh);
    EXPECT_EQ(p.PathMeshIndex, mesh.GetIndex());
    // ApplyToMesh records the mesh's index, yet MoveMesh returns no value and the mesh stays at
    // (1, 2, 3) however far it is asked to move.
    EXPECT_FALSE(p.MoveMesh(100.0f).has_value());
    const QX_VECTOR3 at = mesh.GetPosition();
    EXPECT_EQ(at.x, 1);
    EXPECT_EQ(at.y, 2);
    EXPECT_EQ(at.z, 3);
    EXPECT_EQ(p.GetNodeCount(), 4);
}

TEST_F(SplinePath, CameraSplinePlacesTheCameraAndWrapsTheTime)
{
    auto dev = useRecordingDevice();
    Path8 p = square();
    float t = 5.5f;
    // CameraSpline wraps t by the node count (5.5 to 1.5), puts the camera on the curve at the
    // parameter it was given and looks at the point 0.1 further on.
    p.CameraSpline(t, 0.1f);
    EXPECT_FLOAT_EQ(t, 1.5f);
    const DeviceState& ds = engineState().device;
    expectPoint(ds.CameraPosition, {11.25f, 0, 5}, "between B and C");
    expectPoint(ds.CameraLookAt, p.GetSplinePoint(5.6f), "a little ahead");
    const QX_MATRIX view = engineState().core.ViewMatrix;
    const QX_MATRIX want = Math3D::MatrixLookAtLH(ds.CameraPosition, ds.CameraLookAt, {0, 1, 0});
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(view.m[r][c], want.m[r][c], 1e-5);

    // A failing step throws before anything changes: the time is not wrapped and the camera keeps
    // its last placing.
    float far = 9.5f;
    EXPECT_THROW(p.CameraSpline(far, 0.1f), Error);
    EXPECT_EQ(far, 9.5f);
    expectPoint(ds.CameraPosition, {11.25f, 0, 5}, "a failed step leaves the camera");
}

TEST_F(SplinePath, TheCameraFollowsTheSplineForAKnownTime)
{
    useRecordingDevice();
    uint32_t tick = 1000;
    // The clock's tick source becomes a counter this loop advances; it is put back before the
    // checks so later tests read the real clock.
    const auto previous = EngineClock::setTickSource([&tick] { return tick; });
    Path8 p = square();
    // The client's loop: one node a second, frames of 125 ms for 4.5 s, so it flies once round and on
    // to half-way between A and B.
    float t = 0;
    int32_t last = EngineClock::tickCount();
    for (int frame = 0; frame < 36; ++frame) {
        tick += 125;
        const int32_t now = EngineClock::tickCount();
        t += float(now - last) / 1000.0f;
        last = now;
        p.CameraSpline(t, 0.25f);
    }
    EngineClock::setTickSource(previous);
    // 36 frames of 125 ms add 4.5; passing 4 wraps one lap off and leaves 0.5, half-way from A to
    // B, with the look-at 0.25 further on.
    EXPECT_FLOAT_EQ(t, 0.5f);
    expectPoint(engineState().device.CameraPosition, {5, 0, -1.25f}, "half-way between A and B");
    expectPoint(engineState().device.CameraLookAt, p.GetSplinePoint(0.75f), "looking ahead");
}

} // namespace
} // namespace leveltest
