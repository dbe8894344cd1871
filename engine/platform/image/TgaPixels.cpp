// TgaPixels: the TGA header, colour map and (run-length packed) pixels, read within the file's bytes.
#include "engine/platform/image/TgaPixels.h"

#include "engine/platform/image/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace qx::image {

namespace tgareader {

bool oneOf(uint32_t v, std::initializer_list<uint32_t> values)
{
    return std::find(values.begin(), values.end(), v) != values.end();
}

// How a pixel's (or map entry's) bytes become a word; Index8 and Index16 name an entry of the colour map.
enum class Kind { Grey, GreyAlpha, Rgb555, Bgr, Bgra, Index8, Index16 };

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

template <Kind K>
uint32_t wordOf(const uint8_t* p)
{
    if constexpr (K == Kind::Grey) {
        return 0xFF000000u | uint32_t(p[0]) * 0x010101u;
    } else if constexpr (K == Kind::GreyAlpha) {
        return (uint32_t(p[1]) << 24) | uint32_t(p[0]) * 0x010101u;
    } else if constexpr (K == Kind::Rgb555) {
        const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
        return 0xFF000000u | (widen5(v >> 10) << 16) | (widen5(v >> 5) << 8) | widen5(v);
    } else if constexpr (K == Kind::Bgr) {
        return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    } else {
        uint32_t v = 0;
        std::memcpy(&v, p, 4); // B, G, R, A: the packed word's own bytes
        return v;
    }
}

// Calls f with the kind as a constant, so that each kind's loops are compiled for it.
template <typename F>
auto withKind(Kind kind, F&& f)
{
    switch (kind) {
    case Kind::Grey:
        return f(std::integral_constant<Kind, Kind::Grey>{});
    case Kind::GreyAlpha:
        return f(std::integral_constant<Kind, Kind::GreyAlpha>{});
    case Kind::Rgb555:
        return f(std::integral_constant<Kind, Kind::Rgb555>{});
    case Kind::Bgr:
        return f(std::integral_constant<Kind, Kind::Bgr>{});
    case Kind::Bgra:
        return f(std::integral_constant<Kind, Kind::Bgra>{});
    case Kind::Index8:
        return f(std::integral_constant<Kind, Kind::Index8>{});
    case Kind::Index16:
        break;
    }
    return f(std::integral_constant<Kind, Kind::Index16>{});
}

struct Layout {
    PictureSize size;
    bool packed = false, topDown = false;
    uint64_t pixelBytes = 0;                     // of a pixel (or index) in the data
    uint64_t mapAt = 0, mapEntries = 0, entryBytes = 0, mapFirst = 0;
    Kind kind = Kind::Bgr;                       // of the pixels
    Kind mapKind = Kind::Bgr;                    // of the map's entries
    uint64_t dataAt = 0;
};

std::optional<Layout> layoutOf(std::span<const uint8_t> b)
{
    if (!isTga(b)) return std::nullopt;
    Layout l;
    const uint32_t type = b[2], bits = b[16];
    const bool mapped = type == 1 || type == 9;
    l.packed = type >= 9;
    l.topDown = (b[17] & 0x20) != 0;
    l.pixelBytes = (bits + 7) / 8;
    l.size.width = int32_t(le16(b, 12));
    l.size.height = int32_t(le16(b, 14));
    // The colour map follows the identification; a true-colour or grey file's map is passed over.
    l.mapAt = 18 + uint64_t(b[0]);
    if (b[1] != 0) {
        l.mapFirst = le16(b, 3);
        l.mapEntries = le16(b, 5);
        l.entryBytes = (uint64_t(b[7]) + 7) / 8;
        l.mapKind = kindOf(b[7], false);
    }
    if (mapped && l.mapEntries == 0) return std::nullopt;
    l.kind = mapped ? (bits == 8 ? Kind::Index8 : Kind::Index16) : kindOf(bits, type == 3 || type == 11);
    l.dataAt = l.mapAt + l.mapEntries * l.entryBytes;
    const uint64_t data = b.size() > l.dataAt ? b.size() - l.dataAt : 0;
    l.size.canMake = l.packed ? data / (1 + l.pixelBytes) * 128 : data / l.pixelBytes;
    return l;
}

std::optional<std::vector<uint32_t>> mapOf(std::span<const uint8_t> b, const Layout& l)
{
    std::vector<uint32_t> map;
    if (l.kind != Kind::Index8 && l.kind != Kind::Index16) return map;
    if (l.dataAt > b.size()) return std::nullopt; // the map ends where the data starts
    map.resize(l.mapEntries);
    withKind(l.mapKind, [&](auto kind) {
        for (size_t i = 0; i < map.size(); ++i) map[i] = wordOf<kind.value>(b.data() + l.mapAt + i * l.entryBytes);
    });
    return map;
}

// Stored pixels made words, a run at a time: colours by their kind, indices through the colour map, whose
// first entry is the index mapFirst (an index below it or past its last entry names no colour of the file).
template <Kind K>
class Pixels {
public:
    static constexpr size_t kBytes = K == Kind::Grey || K == Kind::Index8 ? 1 : K == Kind::Bgr ? 3 : K == Kind::Bgra ? 4 : 2;

