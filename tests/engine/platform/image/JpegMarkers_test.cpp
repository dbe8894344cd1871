// The marker walk: it stops at a Huffman table listing more codes than a table holds, wherever it stands,
// and not at what only looks like one inside another segment; a scan decoding with a table no segment
// defined is refused.
#include "engine/platform/image/Image.h"
#include "engine/platform/image/JpegMarkers.h"
#include "tests/support/StbImageWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace qx::image;
using Bytes = std::vector<uint8_t>;

// A real 5 x 3 JPEG, every pixel its own colour.
Bytes realJpeg()
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int v : {40 * x, 80 * y, 200 - 30 * x})
                rgb.push_back(uint8_t(v));
    Bytes out;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* o = static_cast<Bytes*>(context);
            o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, 5, 3, 3, rgb.data(), 90);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One table whose 16 counts add up to `codes` (all of length 8), with its values.
Bytes huffmanTable(int codes)
{
    Bytes table{0x10};
    for (int k = 0; k < 16; ++k)
        table.push_back(uint8_t(k == 7 ? std::min(codes, 255) : k == 8 ? std::max(codes - 255, 0) : 0));
    for (int v = 0; v < codes; ++v)
        table.push_back(uint8_t(v));
    return table;
}

// A DHT segment of these tables.
Bytes huffmanSegment(std::initializer_list<int> tables)
{
    Bytes contents;
    for (int codes : tables) {
        const Bytes t = huffmanTable(codes);
        contents.insert(contents.end(), t.begin(), t.end());
    }
    const size_t length = contents.size() + 2;
    return join({{0xFF, 0xC4, uint8_t(length >> 8), uint8_t(length)}, contents});
}

const Bytes kStart{0xFF, 0xD8}, kEnd{0xFF, 0xD9};
// A scan header of no components, then coded data holding a stuffed 0xFF and a restart marker.
const Bytes kScan{0xFF, 0xDA, 0x00, 0x02, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56};

// A comment segment whose text holds the bytes of `inside`.
Bytes comment(const Bytes& inside)
{
    const size_t length = inside.size() + 2;
    return join({{0xFF, 0xFE, uint8_t(length >> 8), uint8_t(length)}, inside});
}

