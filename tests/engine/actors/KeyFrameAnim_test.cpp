// Key-frame animation of plain meshes: the time rules of the key tracks, matrix keys and the subtree.
#include "ActorTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/mesh/KeyFrameAnim8.h"
#include "engine/mesh/MeshRecord.h"

#include <cmath>

namespace actortest {
namespace {

// Each test gets a fresh scene with one mesh, and anim_ is that mesh's animator. rec() fetches the
// record from the engine table by index on each call, so it shows what the animator wrote.
class KeyFrameAnim : public ActorTest {
protected:
    void SetUp() override
    {
        ActorTest::SetUp();
        scene_ = Scene8::create();
        mesh_ = scene_->CreateMeshBuilder("keys");
        anim_ = mesh_.GetKeyFrameClass();
    }
    MeshRecord& rec() { return engineState().mesh.MeshTable[size_t(mesh_.GetIndex())]; }
    QX_VECTOR3 position() { return {rec().LocalTransform.m[3][0], rec().LocalTransform.m[3][1], rec().LocalTransform.m[3][2]}; }
    static QX_MATRIX translation(float x) { return Math3D::MatrixTranslation(x, 0, 0); }

    std::shared_ptr<Scene8> scene_;
    Mesh8 mesh_;
    std::shared_ptr<KeyFrameAnim8> anim_;
};

TEST_F(KeyFrameAnim, PositionTrackFollowsTheTimeRules)
{
    // With x = 0, 10, 30 at times 0, 10, 20, time 15 is halfway from 10 to 30, giving 20. Time
    // 29.6 wraps by the last key's time 20 to 9.6. Time 40 wraps to 0, while 20 itself stays.
    anim_->AddPositionKey(0, {0, 0, 0});
    anim_->AddPositionKey(10, {10, 0, 0});
    anim_->AddPositionKey(20, {30, 0, 0});
    struct Case {
        float time;
        float x;
    };
    // 39.6 wraps to 19.6 (not -0.4), the last key's time holds its value, and below the first key is key 0.
    for (const Case c : {Case{5, 5}, Case{15, 20}, Case{10, 10}, Case{20, 30}, Case{29.6f, 9.6f}, Case{39.6f, 29.2f},
                         Case{40, 0}, Case{-3, 0}}) {
        anim_->SetTime(c.time);
        EXPECT_NEAR(position().x, c.x, 1e-3) << "time " << c.time;
        // GetKeyFrame reports the time as set, not the wrapped one.
        EXPECT_FLOAT_EQ(anim_->GetKeyFrame(), c.time);
    }
}

TEST_F(KeyFrameAnim, WrapKeepsTheTimeInsideItsPeriod)
{
    EXPECT_NEAR(KeyFrameAnim8::WrapTime(39.6f, 20), 19.6f, 1e-4);
    EXPECT_NEAR(KeyFrameAnim8::WrapTime(29.6f, 20), 9.6f, 1e-4);
    EXPECT_FLOAT_EQ(KeyFrameAnim8::WrapTime(20, 20), 20);
    // A period of 0 leaves the time as it is.
    EXPECT_FLOAT_EQ(KeyFrameAnim8::WrapTime(5, 0), 5);
}

TEST_F(KeyFrameAnim, ATrackEndingAtTimeZeroHoldsItsFirstKey)
{
    // A single key at time 0 gives a period of 0, so every time holds that key and SetTime must
    // not throw.
    anim_->AddPositionKey(0, {7, 0, 0});
    for (float t : {0.0f, 5.0f, 1000.0f}) {
        EXPECT_NO_THROW(anim_->SetTime(t));
        EXPECT_FLOAT_EQ(position().x, 7) << t;
    }
}

TEST_F(KeyFrameAnim, RotationAndScaleBuildTheLocalMatrix)
{
    anim_->AddScaleKey(0, {2, 2, 2});
    anim_->AddScaleKey(10, {2, 2, 2});
    anim_->AddAngleRotationKey(0, {0, 0, 0});
    anim_->AddAngleRotationKey(10, {0, 3.14159265f, 0});
    anim_->AddPositionKey(0, {1, 2, 3});
    anim_->SetTime(5);
    const QX_MATRIX& m = rec().LocalTransform;
    // Half of a half turn about y, scaled by 2: x goes to (0, 0, -2).
    EXPECT_NEAR(m.m[0][0], 0, 1e-4);
    // The sign of the z term depends on the turn direction, so only its size is checked; the lone
    // position key at 0 holds x at 1.
    EXPECT_NEAR(std::fabs(m.m[0][2]), 2, 1e-4);
    EXPECT_FLOAT_EQ(m.m[3][0], 1);
}

TEST_F(KeyFrameAnim, DeletingOneTrackKeepsTheOthers)
{
    anim_->AddPositionKey(0, {1, 0, 0});
    anim_->AddPositionKey(5, {2, 0, 0});
    anim_->AddScaleKey(0, {1, 1, 1});
    EXPECT_EQ(rec().KeyFrames.PositionKeyCount, 2);
    EXPECT_FLOAT_EQ(rec().KeyFrames.PositionKeys[1].Position.x, 2);
    anim_->DeletePositionKeys();
    EXPECT_EQ(rec().KeyFrames.PositionKeyCount, 0);
    // Deleting sets the count to 0 but leaves one entry in the vector, so readers must go by the
    // count, not the size.
    EXPECT_EQ(rec().KeyFrames.PositionKeys.size(), 1u);
    EXPECT_EQ(rec().KeyFrames.ScaleKeyCount, 1);
}

TEST_F(KeyFrameAnim, NoKeysLeaveTheTimeAlone)
{
    // With no keys SetTime records nothing, so the time stays 0.
    anim_->SetTime(12.5f);
    EXPECT_FLOAT_EQ(anim_->GetKeyFrame(), 0);
}

TEST_F(KeyFrameAnim, MatrixKeysStepWithoutBlending)
{
    for (int32_t f : {10, 20, 30}) rec().KeyFrames.MatrixKeys.push_back({f, translation(float(f))});
    // The record keeps one spare entry past MatrixKeyCount, matching the one entry the key vectors
    // keep after deletion.
    rec().KeyFrames.MatrixKeys.push_back({});
    rec().KeyFrames.MatrixKeyCount = 3;
    anim_->SetTime(5);
    // Matrix keys write WorldTransform directly from a single key: times 5 and 15 give 10, and 25
    // and 30 give 30.
    EXPECT_FLOAT_EQ(rec().WorldTransform.m[3][0], 10);
    anim_->SetTime(15);
    EXPECT_FLOAT_EQ(rec().WorldTransform.m[3][0], 10);
    anim_->SetTime(25);
    EXPECT_FLOAT_EQ(rec().WorldTransform.m[3][0], 30);
    anim_->SetTime(30);
    EXPECT_FLOAT_EQ(rec().WorldTransform.m[3][0], 30);
}

TEST_F(KeyFrameAnim, SetKeyFrameReachesTheSubtreeOnlyWhenAsked)
{
    Mesh8 child = scene_->CreateMeshBuilder("child");
    mesh_.AddChild(child);
    auto childAnim = child.GetKeyFrameClass();
    childAnim->AddPositionKey(0, {0, 0, 0});
    childAnim->AddPositionKey(10, {10, 0, 0});
    anim_->AddPositionKey(0, {0, 0, 0});
    // Without the subtree flag the child keeps time 0. With it the child gets time 4, and its x
    // lands at 4 between its keys at 0 and 10.
    anim_->SetKeyFrame(3, false);
    EXPECT_FLOAT_EQ(childAnim->GetKeyFrame(), 0);
    anim_->SetKeyFrame(4, true);
    EXPECT_FLOAT_EQ(childAnim->GetKeyFrame(), 4);
    EXPECT_FLOAT_EQ(engineState().mesh.MeshTable[size_t(child.GetIndex())].LocalTransform.m[3][0], 4);
}

TEST_F(KeyFrameAnim, ACycleOfChildrenEnds)
{
    Mesh8 child = scene_->CreateMeshBuilder("child");
    mesh_.AddChild(child);
    MeshRecord& c = engineState().mesh.MeshTable[size_t(child.GetIndex())];
    // Entry 0 is unused and ChildCount 1 names entry 1, the parent, so the walk meets a cycle and
    // must still end.
    c.Children = {0, mesh_.GetIndex()};
    c.ChildCount = 1;
    anim_->AddPositionKey(0, {0, 0, 0});
    EXPECT_NO_THROW(anim_->SetKeyFrame(2));
    EXPECT_FLOAT_EQ(child.GetKeyFrameClass()->GetKeyFrame(), 0); // no keys: its time stands
}

TEST_F(KeyFrameAnim, PlainMeshesTakeThePlaySettingsButDoNotStop)
{
    // On a plain mesh PlayAnimation stores Playing and the speed in SkinPart, and StopAnimation
    // leaves Playing at 1.
    anim_->PlayAnimation(12);
    EXPECT_EQ(rec().SkinPart.Playing, 1);
    EXPECT_FLOAT_EQ(rec().SkinPart.AnimationSpeed, 12);
    anim_->StopAnimation();
    EXPECT_EQ(rec().SkinPart.Playing, 1);
}

TEST_F(KeyFrameAnim, AnimationSetsAreChosenByNameIgnoringCase)
{
    SkinPart& skin = rec().SkinPart;
    skin.Skinned = 1;
    skin.AnimationSetCount = 2;
    skin.AnimationSetNames = {"", "RUN", "WALK"};
    skin.AnimationSets.resize(3);
    skin.AnimationSets[2].Time = 9;
    // The root frame every loaded skin has: SetKeyFrame poses the hierarchy from it.
    skin.FrameCount = 1;
    skin.Frames.resize(1);
    // Names match whole, ignoring case: "wal" chooses nothing and the set stays 0, while "walk"
    // picks set 2 and restarts it at time 0 although it stood at 9.
    anim_->SetAnimationName("wal");
    EXPECT_EQ(skin.CurrentAnimationSet, 0);
    anim_->SetAnimationName("walk");
    EXPECT_EQ(skin.CurrentAnimationSet, 2);
    EXPECT_FLOAT_EQ(anim_->GetKeyFrame(), 0);
    anim_->SetKeyFrame(6.5f);
    EXPECT_FLOAT_EQ(anim_->GetKeyFrame(), 6.5f);
    anim_->SetAnimationID(1);
    EXPECT_EQ(skin.CurrentAnimationSet, 1);
    // A number above the count keeps the current set, and a negative one throws.
    anim_->SetAnimationID(5);
    EXPECT_EQ(skin.CurrentAnimationSet, 1);
    EXPECT_THROW(anim_->SetAnimationID(-1), Error);
}

TEST_F(KeyFrameAnim, AnUnboundAnimatorFails)
{
    // A default animator pointed at mesh index 30000, which the table does not hold, must throw on
    // both SetTime and AddPositionKey.
    KeyFrameAnim8 loose;
    loose.SetMeshIndex(30000);
    EXPECT_THROW(loose.SetTime(1), Error);
    EXPECT_THROW(loose.AddPositionKey(0, {}), Error);
}

} // namespace
} // namespace actortest
