// Small documents for tests: a valid grid's bytes and ways to spoil them.
#pragma once

#include "editor/terrain/RlmFile.h"
#include "editor/terrain/TerrainGrid.h"
#include "editor/terrain/ModVariables.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
#include <string>
#include <vector>

namespace RlmSamples {

// A valid document of nx by nz points, spacing 64, heights 16 * point number, every third point locked.
inline RlmDocument Grid(int nx, int nz)
{
    // Build overwrites the shared ModVariables model, so the current points, blocks and counts are
    // saved here and put back before returning.
    const auto savedPoints = ModVariables::Points;
    const auto savedBlocks = ModVariables::Blocks;
    const float pc = ModVariables::PointCount, bc = ModVariables::BlockCount, ppr = ModVariables::PointsPerRow;
    // Builds nx × nz points spaced 64 apart. Its counts go into the header so the written file
    // agrees with itself.
    TerrainGrid::Build(nx, nz, 64);
    RlmDocument d;
    d.header.PointCount = ModVariables::PointCount;
    d.header.BlockCount = ModVariables::BlockCount;
    d.header.PointsPerRow = ModVariables::PointsPerRow;
    // Non-default header texts and numbers, so round trips and layouts carry real values.
    d.header.ExportType = "X";
    d.header.AddHint = -1;
    d.header.TopTexture = "grass";
    d.header.TopScaleX = 0.5f;
    d.header.GroundTexture = "tex/g.jpg";
    d.points = ModVariables::Points;
    d.blocks = ModVariables::Blocks;
    // Points are numbered from 1. Point i gets height 16 × i, and it is locked when i divides by
    // 3.
    for (size_t i = 1; i <= d.points.size(); ++i) {
        d.points[static_cast<int64_t>(i)].Y = 16.0f * static_cast<float>(i);
        d.points[static_cast<int64_t>(i)].Locked = i % 3 == 0;
    }
    // Restoring the model here keeps each call free of side effects on other tests.
    ModVariables::Points = savedPoints;
    ModVariables::Blocks = savedBlocks;
    ModVariables::PointCount = pc;
    ModVariables::BlockCount = bc;
    ModVariables::PointsPerRow = ppr;
    return d;
}

// Overwrites four bytes with the float's bits, low byte first. bytes.at throws std::out_of_range
// if the offset runs past the end, instead of writing out of bounds.
inline void PutF32(std::vector<uint8_t>& bytes, size_t offset, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i) bytes.at(offset + static_cast<size_t>(i)) = static_cast<uint8_t>(u >> (8 * i));
}

// Offsets in a document written with the version "200".
inline constexpr size_t kPointCountAt = 5;
// Each count is four bytes after the one before it. The first starts after the 2-byte length and
// the 3 characters of "200".
inline constexpr size_t kBlockCountAt = 9;
inline constexpr size_t kPerRowAt = 13;

// One way to spoil a valid 3 by 3 document.
struct Spoil {
    // Used as the test name, so it must contain only letters, digits and underscores.
    std::string name;
    // Changes the bytes in place. The second argument is the unspoiled header size, for offsets
    // into the records.
    std::function<void(std::vector<uint8_t>&, size_t headerSize)> apply;
    // True when the reader must refuse the file as a wrong version instead of as malformed.
    bool wrongVersion = false;
};

