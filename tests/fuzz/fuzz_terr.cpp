// Fuzzes the landscape data file reader: any bytes give a record, a wrong-format answer or a refusal, and an
// accepted record over a whole grid writes back to the bytes it was read from.
#include "engine/core/Error.h"
#include "engine/landscape/LandscapeDataFile.h"

#include "runtime/LoadBudget.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qx::LandscapeDataFile;
    // The landscape a record must fit: four chunks of 17 vertices a side and one of 9.
    const Layout layout{{17, 17, 17, 17, 9}};
    Record r;
    try {
        // Bounded as a load of the file is.
        rt::LoadBudget budget("landscape data", size, kLoadBound);
        if (read(spanSource(std::span<const uint8_t>(data, size)), 0, layout, r) != ReadStatus::Ok) return 0;
    } catch (const qx::Error&) {
        return 0;
    }
    if (r.ChunksX == 0 || r.ChunksZ == 0) return 0;
    const std::vector<uint8_t> written = encode(r);
    if (written.size() != recordSize(r.ChunksX, r.ChunksZ, r.VertsPerSide, r.Content)) std::abort();
    // What the input lacked was read as zeros.
    std::vector<uint8_t> expected(data, data + std::min(size, written.size()));
    expected.resize(written.size(), 0);
    if (expected != written) std::abort();
    return 0;
}