    Pixels(const std::vector<uint32_t>& map, uint64_t first) : map_(map), first_(first) {}

    // The n pixels stored from p; false at an index that names no entry.
    bool copy(const uint8_t* p, size_t n, uint32_t* out) const
    {
        if constexpr (K == Kind::Index8 || K == Kind::Index16) {
            for (size_t i = 0; i < n; ++i)
                if (!lookUp(p + i * kBytes, out[i])) return false;
        } else if constexpr (K == Kind::Bgra) {
            std::memcpy(out, p, n * 4);
        } else {
            for (size_t i = 0; i < n; ++i) out[i] = wordOf<K>(p + i * kBytes);
        }
        return true;
    }

    // n pixels of the one stored at p.
    bool fill(const uint8_t* p, size_t n, uint32_t* out) const
    {
        uint32_t word = 0;
        if (!copy(p, 1, &word)) return false;
        std::fill_n(out, n, word);
        return true;
    }

private:
    bool lookUp(const uint8_t* p, uint32_t& word) const
    {
        const uint64_t index = K == Kind::Index8 ? p[0] : uint32_t(p[0]) | (uint32_t(p[1]) << 8);
        // An index below the first wraps round past any map's size.
        if (index - first_ >= map_.size()) return false;
        word = map_[size_t(index - first_)];
        return true;
    }

    const std::vector<uint32_t>& map_;
    uint64_t first_;
};

// The picture's rows in the order the file stores them.
class Rows {
public:
    Rows(Image& img, bool topDown) : img_(img), topDown_(topDown) {}
    uint32_t* row(int32_t stored) const
    {
        const int32_t y = topDown_ ? stored : img_.height - 1 - stored;
        return img_.argb.data() + size_t(y) * size_t(img_.width);
    }

private:
    Image& img_;
    bool topDown_;
};

template <Kind K>
bool readRows(std::span<const uint8_t> b, const Layout& l, const Pixels<K>& pixels, const Rows& rows)
{
    const auto w = size_t(l.size.width);
    const size_t rowBytes = w * Pixels<K>::kBytes;
    if (l.dataAt + rowBytes * uint64_t(l.size.height) > b.size()) return false;
    for (int32_t stored = 0; stored < l.size.height; ++stored)
        if (!pixels.copy(b.data() + l.dataAt + rowBytes * size_t(stored), w, rows.row(stored))) return false;
    return true;
}

// Run-length packets, which may run from one row into the next; a packet past the last pixel is cut there.
template <Kind K>
bool readPackets(std::span<const uint8_t> b, const Layout& l, const Pixels<K>& pixels, const Rows& rows)
{
    constexpr size_t kBytes = Pixels<K>::kBytes;
    const auto w = size_t(l.size.width);
    auto at = size_t(l.dataAt);
    int32_t stored = 0;
    size_t x = 0;
    uint32_t* out = rows.row(0);
    for (;;) {
        if (at >= b.size()) return false;
        const uint8_t packet = b[at++];
        const bool repeat = (packet & 0x80) != 0;
        size_t n = std::min<uint64_t>(1 + (packet & 127u), (uint64_t(l.size.height - stored) * w - x));
        const size_t packetBytes = repeat ? kBytes : n * kBytes;
        if (packetBytes > b.size() - at) return false;
        const uint8_t* p = b.data() + at;
        at += packetBytes;
        while (n > 0) {
            const size_t take = std::min(n, w - x);
            if (!(repeat ? pixels.fill(p, take, out + x) : pixels.copy(p, take, out + x))) return false;
            if (!repeat) p += take * kBytes;
            n -= take;
            x += take;
            if (x == w) {
                x = 0;
                if (++stored == l.size.height) return true;
                out = rows.row(stored);
            }
        }
    }
}

bool readPixels(std::span<const uint8_t> b, const Layout& l, const std::vector<uint32_t>& map, Image& img)
{
    const Rows rows(img, l.topDown);
    return withKind(l.kind, [&](auto kind) {
        const Pixels<kind.value> pixels(map, l.mapFirst);
        return l.packed ? readPackets(b, l, pixels, rows) : readRows(b, l, pixels, rows);
    });
}

} // namespace tgareader

bool isTga(std::span<const uint8_t> b)
{
    if (b.size() < 18) return false;
    const uint32_t colourMap = b[1], type = b[2], bits = b[16];
    if (colourMap > 1) return false;
    if (colourMap == 1 && !tgareader::oneOf(b[7], {8, 15, 16, 24, 32})) return false;
    if (tgareader::oneOf(type, {1, 9})) {
        if (colourMap == 0 || !tgareader::oneOf(bits, {8, 16})) return false;
    } else if (!tgareader::oneOf(type, {2, 3, 10, 11})) {
        return false;
    }
    return le16(b, 12) >= 1 && le16(b, 14) >= 1 && tgareader::oneOf(bits, {8, 15, 16, 24, 32});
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
    if (!tgareader::readPixels(bytes, *l, *map, img)) return std::nullopt;
    return img;
}

} // namespace qx::image
