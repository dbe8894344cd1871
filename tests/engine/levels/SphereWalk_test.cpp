// The Half-Life sphere walk on one splitting plane: the far child is reached from either side of the plane
// only when the radius is greater than the distance, a centre on the plane counts as in front, and world
// points are mirrored in X before they meet the file's planes.
#include "LevelTestSupport.h"

namespace leveltest {
namespace {

class SphereWalk : public LevelTest {
protected:
    // One node on the plane (normal, distance), file coordinates; its front child is leaf 0, its back
    // child leaf 1. `solidFront` makes leaf 0 solid and leaf 1 empty, or the other way round.
    std::shared_ptr<BSPTree8> oneSplit(QX_VECTOR3 normal, float distance, bool solidFront)
    {
        auto level = BSPTree8::create();
        level->LevelFormat = 0;
        level->LevelWorldMatrix = QX_MATRIX{}; // world = level space
        HlPlane plane;
        plane.Normal = normal;
        plane.Distance = distance;
        HlNode node;
        node.PlaneIndex = 0;
        node.Children = {-1, -2};
        HlLeaf solid, empty;
        solid.Contents = -2;
        empty.Contents = -1;
        level->Level.Planes = {plane};
        level->Level.Nodes = {node};
        level->Level.Leaves = solidFront ? std::vector<HlLeaf>{solid, empty} : std::vector<HlLeaf>{empty, solid};
        return level;
    }
};

TEST_F(SphereWalk, TheFarSideIsReachedFromBothSidesOnlyBeyondTheDistance)
{
    const struct {
        bool solidFront;
        float y, radius;
        bool hit;
        const char* why;
    } cases[] = {
        {true, 15, 1, true, "in front, inside the solid front leaf"},
        {true, 5, 6, true, "behind, reaching across into the solid front"},
        {true, 5, 5, false, "behind, the radius equal to the distance does not reach across"},
        {true, 5, 4, false, "behind, short of the plane"},
        {false, 5, 1, true, "behind, inside the solid back leaf"},
        {false, 15, 6, true, "in front, reaching across into the solid back"},
        {false, 15, 5, false, "in front, the radius equal to the distance does not reach across"},
        {false, 15, 4, false, "in front, short of the plane"},
        {false, 10, 0.5f, true, "on the plane (in front), any radius reaches the back"},
        {false, 10, 0, false, "on the plane with no radius: the front leaf only"},
        {true, 10, 0, true, "on the plane counts as in front"},
        {false, 9.9995f, 0, false, "a thousandth behind still counts as on the plane"},
        {false, 9.998f, 0, true, "two thousandths behind is behind"},
    };
    for (const auto& c : cases) {
        auto level = oneSplit({0, 1, 0}, 10, c.solidFront);
        QX_VECTOR3 p{0, c.y, 0};
        EXPECT_EQ(level->DetectSphereCollision(p, c.radius), c.hit) << c.why;
    }
}

// A plane across file X at x = 10 with the solid leaf in front: the world point x = -15 is file x = 15,
// in front; the world point x = 15 is file x = -15, far behind.
TEST_F(SphereWalk, WorldXIsMirroredBeforeThePlaneTest)
{
    auto level = oneSplit({1, 0, 0}, 10, true);
    QX_VECTOR3 front{-15, 0, 0}, behind{15, 0, 0};
    EXPECT_TRUE(level->DetectSphereCollision(front, 1));
    EXPECT_FLOAT_EQ(front.x, 15) << "the caller's point holds the file-space point afterwards";
    EXPECT_FALSE(level->DetectSphereCollision(behind, 1));
    QX_VECTOR3 reaching{-9, 0, 0};
    EXPECT_TRUE(level->DetectSphereCollision(reaching, 2)) << "file x 9, one unit behind, radius 2";
}

// StayOnFloor climbs from TestMin in steps of the radius and keeps the last offset not beyond TestMax;
// the defaults are -5, 100 and 5.
TEST_F(SphereWalk, StayOnFloorStepsByTheRadiusUpToTheLastOffsetNotBeyondTheMaximum)
{
    auto level = oneSplit({0, 1, 0}, 10, false); // solid below y = 10
    const struct {
        float y, min, max, radius, expected;
    } cases[] = {
        {0, -5, 100, 5, 15}, // -5 .. 10 reach the solid; at 15 the radius equals the distance: free
        {0, -5, 12, 4, 0},   // -5, -1, 3, 7, 11 all reach it; 15 is past the maximum: the height stays
        {0, 0, 16, 4, 16},   // 0 .. 12 reach it; the maximum itself is tried and free
        {30, -5, 100, 5, 25}, // already free at the first offset
    };
    for (const auto& c : cases) {
        QX_VECTOR3 p{0, c.y, 0};
        EXPECT_FLOAT_EQ(level->StayOnFloor(p, c.min, c.max, c.radius), c.expected)
            << c.min << " " << c.max << " " << c.radius;
    }
    QX_VECTOR3 p{0, 0, 0};
    EXPECT_FLOAT_EQ(level->StayOnFloor(p), 15) << "the defaults";
    // DetectSphereCollision's radius defaults to 1.
    QX_VECTOR3 near{0, 10.9f, 0}, clear{0, 11.1f, 0};
    EXPECT_TRUE(level->DetectSphereCollision(near));
    EXPECT_FALSE(level->DetectSphereCollision(clear));
}

} // namespace
} // namespace leveltest