TEST(JpegMarkers, TheWalkStopsAtATableOfMoreThan256CodesWhereverItStands)
{
    struct Case {
        const char* what;
        Bytes file;
        bool fits;
    };
    const Case cases[] = {
        {"256 codes before the frame", join({kStart, huffmanSegment({256}), kEnd}), true},
        {"257 codes before the frame", join({kStart, huffmanSegment({257}), kEnd}), false},
        {"257 codes after a scan's coded data", join({kStart, kScan, huffmanSegment({257}), kEnd}), false},
        {"257 codes after fill bytes", join({kStart, {0xFF, 0xFF}, huffmanSegment({257}), kEnd}), false},
        {"a second table of 257 codes in one segment", join({kStart, huffmanSegment({3, 257}), kEnd}), false},
        {"a table of 257 codes cut short by the end of the file", join({kStart, {0xFF, 0xC4, 0x00, 0x40, 0x10, 0xFF, 0x02}}), false},
        {"a table of 256 codes cut short by the end of the file",
         join({kStart, {0xFF, 0xC4, 0x00, 0x40, 0x10, 0xFF, 0x01}}), true},
        {"such a table's bytes inside a comment", join({kStart, comment(huffmanSegment({257})), kEnd}), true},
        {"such a table after the end of the image", join({kStart, kEnd, huffmanSegment({257})}), true},
        {"no JPEG", join({{0x89, 'P', 'N', 'G'}, huffmanSegment({300})}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(walkJpegMarkers(c.file, [](uint8_t) {}, [](uint8_t, std::span<const uint8_t>) { return true; }), c.fits)
            << c.what;
}

// A DHT segment of one table of one code, in the given class (0 DC, 1 AC) and slot.
Bytes tableIn(uint8_t tableClass, uint8_t slot)
{
    Bytes t{0xFF, 0xC4, 0x00, 0x14, uint8_t(tableClass << 4 | slot), 0x01};
    t.resize(t.size() + 15, 0x00);
    t.push_back(0x00);
    return t;
}

// A frame of one 5 x 3 component, sequential or progressive.
Bytes frame(bool progressive)
{
    return {0xFF, uint8_t(progressive ? 0xC2 : 0xC0), 0x00, 0x0B, 0x08, 0x00, 0x03, 0x00, 0x05, 0x01, 0x01, 0x11, 0x00};
}

// A scan of the one component with its DC and AC slots, spectral start and successive approximation (high
// bits), then a little coded data.
Bytes scanOf(uint8_t dcSlot, uint8_t acSlot, uint8_t spectralStart, uint8_t approximationHigh)
{
    return {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, uint8_t(dcSlot << 4 | acSlot), spectralStart,
            uint8_t(spectralStart == 0 ? 0 : 63), uint8_t(approximationHigh << 4), 0x2A, 0x55};
}

TEST(JpegMarkers, AScanDecodingWithATableNoSegmentDefinedBeforeItIsRefused)
{
    struct Case {
        const char* what;
        Bytes file;
        bool safe;
    };
    const Bytes dc0 = tableIn(0, 0), ac0 = tableIn(1, 0), dc1 = tableIn(0, 1), ac1 = tableIn(1, 1);
    const Case cases[] = {
        {"sequential, both tables defined", join({kStart, frame(false), dc0, ac0, scanOf(0, 0, 0, 0), kEnd}), true},
        {"sequential, its AC slot never defined", join({kStart, frame(false), dc0, ac0, dc1, scanOf(1, 1, 0, 0), kEnd}),
         false},
        {"sequential, its DC slot never defined", join({kStart, frame(false), ac1, dc0, scanOf(1, 1, 0, 0), kEnd}), false},
        {"sequential, the tables defined only after the scan",
         join({kStart, frame(false), scanOf(0, 0, 0, 0), dc0, ac0, kEnd}), false},
        {"progressive first DC scan with only its DC table", join({kStart, frame(true), dc0, scanOf(0, 3, 0, 0), kEnd}),
         true},
        {"progressive first DC scan without it", join({kStart, frame(true), dc1, scanOf(0, 0, 0, 0), kEnd}), false},
        {"progressive DC refinement, no table at all", join({kStart, frame(true), scanOf(2, 2, 0, 1), kEnd}), true},
        {"progressive AC scan with its AC table", join({kStart, frame(true), ac1, scanOf(3, 1, 1, 0), kEnd}), true},
        {"progressive AC refinement without it", join({kStart, frame(true), ac0, scanOf(0, 1, 1, 1), kEnd}), false},
        {"slots past 3 (the decoder's own error)", join({kStart, frame(false), scanOf(4, 5, 0, 0), kEnd}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jpegTablesDefined(c.file), c.safe) << c.what;
}

TEST(JpegMarkers, ARealJpegDecodesAndATableItReadsListingTooManyCodesIsRefused)
{
    const Bytes good = realJpeg();
    ASSERT_GT(good.size(), 100u);
    EXPECT_TRUE(jpegTablesDefined(good));
    const auto img = decodeImage(good);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->width, 5);
    EXPECT_EQ(img->height, 3);

    // Its first table made to list 257 codes, and a table of 257 codes added before its end.
    Bytes firstTable = good;
    const Bytes marker{0xFF, 0xC4};
    const auto dht = std::search(firstTable.begin(), firstTable.end(), marker.begin(), marker.end());
    ASSERT_NE(dht, firstTable.end());
    const size_t counts = size_t(dht - firstTable.begin()) + 5;
    int listed = 0;
    for (size_t k = 0; k < 16; ++k)
        listed += firstTable[counts + k];
    firstTable[counts + 15] = uint8_t(firstTable[counts + 15] + 257 - listed);
    Bytes lastTable = good;
    const Bytes extra = huffmanSegment({257});
    lastTable.insert(lastTable.end() - 2, extra.begin(), extra.end());
    // Its scan made to decode its first component with AC slot 3, which it never defines.
    Bytes undefinedSlot = good;
    const Bytes sos{0xFF, 0xDA};
    const auto scan = std::search(undefinedSlot.begin(), undefinedSlot.end(), sos.begin(), sos.end());
    ASSERT_NE(scan, undefinedSlot.end());
    const size_t firstComponentTables = size_t(scan - undefinedSlot.begin()) + 6;
    undefinedSlot[firstComponentTables] = uint8_t((undefinedSlot[firstComponentTables] & 0xF0) | 3);
    for (const Bytes& bad : {firstTable, undefinedSlot}) {
        std::string why;
        EXPECT_FALSE(decodeImage(bad, &why).has_value());
        EXPECT_EQ(why, "unrecognised or broken image");
    }
    // A table after the picture's one scan is never read.
    const auto last = decodeImage(lastTable);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->argb, img->argb);
}

} // namespace
