// GifCodes: a walk over a GIF's first image, following its LZW codes to count the pixels they write.
#include "engine/platform/image/GifCodes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace qx::image {

namespace {

// Bytes read from the file; past its end, zeros, as the decoder reads them.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> b) : b_(b) {}
    uint32_t byte() { return at_ < b_.size() ? b_[at_++] : (at_++, 0u); }
    uint32_t le16() { return byte() | (byte() << 8); }
    void skip(size_t n) { at_ += n; }
    bool atEnd() const { return at_ >= b_.size(); }
    size_t at() const { return at_; }

private:
    std::span<const uint8_t> b_;
    size_t at_ = 0;
};

void skipColourTable(Reader& in, uint32_t flags)
{
    if (flags & 0x80) in.skip(3 * (size_t(2) << (flags & 7)));
}

// Skips data sub-blocks up to their empty one.
void skipBlocks(Reader& in)
{
    while (!in.atEnd()) {
        const uint32_t n = in.byte();
        if (n == 0) return;
        in.skip(n);
    }
}

// Skips an extension after its introducer as giflib reads it: its label, then sub-blocks up to the empty
// one, whatever the label (a graphic control extension's fields are its first sub-block).
void skipExtension(Reader& in)
{
    in.byte();
    skipBlocks(in);
}

// Follows the codes as the decoder does (its code sizes, its table of 8192, its refusals) and sums the
// lengths of the strings they write.
uint64_t codePixels(Reader& in)
{
    const uint32_t minimum = in.byte();
    if (minimum > 12) return 0;
    const int32_t clear = 1 << minimum;
    std::vector<uint32_t> length(8192, 1);
    int32_t codeSize = int32_t(minimum) + 1, mask = (1 << codeSize) - 1, avail = clear + 2, old = -1;
    bool first = true;
    uint32_t bits = 0, left = 0;
    int32_t valid = 0;
    uint64_t pixels = 0;
    for (;;) {
        if (valid < codeSize) {
            if (left == 0) {
                left = in.byte();
                if (left == 0 || in.atEnd()) return pixels;
            }
            --left;
            bits |= in.byte() << valid;
            valid += 8;
            continue;
        }
        const int32_t code = int32_t(bits & uint32_t(mask));
        bits >>= codeSize;
        valid -= codeSize;
        if (code == clear) {
            codeSize = int32_t(minimum) + 1;
            mask = (1 << codeSize) - 1;
            avail = clear + 2;
            old = -1;
            first = false;
        } else if (code == clear + 1 || code > avail || first) {
            return pixels;
        } else {
            if (old >= 0) {
                if (avail >= 8192) return pixels;
                length[size_t(avail++)] = length[size_t(old)] + 1;
            } else if (code == avail) {
                return pixels;
            }
            pixels += length[size_t(code)];
            if ((avail & mask) == 0 && avail <= 0x0FFF) {
                ++codeSize;
                mask = (1 << codeSize) - 1;
            }
            old = code;
        }
    }
}

} // namespace

GifWork gifWork(std::span<const uint8_t> bytes)
{
    GifWork work;
    if (bytes.size() < 13 || (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0))
        return work;
    Reader in(bytes);
    in.skip(10);
    skipColourTable(in, in.byte());
    in.skip(2);
    work.headerEnd = in.at();
    while (!in.atEnd()) {
        const uint32_t tag = in.byte();
        if (tag == 0x21) {
            skipExtension(in);
        } else if (tag == 0x2C) {
            work.imageStart = in.at() - 1;
            in.skip(4);
            const uint64_t w = in.le16(), h = in.le16();
            work.picturePixels = w * h;
            skipColourTable(in, in.byte());
            Reader data = in;
            work.codePixels = codePixels(in);
            data.skip(1); // the code size
            skipBlocks(data);
            work.imageEnd = std::min(data.at(), bytes.size());
            return work;
        } else {
            return work;
        }
    }
    return work;
}

bool gifWorkFits(std::span<const uint8_t> bytes)
{
    const GifWork work = gifWork(bytes);
    return work.codePixels <= kMaxGifPasses * work.picturePixels + kGifSlack;
}

} // namespace qx::image
