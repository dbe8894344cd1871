// Saving and loading documents and exporting a .MAP file, each against moving the same number of
// bytes plainly in the same run: a flushed write and rename for the save and the export, one read for
// the load.
#include "editor/export/ModExport.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/RlmFile.h"
#include "editor/terrain/TerrainGrid.h"
#include "runtime/FileStart.h"
#include "runtime/FreedMemory.h"
#include "runtime/Paths.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The process keeps the memory it frees, as the editor's main sets it.
const bool kKeepFreedMemory = [] {
    rt::keepFreedMemory();
    return true;
}();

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
    bool saved = true;
    for (auto _ : state) {
        const std::vector<uint8_t> bytes = RlmFile::Write(doc);
        saved = rt::writeFileAtomically(path, bytes) && saved;
    }
    if (!saved) state.SkipWithError("the document was not saved");
}
BENCHMARK(SaveDocument)->Arg(129)->Arg(181)->Unit(benchmark::kMillisecond);

void LoadDocument(benchmark::State& state)
{
    makeTerrain(static_cast<int>(state.range(0)));
    const std::string path = benchFile("bench_load.rlm");
    rt::writeFileAtomically(path, RlmFile::Write(currentDocument()));
    bool read = true;
    for (auto _ : state) {
        std::string error;
        const auto file = rt::FileStart::read(path, RlmFile::MaxMeaningfulSize(), error);
        const RlmFile::ReadResult result = RlmFile::Read(file->bytes());
        read = read && result.status == RlmFile::ReadStatus::Ok && result.document.points.size() == ModVariables::Points.size();
    }
    if (!read) state.SkipWithError("the document did not load");
}
BENCHMARK(LoadDocument)->Arg(129)->Arg(181)->Unit(benchmark::kMillisecond);

// Baselines: the same bytes written through a temporary file, flushed and renamed (as a safe save
// does), and read with one call.
void writeFlushedAndRenamed(const std::string& path, const void* data, size_t size)
{
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(::write(fd, data, size));
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), path.c_str());
}

void BaselineSaveBytes(benchmark::State& state)
{
    makeTerrain(static_cast<int>(state.range(0)));
    const std::vector<uint8_t> bytes = RlmFile::Write(currentDocument());
    const std::string path = benchFile("bench_plain.rlm");
    for (auto _ : state) writeFlushedAndRenamed(path, bytes.data(), bytes.size());
}
BENCHMARK(BaselineSaveBytes)->Arg(129)->Arg(181)->Unit(benchmark::kMillisecond);

void BaselineLoadBytes(benchmark::State& state)
{
    makeTerrain(static_cast<int>(state.range(0)));
    const std::vector<uint8_t> bytes = RlmFile::Write(currentDocument());
    const std::string path = benchFile("bench_plain.rlm");
    rt::writeFileAtomically(path, bytes);
    for (auto _ : state) {
        std::vector<uint8_t> back(bytes.size());
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::read(fd, back.data(), back.size()));
        ::close(fd);
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(BaselineLoadBytes)->Arg(129)->Arg(181)->Unit(benchmark::kMillisecond);

void ExportMapText(benchmark::State& state)
{
    makeTerrain(181);
    ModExport::ResetDefaults();
    ModExport::ExportType = "Best Fit";
    ModExport::AddHint = true;
    ModExport::AddSky = true;
    const std::string path = benchFile("bench_export.map");
    bool written = true;
    for (auto _ : state) written = ModExport::WriteMapFile(path, nullptr, nullptr) && written;
    const auto size = std::filesystem::file_size(path);
    state.counters["bytes"] = static_cast<double>(size);
    if (!written || size != ModExport::BuildMapText().size()) state.SkipWithError("the export failed");
}
BENCHMARK(ExportMapText)->Unit(benchmark::kMillisecond);

// Baseline: the same number of bytes written as the export writes them, flushed to disk and renamed
// (an unflushed write measured the page cache, so the pair's ratio moved with the disk's load).
void BaselineExportBytes(benchmark::State& state)
{
    makeTerrain(181);
    const std::string text(ModExport::BuildMapText().size(), 'x');
    const std::string path = benchFile("bench_plain.map");
    for (auto _ : state) writeFlushedAndRenamed(path, text.data(), text.size());
}
BENCHMARK(BaselineExportBytes)->Unit(benchmark::kMillisecond);

} // namespace
