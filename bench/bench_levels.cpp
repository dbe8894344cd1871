// Loading the OpenArena maps of the sample data at every curve level: our reader and world build against
// Irrlicht's Quake 3 level loader (null driver, no display) at the same tessellation, in the same run, with
// the peak of the memory each load holds. Irrlicht is the baseline of each pair.
#include "IrrlichtPeer.h"

#include "engine/core/EngineState.h"
#include "engine/levels/BSPTree8.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "tests/engine/levels/AllocationWatch.h"
#include "tests/support/ZipFiles.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string mapsArchive()
{
    const char* root = std::getenv("QX_SAMPLE_DATA");
    const char* home = std::getenv("HOME");
    const std::string base = root && *root ? root : std::string(home ? home : "") + "/.cache/quillmaren3d-sample-data";
    return base + "/usr/share/games/openarena/baseoa/pak1-maps.pk3";
}

// Every map of the archive, extracted into the temporary folder (once, kept for later runs); empty when the
// sample data is missing.
std::vector<std::string> extractMaps()
{
    std::vector<std::string> paths;
    int error = 0;
    zip_t* archive = zip_open(mapsArchive().c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) return paths;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qx-bench-levels";
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const std::string member = zip_get_name(archive, zip_uint64_t(i), 0);
        if (member.size() < 4 || member.substr(member.size() - 4) != ".bsp") continue;
        const std::filesystem::path out = folder / std::filesystem::path(member).filename();
        std::vector<char> bytes;
        if (!std::filesystem::is_regular_file(out) &&
            !(qxtest::readMember(archive, zip_uint64_t(i), bytes) && qxtest::writeWhole(out, bytes)))
            continue;
        paths.push_back(out.string());
    }
    zip_close(archive);
    std::sort(paths.begin(), paths.end());
    return paths;
}

const std::vector<std::string>& maps()
{
    static const std::vector<std::string> all = extractMaps();
    return all;
}

std::string mapName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// The segments Irrlicht gives each side of a Bezier patch at our curve level: ours has 2^(level + 1), with
// levels above 4 taken as 4.
int32_t irrlichtSegments(int32_t curveLevel)
{
    return 2 << std::min(curveLevel, 4);
}

void reportPeak(benchmark::State& state, int64_t peak)
{
    state.counters["peak_MB"] = benchmark::Counter(double(peak) / 1e6);
}

void loadOurs(benchmark::State& state, const std::string& path, int32_t curveLevel)
{
    using namespace qx;
    engineState().core.DebugFileName = "/dev/null";
    engineState().device.Device3D = std::make_shared<gfx::RecordingDevice>();
    const auto loadOnce = [&] {
        auto level = BSPTree8::create();
        level->SetCurvePrecision(curveLevel);
        std::string name = path;
        level->Load(name);
        engineState().core.CurrentLevelTree.reset();
        return level;
    };
    int64_t peak = 0;
    int32_t vertices = 0;
    {
        const leveltest::AllocationWatch watch;
        vertices = loadOnce()->LevelVertexBufferCount;
        peak = watch.peak();
    }
    for (auto _ : state) benchmark::DoNotOptimize(loadOnce());
    if (vertices <= 0) state.SkipWithError("nothing was loaded");
    reportPeak(state, peak);
    state.SetLabel(mapName(path) + ", " + std::to_string(vertices) + " vertices");
    engineState().device.Device3D.reset();
}

void loadIrrlicht(benchmark::State& state, const std::string& path, int32_t curveLevel)
{
    qxbench::IrrlichtPeer peer;
    if (!peer.started() || !peer.setLevelTessellation(irrlichtSegments(curveLevel))) {
        state.SkipWithError("Irrlicht's null device or its level loader's settings not found");
        return;
    }
    int64_t peak = 0;
    uint32_t buffers = 0;
    {
        const leveltest::AllocationWatch watch;
        buffers = peer.loadLevel(path);
        peak = watch.peak();
    }
    for (auto _ : state) benchmark::DoNotOptimize(peer.loadLevel(path));
    if (buffers == 0) state.SkipWithError("Irrlicht loaded nothing");
    reportPeak(state, peak);
    state.SetLabel(mapName(path) + ", " + std::to_string(buffers) + " buffers");
}

// Each map at each curve level, ours then Irrlicht's, so both sides of a pair meet the same machine; 600
// benchmarks, each measured for a tenth of a second (about four minutes in all).
const bool registered = [] {
    if (maps().empty()) {
        benchmark::RegisterBenchmark("BM_LoadQuake3Level", [](benchmark::State& state) {
            state.SkipWithError("sample data missing: run ./scripts/sample-data");
        });
        return false;
    }
    for (const std::string& path : maps())
        for (int32_t curveLevel = 0; curveLevel <= 5; ++curveLevel) {
            const std::string suffix = "/" + mapName(path) + "/" + std::to_string(curveLevel);
            benchmark::RegisterBenchmark(("BM_LoadQuake3Level" + suffix).c_str(), loadOurs, path, curveLevel)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.1);
            benchmark::RegisterBenchmark(("BM_IrrlichtLoadQuake3Level" + suffix).c_str(), loadIrrlicht, path,
                                         curveLevel)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.1);
        }
    return true;
}();

} // namespace
