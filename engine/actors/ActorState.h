// Engine-wide state of the actors: the actor list and the header buffer of the model loader.
#pragma once

#include "engine/actors/ActorQXMRecord.h"
#include "engine/actors/StudioModelTypes.h"
#include "engine/core/SlotIndex.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qx {

class Actor8;

struct ActorState {
    // Entries 0..ActorCount; entry 0 is never used and slots are never reused. Each entry is a counted
    // reference: an actor the client releases stays listed (scene queries and followers rely on it) until
    // this state is released.
    std::vector<std::shared_ptr<Actor8>> ActorList{1};
    int16_t ActorCount = 0;
    // Native skinned actors: slots 1..ActorQXMCount (slot 0 is never used).
    std::vector<ActorQXMRecord> ActorQXMTable{1};
    int16_t ActorQXMCount = 0;
    SlotIndex ActorQXMSlots; // free slots of 1..ActorQXMCount
    // The first 244 bytes of the last model file opened on this thread.
    MDLHeader LoadHeader;
    // Actors watch it: once it has expired (the state is gone or was reset) their teardown leaves the list.
    std::shared_ptr<int> Life = std::make_shared<int>(0);
};

} // namespace qx
