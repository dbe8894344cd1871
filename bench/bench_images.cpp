// Decoding the pictures of the OpenArena sample data: every JPEG through the engine's decodeImage against
// libjpeg-turbo's own decode of the same files to BGRA in the same run, the PNG and TGA files through
// decodeImage, every JPEG file loaded as a texture against its decode alone, a level loaded with its
// textures, and PNGs whose headers declare far more than their data can make against small real ones.
#include "bench/EngineFrameBench.h"
#include "engine/levels/BSPTree8.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/Image.h"
#include "engine/scene/TextureFactory8.h"
#include "tests/support/LowerCase.h"
#include "tests/support/OneColourPng.h"
#include "tests/support/OpenArenaGame.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/PngFiles.h"
#include "tests/support/ZipFiles.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Files = std::vector<std::vector<uint8_t>>;

// Every member of the game's archives whose name ends in one of the extensions, by extension.
std::map<std::string, Files> readPictures()
{
    std::map<std::string, Files> byKind;
    for (const char* pak : {"pak0.pk3", "pak1-maps.pk3", "pak4-textures.pk3"}) {
        int error = 0;
        zip_t* archive = zip_open((qxtest::openArenaFolder() + "/" + pak).c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr) continue;
        std::vector<char> bytes;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            const std::string name = qxtest::lowerCase(zip_get_name(archive, zip_uint64_t(i), 0));
            const size_t dot = name.rfind('.');
            if (dot == std::string::npos) continue;
            const std::string kind = name.substr(dot + 1);
            if (kind != "jpg" && kind != "png" && kind != "tga") continue;
            if (qxtest::readMember(archive, zip_uint64_t(i), bytes)) byKind[kind].emplace_back(bytes.begin(), bytes.end());
        }
        zip_close(archive);
    }
    return byKind;
}

const Files& pictures(const std::string& kind)
{
    static const std::map<std::string, Files> all = readPictures();
    static const Files none;
    const auto found = all.find(kind);
    return found != all.end() ? found->second : none;
}

// The pixels decoded per round must be those of every file, or the bench measured refusals.
void reportPixels(benchmark::State& state, size_t files, uint64_t pixels, uint64_t decoded)
{
    if (files == 0) {
        state.SkipWithError("sample data missing: run ./scripts/sample-data");
        return;
    }
    if (decoded != files) state.SkipWithError("a file was not decoded");
    state.counters["files"] = double(files);
    state.counters["Mpixels"] = double(pixels) / 1e6;
}

// Each item decoded by `decode` in every round; a round fails unless every one gave a picture.
template <typename Items, typename Decode>
void decodeEach(benchmark::State& state, const Items& items, const Decode& decode)
{
    uint64_t pixels = 0, decoded = 0;
    for (auto _ : state) {
        pixels = decoded = 0;
        for (const auto& item : items) {
            const auto image = decode(item);
            if (!image) continue;
            ++decoded;
            pixels += image->argb.size();
            benchmark::DoNotOptimize(image->argb.data());
        }
    }
    reportPixels(state, items.size(), pixels, decoded);
}

void BM_DecodeImage(benchmark::State& state, const std::string& kind)
{
    decodeEach(state, pictures(kind), [](const std::vector<uint8_t>& file) { return qx::image::decodeImage(file); });
}

// libjpeg-turbo alone: the header read, a buffer of the picture's size and the decode to BGRA bytes.
void BM_TurboJpeg(benchmark::State& state)
{
    const Files& files = pictures("jpg");
    tjhandle handle = tjInitDecompress();
    uint64_t pixels = 0, decoded = 0;
    for (auto _ : state) {
        pixels = decoded = 0;
        for (const auto& file : files) {
            int width = 0, height = 0, subsampling = 0, colours = 0;
            if (tjDecompressHeader3(handle, file.data(), static_cast<unsigned long>(file.size()), &width, &height,
                                    &subsampling, &colours) != 0)
                continue;
            std::vector<uint32_t> out(size_t(width) * size_t(height));
            if (tjDecompress2(handle, file.data(), static_cast<unsigned long>(file.size()),
                              reinterpret_cast<unsigned char*>(out.data()), width, 0, height, TJPF_BGRA, 0) != 0)
                continue;
            ++decoded;
            pixels += out.size();
            benchmark::DoNotOptimize(out.data());
        }
    }
    tjDestroy(handle);
    reportPixels(state, files.size(), pixels, decoded);
}

