// The ".RLM" terrain document's bytes: header, point and block records, validated reading and writing.
#include "editor/terrain/RlmFile.h"

#include "editor/terrain/RlmRecords.h"
#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

namespace RlmFile {

namespace {

constexpr size_t kMaxCountedString = 0xFFFF;
// What reading a document may build for each of its bytes: a 14-byte point record is a 16-byte point, a
// 48-byte block record a 48-byte block; the header's texts are copies of their bytes.
constexpr rt::ExpansionBound kRlmBound{2, uint64_t(1) << 20};
constexpr size_t kHeaderStrings = 15;
// The fixed part of the header: three counts, three 16-bit fields, four scales.
constexpr size_t kHeaderFixedBytes = 3 * 4 + 3 * 2 + 4 * 4;

struct TextField {
    const char* name;
    std::string RlmHeader::*member;
};

// Every text field after the version, in file order except for the numbers between them.
const TextField kTextFields[] = {
    {"LastExportPath", &RlmHeader::LastExportPath}, {"ExportType", &RlmHeader::ExportType},
    {"TopTexture", &RlmHeader::TopTexture},         {"SideTexture", &RlmHeader::SideTexture},
    {"HintTexture", &RlmHeader::HintTexture},       {"SkipTexture", &RlmHeader::SkipTexture},
    {"SkyTexture", &RlmHeader::SkyTexture},         {"SkyUp", &RlmHeader::SkyUp},
    {"SkyDown", &RlmHeader::SkyDown},               {"SkyFront", &RlmHeader::SkyFront},
    {"SkyBack", &RlmHeader::SkyBack},               {"SkyRight", &RlmHeader::SkyRight},
    {"SkyLeft", &RlmHeader::SkyLeft},               {"GroundTexture", &RlmHeader::GroundTexture},
};

// The version text, or "" when the data is too short to hold it.
std::string readVersion(rt::BinaryReader& in)
{
    if (in.remaining() < 2) return {};
    const uint16_t count = in.readU16();
    if (in.remaining() < count) return {};
    return in.readFixedString(count);
}

void readHeaderBody(rt::BinaryReader& in, RlmHeader& h)
{
    h.PointCount = in.readF32();
    h.BlockCount = in.readF32();
    h.PointsPerRow = in.readF32();
    h.LastExportPath = in.readCountedString();
    h.ExportType = in.readCountedString();
    h.ExportPosition = in.readI16();
    h.AddHint = in.readI16();
    h.AddSky = in.readI16();
    h.TopTexture = in.readCountedString();
    h.SideTexture = in.readCountedString();
    h.HintTexture = in.readCountedString();
    h.SkipTexture = in.readCountedString();
    h.SkyTexture = in.readCountedString();
    h.TopScaleX = in.readF32();
    h.TopScaleY = in.readF32();
    h.SideScaleX = in.readF32();
    h.SideScaleY = in.readF32();
    h.SkyUp = in.readCountedString();
    h.SkyDown = in.readCountedString();
    h.SkyFront = in.readCountedString();
    h.SkyBack = in.readCountedString();
    h.SkyRight = in.readCountedString();
    h.SkyLeft = in.readCountedString();
    h.GroundTexture = in.readCountedString();
}

bool isWhole(float v) { return std::isfinite(v) && std::nearbyint(v) == v; }

// The records are read and written through raw little-endian fields: their total size is checked
// (reading) or reserved (writing) once, before the first record.
uint8_t* storeU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
    return p + 4;
}

uint8_t* storeF32(uint8_t* p, float v) { return storeU32(p, std::bit_cast<uint32_t>(v)); }

// Empty when the three counts describe a grid of at least 2 by 2 points within the 16-bit limits.
std::string checkCounts(const RlmHeader& h)
{
    if (!isWhole(h.PointCount) || !isWhole(h.BlockCount) || !isWhole(h.PointsPerRow)) {
        return "the point and block counts are not whole numbers";
    }
    if (h.PointCount < 4 || h.PointCount > kMaxPoints) {
        return "the point count is outside 4 to " + std::to_string(kMaxPoints);
    }
    // Compared as floats first: only a value within the point count may become an integer.
    if (h.PointsPerRow < 2 || h.PointsPerRow > h.PointCount) {
        return "the point count is not a whole number of rows of at least 2 by 2 points";
    }
    const auto points = static_cast<int32_t>(h.PointCount);
    const auto perRow = static_cast<int32_t>(h.PointsPerRow);
    if (perRow > points / 2 || points % perRow != 0) {
        return "the point count is not a whole number of rows of at least 2 by 2 points";
    }
    const int32_t rows = points / perRow;
    if (h.BlockCount != static_cast<float>((perRow - 1) * (rows - 1))) {
        return "the block count does not match the points";
    }
    return {};
}

// The problem of the first block that names a neighbour or corner that does not exist.
std::string firstBlockProblem(const rt::Array1<TerrainBlock>& blocks, int32_t pointCount)
{
    const auto blockCount = static_cast<int32_t>(blocks.size());
    for (const TerrainBlock& b : blocks) {
        switch (RlmRecords::FaultOf(b, blockCount, pointCount)) {
        case RlmRecords::BlockFault::None: break;
        case RlmRecords::BlockFault::Neighbour: return "a block names a neighbour that does not exist";
        case RlmRecords::BlockFault::Corner: return "a block names a corner point that does not exist";
        }
    }
    return {};
}

ReadResult malformed(std::string problem)
{
    ReadResult r;
    r.status = ReadStatus::Malformed;
    r.problem = std::move(problem);
    return r;
}

} // namespace

