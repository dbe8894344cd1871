// The Irrlicht side of a load bench: the same file loaded through the peer each iteration.
#pragma once

#include "IrrlichtPeer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace qxbench {

// `path` empty means the sample data is missing; `label` names the file in the report; `loader` is the
// peer's load of that kind of file.
inline void irrlichtLoads(benchmark::State& state, const std::string& path, const std::string& label,
                          uint32_t (IrrlichtPeer::*loader)(const std::string&) = &IrrlichtPeer::load)
{
    if (path.empty()) {
        state.SkipWithError("sample data missing: run ./scripts/sample-data");
        return;
    }
    IrrlichtPeer peer;
    if (!peer.started()) {
        state.SkipWithError("Irrlicht's null device did not start");
        return;
    }
    uint32_t buffers = 0;
    for (auto _ : state) buffers = (peer.*loader)(path);
    if (buffers == 0) state.SkipWithError("Irrlicht loaded nothing");
    state.SetLabel(label + ", " + std::to_string(buffers) + " buffers");
}

} // namespace qxbench
