// Choosing the animation set of a hierarchy mesh: the chosen set starts again from time 0, the others keep
// their times, and a number above the set count chooses nothing.
#include "ActorTestSupport.h"

#include "engine/mesh/KeyFrameAnim8.h"
#include "engine/mesh/MeshRecord.h"

#include <functional>

namespace actortest {
namespace {

class KeyFrameAnimSets : public ActorTest {
protected:
    void SetUp() override
    {
        ActorTest::SetUp();
        scene_ = Scene8::create();
        mesh_ = scene_->CreateMeshBuilder("sets");
        anim_ = mesh_.GetKeyFrameClass();
        SkinPart& skin = this->skin();
        skin.Skinned = 1;
        skin.AnimationSetCount = 3;
        skin.AnimationSetNames = {"", "RUN", "WALK", "JUMP"};
        skin.AnimationSets.resize(4);
        playedAWhile();
    }
    // Set 1 is current and each set has been played for a while.
    void playedAWhile()
    {
        skin().CurrentAnimationSet = 1;
        for (size_t i = 1; i <= 3; ++i) skin().AnimationSets[i].Time = 2.5f * float(i);
    }
    SkinPart& skin() { return engineState().mesh.MeshTable[size_t(mesh_.GetIndex())].SkinPart; }

    std::shared_ptr<Scene8> scene_;
    Mesh8 mesh_;
    std::shared_ptr<KeyFrameAnim8> anim_;
};

TEST_F(KeyFrameAnimSets, TheChosenSetRestartsAndTheOthersKeepTheirTimes)
{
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

TEST_F(KeyFrameAnimSets, ANumberAboveTheCountOrAnUnknownNameChoosesNothing)
{
    anim_->SetAnimationID(4);
    anim_->SetAnimationName("RUNS");
    anim_->SetAnimationName("");
    EXPECT_EQ(skin().CurrentAnimationSet, 1);
    for (int16_t i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(skin().AnimationSets[size_t(i)].Time, 2.5f * float(i)) << i;
    EXPECT_FLOAT_EQ(anim_->GetKeyFrame(), 2.5f);
}

} // namespace
} // namespace actortest
