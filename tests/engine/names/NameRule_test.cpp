// The names rule as one table: every spelling a file or a client gives, its normalised lookups or its refusal.
#include "engine/names/NameRule.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace qx;

namespace {

using Kind = RuledName::Kind;
constexpr NameOrigin kFile = NameOrigin::File;
constexpr NameOrigin kClient = NameOrigin::Client;
constexpr const char* kOutside = "leads outside the load's folders";
constexpr const char* kLong = "is longer than a path can be";

TEST(NameRuleTest, ANameBecomesItsNormalisedLookupsOrARefusalWithItsReason)
{
    const std::string deepest = std::string(NAME_MAX, 'p');
    std::string longest;
    while (longest.size() + 2 < PATH_MAX) longest += "a/";
    const struct {
        std::string name;
        NameOrigin origin;
        Kind kind;
        std::vector<std::string> lookups; // each lookup's path; "/" in front from the root
        std::string why;
    } cases[] = {
        // One file, however a file spells it.
        {"textures/wall.bmp", kFile, Kind::Name, {"textures/wall.bmp"}, ""},
        {"./textures/wall.bmp", kFile, Kind::Name, {"textures/wall.bmp"}, ""},
        {"textures//wall.bmp", kFile, Kind::Name, {"textures/wall.bmp"}, ""},
        {"textures/./wall.bmp", kFile, Kind::Name, {"textures/wall.bmp"}, ""},
        {"x/../textures/wall.bmp", kFile, Kind::Name, {"textures/wall.bmp"}, ""},
        {"textures\\wall.bmp", kFile, Kind::Name, {"textures/wall.bmp"}, ""},
        // A drive in front names the current folder; with a folder, the file name is tried after.
        {"c:\\textures\\wall.bmp", kFile, Kind::Name, {"textures/wall.bmp", "wall.bmp"}, ""},
        {"c:textures/wall.bmp", kFile, Kind::Name, {"textures/wall.bmp", "wall.bmp"}, ""},
        {"C:wall.bmp", kFile, Kind::Name, {"wall.bmp"}, ""},
        // A path of another machine behind MD3's "c:\": the same as the name without it.
        {"c:\\E:\\projects\\oa\\models\\lambert2SG", kFile, Kind::Name, {"projects/oa/models/lambert2SG", "lambert2SG"}, ""},
        {"E:\\projects\\oa\\models\\lambert2SG", kFile, Kind::Name, {"projects/oa/models/lambert2SG", "lambert2SG"}, ""},
        {"c:\\c:\\x.png", kFile, Kind::Name, {"x.png"}, ""},
        // From the root: another machine's, by its file name only.
        {"/usr/share/wall.bmp", kFile, Kind::Name, {"wall.bmp"}, ""},
        {"\\\\server\\share\\wall.bmp", kFile, Kind::Name, {"wall.bmp"}, ""},
        // Dots inside a part are a plain name.
        {"wall..tga", kFile, Kind::Name, {"wall..tga"}, ""},
        {"..wall.tga", kFile, Kind::Name, {"..wall.tga"}, ""},
        {"t/...", kFile, Kind::Name, {"t/..."}, ""},
        // Climbing out, or a drive left in a later part, is refused.
        {"../secret.txt", kFile, Kind::Refused, {}, kOutside},
        {"t/../../secret.txt", kFile, Kind::Refused, {}, kOutside},
        {"c:..\\secret.txt", kFile, Kind::Refused, {}, kOutside},
        {"/../etc/passwd", kFile, Kind::Refused, {}, kOutside},
        {"t/c:x/i.tga", kFile, Kind::Refused, {}, kOutside},
        // Too long for any path, or a part longer than a file name.
        {deepest + ".x", kFile, Kind::Refused, {}, kLong},
        {longest + "xx", kFile, Kind::Refused, {}, kLong},
        {deepest, kFile, Kind::Name, {deepest}, ""},
        // Nothing named.
        {"", kFile, Kind::Empty, {}, ""},
        {".", kFile, Kind::Empty, {}, ""},
        {"c:\\", kFile, Kind::Empty, {}, ""},
        {"x/..", kFile, Kind::Empty, {}, ""},
        {std::string("t/i.tga\0x", 9), kFile, Kind::Empty, {}, ""},
        // The client's own names: paths of this machine, rooted and climbing allowed.
        {"/data/game/level.bsp", kClient, Kind::Name, {"/data/game/level.bsp"}, ""},
        {"../data/level.bsp", kClient, Kind::Name, {"../data/level.bsp"}, ""},
        {"../../a/../level.bsp", kClient, Kind::Name, {"../../level.bsp"}, ""},
        {"/../level.bsp", kClient, Kind::Name, {"/level.bsp"}, ""},
        {"c:\\maps\\level.bsp", kClient, Kind::Name, {"maps/level.bsp"}, ""},
        {"maps/./level.bsp", kClient, Kind::Name, {"maps/level.bsp"}, ""},
        {"", kClient, Kind::Empty, {}, ""},
        {deepest + ".x", kClient, Kind::Refused, {}, kLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 80) + (c.origin == kFile ? " (file)" : " (client)"));
        const RuledName ruled = ruleName(c.name, c.origin);
        EXPECT_EQ(ruled.kind, c.kind);
        EXPECT_EQ(ruled.why, c.why);
        std::vector<std::string> lookups;
        for (const NameLookup& lookup : ruled.lookups) lookups.push_back(lookup.path());
        EXPECT_EQ(lookups, c.lookups);
    }
}

TEST(NameRuleTest, AClientsNameKeepsItsClimbsAsStepsForTheDiskWalkAndAFilesNameHasNone)
{
    const struct {
        std::string name;
        NameOrigin origin;
        std::string walk; // the walk's parts joined by "/"
    } cases[] = {
        {"assets/../shared/m.x", kClient, "assets/../shared/m.x"},
        {"../../a/../level.bsp", kClient, "../../a/../level.bsp"},
        {"c:\\maps\\.\\x\\..\\level.bsp", kClient, "maps/x/../level.bsp"},
        {"/data//game/./level.bsp", kClient, "data/game/level.bsp"},
        {"x/../textures/wall.bmp", kFile, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RuledName ruled = ruleName(c.name, c.origin);
        ASSERT_TRUE(ruled.named());
        NameLookup walked = ruled.lookups.front();
        walked.parts = walked.walk;
        walked.fromRoot = false;
        EXPECT_EQ(walked.path(), c.walk);
    }
}

} // namespace
