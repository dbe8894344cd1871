// Little-endian binary records: readers that never read past their data, and writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// Reads fields one after the other from a byte span; reading past the end throws FormatError.
class BinaryReader {
public:
    explicit BinaryReader(std::span<const uint8_t> data) : data_(data) {}

    uint8_t readU8();
    int8_t readI8() { return static_cast<int8_t>(readU8()); }
    uint16_t readU16();
    int16_t readI16() { return static_cast<int16_t>(readU16()); }
    uint32_t readU32();
    int32_t readI32() { return static_cast<int32_t>(readU32()); }
    float readF32();
    double readF64();
    // A 16-bit Boolean: 0 is false, any other value true.
    bool readBool16() { return readI16() != 0; }
    // A 16-bit unsigned byte count, then that many bytes.
    std::string readCountedString();
    // Exactly `length` bytes.
    std::string readFixedString(size_t length);
    std::span<const uint8_t> readBytes(size_t length);

    void skip(size_t length);
    void seek(size_t position);
    size_t position() const { return pos_; }
    size_t size() const { return data_.size(); }
    size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }
    // Throws FormatError unless `count` records of `recordSize` bytes are left (no overflow).
    void requireRecords(uint64_t count, uint64_t recordSize) const;

private:
    void require(size_t length) const;

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

// Appends fields to a byte buffer in the same encoding.
class BinaryWriter {
public:
    void writeU8(uint8_t v) { bytes_.push_back(v); }
    void writeI8(int8_t v) { writeU8(static_cast<uint8_t>(v)); }
    void writeU16(uint16_t v);
    void writeI16(int16_t v) { writeU16(static_cast<uint16_t>(v)); }
    void writeU32(uint32_t v);
    void writeI32(int32_t v) { writeU32(static_cast<uint32_t>(v)); }
    void writeF32(float v);
    void writeF64(double v);
    // -1 for true, 0 for false, 16 bits.
    void writeBool16(bool v) { writeI16(v ? -1 : 0); }
    // A 16-bit count then the bytes; a text longer than 65535 bytes throws RangeError.
    void writeCountedString(std::string_view text);
    // Exactly `length` bytes: cut, or padded with `pad`.
    void writeFixedString(std::string_view text, size_t length, char pad = ' ');
    void writeBytes(std::span<const uint8_t> data);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }
    size_t size() const { return bytes_.size(); }
    void reserve(size_t n) { bytes_.reserve(n); }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace rt
