// Wad3Pack: WAD3 directory and texture reading, every offset checked against its lump and the file.
#include "engine/levels/Wad3Pack.h"

#include "engine/core/Error.h"
#include "engine/levels/HalfLifeLevel.h"
#include "runtime/BinaryRecord.h"
#include "runtime/TextCase.h"

namespace qx {

namespace {

// Errors raised while reading a pack report this method name.
constexpr const char* kWadMethod = "BSPTree8.LoadHalfLifeTextures";
// The texture header is a 16-byte name, a 4-byte width, a 4-byte height and four 4-byte mip
// offsets: 16 + 4 + 4 + 16 = 40.
constexpr int64_t kHeader = 40;
// The 768 palette bytes plus the 2 padding bytes that close a texture lump.
constexpr int64_t kPaletteFromEnd = 770;
// A node of the lookup by name: the key, the entry number, the links and the bucket.
constexpr uint64_t kKeyNodeBytes = 32 + 8 + 16 + 8;

// Every fault found in a pack is reported as input past its end; callers can carry on after a
// check because this never returns.
[[noreturn]] void fail(const std::string& what)
{
    throw Error(QX_ERR_INPUT_PAST_END, kWadMethod, what);
}

} // namespace

// Cutting before upper-casing means two names that share their first 16 characters get one key;
// "wall" becomes "WALL" followed by 12 blanks.
std::string wadKey(const std::string& name)
{
    std::string k = rt::upperCase(name.substr(0, 16));
    k.resize(16, ' ');
    return k;
}

// The pack keeps the file's bytes, and texture() later reads its lumps out of that copy.
Wad3Pack readWad3Pack(std::vector<uint8_t> bytes)
{
    Wad3Pack pack;
    pack.Bytes = std::move(bytes);
    if (pack.Bytes.size() < 12) fail("pack shorter than its 12-byte header");
    rt::BinaryReader r(pack.Bytes);
    // The 4 identification bytes are skipped without being tested.
    r.skip(4);
    const int64_t count = r.readI32(), offset = r.readI32();
    // The bounds are summed in 64 bits, so count * 32 cannot overflow; 10 entries at offset 100
    // need a file of at least 420 bytes.
    if (count < 0 || offset < 0 || uint64_t(offset) + uint64_t(count) * 32 > pack.Bytes.size())
        fail("directory of " + std::to_string(count) + " entries at " + std::to_string(offset) +
             " lies outside the " + std::to_string(pack.Bytes.size()) + "-byte pack");
    r.seek(size_t(offset));
    // The directory's memory is charged before it is reserved, so a count that fits the file but
    // would build too much is refused first.
    rt::LoadBudget budget("WAD3 pack", pack.Bytes.size(), kWadBound);
    budget.charge(uint64_t(count), sizeof(WadEntry) + 2 * (16 + 1) + kKeyNodeBytes);
    pack.Directory.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        WadEntry e;
        e.FilePos = r.readI32();
        e.DiskSize = r.readI32();
        e.Size = r.readI32();
        e.Type = r.readU8();
        e.Compression = r.readU8();
        r.skip(2);
        bool hadNul = true;
        e.Name = cutName16(r.readBytes(16), &hadNul);
        if (!hadNul) ++pack.UncutNames;
        // emplace leaves an existing key alone, so for a duplicate name the first entry wins; the
        // index is taken before the push_back.
        pack.Keys.emplace(wadKey(e.Name), pack.Directory.size());
        pack.Directory.push_back(std::move(e));
    }
    return pack;
}

std::optional<WadEntry> Wad3Pack::find(const std::string& name) const
{
    const auto found = Keys.find(wadKey(name));
    if (found == Keys.end()) return std::nullopt;
    return Directory[found->second];
}

WadTexture Wad3Pack::texture(const WadEntry& e) const
{
    const int64_t start = e.FilePos, size = e.DiskSize;
    // A lump must lie wholly inside the file and hold at least 40 + 770 = 810 bytes, enough for
    // its header and palette tail.
    if (start < 0 || size < kHeader + kPaletteFromEnd || uint64_t(start) + uint64_t(size) > Bytes.size())
        fail("texture lump " + e.Name + " (at " + std::to_string(start) + ", " + std::to_string(size) +
             " bytes) lies outside the pack or is too small");
    const std::span<const uint8_t> lump(Bytes.data() + start, size_t(size));
    rt::BinaryReader r(lump);
    r.skip(16);
    WadTexture t;
    t.Width = r.readI32();
    t.Height = r.readI32();
    // The product is taken in 64 bits, so two 32-bit sides cannot overflow it.
    const int64_t pixels = int64_t(t.Width) * int64_t(t.Height);
    // The indices must end before the palette tail: a 5000-byte lump allows 40 + pixels <= 4230,
    // so a 64 x 64 texture (4096) fits.
    if (t.Width <= 0 || t.Height <= 0 || kHeader + pixels > size - kPaletteFromEnd)
        fail("texture " + e.Name + " of " + std::to_string(t.Width) + " x " + std::to_string(t.Height) +
             " does not fit its " + std::to_string(size) + "-byte lump");
    rt::chargeLoad(uint64_t(pixels), 1);
    const auto idx = lump.subspan(size_t(kHeader), size_t(pixels));
    t.Indices.assign(idx.begin(), idx.end());
    // The last 2 bytes of the lump are padding and are not copied.
    const auto pal = lump.subspan(size_t(size - kPaletteFromEnd), 768);
    std::copy(pal.begin(), pal.end(), t.Palette.begin());
    return t;
}

std::array<uint16_t, 256> wadColourTable(const std::array<uint8_t, 768>& p, bool keyed)
{
    std::array<uint16_t, 256> table{};
    for (size_t n = 0; n < 256; ++n) {
        const unsigned r = p[3 * n], g = p[3 * n + 1], b = p[3 * n + 2];
        if (keyed) {
            // Pure blue becomes 0, which is transparent black; every other colour has its alpha
            // bit set, e.g. (255, 128, 0) gives 0x8000 + 31 * 1024 + 16 * 32 = 0xFE00.
            table[n] = (r == 0 && g == 0 && b == 255) ? 0 : uint16_t(0x8000 + (r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3));
        } else {
            // Green keeps 6 bits, so white gives 31 * 2048 + 63 * 32 + 31 = 0xFFFF.
            table[n] = uint16_t((r >> 3) * 2048 + (g >> 2) * 32 + (b >> 3));
        }
    }
    return table;
}

} // namespace qx
