// Fuzzes the "QXAI" waypoint graph reader, then searches, rebuilds and writes back the graphs it accepts.
#include "FuzzFreshEngine.h"
#include "FuzzInputFile.h"

#include "engine/core/EngineState.h"
#include "engine/levels/AI8.h"
#include "engine/levels/Path8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qxfuzz::InputFile input("qxai");
    static const qxfuzz::InputFile output("out.qxai");
    if (!input.write(data, size)) return 0;
    qxfuzz::freshEngine();
    // No window and no controllers: the search's yields do nothing.
    qx::engineState().core.MessagePump = [] {};
    qx::AI8 ai;
    try {
        ai.ImportGraph(input.path);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        const int32_t count = ai.NodeCount;
        for (int32_t i = 1; i <= count && i <= 4; ++i) {
            std::shared_ptr<qx::Path8> path;
            const qx::QX_VECTOR3 start = ai.Nodes[size_t(i)].Position;
            const qx::QX_VECTOR3 end = ai.Nodes[size_t(count + 1 - i)].Position;
            if (ai.FindPath(start, end, path)) (void)path->GetSplinePoint(0.5f);
        }
        ai.ExportGraph(output.path);
        // What the writer stores, the reader takes back whole.
        qx::AI8 again;
        again.ImportGraph(output.path);
        if (again.NodeCount != ai.NodeCount || again.Nodes.size() != ai.Nodes.size()) __builtin_trap();
        // Rebuilding is quadratic in the nodes: only small graphs.
        if (count <= 64) ai.CreateAIGraph();
    } catch (const std::exception&) {
    }
    return 0;
}
