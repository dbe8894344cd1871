// bench_textures_x11: one 4096 x 4096 texture made from a PNG and from a JPEG by the engine's LoadTexture
// (offscreen) and by Irrlicht 1.8's OpenGL driver (on a window), on the same Mesa driver. Each load runs in a
// process of its own, so that the process's peak memory is the load's: the wall and CPU time of the load
// and the peak resident memory of the process are reported for each.
#include "IrrlichtTextureLoad.h"

#include "engine/core/Quillmaren8.h"
#include "engine/scene/TextureFactory8.h"
#include "tests/support/StbImageWrite.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 4096;

// The picture both files hold: tiles of gradients with a little noise, so both compress as photographs do.
std::vector<uint8_t> picture()
{
    std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const uint8_t n = uint8_t(noise >> 29);
            uint8_t* p = &rgb[(size_t(y) * kSide + size_t(x)) * 3];
            p[0] = uint8_t((x / 3) ^ (y / 5)) + n;
            p[1] = uint8_t(y / 16 + x / 32) + n;
            p[2] = uint8_t(((x / 64 + y / 64) & 1) != 0 ? 200 - x / 32 : 40 + y / 32);
        }
    }
    return rgb;
}

// The bench's PNG or JPEG, made once and kept in the temporary folder.
std::string benchFile(const char* extension)
{
    const auto path = std::filesystem::temp_directory_path() / (std::string("qx-bench-texture-4096.") + extension);
    if (!std::filesystem::exists(path)) {
        const std::vector<uint8_t> rgb = picture();
        const std::string part = path.string() + ".part";
        const bool written = std::string(extension) == "png"
                                 ? stbi_write_png(part.c_str(), kSide, kSide, 3, rgb.data(), kSide * 3) != 0
                                 : stbi_write_jpg(part.c_str(), kSide, kSide, 3, rgb.data(), 90) != 0;
        if (!written) return {};
        std::filesystem::rename(part, path);
    }
    return path.string();
}

struct Measured {
    double wall = 0, cpu = 0;
    double residentBefore = 0; // bytes
    bool loaded = false;
};

double cpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

double residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// Times `load` after `start` in the calling process.
template <typename Start, typename Load>
Measured measure(Start start, Load load)
{
    Measured m;
    auto side = start();
    if (!side) return m;
    m.residentBefore = residentBytes();
    const double cpu = cpuSeconds();
    const auto t = std::chrono::steady_clock::now();
    m.loaded = load(*side);
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    m.cpu = cpuSeconds() - cpu;
    return m;
}

Measured engineLoad(const std::string& path)
{
    return measure(
        [] {
            auto engine = std::make_unique<qx::Quillmaren8>();
            return engine->Initialize(0) ? std::move(engine) : nullptr;
        },
        [&](qx::Quillmaren8&) {
            qx::TextureFactory8 factory;
            // X8R8G8B8, as the figures of bench/README.md were measured (the start-up picks R5G6B5).
            factory.SetTextureMode(qx::QX_TEXTUREMODE_32BITS);
            int32_t w = -1, h = -1;
            std::string file = path;
            return !factory.LoadTexture(file, "Bench", w, h).isNothing() && w == kSide && h == kSide;
        });
}

Measured irrlichtLoad(const std::string& path)
{
    return measure(
        [] {
            auto peer = std::make_unique<qxbench::IrrlichtTextureLoad>();
            return peer->started() ? std::move(peer) : nullptr;
        },
        [&](qxbench::IrrlichtTextureLoad& peer) { return peer.load(path) == unsigned(kSide); });
}

// Each iteration loads in a child process; the child's peak resident memory comes with its end.
void loadInChild(benchmark::State& state, Measured (*load)(const std::string&), const char* extension)
{
    const std::string path = benchFile(extension);
    if (path.empty()) {
        state.SkipWithError("the bench's picture could not be written");
        return;
    }
    double peak = 0, before = 0, cpu = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            const Measured m = load(path);
            const ssize_t n = write(fds[1], &m, sizeof m);
            _exit(n == ssize_t(sizeof m) ? 0 : 1);
        }
        close(fds[1]);
        Measured m;
        const bool got = read(fds[0], &m, sizeof m) == ssize_t(sizeof m);
        close(fds[0]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!got || !m.loaded) {
            state.SkipWithError("the texture did not load");
            return;
        }
        state.SetIterationTime(m.wall);
        peak = double(usage.ru_maxrss) * 1024;
        before = m.residentBefore;
        cpu = m.cpu;
    }
    state.counters["cpu_s"] = cpu;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["load_MB"] = (peak - before) / 1e6;
}

void BM_EngineTexture(benchmark::State& state, const char* extension)
{
    loadInChild(state, engineLoad, extension);
}

void BM_IrrlichtTexture(benchmark::State& state, const char* extension)
{
    loadInChild(state, irrlichtLoad, extension);
}

} // namespace

BENCHMARK_CAPTURE(BM_EngineTexture, png, "png")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_IrrlichtTexture, png, "png")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_EngineTexture, jpg, "jpg")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_IrrlichtTexture, jpg, "jpg")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
