// The point and block records of a ".RLM" document. The arrays are made element by element from the records
// (an array of zeros written first cost more than the making), and the checks take several records per step
// in the compiler's vector types, compiled a second and third time for processors with AVX2 and AVX-512.
#include "editor/terrain/RlmRecords.h"

#include "editor/terrain/RlmFile.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace RlmRecords {

namespace {

using RlmFile::kBlockRecordSize;
using RlmFile::kPointRecordSize;

static_assert(sizeof(TerrainBlock) == kBlockRecordSize && std::endian::native == std::endian::little);

// Below 2^23 adding 2^23 leaves a whole number unchanged and turns any other into a whole one, in every
// rounding mode, so a value is whole when taking 2^23 away again gives it back (NaN never does).
constexpr float kUnit = 8388608.0f;
static_assert(RlmFile::kMaxPoints < (1 << 23));

bool inRange(float v, int32_t max)
{
    return v >= 1 && v <= static_cast<float>(max) && (v + kUnit) - kUnit == v;
}

uint32_t loadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Every exponent bit set: NaN or infinity. In the upper half of a float's bits they are 0x7F80; adding 0x80
// to those bits of a value carries into the top bit only when all are set.
constexpr uint16_t kExponentHigh = 0x7F80;
constexpr uint32_t kExponent = 0x7F800000;

bool finite(const uint8_t* record)
{
    for (size_t at : {0, 4, 8}) {
        if ((loadU32(record + at) & kExponent) == kExponent) return false;
    }
    return true;
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define QX_RLM_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default"), flatten))
#else
#define QX_RLM_CLONES
#endif

// Records one after another, as an iterator for an array's assign: every element is made once, in place,
// from its record (through the conversion of the iterator's reference), with no array of zeros written
// first. The codec makes an element; the first of every four records is marked for a codec that checks them
// four at a time, into a scan kept outside the iterator.
template <typename Codec>
class RecordIterator {
public:
    using value_type = typename Codec::Element;
    using Scan = typename Codec::Scan;
    struct reference {
        const uint8_t* at;
        bool firstOfGroup;
        Scan* scan;
        operator value_type() const { return Codec::make(at, firstOfGroup, *scan); }
    };
    using pointer = const value_type*;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    RecordIterator(const uint8_t* at, Scan* scan) : at_(at), scan_(scan) {}
    reference operator*() const { return {at_, phase_ == 0, scan_}; }
    RecordIterator& operator++()
    {
        at_ += Codec::kSize;
        phase_ = (phase_ + 1) % 4;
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
    unsigned phase_ = 0;
    Scan* scan_;
};

template <typename Codec>
void makeAll(const uint8_t* records, size_t count, std::vector<typename Codec::Element>& into,
             typename Codec::Scan& scan)
{
    using Records = RecordIterator<Codec>;
    into.assign(Records(records, &scan), Records(records + Codec::kSize * count, &scan));
}

// A point from its record; the points are checked once made (see pointGroupsFinite).
struct PointCodec {
    using Element = TerrainPoint;
    struct Scan {};
    static constexpr size_t kSize = kPointRecordSize;
    static TerrainPoint make(const uint8_t* at, bool, Scan&)
    {
        TerrainPoint p;
        p.X = std::bit_cast<float>(loadU32(at));
        p.Y = std::bit_cast<float>(loadU32(at + 4));
        p.Z = std::bit_cast<float>(loadU32(at + 8));
        p.Locked = (at[12] | at[13]) != 0;
        return p;
    }
};

// Whether the made points' coordinates are all finite, four points (64 bytes) at a step, checked once they
// are made, while still in the cache (checking each record as its point was made took more steps): of their
// 16-bit halves, the upper halves of X, Y and Z are checked and the rest (the lower halves, Locked and the
// padding after it) masked out.
using Halves32 = uint16_t __attribute__((vector_size(64)));
static_assert(sizeof(TerrainPoint) == 16 && offsetof(TerrainPoint, Locked) == 12);

QX_RLM_CLONES
bool pointGroupsFinite(const TerrainPoint* points, size_t groups)
{
    constexpr uint16_t e = kExponentHigh;
    const Halves32 mask = {0, e, 0, e, 0, e, 0, 0, 0, e, 0, e, 0, e, 0, 0,
                           0, e, 0, e, 0, e, 0, 0, 0, e, 0, e, 0, e, 0, 0};
    const auto* bytes = reinterpret_cast<const uint8_t*>(points);
    Halves32 carries = {}; // a lane's top bit: a coordinate with every exponent bit set
    for (size_t g = 0; g < groups; ++g) {
        Halves32 halves;
        std::memcpy(&halves, bytes + sizeof halves * g, sizeof halves);
        carries |= (halves & mask) + 0x80;
    }
    bool all = true;
    for (int i = 0; i < 32; ++i) all = all && (carries[i] & 0x8000) == 0;
    return all;
}

// The block records' check, made while the blocks are made from them, four records at a time: four blocks
// are three vectors of sixteen fields (eight neighbours, four corners and four neighbours; four neighbours,
// four corners and eight neighbours; four corners, eight neighbours and four corners). After adding 2^23
// (see kUnit), the sum's bits as an integer are 2^23's bits plus the value for a whole value from 0 up to
// 2^23, below them for any value under 0 and above them for any value over 2^23: per lane the scan keeps the
// least and most of those bits, and whether taking 2^23 away gave back every value's bits. The signs are left
// out: 0 and -0 compare equal (and taking 2^23 from itself gives -0 when rounding down), and any other
// value whose sign changed was below 0 and fails the bounds, as NaN does.
using Floats16 = float __attribute__((vector_size(64)));
using Ints16 = int32_t __attribute__((vector_size(64)));
constexpr int32_t kUnitBits = 0x4B000000;
static_assert(std::bit_cast<int32_t>(kUnit) == kUnitBits);

struct BlockScan {
    const uint8_t* groupsEnd; // the records from here on (fewer than four) are checked once made
    Ints16 least0, least1, least2;
    Ints16 most0, most1, most2;
    Ints16 changed; // bits that differ after adding and taking away 2^23

    // Written out rather than called: a 64-byte vector is never passed to a function in the default build.
    void group(const uint8_t* at)
    {
        Floats16 first, second, third;
        std::memcpy(&first, at, sizeof first);
        std::memcpy(&second, at + 64, sizeof second);
        std::memcpy(&third, at + 128, sizeof third);
        const Floats16 sum0 = first + kUnit;
        const Floats16 sum1 = second + kUnit;
        const Floats16 sum2 = third + kUnit;
        const Floats16 back0 = sum0 - kUnit;
        const Floats16 back1 = sum1 - kUnit;
        const Floats16 back2 = sum2 - kUnit;
        Ints16 bits0, bits1, bits2, was0, was1, was2, now0, now1, now2;
        std::memcpy(&bits0, &sum0, sizeof bits0);
        std::memcpy(&bits1, &sum1, sizeof bits1);
        std::memcpy(&bits2, &sum2, sizeof bits2);
        std::memcpy(&was0, &first, sizeof was0);
        std::memcpy(&was1, &second, sizeof was1);
        std::memcpy(&was2, &third, sizeof was2);
        std::memcpy(&now0, &back0, sizeof now0);
        std::memcpy(&now1, &back1, sizeof now1);
        std::memcpy(&now2, &back2, sizeof now2);
        constexpr int32_t kNoSign = 0x7FFFFFFF;
        changed |= ((now0 ^ was0) | (now1 ^ was1) | (now2 ^ was2)) & kNoSign;
        least0 = bits0 < least0 ? bits0 : least0;
        least1 = bits1 < least1 ? bits1 : least1;
        least2 = bits2 < least2 ? bits2 : least2;
        most0 = bits0 > most0 ? bits0 : most0;
        most1 = bits1 > most1 ? bits1 : most1;
        most2 = bits2 > most2 ? bits2 : most2;
    }
};

// A block is its record's bytes; the first of every four records checks the four.
struct BlockCodec {
    using Element = TerrainBlock;
    using Scan = BlockScan;
    static constexpr size_t kSize = kBlockRecordSize;
    static TerrainBlock make(const uint8_t* at, bool firstOfGroup, BlockScan& scan)
    {
        if (firstOfGroup && at < scan.groupsEnd) scan.group(at);
        TerrainBlock b;
        std::memcpy(&b, at, sizeof b);
        return b;
    }
};

// Makes the count blocks and tells whether every group of four names only neighbours and corners that exist:
// one pass over the records. Everything it calls is built into each copy.
QX_RLM_CLONES
bool makeBlockGroups(const uint8_t* records, size_t count, std::vector<TerrainBlock>& into, int32_t pointCount)
{
    const int32_t bb = kUnitBits + static_cast<int32_t>(count);
    const int32_t pb = kUnitBits + pointCount;
    const int32_t zb = kUnitBits;
    const int32_t ob = kUnitBits + 1;
    const Ints16 lo0 = {zb, zb, zb, zb, zb, zb, zb, zb, ob, ob, ob, ob, zb, zb, zb, zb};
    const Ints16 hi0 = {bb, bb, bb, bb, bb, bb, bb, bb, pb, pb, pb, pb, bb, bb, bb, bb};
    const Ints16 lo1 = {zb, zb, zb, zb, ob, ob, ob, ob, zb, zb, zb, zb, zb, zb, zb, zb};
    const Ints16 hi1 = {bb, bb, bb, bb, pb, pb, pb, pb, bb, bb, bb, bb, bb, bb, bb, bb};
    const Ints16 lo2 = {ob, ob, ob, ob, zb, zb, zb, zb, zb, zb, zb, zb, ob, ob, ob, ob};
    const Ints16 hi2 = {pb, pb, pb, pb, bb, bb, bb, bb, bb, bb, bb, bb, pb, pb, pb, pb};
    const size_t groups = count / 4;
    BlockScan scan{records + 4 * kBlockRecordSize * groups, hi0, hi1, hi2, lo0, lo1, lo2, Ints16{}};
    makeAll<BlockCodec>(records, count, into, scan);
    const auto inside = (scan.least0 >= lo0) & (scan.most0 <= hi0) & (scan.least1 >= lo1) & (scan.most1 <= hi1) &
                        (scan.least2 >= lo2) & (scan.most2 <= hi2) & (scan.changed == 0);
    bool all = true;
    for (int i = 0; i < 16; ++i) all = all && inside[i] != 0;
    return all;
}

} // namespace

BlockFault FaultOf(const TerrainBlock& block, int32_t blockCount, int32_t pointCount)
{
    for (int i = 1; i <= 8; ++i) {
        const float n = block.neighbour(i);
        if (n != 0 && !inRange(n, blockCount)) return BlockFault::Neighbour;
    }
    for (float c : {block.Corner1, block.Corner2, block.Corner3, block.Corner4}) {
        if (!inRange(c, pointCount)) return BlockFault::Corner;
    }
    return BlockFault::None;
}

bool ReadPoints(const uint8_t* records, size_t count, std::vector<TerrainPoint>& into)
{
    PointCodec::Scan none;
    makeAll<PointCodec>(records, count, into, none);
    bool all = pointGroupsFinite(into.data(), count / 4);
    for (size_t i = count / 4 * 4; i < count; ++i) all = all && finite(records + kPointRecordSize * i);
    return all;
}

bool ReadBlocks(const uint8_t* records, size_t count, int32_t pointCount, std::vector<TerrainBlock>& into)
{
    bool all = makeBlockGroups(records, count, into, pointCount);
    const auto blockCount = static_cast<int32_t>(count);
    for (size_t i = count / 4 * 4; i < count; ++i) {
        all = all && FaultOf(into[i], blockCount, pointCount) == BlockFault::None;
    }
    return all;
}

} // namespace RlmRecords

#undef QX_RLM_CLONES
