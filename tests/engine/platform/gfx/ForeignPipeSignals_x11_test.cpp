// SIGPIPEs that are not the engine's reach a client that draws on the engine's own window as without the engine.
#include "ForeignPipeSignals.h"

#include "engine/platform/gfx/NativeWindow.h"

namespace {

class ForeignPipeSignalsOnAWindow : public ::testing::TestWithParam<pipetest::Case> {
protected:
    void SetUp() override
    {
        if (!qx::gfx::displayReachable()) GTEST_SKIP() << "no display";
    }
};

TEST_P(ForeignPipeSignalsOnAWindow, OnTheEnginesWindow) { pipetest::expectAsWithoutTheEngine(GetParam(), "0"); }

INSTANTIATE_TEST_SUITE_P(EachWay, ForeignPipeSignalsOnAWindow, ::testing::ValuesIn(pipetest::kCases),
                         pipetest::caseName);

} // namespace
