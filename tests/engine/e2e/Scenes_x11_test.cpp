// The same scenes on a client's window under the display server: what the window shows is not
// black and changes where things move, the log stays clean, and each scene leaves a screenshot.
#include "E2EScenes.h"

namespace e2etest {
namespace {

// Each scene is drawn for three frames in a 240 by 180 window, and run checks each frame's width
// against kWidth.
constexpr int kWidth = 240, kHeight = 180, kFrames = 3;

class OnWindow : public EngineRun {
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        // This is set before the display check and start(); when no display can be reached, the
        // test is skipped before start() runs.
        setenv("QX_HEADLESS", "0", 1);
        if (!gfx::displayReachable()) GTEST_SKIP() << "no display";
        start(kWidth, kHeight, true);
    }

    // lit is a floor that each frame's share of lit pixels must exceed, and moved is a floor for
    // the share that differs between the first and last frames. Sparse scenes get small floors:
    // particles use 0.005 and 0.002.
    void run(const std::string& name, const std::function<void(int)>& draw, double lit, double moved)
    {
        const std::vector<Picture> shown = frames(kFrames, name, draw);
        for (size_t n = 0; n < shown.size(); ++n) {
            EXPECT_EQ(shown[n].width, kWidth);
            EXPECT_GT(litShare(shown[n]), lit) << name << " frame " << n;
        }
        // Only the first and last frames are compared, so the movement counted is what builds up
        // across all kFrames.
        EXPECT_GT(changedShare(shown.front(), shown.back()), moved) << name;
    }
};

TEST_F(OnWindow, Quake3LevelWithAPlayerWalkingItsStarts)
{
    Quake3Walk walk(*engine, folder());
    ASSERT_TRUE(walk.level);
    run("quake3", [&](int n) { walk.draw(n); }, 0.5, 0.05);
    // The missing game textures are allowed in the log here, and the next check requires the
    // missing-image lines to be exactly that set, with none added or absent.
    expectCleanLog(kMissingGameTextures);
    EXPECT_EQ(missingImageLines(log()), std::set<std::string>(kMissingGameTextures.begin(), kMissingGameTextures.end()))
        << "the images no package holds, and no other";
}

TEST_F(OnWindow, LandscapeSkyParticlesAndThe2DLayer)
{
    LandscapeSky sky(folder());
    run("landscape", [&](int n) { sky.draw(n); }, 0.9, 0.05);
    Particles particles(folder());
    run("particles", [&](int n) { particles.draw(n); }, 0.005, 0.002);
    Layer2D layer(folder());
    run("layer2d", [&](int n) { layer.draw(n); }, 0.1, 0.002);
    expectCleanLog();
}

TEST_F(OnWindow, HalfLifeRoomAndSkinnedActor)
{
    HalfLifeRoom room(folder());
    run("halflife", [&](int n) { room.draw(n); }, 0.9, 0.01);
    SkinnedActor actor;
    run("skinned", [&](int n) { actor.draw(n); }, 0.9, 0.01);
    expectCleanLog();
}

} // namespace
} // namespace e2etest
