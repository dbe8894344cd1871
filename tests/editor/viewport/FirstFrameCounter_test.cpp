// The frame counter of the editor's first frames: time the loop passes over before anything is drawn (a
// dialog open at start, an idle loop) leaves the first frame's own reading and the first measured second.
#include "ViewportFixture.h"

#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ProgramEngine.h"
#include "editor/terrain/ModVariables.h"
#include "engine/core/EngineClock.h"
#include "engine/core/EngineState.h"
#include "engine/core/Quillmaren8.h"

#include <functional>
#include <vector>

using namespace viewporttest;

namespace {

class FirstFrameCounterTest : public ViewportTest {
protected:
    void SetUp() override
    {
        ViewportTest::SetUp();
        previous_ = qx::EngineClock::setTickSource([this] { return now; });
        newTerrain(3, 3, 64);
    }
    void TearDown() override
    {
        qx::EngineClock::setTickSource(previous_);
        ViewportTest::TearDown();
    }

    // The frame timing of an engine that has drawn nothing yet, with the clock at `start`.
    void freshCounter(uint32_t start)
    {
        qx::CoreState& core = qx::engineState().core;
        core.FramesPerSecond = 0;
        core.FrameCounter = 0;
        core.LastFrameTick = 0;
        core.LastFPSTime = 0;
        now = start;
    }

    // One frame drawn by the loop, 16 ms after the last.
    void frame()
    {
        now += 16;
        ModMainLoop::RunIteration();
    }

    uint32_t now = 0;

private:
    std::function<uint32_t()> previous_;
};

TEST_F(FirstFrameCounterTest, TimePassedOverBeforeTheFirstFrameLeavesTheFirstReadings)
{
    const struct {
        const char* what;
        uint32_t start;
        std::vector<uint32_t> pauses; // milliseconds the loop passes over, one after another
    } cases[] = {
        {"drawn at once", 1500, {}},
        {"one pause", 1500, {2300}},
        {"two short pauses", 4000, {40, 70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramEngine::Install(); // the counter's updates counted afresh
        freshCounter(c.start);
        for (const uint32_t pause : c.pauses) {
            now += pause;
            ModMainLoop::Engine.SkipUndrawnTime();
        }
        frame();
        // The first frame counts itself alone: "1 FPS", not nothing.
        EXPECT_EQ(ModVariables::Engine->GetFPS(), 1.0f);
        EXPECT_FALSE(ProgramEngine::CounterMeasured());
        // A second of frames 16 ms apart, and one more: the rate they were drawn at.
        for (int i = 0; i < 1000 / 16 + 1; ++i)
            frame();
        EXPECT_NEAR(ModVariables::Engine->GetFPS(), 1000.0f / 16, 1.0f);
        EXPECT_TRUE(ProgramEngine::CounterMeasured());
    }
}

} // namespace
