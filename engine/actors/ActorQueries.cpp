// The actor steps of the scene's picking and collision and of Globals8.ActorPicking.
#include "engine/actors/ActorQueries.h"

#include "engine/actors/Actor8.h"
#include "engine/core/EngineState.h"

namespace qx::ActorQueries {

// Only a strictly smaller Fraction replaces the nearest hit, so on a tie the lower slot wins. A
// negative ActorCount scans nothing.
std::optional<int16_t> hitListedActors(QX_VECTOR3 start, QX_VECTOR3 end)
{
    const ActorState& as = engineState().actors;
    std::optional<ActorHit> nearest;
    for (size_t slot = 1; slot <= size_t(std::max<int16_t>(as.ActorCount, 0)) && slot < as.ActorList.size(); ++slot) {
        // The counted reference keeps the actor alive for the test.
        const std::shared_ptr<Actor8> actor = as.ActorList[slot];
        if (!actor || !actor->HasHitBoxes()) continue;
        const std::optional<ActorHit> hit = actor->HitTest(start, end, QX_TESTTYPE_MDL_HITBOXES);
        if (hit && (!nearest || hit->Fraction < nearest->Fraction)) nearest = hit;
    }
    if (!nearest) return std::nullopt;
    return nearest->Bone;
}

// boneName is cleared on every call, including a miss. It is filled only for a bone above 0,
// because bone starts at 0 and Collide may leave it there.
bool pickActor(Actor8& actor, QX_VECTOR3 start, QX_VECTOR3 end, std::string& boneName)
{
    int16_t bone = 0;
    const bool hit = actor.Collide(start, end, QX_TESTTYPE_MDL_HITBOXES, bone);
    boneName.clear();
    if (bone > 0) boneName = actor.GetBoneNameFromID(bone);
    return hit;
}

} // namespace qx::ActorQueries