// The plain TGA reader the engine's is measured against: the header's size, a picture of the engine's words,
// and the rows copied into it (run-length packets undone) with no check but the file's end. It takes the
// kinds the sample data has: true colour of 24 or 32 bits, packed or not, from the bottom or the top.
bool plainTga(const std::vector<uint8_t>& file, std::vector<uint32_t>& out)
{
    if (file.size() < 18) return false;
    const uint32_t type = file[2], bytes = file[16] / 8u, w = file[12] | file[13] << 8, h = file[14] | file[15] << 8;
    const bool topDown = (file[17] & 0x20) != 0;
    if ((type != 2 && type != 10) || (bytes != 3 && bytes != 4)) return false;
    out.assign(size_t(w) * h, 0);
    const uint8_t* p = file.data() + 18 + file[0] + (file[1] != 0 ? (file[5] | file[6] << 8) * ((file[7] + 7) / 8) : 0);
    const uint8_t* end = file.data() + file.size();
    const auto word = [bytes](const uint8_t* q) {
        return bytes == 4 ? uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24
                          : 0xFF000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
    };
    uint32_t left = 0;
    bool repeat = false;
    for (uint32_t stored = 0; stored < h; ++stored) {
        uint32_t* row = out.data() + size_t(topDown ? stored : h - 1 - stored) * w;
        if (type == 2) {
            if (size_t(end - p) < size_t(w) * bytes) return false;
            if (bytes == 4) {
                std::memcpy(row, p, size_t(w) * 4);
            } else {
                for (uint32_t x = 0; x < w; ++x) row[x] = word(p + 3 * x);
            }
            p += size_t(w) * bytes;
            continue;
        }
        for (uint32_t x = 0; x < w;) {
            if (left == 0) {
                if (p >= end) return false;
                left = 1 + (*p & 127u);
                repeat = (*p++ & 0x80) != 0;
                if (size_t(end - p) < (repeat ? 1 : left) * bytes) return false;
            }
            const uint32_t n = std::min(left, w - x);
            if (repeat) {
                std::fill_n(row + x, n, word(p));
                if (left == n) p += bytes;
            } else {
                for (uint32_t i = 0; i < n; ++i, p += bytes) row[x + i] = word(p);
            }
            left -= n;
            x += n;
        }
    }
    return true;
}

void BM_PlainTga(benchmark::State& state)
{
    const Files& files = pictures("tga");
    uint64_t pixels = 0, decoded = 0;
    for (auto _ : state) {
        pixels = decoded = 0;
        for (const auto& file : files) {
            std::vector<uint32_t> out;
            if (!plainTga(file, out)) continue;
            ++decoded;
            pixels += out.size();
            benchmark::DoNotOptimize(out.data());
        }
    }
    reportPixels(state, files.size(), pixels, decoded);
}

BENCHMARK_CAPTURE(BM_DecodeImage, jpg, std::string("jpg"))->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TurboJpeg)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_DecodeImage, png, std::string("png"))->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(BM_DecodeImage, tga, std::string("tga"))->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainTga)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The JPEGs as files of a folder (1.jpg, 2.jpg, ...), written into the temporary folder once and kept for
// later runs; the paths, none without the sample data.
std::vector<std::string> jpegFiles()
{
    const Files& files = pictures("jpg");
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qx-bench-images-jpg";
    const bool complete = std::filesystem::exists(folder / "complete");
    std::vector<std::string> paths;
    for (size_t i = 0; i < files.size(); ++i) {
        paths.push_back((folder / (std::to_string(i + 1) + ".jpg")).string());
        if (!complete && !qxtest::writeWhole(paths.back(), {files[i].begin(), files[i].end()})) return {};
    }
    if (!complete && !paths.empty()) qxtest::writeWhole(folder / "complete", {});
    return paths;
}

