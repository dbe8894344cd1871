// Key-frame rules: the chosen animation set of a hierarchy mesh starts again from time 0 while the others
// keep their times (a number above the set count chooses nothing); each angle of an angle key turns about
// its own axis; the local matrix is scale, then rotation, then position.
#include "ActorTestSupport.h"

#include "engine/mesh/KeyFrameAnim8.h"
#include "engine/mesh/MeshRecord.h"

#include <cmath>
#include <functional>

namespace actortest {
namespace {

class KeyFrameAnimRules : public ActorTest {
protected:
    void SetUp() override
    {
        ActorTest::SetUp();
        scene_ = Scene8::create();
        mesh_ = scene_->CreateMeshBuilder("rules");
        anim_ = mesh_.GetKeyFrameClass();
    }
    MeshRecord& rec() { return engineState().mesh.MeshTable[size_t(mesh_.GetIndex())]; }
    SkinPart& skin() { return rec().SkinPart; }
    // A hierarchy mesh of three animation sets.
    void threeSets()
    {
        skin().Skinned = 1;
        skin().AnimationSetCount = 3;
        skin().AnimationSetNames = {"", "RUN", "WALK", "JUMP"};
        skin().AnimationSets.resize(4);
        playedAWhile();
    }
    // Set 1 is current and each set has been played for a while.
    void playedAWhile()
    {
        skin().CurrentAnimationSet = 1;
        for (size_t i = 1; i <= 3; ++i) skin().AnimationSets[i].Time = 2.5f * float(i);
    }

    std::shared_ptr<Scene8> scene_;
    Mesh8 mesh_;
    std::shared_ptr<KeyFrameAnim8> anim_;
};

TEST_F(KeyFrameAnimRules, TheChosenSetRestartsAndTheOthersKeepTheirTimes)
{
    threeSets();
    struct Case {
        const char* what;
        std::function<void(KeyFrameAnim8&)> choose;
        int16_t set; // the set chosen, 1 when nothing is
    };
    const std::vector<Case> cases = {
        {"number 2", [](KeyFrameAnim8& a) { a.SetAnimationID(2); }, 2},
        {"number equal to the count", [](KeyFrameAnim8& a) { a.SetAnimationID(3); }, 3},
        {"the current set again", [](KeyFrameAnim8& a) { a.SetAnimationID(1); }, 1},
        {"name in another case", [](KeyFrameAnim8& a) { a.SetAnimationName("jump"); }, 3},
        {"name of set 2", [](KeyFrameAnim8& a) { a.SetAnimationName("Walk"); }, 2},
    };
    for (const Case& c : cases) {
        playedAWhile();
        c.choose(*anim_);
        EXPECT_EQ(skin().CurrentAnimationSet, c.set) << c.what;
        EXPECT_FLOAT_EQ(anim_->GetKeyFrame(), 0) << c.what;
        for (int16_t i = 1; i <= 3; ++i) {
            const float want = i == c.set ? 0.0f : 2.5f * float(i);
            EXPECT_FLOAT_EQ(skin().AnimationSets[size_t(i)].Time, want) << c.what << ", set " << i;
        }
    }
}

TEST_F(KeyFrameAnimRules, ANumberAboveTheCountOrAnUnknownNameChoosesNothing)
{
    threeSets();
    anim_->SetAnimationID(4);
    anim_->SetAnimationName("RUNS");
    anim_->SetAnimationName("");
    EXPECT_EQ(skin().CurrentAnimationSet, 1);
    for (int16_t i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(skin().AnimationSets[size_t(i)].Time, 2.5f * float(i)) << i;
    EXPECT_FLOAT_EQ(anim_->GetKeyFrame(), 2.5f);
}

TEST_F(KeyFrameAnimRules, EachAngleTurnsAboutItsOwnAxis)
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

TEST_F(KeyFrameAnimRules, TheLocalMatrixIsScaleThenRotationThenPosition)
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
