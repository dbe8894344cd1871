// Saving and loading documents and exporting a .MAP file, each against moving the same number of
// bytes with one call in the same run.
#include "editor/export/ModExport.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/RlmFile.h"
#include "editor/terrain/TerrainGrid.h"
#include "runtime/Paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string benchFile(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// A terrain of points x points (cell size 64) with uneven heights on the default grid step.
void makeTerrain(int points)
{
    ModVariables::ResetModel();
    TerrainGrid::Build(points, points, 64);
    for (int64_t i = 1; i <= ModVariables::PointTotal(); ++i) {
        ModVariables::Points[i].Y = static_cast<float>(16 * ((i * 7919) % 37));
    }
}

RlmDocument currentDocument()
{
    RlmDocument doc;
    doc.header.PointCount = ModVariables::PointCount;
    doc.header.BlockCount = ModVariables::BlockCount;
    doc.header.PointsPerRow = ModVariables::PointsPerRow;
    doc.points = ModVariables::Points;
    doc.blocks = ModVariables::Blocks;
    return doc;
}

void SaveDocument(benchmark::State& state)
{
    makeTerrain(static_cast<int>(state.range(0)));
    const RlmDocument doc = currentDocument();
    const std::string path = benchFile("bench_save.rlm");
    for (auto _ : state) {
        const std::vector<uint8_t> bytes = RlmFile::Write(doc);
        benchmark::DoNotOptimize(rt::writeFileAtomically(path, bytes));
    }
}
BENCHMARK(SaveDocument)->Arg(129)->Arg(181)->Unit(benchmark::kMillisecond);

void LoadDocument(benchmark::State& state)
{
    makeTerrain(static_cast<int>(state.range(0)));
    const std::string path = benchFile("bench_load.rlm");
    rt::writeFileAtomically(path, RlmFile::Write(currentDocument()));
    for (auto _ : state) {
        const auto data = rt::readWholeFile(path);
        benchmark::DoNotOptimize(RlmFile::Read(*data).status);
    }
}
BENCHMARK(LoadDocument)->Arg(129)->Arg(181)->Unit(benchmark::kMillisecond);

// The baseline: the same number of bytes written and read back with one call each.
void BaselineSameBytes(benchmark::State& state)
{
    makeTerrain(static_cast<int>(state.range(0)));
    const std::vector<uint8_t> bytes = RlmFile::Write(currentDocument());
    const std::string path = benchFile("bench_plain.bin");
    std::vector<uint8_t> back(bytes.size());
    for (auto _ : state) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        std::FILE* in = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(back.data(), 1, back.size(), in));
        std::fclose(in);
    }
}
BENCHMARK(BaselineSameBytes)->Arg(129)->Arg(181)->Unit(benchmark::kMillisecond);

void ExportMapText(benchmark::State& state)
{
    makeTerrain(181);
    ModExport::ResetDefaults();
    ModExport::ExportType = "Best Fit";
    ModExport::AddHint = true;
    ModExport::AddSky = true;
    size_t size = 0;
    for (auto _ : state) {
        const std::string text = ModExport::BuildMapText();
        size = text.size();
        benchmark::DoNotOptimize(rt::writeFileAtomically(benchFile("bench_export.map"), text));
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(ExportMapText)->Unit(benchmark::kMillisecond);

void BaselineExportBytes(benchmark::State& state)
{
    makeTerrain(181);
    const std::string text(ModExport::BuildMapText().size(), 'x');
    const std::string path = benchFile("bench_plain.map");
    for (auto _ : state) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        benchmark::DoNotOptimize(std::fwrite(text.data(), 1, text.size(), out));
        std::fclose(out);
    }
}
BENCHMARK(BaselineExportBytes)->Unit(benchmark::kMillisecond);

} // namespace
