// The engine object started offscreen at 800 x 600 with its settings and log in a private folder, and the
// empty frame (Clear and RenderToScreen) the frame benches measure against.
#pragma once

#include "engine/core/DriverSettings.h"
#include "engine/core/EngineState.h"
#include "engine/core/Quillmaren8.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace qxbench {

// Settings and log in a private folder, so a run leaves the user's driver settings alone.
struct BenchFolder {
    BenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qxbench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        qx::DriverSettings::setFolder(path);
    }
    ~BenchFolder()
    {
        qx::DriverSettings::setFolder("");
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// The engine started offscreen at 800 x 600, or nothing (the state skipped) when no device comes up.
inline std::unique_ptr<qx::Quillmaren8> startEngine(benchmark::State& state, const BenchFolder& folder)
{
    setenv("QX_HEADLESS", "1", 1);
    auto engine = std::make_unique<qx::Quillmaren8>();
    engine->SetDebugFile(folder.path + "/debug.txt");
    engine->SetEngineMode(800, 600, 32, true);
    if (!engine->Initialize(0)) {
        state.SkipWithError("no device");
        return nullptr;
    }
    return engine;
}

inline void engineEmptyFrame(benchmark::State& state)
{
    BenchFolder folder;
    auto engine = startEngine(state, folder);
    if (!engine) return;
    for (auto _ : state) {
        engine->Clear();
        engine->RenderToScreen();
    }
    qx::engineState().device.Device3D->ReadBackBuffer(); // waits for the last frame
}

} // namespace qxbench