// Each JPEG file read and decoded through the image API: what a texture of it costs beyond is the texture's.
void BM_LoadImageFile(benchmark::State& state)
{
    decodeEach(state, jpegFiles(), [](const std::string& path) { return qx::image::loadImageFile(path); });
}

// Each JPEG file loaded as a client loads a texture (its own size, a full mip chain, X8R8G8B8: the texels the
// decode gives, as the goal was set) by an engine started offscreen; the textures are deleted between rounds,
// not timed.
void BM_LoadTexture(benchmark::State& state)
{
    const std::vector<std::string> paths = jpegFiles();
    qxbench::BenchFolder settings;
    auto engine = qxbench::startEngine(state, settings);
    if (!engine) return;
    qx::TextureFactory8 factory;
    factory.SetTextureMode(qx::QX_TEXTUREMODE_32BITS);
    uint64_t pixels = 0, loaded = 0;
    for (auto _ : state) {
        pixels = loaded = 0;
        for (size_t i = 0; i < paths.size(); ++i) {
            std::string file = paths[i];
            int32_t width = -1, height = -1;
            if (factory.LoadTexture(file, "T" + std::to_string(i), width, height).isNothing()) continue;
            ++loaded;
            pixels += uint64_t(width) * uint64_t(height);
        }
        state.PauseTiming();
        factory.DeleteAll();
        state.ResumeTiming();
    }
    reportPixels(state, paths.size(), pixels, loaded);
}

BENCHMARK(BM_LoadImageFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadTexture)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The game folder of a client: the map q3dm6ish and every picture and shader script of the game's archives
// (215 MB), unpacked into the temporary folder once and kept for later runs; "" without the sample data.
std::string gameFolder()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qx-bench-images-game";
    const std::string game = qxtest::openArenaGame("q3dm6ish.bsp", folder);
    if (game.empty() || std::filesystem::exists(folder / "complete")) return game;
    for (const char* pak : {"pak0.pk3", "pak4-textures.pk3"}) {
        int error = 0;
        zip_t* archive = zip_open((qxtest::openArenaFolder() + "/" + pak).c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr) return {};
        std::vector<char> bytes;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            const std::string member = zip_get_name(archive, zip_uint64_t(i), 0);
            const std::string lower = qxtest::lowerCase(member);
            const size_t dot = lower.rfind('.');
            if (dot == std::string::npos || member.find("..") != std::string::npos) continue;
            const std::string kind = lower.substr(dot);
            if (kind != ".jpg" && kind != ".tga" && kind != ".shader") continue;
            if (qxtest::readMember(archive, zip_uint64_t(i), bytes)) qxtest::writeWhole(folder / member, bytes);
        }
        zip_close(archive);
    }
    qxtest::writeWhole(folder / "complete", {});
    return game;
}