ReadResult Read(std::span<const uint8_t> data)
{
    rt::BinaryReader in(data);
    ReadResult result;
    result.document.header.Version = readVersion(in);
    if (result.document.header.Version != kVersion) {
        result.status = ReadStatus::WrongVersion;
        return result;
    }
    RlmHeader& h = result.document.header;
    try {
        readHeaderBody(in, h);
    } catch (const rt::FormatError&) {
        return malformed("the file ends inside its header");
    }
    if (std::string problem = checkCounts(h); !problem.empty()) return malformed(problem);
    const auto pointCount = static_cast<int32_t>(h.PointCount);
    const auto blockCount = static_cast<int32_t>(h.BlockCount);
    const uint64_t needed = kPointRecordSize * static_cast<uint64_t>(pointCount) +
                            kBlockRecordSize * static_cast<uint64_t>(blockCount);
    if (in.remaining() < needed) return malformed("the file ends before its last point or block record");
    // Nothing in a document is shared: its grid is about the size of its records.
    rt::LoadBudget budget(".RLM document", data.size(), kRlmBound);
    try {
        budget.charge(static_cast<uint64_t>(pointCount), sizeof(TerrainPoint));
        budget.charge(static_cast<uint64_t>(blockCount), sizeof(TerrainBlock));
    } catch (const rt::FormatError& e) {
        return malformed(e.what());
    }
    const uint8_t* points = data.data() + in.position();
    const uint8_t* blocks = points + kPointRecordSize * static_cast<size_t>(pointCount);
    // The points are made, then checked while still in the cache; the blocks are checked as they are made.
    if (!RlmRecords::ReadPoints(points, static_cast<size_t>(pointCount), result.document.points.raw())) {
        return malformed("a point holds a coordinate that is not a number");
    }
    // On a problem the whole array is there to name it.
    if (!RlmRecords::ReadBlocks(blocks, static_cast<size_t>(blockCount), pointCount, result.document.blocks.raw())) {
        return malformed(firstBlockProblem(result.document.blocks, pointCount));
    }
    result.status = ReadStatus::Ok;
    return result;
}

std::string OversizedField(const RlmHeader& header)
{
    if (header.Version.size() > kMaxCountedString) return "Version";
    for (const TextField& f : kTextFields) {
        if ((header.*f.member).size() > kMaxCountedString) return f.name;
    }
    return {};
}

size_t HeaderSize(const RlmHeader& header)
{
    size_t size = kHeaderFixedBytes + kHeaderStrings * 2 + header.Version.size();
    for (const TextField& f : kTextFields) size += (header.*f.member).size();
    return size;
}

size_t MaxMeaningfulSize()
{
    const size_t header = kHeaderFixedBytes + kHeaderStrings * (2 + kMaxCountedString);
    return header + static_cast<size_t>(kMaxPoints) * (kPointRecordSize + kBlockRecordSize);
}

std::vector<uint8_t> Write(const RlmDocument& document)
{
    const RlmHeader& h = document.header;
    if (std::string field = OversizedField(h); !field.empty()) {
        throw rt::RangeError("the text of " + field + " is longer than 65535 bytes");
    }
    rt::BinaryWriter out;
    out.reserve(HeaderSize(h) + kPointRecordSize * document.points.size() + kBlockRecordSize * document.blocks.size());
    out.writeCountedString(h.Version);
    out.writeF32(h.PointCount);
    out.writeF32(h.BlockCount);
    out.writeF32(h.PointsPerRow);
    out.writeCountedString(h.LastExportPath);
    out.writeCountedString(h.ExportType);
    out.writeI16(h.ExportPosition);
    out.writeI16(h.AddHint);
    out.writeI16(h.AddSky);
    out.writeCountedString(h.TopTexture);
    out.writeCountedString(h.SideTexture);
    out.writeCountedString(h.HintTexture);
    out.writeCountedString(h.SkipTexture);
    out.writeCountedString(h.SkyTexture);
    out.writeF32(h.TopScaleX);
    out.writeF32(h.TopScaleY);
    out.writeF32(h.SideScaleX);
    out.writeF32(h.SideScaleY);
    out.writeCountedString(h.SkyUp);
    out.writeCountedString(h.SkyDown);
    out.writeCountedString(h.SkyFront);
    out.writeCountedString(h.SkyBack);
    out.writeCountedString(h.SkyRight);
    out.writeCountedString(h.SkyLeft);
    out.writeCountedString(h.GroundTexture);
    std::vector<uint8_t>& bytes = out.bytes();
    const size_t headerEnd = bytes.size();
    bytes.resize(headerEnd + kPointRecordSize * document.points.size());
    uint8_t* p = bytes.data() + headerEnd;
    for (const TerrainPoint& point : document.points) {
        p = storeF32(p, point.X);
        p = storeF32(p, point.Y);
        p = storeF32(p, point.Z);
        // A Boolean is -1 or 0 in 16 bits.
        const uint8_t locked = point.Locked ? 0xFF : 0x00;
        *p++ = locked;
        *p++ = locked;
    }
    // The block records are the blocks' own bytes (see RlmRecords), added in one piece.
    const auto* blocks = reinterpret_cast<const uint8_t*>(document.blocks.data());
    bytes.insert(bytes.end(), blocks, blocks + kBlockRecordSize * document.blocks.size());
    return std::move(bytes);
}

} // namespace RlmFile
