// XFileInflate: the compressed X forms (tzip, bzip): MSZIP blocks that each share the last output as dictionary.
#include "engine/platform/xfile/XFileInflate.h"

#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace qx::xfile {

namespace {

constexpr size_t kWindow = 32768; // a block never expands past the deflate window

// One raw deflate stream into exactly `expect` bytes, seeded with the dictionary.
void inflateBlock(std::span<const uint8_t> packed, std::span<const uint8_t> dictionary, uint8_t* out, size_t expect)
{
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw rt::FormatError("the decompressor cannot start");
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    if (!dictionary.empty() &&
        inflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size())) != Z_OK)
        throw rt::FormatError("a compressed block refuses its dictionary");
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = out;
    z.avail_out = uInt(expect);
    const int rc = inflate(&z, Z_FINISH);
    if (rc != Z_STREAM_END || z.total_out != expect)
        throw rt::FormatError("a compressed block does not expand to its stated size");
}

} // namespace

std::vector<uint8_t> inflateMsZip(std::span<const uint8_t> body, uint64_t maxBytes)
{
    rt::BinaryReader in(body);
    const uint32_t total = in.readU32();
    if (total < kHeaderBytes || total - kHeaderBytes > maxBytes)
        throw rt::FormatError("the expanded size " + std::to_string(total) + " is out of range");
    const size_t want = total - kHeaderBytes;
    // Every block expands to at most 32 KiB from at least 3 bytes: a size far beyond the input is a lie.
    if (want > (uint64_t(body.size()) / 3 + 1) * kWindow) throw rt::FormatError("the expanded size is too large");
    rt::chargeLoad(want, 1);
    std::vector<uint8_t> out(want);
    size_t done = 0;
    while (done < want) {
        const uint16_t expanded = in.readU16();
        const uint16_t packed = in.readU16();
        if (expanded == 0 || expanded > kWindow || expanded > want - done)
            throw rt::FormatError("a compressed block's size is out of range");
        if (packed < 2) throw rt::FormatError("a compressed block is too short");
        const std::span<const uint8_t> block = in.readBytes(packed);
        if (block[0] != 'C' || block[1] != 'K') throw rt::FormatError("a compressed block lacks its signature");
        const size_t dict = std::min(done, kWindow);
        inflateBlock(block.subspan(2), std::span<const uint8_t>(out.data() + done - dict, dict), out.data() + done,
            expanded);
        done += expanded;
    }
    return out;
}

} // namespace qx::xfile
