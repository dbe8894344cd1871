// GIF files made here: a small picture of four colours pixel by pixel, or one colour at any size in a few
// kilobytes (its codes name ever longer runs), and a real encoder's LZW codes for any code size.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace qxtest {

namespace gifbytes {

// LZW codes for a code size, packed least significant bit first: each at the width the format gives it
// (the code size and a bit, one more each time the count of codes read, which starts past the clear and
// end codes, passes what the width holds, up to 12).
class LzwWriter {
public:
    explicit LzwWriter(uint32_t codeSize) : size_(codeSize), clear_(1u << codeSize) { restart(); }

    uint32_t clearCode() const { return clear_; }
    void put(uint32_t code)
    {
        bits_ |= uint64_t(code) << used_;
        used_ += width_;
        for (; used_ >= 8; used_ -= 8, bits_ >>= 8) bytes_.push_back(uint8_t(bits_));
        if (count_ < 4097 && ++count_ > (1u << width_) && width_ < 12) ++width_;
    }
    void clear()
    {
        put(clear_);
        restart();
    }
    // The codes with the end code last.
    std::vector<uint8_t> finish()
    {
        put(clear_ + 1);
        if (used_ > 0) bytes_.push_back(uint8_t(bits_));
        return bytes_;
    }

private:
    void restart()
    {
        width_ = size_ + 1;
        count_ = clear_ + 2;
    }
    uint32_t size_, clear_, width_ = 0, count_ = 0, used_ = 0;
    uint64_t bits_ = 0;
    std::vector<uint8_t> bytes_;
};

// LZW codes of a GIF image with a minimum code size of 2 (four colours), packed least significant bit
// first, with the code width the decoder reads each code at: it grows when the table's next entry reaches
// the width's limit, and a clear code starts again before the table fills.
class CodeWriter {
public:
    static constexpr uint32_t kClear = 4, kEnd = 5;

    CodeWriter() { clear(); }

    // Writes a code; the decoder adds an entry for each but the first after a clear.
    void code(uint32_t c)
    {
        put(c);
        if (!first_) ++next_;
        first_ = false;
        if (next_ == (1u << width_) && width_ < 12) ++width_;
        if (next_ >= 4000) clear();
    }

    // Whether the last code started a new table (the next code is the first of it).
    bool fresh() const { return first_; }
    // The entry the next code adds (after the first of a table).
    uint32_t nextEntry() const { return next_; }

    std::vector<uint8_t> finish()
    {
        put(kEnd);
        if (used_ != 0) bytes_.push_back(uint8_t(current_));
        return bytes_;
    }

private:
    // The clear code is read at the width the decoder has reached; the table then starts again.
    void clear()
    {
        put(kClear);
        width_ = 3;
        next_ = kEnd + 1;
        first_ = true;
    }
    void put(uint32_t c)
    {
        current_ |= c << used_;
        used_ += width_;
        while (used_ >= 8) {
            bytes_.push_back(uint8_t(current_));
            current_ >>= 8;
            used_ -= 8;
        }
    }

    std::vector<uint8_t> bytes_;
    uint32_t current_ = 0;
    uint32_t used_ = 0;
    uint32_t width_ = 3;
    uint32_t next_ = kEnd + 1;
    bool first_ = true;
};

// Appends the data in sub-blocks of at most 255 bytes, each after its length, and the empty block that ends them.
inline void putSubBlocks(std::vector<uint8_t>& b, const std::vector<uint8_t>& data)
{
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        b.push_back(uint8_t(n));
        b.insert(b.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
    }
    b.push_back(0);
}

inline void le16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// A GIF89a of one image of w x h with a global table of four colours (0xRRGGBB) and the given codes.
inline std::vector<uint8_t> file(uint32_t w, uint32_t h, const std::array<uint32_t, 4>& colours,
                                 const std::vector<uint8_t>& codes)
{
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
    le16(b, w);
    le16(b, h);
    b.insert(b.end(), {0x81, 0, 0}); // a global table of 4 entries
    for (uint32_t c : colours) b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    b.push_back(0x2C);
    le16(b, 0);
    le16(b, 0);
    le16(b, w);
    le16(b, h);
    b.push_back(0);
    b.push_back(2); // the minimum code size
    putSubBlocks(b, codes);
    b.push_back(0x3B);
    return b;
}

} // namespace gifbytes

// A real encoder's codes of the indices for a code size: a clear, then the longest string in its table each
// time, the table started again before it passes 4094 entries, the end code last.
inline std::vector<uint8_t> lzwCodes(uint32_t codeSize, const std::vector<uint8_t>& indices)
{
    gifbytes::LzwWriter out(codeSize);
    const uint32_t first = out.clearCode() + 2;
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
    uint32_t next = first, prefix = indices.front();
    out.clear();
    for (size_t i = 1; i < indices.size(); ++i) {
        if (const auto found = table.find({prefix, indices[i]}); found != table.end()) {
            prefix = found->second;
            continue;
        }
        out.put(prefix);
        table[{prefix, indices[i]}] = next++;
        prefix = indices[i];
        if (next == 4095) {
            out.clear();
            table.clear();
            next = first;
        }
    }
    out.put(prefix);
    return out.finish();
}

// A GIF of w x h whose pixels (row by row from the top) are indices into four colours, one code each.
inline std::vector<uint8_t> gifOfIndices(uint32_t w, uint32_t h, const std::array<uint32_t, 4>& colours,
                                         const std::vector<uint8_t>& indices)
{
    gifbytes::CodeWriter codes;
    for (uint8_t i : indices) codes.code(i & 3u);
    return gifbytes::file(w, h, colours, codes.finish());
}

// A GIF of w x h all of colour index 1 of the four: after two single pixels each code names the longest
// run in the table (each entry one pixel longer than the last), so 4096 x 4096 takes a few kilobytes.
inline std::vector<uint8_t> gifOfOneColour(uint32_t w, uint32_t h, const std::array<uint32_t, 4>& colours)
{
    gifbytes::CodeWriter codes;
    // The entry that names each run of the current table (0: none); entry e is made by the code after the
    // one that wrote e's run less a pixel.
    std::vector<uint32_t> entryOfRun(4097, 0);
    uint64_t left = uint64_t(w) * h, lastRun = 0, longest = 1;
    while (left > 0) {
        const bool first = codes.fresh();
        if (first) {
            std::fill(entryOfRun.begin(), entryOfRun.end(), 0);
            entryOfRun[1] = 1;
            longest = 1;
        }
        const uint64_t run = std::min(left, longest);
        const uint32_t entry = codes.nextEntry();
        codes.code(entryOfRun[size_t(run)]);
        if (!first) {
            entryOfRun[size_t(lastRun + 1)] = entry;
            longest = std::max(longest, lastRun + 1);
        }
        lastRun = run;
        left -= run;
    }
    return gifbytes::file(w, h, colours, codes.finish());
}

} // namespace qxtest
