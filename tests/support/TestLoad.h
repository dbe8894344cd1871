// A load open around a test's own calls into the parts of a reader, as the reader's budget would be.
#pragma once

#include "runtime/LoadBudget.h"

#include <cstdint>

namespace qxtest {

// Test programs refuse a charge made with no load open; a test that calls a reader's parts directly
// opens this one around them, with room for anything a test builds.
class TestLoad {
public:
    TestLoad() : budget_("test", 0, rt::ExpansionBound{0, uint64_t(1) << 32}) {}
    const rt::LoadBudget& budget() const { return budget_; }

private:
    rt::LoadBudget budget_;
};

} // namespace qxtest
