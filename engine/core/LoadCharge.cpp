// LoadCharge: an engine reader's charge against the budget of the load it runs, refused as an engine error.
#include "engine/core/LoadCharge.h"

#include "engine/core/Error.h"

#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

namespace qx {

void chargeLoad(const char* method, uint64_t count, uint64_t itemBytes)
{
    try {
        rt::chargeLoad(count, itemBytes);
    } catch (const rt::FormatError& e) {
        throw Error(QX_ERR_OUT_OF_MEMORY, method, e.what());
    }
}

} // namespace qx
