// SIGPIPEs that are not the engine's reach a client that draws offscreen as without the engine.
#include "ForeignPipeSignals.h"

namespace {

class ForeignPipeSignals : public ::testing::TestWithParam<pipetest::Case> {};

TEST_P(ForeignPipeSignals, Offscreen) { pipetest::expectAsWithoutTheEngine(GetParam(), "1"); }

INSTANTIATE_TEST_SUITE_P(EachWay, ForeignPipeSignals, ::testing::ValuesIn(pipetest::kCases), pipetest::caseName);

} // namespace
