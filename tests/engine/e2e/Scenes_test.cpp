// Every kind of frame a client draws with real data, offscreen: the pictures are not black, they change
// where things move, the debug log names no error but those listed, and screenshots land in the build tree.
#include "E2EScenes.h"

namespace e2etest {
namespace {

constexpr int kWidth = 320, kHeight = 240, kFrames = 4;

class Offscreen : public EngineRun {
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        start(kWidth, kHeight, false);
    }

    // The frames of a scene: each shows something, and the last differs from the first by at least `moved`.
    std::vector<Picture> run(const std::string& name, const std::function<void(int)>& draw, double lit, double moved)
    {
        std::vector<Picture> shown = frames(kFrames, name, draw);
        for (size_t n = 0; n < shown.size(); ++n) {
            EXPECT_EQ(shown[n].width, kWidth);
            EXPECT_GT(litShare(shown[n]), lit) << name << " frame " << n;
        }
        EXPECT_GT(changedShare(shown.front(), shown.back()), moved) << name;
        return shown;
    }
};

TEST_F(Offscreen, Quake3LevelWithAPlayerWalkingItsStarts)
{
    Quake3Walk walk(*engine, folder());
    ASSERT_TRUE(walk.level);
    EXPECT_EQ(walk.starts.size(), 10u);
    EXPECT_GE(walk.route.size(), 2u) << "a route between two player starts";
    const std::vector<Picture> shown = run("quake3", [&](int n) { walk.draw(n); }, 0.5, 0.05);
    // Sarge in his teal skin where the camera looks, among the level's grey walls.
    int skin = 0;
    for (int y = kHeight / 4; y < kHeight * 3 / 4; y += 2)
        for (int x = kWidth / 4; x < kWidth * 3 / 4; x += 2) {
            const uint32_t c = qxtest::rgb32(shown.back(), x, y);
            const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
            skin += b > r + 25 && g > r + 20 ? 1 : 0;
        }
    EXPECT_GT(skin, 40) << "the player in the middle of the view";
    expectCleanLog(kMissingGameTextures);
    EXPECT_EQ(missingImageLines(log()), std::set<std::string>(kMissingGameTextures.begin(), kMissingGameTextures.end()))
        << "the images no package holds, and no other";
}

TEST_F(Offscreen, LandscapeWithSkyCloudsAndLensFlare)
{
    LandscapeSky sky(folder());
    const std::vector<Picture> shown = run("landscape", [&](int n) { sky.draw(n); }, 0.9, 0.05);
    EXPECT_TRUE(showsColour(shown.back(), 0, kHeight / 2, kWidth, kHeight / 2, 0x4A9640)) << "the ground";
    EXPECT_TRUE(showsColour(shown.back(), 0, kHeight / 2, kWidth, kHeight / 2, 0x1A4DCC)) << "the water";
    sky.flare = false;
    const Picture plain = frame([&] { sky.draw(kFrames - 1); });
    EXPECT_GT(changedShare(shown.back(), plain), 0.002) << "the lens flare shows toward the sun";
    expectCleanLog();
}

TEST_F(Offscreen, HalfLifeRoomWithAStudioModel)
{
    HalfLifeRoom room(folder());
    const std::vector<Picture> shown = run("halflife", [&](int n) { room.draw(n); }, 0.9, 0.01);
    EXPECT_TRUE(showsColour(shown.back(), 0, 0, kWidth, kHeight, 0xE72042)) << "the man's red head";
    expectCleanLog();
}

TEST_F(Offscreen, SkinnedXActor)
{
    SkinnedActor actor;
    run("skinned", [&](int n) { actor.draw(n); }, 0.9, 0.01);
    expectCleanLog();
}

TEST_F(Offscreen, Particles)
{
    Particles particles(folder());
    run("particles", [&](int n) { particles.draw(n); }, 0.005, 0.002);
    expectCleanLog();
}

TEST_F(Offscreen, Layer2DWithTextAndAPanel)
{
    Layer2D layer(folder());
    const std::vector<Picture> shown = run("layer2d", [&](int n) { layer.draw(n); }, 0.1, 0.002);
    EXPECT_TRUE(showsColour(shown.back(), 60, 50, 40, 30, 0x2050C0)) << "the panel's background";
    EXPECT_TRUE(showsColour(shown.back(), 250, 40, 40, 40, 0xE0A020)) << "the filled box";
    expectCleanLog();
}

} // namespace
} // namespace e2etest
