// A load open around a test's picture reads, as a model or level opens one, to see what each file adds to its bound.
#pragma once

#include "engine/names/LoadNames.h"
#include "engine/platform/image/DecodeLimits.h"
#include "runtime/LoadBudget.h"

#include <cstdint>
#include <functional>

namespace qxtest {

// The load's budget, with room for what the tests make, and its names' scope (a file keeps one key for the whole
// load). The load's one allowance for pictures is taken at the start, so the bound grows by the files alone.
class PictureLoad {
public:
    PictureLoad() : budget_("test", 0, rt::ExpansionBound{0, uint64_t(1) << 30})
    {
        const rt::LoadBudget firstPicture("image", 0, qx::image::kImageBound);
    }
    PictureLoad(const PictureLoad&) = delete;
    PictureLoad& operator=(const PictureLoad&) = delete;

    // What `read` adds to the load's bound.
    uint64_t growthOf(const std::function<void()>& read)
    {
        const uint64_t before = budget_.limit();
        read();
        return budget_.limit() - before;
    }

private:
    rt::LoadBudget budget_;
    qx::LoadNames names_;
};

} // namespace qxtest
