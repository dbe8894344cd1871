// Linked into every fuzz target: a reader that charges with no load open ends the run, as it fails a test.
#include "runtime/LoadBudget.h"

namespace {

[[maybe_unused]] const bool required = [] {
    rt::LoadBudget::requireOpenLoad(true);
    return true;
}();

} // namespace
