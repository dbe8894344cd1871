// Loading Quake 3 levels of the sample data: our reader and world build against Irrlicht's Quake 3 level
// loader (null driver, no display) on the same files in the same run. Irrlicht is the baseline of each pair.
#include "IrrlichtLoadBench.h"

#include "engine/core/EngineState.h"
#include "engine/levels/BSPTree8.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kMaps[] = {"q3dm6ish.bsp", "ps37ctf.bsp"};

// The map extracted from the sample data's pk3 into the temporary folder (once); empty when missing.
std::string mapPath(int64_t index)
{
    const char* root = std::getenv("QX_SAMPLE_DATA");
    const char* home = std::getenv("HOME");
    const std::string base = root && *root ? root : std::string(home ? home : "") + "/.cache/quillmaren3d-sample-data";
    const std::string pk3 = base + "/usr/share/games/openarena/baseoa/pak1-maps.pk3";
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "qx-bench-levels" / kMaps[index];
    if (std::filesystem::is_regular_file(out)) return out.string();
    int error = 0;
    zip_t* archive = zip_open(pk3.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) return {};
    const std::string member = std::string("maps/") + kMaps[index];
    zip_stat_t st;
    zip_file_t* file = zip_stat(archive, member.c_str(), 0, &st) == 0 ? zip_fopen(archive, member.c_str(), 0) : nullptr;
    std::vector<char> bytes(file != nullptr ? size_t(st.size) : 0);
    const bool read = file != nullptr && zip_fread(file, bytes.data(), bytes.size()) == zip_int64_t(bytes.size());
    if (file != nullptr) zip_fclose(file);
    zip_close(archive);
    if (!read) return {};
    std::filesystem::create_directories(out.parent_path());
    std::ofstream(out, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return out.string();
}

void BM_LoadQuake3Level(benchmark::State& state)
{
    using namespace qx;
    const std::string path = mapPath(state.range(0));
    if (path.empty()) {
        state.SkipWithError("sample data missing: run ./scripts/sample-data");
        return;
    }
    engineState().core.DebugFileName = "/dev/null";
    engineState().device.Device3D = std::make_shared<gfx::RecordingDevice>();
    auto level = BSPTree8::create();
    int32_t vertices = 0;
    for (auto _ : state) {
        std::string name = path;
        level->Load(name);
        vertices = level->LevelVertexBufferCount;
    }
    if (vertices <= 0) state.SkipWithError("nothing was loaded");
    state.SetLabel(std::string(kMaps[state.range(0)]) + ", " + std::to_string(vertices) + " vertices");
    engineState().core.CurrentLevelTree.reset();
    engineState().device.Device3D.reset();
}

void BM_IrrlichtLoadQuake3Level(benchmark::State& state)
{
    qxbench::irrlichtLoads(state, mapPath(state.range(0)), kMaps[state.range(0)], &qxbench::IrrlichtPeer::loadLevel);
}

} // namespace

BENCHMARK(BM_LoadQuake3Level)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrrlichtLoadQuake3Level)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
