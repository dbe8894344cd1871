// Names of native skinned actors created without one: the slot number, then "ActorQXM", found by that name.
#include "ActorTestSupport.h"

#include "engine/actors/ActorQXMRecord.h"
#include "engine/actors/ActorT8.h"
#include "engine/core/Globals8.h"

namespace actortest {
namespace {

using ActorQXMNames = ActorTest;

TEST_F(ActorQXMNames, AnUnnamedActorInSlotTwelveIs12ActorQXM)
{
    auto scene = Scene8::create();
    std::vector<std::shared_ptr<ActorT8>> made;
    for (int i = 1; i <= 11; ++i) made.push_back(scene->CreateActorQXM("named" + std::to_string(i)));
    auto unnamed = scene->CreateActorQXM();
    ASSERT_EQ(unnamed->GetIndex(), 12);
    EXPECT_EQ(engineState().actors.ActorQXMTable[12].Name, "12ActorQXM");

    Globals8 g;
    for (const char* name : {"12ActorQXM", "12actorqxm", "12ACTORQXM"}) {
        SCOPED_TRACE(name);
        auto found = g.GetActorQXM(name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetIndex(), 12);
    }
    // The number goes first: the other order, or the number alone, names no actor.
    EXPECT_EQ(g.GetActorQXM("ActorQXM12"), nullptr);
    EXPECT_EQ(g.GetActorQXM("12"), nullptr);
    EXPECT_EQ(g.GetActorQXM("named3")->GetIndex(), 3);
}

} // namespace
} // namespace actortest
