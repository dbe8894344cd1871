// Little-endian records: round trips, exact bytes, and reads past the end.
#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"

#include <gtest/gtest.h>

namespace {

// The expected bytes are each write's output laid end to end in call order, with nothing between
// them (5+2+2+2+4+4+4 = 23 bytes), so a change to any one encoding shifts every byte after it.
TEST(BinaryRecord, WritesLittleEndianBytes)
{
    rt::BinaryWriter w;
    w.writeCountedString("200");
    w.writeI16(-1);
    w.writeBool16(true);
    w.writeBool16(false);
    w.writeF32(1.0f);
    w.writeI32(0x01020304);
    // writeFixedString pads "ab" out to the given width of 4 with spaces, and the padding is part
    // of the expected bytes.
    w.writeFixedString("ab", 4);
    const std::vector<uint8_t> expected = {0x03, 0x00, '2', '0', '0', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                           0x00, 0x00, 0x80, 0x3F, 0x04, 0x03, 0x02, 0x01, 'a', 'b', ' ', ' '};
    EXPECT_EQ(w.bytes(), expected);
}

TEST(BinaryRecord, ReadsBackWhatWasWritten)
{
    rt::BinaryWriter w;
    w.writeU8(200);
    w.writeI16(-12345);
    w.writeU32(4000000000u);
    w.writeF32(-2.5f);
    w.writeF64(1.0 / 3.0);
    // An empty counted string still writes its count, so the reader must return "" and then find
    // "hello" right after it.
    w.writeCountedString("");
    w.writeCountedString("hello");
    rt::BinaryReader r(w.bytes());
    EXPECT_EQ(r.readU8(), 200);
    EXPECT_EQ(r.readI16(), -12345);
    EXPECT_EQ(r.readU32(), 4000000000u);
    EXPECT_EQ(r.readF32(), -2.5f);
    EXPECT_EQ(r.readF64(), 1.0 / 3.0);
    EXPECT_EQ(r.readCountedString(), "");
    EXPECT_EQ(r.readCountedString(), "hello");
    // atEnd confirms that the reads used up exactly the bytes that were written, with none left
    // over.
    EXPECT_TRUE(r.atEnd());
}

TEST(BinaryRecord, ReadingPastTheEndThrows)
{
    const std::vector<uint8_t> data = {0x05, 0x00, 'a', 'b'}; // count 5, only 2 bytes
    rt::BinaryReader r(data);
    EXPECT_THROW(r.readCountedString(), rt::FormatError);
    rt::BinaryReader r2(data);
    // After skipping 3 of the 4 bytes only one is left, so a two-byte read is refused, and seek(5)
    // points past the 4-byte end.
    r2.skip(3);
    EXPECT_THROW(r2.readU16(), rt::FormatError);
    EXPECT_THROW(r2.seek(5), rt::FormatError);
    rt::BinaryReader empty({});
    EXPECT_THROW(empty.readU8(), rt::FormatError);
}

TEST(BinaryRecord, RecordCountsAreCheckedWithoutOverflow)
{
    const std::vector<uint8_t> data(100);
    rt::BinaryReader r(data);
    // requireRecords checks count times size against the 100 bytes: 7*14 = 98 fits and 8*14 = 112
    // does not.
    EXPECT_NO_THROW(r.requireRecords(7, 14));
    EXPECT_THROW(r.requireRecords(8, 14), rt::FormatError);
    // This product wraps in 64 bits, so the check must refuse it instead of comparing a small
    // wrapped value.
    EXPECT_THROW(r.requireRecords(UINT64_MAX / 2, 48), rt::FormatError);
}

TEST(BinaryRecord, OverlongCountedStringIsRefused)
{
    rt::BinaryWriter w;
    // The limit sits exactly at 65535 characters, and one more is a RangeError from the writer,
    // not a FormatError.
    EXPECT_THROW(w.writeCountedString(std::string(65536, 'x')), rt::RangeError);
    EXPECT_NO_THROW(w.writeCountedString(std::string(65535, 'x')));
}

} // namespace
