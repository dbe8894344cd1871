// XFile: an X file read whole: the header, the text, binary or compressed body, and its data objects.
#include "engine/platform/xfile/XFile.h"

#include "engine/platform/xfile/XFileInflate.h"
#include "engine/platform/xfile/XFileParser.h"
#include "engine/platform/xfile/XFileTokens.h"
#include "runtime/Errors.h"
#include "runtime/Paths.h"

#include <cstring>

namespace qx::xfile {

namespace {

constexpr uint64_t kMaxFileBytes = 256ull << 20;

bool headerIs(std::span<const uint8_t> bytes, size_t at, const char* text)
{
    return std::memcmp(bytes.data() + at, text, std::strlen(text)) == 0;
}

} // namespace

XFile XFile::parse(std::span<const uint8_t> bytes)
{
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

XFile XFile::load(const std::string& path)
{
    const auto bytes = rt::readWholeFile(rt::mapPath(path), kMaxFileBytes);
    if (!bytes) throw rt::IoError("cannot read " + path);
    return parse(*bytes);
}

} // namespace qx::xfile
