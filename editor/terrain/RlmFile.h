// The ".RLM" terrain document's bytes: header, point and block records, validated reading and writing.
// Holds no editor state and needs no toolkit, so the fuzzer builds it on its own.
#pragma once

#include "editor/terrain/TerrainTypes.h"
#include "runtime/Array1.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The document header, fields in file order.
struct RlmHeader {
    std::string Version = "200";
    float PointCount = 0;
    float BlockCount = 0;
    float PointsPerRow = 0;
    std::string LastExportPath;
    std::string ExportType;
    int16_t ExportPosition = 0;
    int16_t AddHint = 0;
    int16_t AddSky = 0;
    std::string TopTexture;
    std::string SideTexture;
    std::string HintTexture;
    std::string SkipTexture;
    std::string SkyTexture;
    float TopScaleX = 0;
    float TopScaleY = 0;
    float SideScaleX = 0;
    float SideScaleY = 0;
    std::string SkyUp;
    std::string SkyDown;
    std::string SkyFront;
    std::string SkyBack;
    std::string SkyRight;
    std::string SkyLeft;
    std::string GroundTexture;
};

// A whole document: the header and the grid it describes.
struct RlmDocument {
    RlmHeader header;
    rt::Array1<TerrainPoint> points;
    rt::Array1<TerrainBlock> blocks;
};

namespace RlmFile {

inline constexpr const char* kVersion = "200";
inline constexpr size_t kPointRecordSize = 14;
inline constexpr size_t kBlockRecordSize = 48;
// The most points a grid may have: every count and product of the grid stays within 16 bits.
inline constexpr int32_t kMaxPoints = 32767;

enum class ReadStatus {
    Ok,
    WrongVersion, // the version text is not "200" (an empty or too short file included)
    Malformed,    // right version, but the header, counts, records or numbers are not a valid grid
};

struct ReadResult {
    ReadStatus status = ReadStatus::Malformed;
    std::string problem; // for Malformed: what is wrong, as a phrase for a message
    RlmDocument document; // filled only for Ok
};

// Reads and validates a whole document; bytes after the last block record are ignored. Never throws
// for bad data and never allocates more than the data can fill.
ReadResult Read(std::span<const uint8_t> data);

// The header field whose text does not fit a 16-bit count ("" when all fit).
std::string OversizedField(const RlmHeader& header);

// The document's bytes. The counts written are the header's; points and blocks are written as held.
// Throws rt::RangeError when a text does not fit its 16-bit count (see OversizedField).
std::vector<uint8_t> Write(const RlmDocument& document);

// Bytes of the header with these texts.
size_t HeaderSize(const RlmHeader& header);

// The most bytes a valid document can use; anything after them is never read.
size_t MaxMeaningfulSize();

} // namespace RlmFile
