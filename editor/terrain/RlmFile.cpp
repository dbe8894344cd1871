// The ".RLM" terrain document's bytes: header, point and block records, validated reading and writing.
#include "editor/terrain/RlmFile.h"

#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

namespace RlmFile {

namespace {

constexpr size_t kMaxCountedString = 0xFFFF;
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

// A whole number from lo to hi (at most kMaxPoints), lane by lane: NaN and the infinities fail the
// comparisons, and below 2^23 adding 2^23 leaves a whole number unchanged and turns any other into a whole
// one, in every rounding mode; -1 where it holds. -0 counts as 0.
static_assert(kMaxPoints < (1 << 23));
using Floats4 = float __attribute__((vector_size(16)));
using Floats8 = float __attribute__((vector_size(32)));
using Mask4 = int32_t __attribute__((vector_size(16)));

constexpr float kUnit = 8388608.0f; // 2^23: floats from here on are whole

Mask4 wholeWithin(Floats4 v, Floats4 lo, Floats4 hi) { return (v >= lo) & (v <= hi) & ((v + kUnit) - kUnit == v); }

bool inRange(float v, int32_t max)
{
    const auto m = static_cast<float>(max);
    return wholeWithin(Floats4{v, v, v, v}, Floats4{1, 1, 1, 1}, Floats4{m, m, m, m})[0] != 0;
}

// The block records' check, made while the blocks are made from them: every neighbour (0 for none, or a
// block) and corner (a point) exists. A block record is the block's twelve floats in order, as the block
// holds them. Two blocks are three vectors of eight fields: eight neighbours, four corners and four
// neighbours, four neighbours and four corners. Adding 2^23 and taking it away again gives back a value
// below 2^23 only when it is whole (as in wholeWithin), and the sum's bits as an integer are 2^23's bits
// plus the value for a whole value from 0 up to 2^23, below them for any value under 0 and above them for
// any value over 2^23. So per lane it keeps the least and most of those bits and whether every value was
// whole (NaN never is), which takes fewer steps per record than comparing each with its limits.
using Ints8 = int32_t __attribute__((vector_size(32)));
constexpr int32_t kUnitBits = 0x4B000000; // the bits of 2^23
static_assert(std::bit_cast<int32_t>(kUnit) == kUnitBits);
static_assert(sizeof(TerrainBlock) == kBlockRecordSize && std::endian::native == std::endian::little);

struct BlockScan {
    const uint8_t* pairsEnd; // a last record from here on has no partner and is checked on its own
    Ints8 least0, least1, least2;
    Ints8 most0, most1, most2;
    Ints8 whole;

    // Written out rather than called: a vector of eight is never passed to a function in the default build.
    void pair(const uint8_t* at)
    {
        Floats8 first, second, third;
        std::memcpy(&first, at, sizeof first);
        std::memcpy(&second, at + 32, sizeof second);
        std::memcpy(&third, at + 64, sizeof third);
        const Floats8 sum0 = first + kUnit;
        const Floats8 sum1 = second + kUnit;
        const Floats8 sum2 = third + kUnit;
        whole &= (sum0 - kUnit == first) & (sum1 - kUnit == second) & (sum2 - kUnit == third);
        Ints8 bits0, bits1, bits2;
        std::memcpy(&bits0, &sum0, sizeof bits0);
        std::memcpy(&bits1, &sum1, sizeof bits1);
        std::memcpy(&bits2, &sum2, sizeof bits2);
        least0 = bits0 < least0 ? bits0 : least0;
        least1 = bits1 < least1 ? bits1 : least1;
        least2 = bits2 < least2 ? bits2 : least2;
        most0 = bits0 > most0 ? bits0 : most0;
        most1 = bits1 > most1 ? bits1 : most1;
        most2 = bits2 > most2 ? bits2 : most2;
    }
};

// Records read one after another, as an iterator for an array's assign: every element is made once, in
// place, from its record (through the conversion of the iterator's reference), with no array of zeros
// written first and no copy between. The codec makes an element and checks its record on the way, into
// a scan kept outside the iterator; every other record is the first of a pair.
template <typename Codec>
class RecordIterator {
public:
    using value_type = typename Codec::Record;
    using Scan = typename Codec::Scan;
    struct reference {
        const uint8_t* at;
        bool firstOfPair;
        Scan* scan;
        operator value_type() const { return Codec::make(at, firstOfPair, *scan); }
    };
    using iterator_category = std::forward_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;

