// XFile: an X file read whole: the header, the text, binary or compressed body, and its data objects.
#include "engine/platform/xfile/XFile.h"

#include "engine/platform/xfile/XFileInflate.h"
#include "engine/platform/xfile/XFileParser.h"
#include "engine/platform/xfile/XFileTokens.h"
#include "runtime/Errors.h"

#include <cstring>
#include <optional>
#include <utility>

namespace qx::xfile {

namespace {

// What a load may build per byte of the file, and the allowance of every file. The sample files build 4 to 14
// bytes per byte in text and 16 in binary (a static, hierarchy or skinned load, tokens to device meshes); the
// same files compressed build 41 to 56, and 84 for one of animation keys that compresses 14 to 1. Small files
// build under 0.2 MiB. A flat-shaded mesh (a normal per corner) builds about 30 per byte in binary. The factors
// leave real files room of three or more, and time follows: a few hundred KB load in well under a second.
constexpr uint64_t kPlainFactor = 64;
constexpr uint64_t kCompressedFactor = 256;
constexpr uint64_t kAllowance = uint64_t(8) << 20;

bool headerIs(std::span<const uint8_t> bytes, size_t at, const char* text)
{
    return std::memcmp(bytes.data() + at, text, std::strlen(text)) == 0;
}

} // namespace

rt::ExpansionBound XFile::expansionBound(std::span<const uint8_t> bytes)
{
    const bool compressed = bytes.size() >= kHeaderBytes && (headerIs(bytes, 8, "tzip") || headerIs(bytes, 8, "bzip"));
    return {compressed ? kCompressedFactor : kPlainFactor, kAllowance};
}

XFile XFile::parse(std::span<const uint8_t> bytes)
{
    std::optional<rt::LoadBudget> own;
    if (rt::LoadBudget::current() == nullptr) own.emplace(kBudgetName, bytes.size(), expansionBound(bytes));
    if (bytes.size() < kHeaderBytes || !headerIs(bytes, 0, "xof ")) throw rt::FormatError("not an X file");
    int floatBytes = 0;
    if (headerIs(bytes, 12, "0032")) floatBytes = 4;
    if (headerIs(bytes, 12, "0064")) floatBytes = 8;
    if (floatBytes == 0) throw rt::FormatError("the float size is neither 32 nor 64 bits");
    const std::span<const uint8_t> rest = bytes.subspan(kHeaderBytes);
    std::vector<Token> tokens;
    std::vector<uint8_t> expanded; // the tokens point into it until the parser is done
    if (headerIs(bytes, 8, "txt ")) {
        tokens = tokenizeText(rest);
    } else if (headerIs(bytes, 8, "bin ")) {
        tokens = tokenizeBinary(rest, floatBytes);
    } else if (headerIs(bytes, 8, "tzip")) {
        expanded = inflateMsZip(rest, kMaxFileBytes);
        tokens = tokenizeText(expanded);
    } else if (headerIs(bytes, 8, "bzip")) {
        expanded = inflateMsZip(rest, kMaxFileBytes);
        tokens = tokenizeBinary(expanded, floatBytes);
    } else {
        throw rt::FormatError("unknown X file format");
    }
    XFile file;
    file.objects_ = XFileParser(tokens).parse();
    return file;
}


} // namespace qx::xfile
