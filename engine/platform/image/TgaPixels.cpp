// TgaPixels: the TGA header, colour map and (run-length packed) pixels, read within the file's bytes.
#include "engine/platform/image/TgaPixels.h"

#include <algorithm>
#include <initializer_list>

namespace qx::image {

namespace tgareader {

uint32_t le16(std::span<const uint8_t> b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8);
}

bool oneOf(uint32_t v, std::initializer_list<uint32_t> values)
{
    return std::find(values.begin(), values.end(), v) != values.end();
}

// How a pixel's (or map entry's) bytes become a word.
enum class Kind { Grey, GreyAlpha, Rgb555, Bgr, Bgra };

Kind kindOf(uint32_t bits, bool grey)
{
    switch (bits) {
    case 8:
        return Kind::Grey;
    case 16:
        if (grey) return Kind::GreyAlpha;
        return Kind::Rgb555;
    case 15:
        return Kind::Rgb555;
    case 24:
        return Kind::Bgr;
    default:
        return Kind::Bgra;
    }
}

uint32_t widen5(uint32_t v)
{
    return (v & 31) * 255 / 31;
}

uint32_t wordOf(const uint8_t* p, Kind kind)
{
    switch (kind) {
    case Kind::Grey:
        return 0xFF000000u | uint32_t(p[0]) * 0x010101u;
    case Kind::GreyAlpha:
        return (uint32_t(p[1]) << 24) | uint32_t(p[0]) * 0x010101u;
    case Kind::Rgb555: {
        const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
        return 0xFF000000u | (widen5(v >> 10) << 16) | (widen5(v >> 5) << 8) | widen5(v);
    }
    case Kind::Bgr:
        return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    case Kind::Bgra:
        return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    return 0;
}

struct Layout {
    PictureSize size;
    bool packed = false, mapped = false, topDown = false;
    uint64_t pixelBytes = 0;                     // of a pixel (or index) in the data
    uint64_t mapAt = 0, mapEntries = 0, entryBytes = 0;
    Kind kind = Kind::Bgr;                       // of the pixels, or of the map's entries
    uint64_t dataAt = 0;
};

std::optional<Layout> layoutOf(std::span<const uint8_t> b)
{
    if (!isTga(b)) return std::nullopt;
    Layout l;
    const uint32_t type = b[2], bits = b[16];
    l.packed = type >= 9;
    l.mapped = b[1] != 0;
    l.topDown = (b[17] & 0x20) != 0;
    l.pixelBytes = (bits + 7) / 8;
    l.size.width = int32_t(le16(b, 12));
    l.size.height = int32_t(le16(b, 14));
    uint64_t at = 18 + uint64_t(b[0]);
    if (l.mapped) {
        const uint32_t mapBits = b[7];
        l.mapEntries = le16(b, 5);
        if (l.mapEntries == 0) return std::nullopt;
        l.kind = kindOf(mapBits, false);
        l.entryBytes = (mapBits + 7) / 8;
        l.mapAt = at + le16(b, 3);
        at = l.mapAt + l.mapEntries * l.entryBytes;
    } else {
        l.kind = kindOf(bits, type == 3 || type == 11);
    }
    l.dataAt = at;
    const uint64_t data = b.size() > at ? b.size() - at : 0;
    l.size.canMake = l.packed ? data / (1 + l.pixelBytes) * 128 : data / l.pixelBytes;
    return l;
}

// The bytes of the pixels in file order, one after another, packets undone; false when the file ends first.
class PixelReader {
public:
    PixelReader(std::span<const uint8_t> b, const Layout& l) : b_(b), l_(l), at_(l.dataAt) {}

    // The bytes of the next pixel; nullptr when the file ends before them.
    const uint8_t* next()
    {
        if (l_.packed) {
            if (left_ == 0) {
                if (at_ >= b_.size()) return nullptr;
                const uint8_t packet = b_[size_t(at_++)];
                left_ = 1 + (packet & 127u);
                repeat_ = (packet & 0x80) != 0;
                fresh_ = true;
            }
            --left_;
            if (repeat_ && !fresh_) return current_;
            fresh_ = false;
        }
        if (l_.pixelBytes > b_.size() - std::min<uint64_t>(at_, b_.size())) return nullptr;
        current_ = b_.data() + at_;
        at_ += l_.pixelBytes;
        return current_;
    }

private:
    std::span<const uint8_t> b_;
    const Layout& l_;
    uint64_t at_;
    uint32_t left_ = 0;
    bool repeat_ = false, fresh_ = false;
    const uint8_t* current_ = nullptr;
};

std::optional<std::vector<uint32_t>> mapOf(std::span<const uint8_t> b, const Layout& l)
{
    std::vector<uint32_t> map;
    if (!l.mapped) return map;
    if (l.mapAt + l.mapEntries * l.entryBytes > b.size()) return std::nullopt;
    map.resize(l.mapEntries);
    for (size_t i = 0; i < map.size(); ++i) map[i] = wordOf(b.data() + l.mapAt + i * l.entryBytes, l.kind);
    return map;
}

} // namespace tgareader

bool isTga(std::span<const uint8_t> b)
{
    if (b.size() < 18) return false;
    const uint32_t colourMap = b[1], type = b[2], bits = b[16];
    if (colourMap > 1) return false;
    if (colourMap == 1) {
        if (!tgareader::oneOf(type, {1, 9}) || !tgareader::oneOf(b[7], {8, 15, 16, 24, 32}) || !tgareader::oneOf(bits, {8, 16})) return false;
    } else if (!tgareader::oneOf(type, {2, 3, 10, 11})) {
        return false;
    }
    return tgareader::le16(b, 12) >= 1 && tgareader::le16(b, 14) >= 1 && tgareader::oneOf(bits, {8, 15, 16, 24, 32});
}

std::optional<PictureSize> tgaSize(std::span<const uint8_t> bytes)
{
    const auto l = tgareader::layoutOf(bytes);
    if (!l) return std::nullopt;
    return l->size;
}

std::optional<Image> decodeTga(std::span<const uint8_t> bytes)
{
    const auto l = tgareader::layoutOf(bytes);
    if (!l || !l->size.decodable()) return std::nullopt;
    const auto map = tgareader::mapOf(bytes, *l);
    if (!map) return std::nullopt;
    Image img{l->size.width, l->size.height, picturePixels(l->size)};
    tgareader::PixelReader pixels(bytes, *l);
    const auto w = size_t(l->size.width);
    for (int32_t stored = 0; stored < l->size.height; ++stored) {
        const int32_t y = l->topDown ? stored : l->size.height - 1 - stored;
        uint32_t* out = img.argb.data() + size_t(y) * w;
        for (size_t x = 0; x < w; ++x) {
            const uint8_t* p = pixels.next();
            if (p == nullptr) return std::nullopt;
            if (!l->mapped) {
                out[x] = wordOf(p, l->kind);
                continue;
            }
            const uint32_t index = l->pixelBytes == 1 ? p[0] : uint32_t(p[0]) | (uint32_t(p[1]) << 8);
            if (index >= map->size()) return std::nullopt;
            out[x] = (*map)[index];
        }
    }
    return img;
}

} // namespace qx::image