    RecordIterator(const uint8_t* at, Scan* scan) : at_(at), scan_(scan) {}
    reference operator*() const { return {at_, firstOfPair_, scan_}; }
    RecordIterator& operator++()
    {
        at_ += Codec::kSize;
        firstOfPair_ = !firstOfPair_;
        return *this;
    }
    RecordIterator operator++(int)
    {
        RecordIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const RecordIterator& other) const { return at_ == other.at_; }

private:
    const uint8_t* at_;
    bool firstOfPair_ = true;
    Scan* scan_;
};

template <typename Codec>
void readRecords(const uint8_t* data, size_t count, std::vector<typename Codec::Record>& into,
                 typename Codec::Scan& scan)
{
    using Records = RecordIterator<Codec>;
    into.assign(Records(data, &scan), Records(data + Codec::kSize * count, &scan));
}

// A block is its record's bytes; each pair of records is checked as the first of them is made.
struct BlockCodec {
    using Record = TerrainBlock;
    using Scan = BlockScan;
    static constexpr size_t kSize = kBlockRecordSize;
    static TerrainBlock make(const uint8_t* at, bool firstOfPair, BlockScan& scan)
    {
        if (firstOfPair && at < scan.pairsEnd) scan.pair(at);
        TerrainBlock b;
        std::memcpy(&b, at, sizeof b);
        return b;
    }
};

// Makes the count blocks from their records and tells whether every block's neighbours and corners exist:
// one pass over the bytes. Compiled a second time for processors with AVX2, which take eight fields at
// once; everything it calls is built into each copy.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default"), flatten))
#endif
bool fillBlocksInRange(const uint8_t* data, size_t count, std::vector<TerrainBlock>& into, float blockLimit,
                       float pointLimit)
{
    const float b = blockLimit;
    const float p = pointLimit;
    const int32_t bb = kUnitBits + static_cast<int32_t>(b);
    const int32_t pb = kUnitBits + static_cast<int32_t>(p);
    const int32_t zb = kUnitBits;
    const int32_t ob = kUnitBits + 1;
    const Ints8 lo0 = {zb, zb, zb, zb, zb, zb, zb, zb}, lo1 = {ob, ob, ob, ob, zb, zb, zb, zb},
                lo2 = {zb, zb, zb, zb, ob, ob, ob, ob};
    const Ints8 hi0 = {bb, bb, bb, bb, bb, bb, bb, bb}, hi1 = {pb, pb, pb, pb, bb, bb, bb, bb},
                hi2 = {bb, bb, bb, bb, pb, pb, pb, pb};
    const size_t pairs = count / 2;
    BlockScan scan{data + 2 * kBlockRecordSize * pairs, hi0, hi1, hi2, lo0, lo1, lo2, Ints8{} == Ints8{}};
    readRecords<BlockCodec>(data, count, into, scan);
    const auto inside = (scan.least0 >= lo0) & (scan.most0 <= hi0) & (scan.least1 >= lo1) & (scan.most1 <= hi1) &
                        (scan.least2 >= lo2) & (scan.most2 <= hi2) & scan.whole;
    bool all = true;
    for (int i = 0; i < 8; ++i) all = all && inside[i] != 0;
    if (2 * pairs == count) return all;
    // The last of an odd number of blocks.
    Floats4 neighbours1, neighbours5, corners;
    std::memcpy(&neighbours1, scan.pairsEnd, sizeof neighbours1);
    std::memcpy(&neighbours5, scan.pairsEnd + 16, sizeof neighbours5);
    std::memcpy(&corners, scan.pairsEnd + 32, sizeof corners);
    const Floats4 zero = {0, 0, 0, 0};
    const Floats4 one = {1, 1, 1, 1};
    const Floats4 blocks = {b, b, b, b};
    const Floats4 points = {p, p, p, p};
    const auto last = wholeWithin(neighbours1, zero, blocks) & wholeWithin(neighbours5, zero, blocks) &
                      wholeWithin(corners, one, points);
    return all && (last[0] & last[1] & last[2] & last[3]) != 0;
}

// The problem of the first block that names a neighbour or corner that does not exist.
std::string firstBlockProblem(const rt::Array1<TerrainBlock>& blocks, int32_t pointCount)
{
    const auto blockCount = static_cast<int32_t>(blocks.size());
    for (const TerrainBlock& b : blocks) {
        for (int i = 1; i <= 8; ++i) {
            const float n = b.neighbour(i);
            if (n != 0 && !inRange(n, blockCount)) return "a block names a neighbour that does not exist";
        }
        for (float c : {b.Corner1, b.Corner2, b.Corner3, b.Corner4}) {
            if (!inRange(c, pointCount)) return "a block names a corner point that does not exist";
        }
    }
    return {};
}

uint32_t loadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A point is made from its record, and no coordinate may have all exponent bits set: NaN or infinity would
// reach the meshes and the export's text. The check takes the record's first 16 bytes as four lanes (the
// lock and two bytes after it left out): the records are always followed by at least one block record.
using Bits4 = uint32_t __attribute__((vector_size(16)));
struct PointCodec {
    using Record = TerrainPoint;
    using Scan = Bits4; // lanes with all exponent bits set in any record so far
    static constexpr size_t kSize = kPointRecordSize;
    static TerrainPoint make(const uint8_t* r, bool, Bits4& notFinite)
    {
        constexpr uint32_t kExponent = 0x7F800000;
        const Bits4 exponents = {kExponent, kExponent, kExponent, 0};
        const Bits4 allSet = {kExponent, kExponent, kExponent, kExponent};
        Bits4 bits;
        std::memcpy(&bits, r, sizeof bits);
        notFinite |= (bits & exponents) == allSet;
        TerrainPoint p;
        p.X = std::bit_cast<float>(loadU32(r));
        p.Y = std::bit_cast<float>(loadU32(r + 4));
        p.Z = std::bit_cast<float>(loadU32(r + 8));
        p.Locked = (r[12] | r[13]) != 0;
        return p;
    }
};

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
    const uint8_t* points = data.data() + in.position();
    const uint8_t* blocks = points + kPointRecordSize * static_cast<size_t>(pointCount);
    // The points are made in place from their records and checked on the way.
    Bits4 notFinite = {};
    readRecords<PointCodec>(points, static_cast<size_t>(pointCount), result.document.points.raw(), notFinite);
    if ((notFinite[0] | notFinite[1] | notFinite[2]) != 0) {
        return malformed("a point holds a coordinate that is not a number");
    }
    // The blocks are made and checked in one pass; on a problem the whole array is there to name it.
    if (!fillBlocksInRange(blocks, static_cast<size_t>(blockCount), result.document.blocks.raw(),
                           static_cast<float>(blockCount), static_cast<float>(pointCount))) {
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
    // The block records are the blocks' own bytes (see fillBlocksInRange), added in one piece.
    const auto* blocks = reinterpret_cast<const uint8_t*>(document.blocks.data());
    bytes.insert(bytes.end(), blocks, blocks + kBlockRecordSize * document.blocks.size());
    return std::move(bytes);
}

} // namespace RlmFile
