// Little-endian binary records: readers that never read past their data, and writers.
#include "runtime/BinaryRecord.h"

#include "runtime/Errors.h"

#include <bit>
#include <cstring>

namespace rt {

void BinaryReader::require(size_t length) const
{
    // Compares against the bytes left instead of adding length to pos_, so a huge length cannot
    // wrap around; pos_ never passes size() because every advance goes through require or seek, so
    // the subtraction cannot underflow. With 10 bytes and pos_ 8, wanting 3 throws since only 2
    // remain.
    if (length > data_.size() - pos_) {
        throw FormatError("unexpected end of data: " + std::to_string(length) + " bytes wanted at offset " +
                          std::to_string(pos_) + " of " + std::to_string(data_.size()));
    }
}

void BinaryReader::requireRecords(uint64_t count, uint64_t recordSize) const
{
    // Divides instead of multiplying so count times recordSize cannot overflow; a record size of 0
    // lets any count through.
    if (recordSize != 0 && count > remaining() / recordSize) {
        throw FormatError("data too short for " + std::to_string(count) + " records of " +
                          std::to_string(recordSize) + " bytes");
    }
}

uint8_t BinaryReader::readU8()
{
    require(1);
    return data_[pos_++];
}

uint16_t BinaryReader::readU16()
{
    require(2);
    // Low byte first: bytes 0x34 then 0x12 give 0x1234.
    const uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

uint32_t BinaryReader::readU32()
{
    require(4);
    const uint32_t v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                       (static_cast<uint32_t>(data_[pos_ + 2]) << 16) |
                       (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
}

float BinaryReader::readF32() { return std::bit_cast<float>(readU32()); }

double BinaryReader::readF64()
{
    // The low 32-bit word comes first, the order writeF64 writes.
    const uint64_t lo = readU32();
    const uint64_t hi = readU32();
    return std::bit_cast<double>(lo | (hi << 32));
}

std::string BinaryReader::readCountedString()
{
    // The count is at most 65535, and readFixedString still checks it against the bytes left.
    const uint16_t count = readU16();
    return readFixedString(count);
}

std::string BinaryReader::readFixedString(size_t length)
{
    const auto bytes = readBytes(length);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::span<const uint8_t> BinaryReader::readBytes(size_t length)
{
    require(length);
    // The span points into the reader's own data, not a copy, so it is valid only while that
    // buffer lives.
    const auto out = data_.subspan(pos_, length);
    pos_ += length;
    return out;
}

void BinaryReader::skip(size_t length)
{
    require(length);
    pos_ += length;
}

void BinaryReader::seek(size_t position)
{
    // A position equal to size() is allowed and leaves the reader at its end.
    if (position > data_.size()) {
        throw FormatError("seek to offset " + std::to_string(position) + " past the end of " +
                          std::to_string(data_.size()) + " bytes");
    }
    pos_ = position;
}

void BinaryWriter::writeU16(uint16_t v)
{
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void BinaryWriter::writeU32(uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void BinaryWriter::writeF32(float v) { writeU32(std::bit_cast<uint32_t>(v)); }

void BinaryWriter::writeF64(double v)
{
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    writeU32(static_cast<uint32_t>(bits));
    writeU32(static_cast<uint32_t>(bits >> 32));
}

void BinaryWriter::writeCountedString(std::string_view text)
{
    // The same 16-bit count readCountedString reads back, so a longer text is refused rather than
    // cut.
    if (text.size() > 0xFFFF) {
        throw RangeError("text of " + std::to_string(text.size()) + " bytes is longer than a 16-bit count allows (65535)");
    }
    writeU16(static_cast<uint16_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void BinaryWriter::writeFixedString(std::string_view text, size_t length, char pad)
{
    for (size_t i = 0; i < length; ++i) {
        // Shorter text is padded, longer text cut: "ab" with length 4 writes 'a', 'b', ' ', ' '.
        bytes_.push_back(static_cast<uint8_t>(i < text.size() ? text[i] : pad));
    }
}

void BinaryWriter::writeBytes(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }

} // namespace rt
