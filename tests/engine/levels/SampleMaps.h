// OpenArena's maps for level tests: one map loaded from the sample data, and the player starts it names.
#pragma once

#include "engine/levels/BSPTree8.h"
#include "tests/support/SampleData.h"
#include "tests/support/ZipMember.h"

#include <memory>
#include <string>
#include <vector>

namespace leveltest {

inline constexpr const char* kSampleMaps = "games/openarena/baseoa/pak1-maps.pk3";

// A new level object holding `member` ("maps/q3dm6ish.bsp") of the maps archive.
inline std::shared_ptr<qx::BSPTree8> loadSampleMap(const std::string& member)
{
    std::string path = qxtest::zipMember(qxtest::sampleFile(kSampleMaps), member);
    auto level = qx::BSPTree8::create();
    level->Load(path);
    return level;
}

// World positions of the level's deathmatch starts, in the order of its entity text.
inline std::vector<qx::QX_VECTOR3> playerStarts(qx::BSPTree8& level)
{
    std::vector<qx::QX_VECTOR3> starts;
    std::string text = level.GetEntityText();
    for (;;) {
        const qx::EntitySearchResult r = level.FindNextEntityBlock("classname", "info_player_deathmatch", text);
        if (r.Block.empty()) return starts;
        qx::QX_VECTOR3 origin = qx::BSPTree8::ParseVector(qx::BSPTree8::GetEntityValue(r.Block, "origin"));
        starts.push_back(level.LevelToWorld(origin));
        text = r.Rest;
    }
}

} // namespace leveltest