// Every way a 3 by 3 document is refused.
inline std::vector<Spoil> Spoils()
{
    // Replaces the version with v. Everything after it shifts, but a refusal at the version must
    // come before any later field is read.
    auto version = [](std::string v) {
        return [v](std::vector<uint8_t>& b, size_t) {
            // Removes the counted "200": two length bytes and three characters.
            b.erase(b.begin(), b.begin() + 5);
            // The high length byte is 0, which is enough for the short versions used here.
            std::vector<uint8_t> head{static_cast<uint8_t>(v.size()), 0};
            head.insert(head.end(), v.begin(), v.end());
            b.insert(b.begin(), head.begin(), head.end());
        };
    };
    // Makes a spoil that writes one float at a fixed offset in the header.
    auto setF32 = [](size_t at, float v) { return [at, v](std::vector<uint8_t>& b, size_t) { PutF32(b, at, v); }; };
    // Block b (1-based), field f (0..11: neighbours then corners).
    auto blockField = [](int b, int f, float v) {
        // Records begin after 9 points of 14 bytes. A 3 by 3 grid has 4 blocks of 48 bytes, with
        // fields 0 to 11.
        return [b, f, v](std::vector<uint8_t>& bytes, size_t header) {
            PutF32(bytes, header + 14 * 9 + 48 * static_cast<size_t>(b - 1) + 4 * static_cast<size_t>(f), v);
        };
    };
    // The cases before HeaderCut spoil the version or cut the file before it is whole, so they
    // count as wrong versions. Every case after that is malformed.
    return {
        {"WrongVersion20", version("2.0"), true},
        {"WrongVersionTrailingBlank", version("200 "), true},
        {"WrongVersionEmpty", version(""), true},
        {"EmptyFile", [](std::vector<uint8_t>& b, size_t) { b.clear(); }, true},
        {"OneByte", [](std::vector<uint8_t>& b, size_t) { b.resize(1); }, true},
        {"VersionCut", [](std::vector<uint8_t>& b, size_t) { b.resize(4); }, true},
        {"HeaderCut", [](std::vector<uint8_t>& b, size_t) { b.resize(20); }},
        {"HeaderCutAtLastText", [](std::vector<uint8_t>& b, size_t h) { b.resize(h - 1); }},
        {"RecordsCut", [](std::vector<uint8_t>& b, size_t) { b.pop_back(); }},
        {"PointsCut", [](std::vector<uint8_t>& b, size_t h) { b.resize(h + 14 * 5); }},
        {"HugePointCount", setF32(kPointCountAt, 1.0e9f)},
        {"HugeCountsThatAgree",
         [](std::vector<uint8_t>& b, size_t) {
             // 200 × 200 = 40000 points and 199 × 199 = 39601 blocks with 200 per row: the counts
             // agree, but the file holds far fewer records.
             PutF32(b, kPointCountAt, 40000.0f);
             PutF32(b, kBlockCountAt, 39601.0f);
             PutF32(b, kPerRowAt, 200.0f);
         }},
        {"NegativeCount", setF32(kPointCountAt, -9.0f)},
        {"NaNCount", setF32(kBlockCountAt, std::numeric_limits<float>::quiet_NaN())},
        {"FractionalCount", setF32(kPointCountAt, 9.5f)},
        {"BlockCountDisagrees", setF32(kBlockCountAt, 5.0f)},
        {"PointsNotWholeRows", setF32(kPerRowAt, 4.0f)},
        {"OnePointPerRow", setF32(kPerRowAt, 1.0f)},
        {"HugePointsPerRow", setF32(kPerRowAt, 1.0e30f)},
        {"NegativePointsPerRow", setF32(kPerRowAt, -3.0f)},
        {"OneRow",
         [](std::vector<uint8_t>& b, size_t) {
             // 9 points per row with 0 blocks describes a single row of all 9 points.
             PutF32(b, kPerRowAt, 9.0f);
             PutF32(b, kBlockCountAt, 0.0f);
         }},
        {"CornerZero", blockField(1, 8, 0.0f)},
        {"CornerPastLastPoint", blockField(4, 11, 10.0f)},
        {"CornerFraction", blockField(2, 9, 2.5f)},
        {"NeighbourPastLastBlock", blockField(1, 0, 5.0f)},
        {"NeighbourNegative", blockField(3, 7, -1.0f)},
        {"NeighbourInfinite", blockField(3, 2, std::numeric_limits<float>::infinity())},
        {"PointNaN",
         [](std::vector<uint8_t>& b, size_t h) { PutF32(b, h + 14 * 4 + 4, std::numeric_limits<float>::quiet_NaN()); }},
        {"PointXInfinite",
         [](std::vector<uint8_t>& b, size_t h) { PutF32(b, h + 14 * 2, std::numeric_limits<float>::infinity()); }},
        {"PointZMinusInfinite",
         [](std::vector<uint8_t>& b, size_t h) { PutF32(b, h + 14 * 8 + 8, -std::numeric_limits<float>::infinity()); }},
    };
}

} // namespace RlmSamples
