// Key-frame order rules: which angle turns about which axis in an angle key, and the order in which scale,
// rotation and position make the local matrix.
#include "ActorTestSupport.h"

#include "engine/mesh/KeyFrameAnim8.h"
#include "engine/mesh/MeshRecord.h"

#include <cmath>

namespace actortest {
namespace {

class KeyFrameAnimOrder : public ActorTest {
protected:
    void SetUp() override
    {
        ActorTest::SetUp();
        scene_ = Scene8::create();
        mesh_ = scene_->CreateMeshBuilder("order");
        anim_ = mesh_.GetKeyFrameClass();
    }
    MeshRecord& rec() { return engineState().mesh.MeshTable[size_t(mesh_.GetIndex())]; }

    std::shared_ptr<Scene8> scene_;
    Mesh8 mesh_;
    std::shared_ptr<KeyFrameAnim8> anim_;
};

TEST_F(KeyFrameAnimOrder, EachAngleTurnsAboutItsOwnAxis)
{
    // A third of a half turn: the quaternion (sin 30 degrees along the axis, cos 30 degrees).
    const float third = 3.14159265f / 3, s = 0.5f, c = std::sqrt(3.0f) / 2;
    struct Case {
        QX_VECTOR3 angles;
        QX_QUATERNION want;
    };
    const Case cases[] = {{{third, 0, 0}, {s, 0, 0, c}}, {{0, third, 0}, {0, s, 0, c}}, {{0, 0, third}, {0, 0, s, c}}};
    for (size_t i = 0; i < 3; ++i) {
        anim_->AddAngleRotationKey(int32_t(i), cases[i].angles);
        const QX_QUATERNION& q = rec().KeyFrames.RotationKeys.at(i).Rotation;
        EXPECT_NEAR(q.x, cases[i].want.x, 1e-6) << i;
        EXPECT_NEAR(q.y, cases[i].want.y, 1e-6) << i;
        EXPECT_NEAR(q.z, cases[i].want.z, 1e-6) << i;
        EXPECT_NEAR(q.w, cases[i].want.w, 1e-6) << i;
    }
}

TEST_F(KeyFrameAnimOrder, TheLocalMatrixIsScaleThenRotationThenPosition)
{
    // A quarter turn about z: x goes to y and y to -x; scale (2, 3, 4); position (1, 2, 3).
    const float h = std::sqrt(0.5f);
    for (int32_t frame : {0, 10}) {
        anim_->AddScaleKey(frame, {2, 3, 4});
        anim_->AddRotationKey(frame, {0, 0, h, h});
        anim_->AddPositionKey(frame, {1, 2, 3});
    }
    anim_->SetTime(5);
    const QX_MATRIX& m = rec().LocalTransform;
    const float rows[4][4] = {{0, 2, 0, 0}, {-3, 0, 0, 0}, {0, 0, 4, 0}, {1, 2, 3, 1}};
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) EXPECT_NEAR(m.m[r][col], rows[r][col], 1e-5) << r << " " << col;
}

} // namespace
} // namespace actortest