// q3dm6ish with its shaders (the game's scripts folder) and its surfaces' pictures, loaded as a client loads
// it by an engine started offscreen for each load (an engine keeps the textures it made), the start not timed.
void BM_LoadLevelWithTextures(benchmark::State& state)
{
    std::string game = gameFolder();
    if (game.empty()) {
        state.SkipWithError("sample data missing: run ./scripts/sample-data");
        return;
    }
    qxbench::BenchFolder settings;
    uint32_t textures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = qxbench::startEngine(state, settings);
        if (!engine) return;
        engine->SetSearchDirectory(game);
        state.ResumeTiming();
        auto level = qx::BSPTree8::create();
        std::string scripts = game + "/scripts";
        level->LoadShaderDirectory(scripts);
        std::string map = std::string("maps/q3dm6ish.bsp");
        level->Load(map);
        textures = uint32_t(qx::engineState().shader.ShaderTable.size());
        for (const auto& texture : level->LevelTextures) textures += texture ? 1 : 0;
        state.PauseTiming();
        qx::engineState().core.CurrentLevelTree.reset();
        level.reset();
        engine.reset();
        state.ResumeTiming();
    }
    if (textures == 0) state.SkipWithError("the level loaded no texture");
    state.counters["shaders_and_textures"] = double(textures);
}
BENCHMARK(BM_LoadLevelWithTextures)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The three PNGs of a few dozen bytes whose headers declare 4096 x 4096 to 16384 x 2047 pixels, or three
// real PNGs of about their size (64 x 64, 32 x 16 and 8 x 4 grey), as files of a temporary folder.
std::vector<std::string> pngFiles(bool shortData)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qx-bench-images-png";
    std::vector<std::vector<uint8_t>> files;
    if (shortData) {
        for (const auto& png : qxtest::shortDataPngs()) files.push_back(png.file);
    } else {
        files = {qxtest::oneColourPng(64, 64, 0x33), qxtest::oneColourPng(32, 16, 0x5a),
                 qxtest::oneColourPng(8, 4, 0x6b)};
    }
    std::vector<std::string> paths;
    for (size_t i = 0; i < files.size(); ++i) {
        paths.push_back((folder / ((shortData ? "short" : "real") + std::to_string(i) + ".png")).string());
        if (!qxtest::writeWhole(paths.back(), {files[i].begin(), files[i].end()})) return {};
    }
    return paths;
}

enum class PngLoad { ImageFile, Texture };

// Lines of a log that hold `text`.
size_t linesWith(const std::string& path, const std::string& text)
{
    std::ifstream in(path);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
}

// Each file loaded in every round through the image API or as a texture by an engine started offscreen; a
// run fails unless every short file was refused "too large for its file" (for a texture, by its log line)
// and every real one loaded. The resident peak's growth over the whole run is reported.
void loadPngs(benchmark::State& state, PngLoad how, bool shortData)
{
    const std::vector<std::string> paths = pngFiles(shortData);
    if (paths.empty()) {
        state.SkipWithError("the PNGs could not be written");
        return;
    }
    qxbench::BenchFolder settings;
    std::unique_ptr<qx::Quillmaren8> engine;
    if (how == PngLoad::Texture && !(engine = qxbench::startEngine(state, settings))) return;
    qx::TextureFactory8 factory;
    const qxtest::PeakMemory peak;
    uint64_t loads = 0, loaded = 0, tooLarge = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < paths.size(); ++i) {
            ++loads;
            if (how == PngLoad::ImageFile) {
                std::string error;
                loaded += qx::image::loadImageFile(paths[i], &error).has_value();
                tooLarge += error == qx::image::kTooLargeForItsFile;
            } else {
                std::string file = paths[i];
                int32_t width = -1, height = -1;
                loaded += !factory.LoadTexture(file, "P" + std::to_string(i), width, height).isNothing();
            }
        }
        if (how == PngLoad::Texture) {
            state.PauseTiming();
            factory.DeleteAll();
            state.ResumeTiming();
        }
    }
    if (how == PngLoad::Texture) tooLarge = linesWith(settings.path + "/debug.txt", qx::image::kTooLargeForItsFile);
    if (shortData ? loaded != 0 || tooLarge != loads : loaded != loads)
        state.SkipWithError(shortData ? "a short PNG was not refused as too large for its file" : "a PNG did not load");
    state.counters["files"] = double(paths.size());
    state.counters["peak_growth_MB"] = peak.usable() ? double(peak.growth()) / 1e6 : -1;
}

void BM_ShortDataPng(benchmark::State& state, PngLoad how)
{
    loadPngs(state, how, true);
}

void BM_SmallPng(benchmark::State& state, PngLoad how)
{
    loadPngs(state, how, false);
}

BENCHMARK_CAPTURE(BM_ShortDataPng, image_file, PngLoad::ImageFile)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK_CAPTURE(BM_SmallPng, image_file, PngLoad::ImageFile)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK_CAPTURE(BM_ShortDataPng, texture, PngLoad::Texture)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK_CAPTURE(BM_SmallPng, texture, PngLoad::Texture)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

} // namespace
