// Tests of the X parser's load budget: compressed bodies bounded by the compressed size, work without tokens.
#include "engine/platform/xfile/XFile.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"
#include "support/XFileFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xbudgettest {

using namespace qx::xfile;
using qxtest::XBytes;

// Deflate bits go least significant first; a Huffman code goes most significant bit first.
class DeflateBits {
public:
    void bits(uint32_t value, int count)
    {
        for (int k = 0; k < count; ++k) put((value >> k) & 1u);
    }
    void code(uint32_t value, int length)
    {
        for (int k = length - 1; k >= 0; --k) put((value >> k) & 1u);
    }
    XBytes bytes() const { return bytes_; }

private:
    void put(uint32_t bit)
    {
        if (used_ == 0) bytes_.push_back(0);
        bytes_.back() = uint8_t(bytes_.back() | (bit << used_));
        used_ = (used_ + 1) % 8;
    }

    XBytes bytes_;
    int used_ = 0;
};

// A match's distance: its 5-bit code and the extra bits above the code's base.
void distance(DeflateBits& d, uint32_t back)
{
    static constexpr uint32_t kBase[] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513,
        769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    uint32_t code = 29;
    while (kBase[code] > back) --code;
    d.code(code, 5);
    d.bits(back - kBase[code], code < 4 ? 0 : int(code / 2) - 1);
}

// One final fixed-Huffman deflate block: the pattern's bytes as literals, then as many copies of 258 bytes from
// as far back as the pattern is long as fit in 32 KiB.
XBytes repeatBlock(const std::string& pattern, int matches)
{
    DeflateBits d;
    d.bits(1, 1); // final block
    d.bits(1, 2); // fixed codes
    for (unsigned char c : pattern) {
        if (c < 144)
            d.code(0x30u + c, 8);
        else
            d.code(0x190u + (c - 144u), 9);
    }
    for (int k = 0; k < matches; ++k) {
        d.code(0xC5, 8); // length 258
        distance(d, uint32_t(pattern.size()));
    }
    d.code(0, 7); // end of block
    return d.bytes();
}

int matchesPerBlock(const std::string& pattern) { return int((32768 - pattern.size()) / 258); }

// The bytes a block of the pattern expands to.
uint64_t blockBytes(const std::string& pattern) { return pattern.size() + 258 * uint64_t(matchesPerBlock(pattern)); }

// A compressed X file ("tzip" or "bzip") whose body is `blocks` blocks, each the pattern repeated to just under
// 32 KiB: about 160 bytes of body for every byte of the file.
XBytes compressedRun(const std::string& format, const std::string& pattern, int blocks)
{
    const XBytes block = repeatBlock(pattern, matchesPerBlock(pattern));
    const size_t expanded = blockBytes(pattern);
    const std::string head = "xof 0303" + format + "0032";
    XBytes out(head.begin(), head.end());
    auto u16 = [&](size_t v) {
        out.push_back(uint8_t(v & 0xFF));
        out.push_back(uint8_t(v >> 8));
    };
    const size_t total = 16 + expanded * size_t(blocks);
    u16(total & 0xFFFF);
    u16(total >> 16);
    for (int b = 0; b < blocks; ++b) {
        u16(expanded);
        u16(block.size() + 2);
        out.push_back('C');
        out.push_back('K');
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

uint64_t limitOf(const XBytes& file)
{
    const rt::ExpansionBound bound = XFile::expansionBound(file);
    return uint64_t(file.size()) * bound.factor + bound.allowance;
}

// The fewest blocks whose body, at one 24-byte token per `bytesPerToken` bytes, needs more for its tokens alone
// than the file may build: a few KiB of file.
int blocksPastTheBound(const std::string& format, const std::string& pattern, uint64_t bytesPerToken)
{
    for (int blocks = 1;; ++blocks) {
        const uint64_t body = uint64_t(blocks) * blockBytes(pattern);
        if (body / bytesPerToken * 24 > limitOf(compressedRun(format, pattern, blocks))) return blocks;
    }
}

XBytes text(const std::string& body) { return qxtest::textBytes("xof 0303txt 0032\n" + body); }

TEST(XFileBudget, TheGeneratedCompressedRunsExpandAsBuilt)
{
    // 43 bytes divide a match of 258, so every block ends on a whole frame: 757 frames a block.
    const std::string frame = "Frame {}" + std::string(34, ' ') + "\n";
    ASSERT_EQ(frame.size(), 43u);
    const XBytes file = compressedRun("tzip", frame, 3);
    EXPECT_LT(file.size(), 1000u);
    const XFile f = XFile::parse(file);
    EXPECT_EQ(f.objects().size(), 3u * 757u);
    EXPECT_EQ(f.objects().back()->templateName(), "TID_D3DRMFrame");
}

TEST(XFileBudget, ACompressedTextOfOneByteTokensIsRefusedByTheCompressedSize)
{
    const int blocks = blocksPastTheBound("tzip", ";", 1);
    const XBytes file = compressedRun("tzip", ";", blocks);
    EXPECT_LT(file.size(), 8u * 1024);
    EXPECT_THROW(XFile::parse(file), rt::FormatError);
}

TEST(XFileBudget, ACompressedBinaryOfTwoByteTokensIsRefusedByTheCompressedSize)
{
    const std::string semicolon("\x14\x00", 2);
    const int blocks = blocksPastTheBound("bzip", semicolon, 2);
    const XBytes file = compressedRun("bzip", semicolon, blocks);
    EXPECT_LT(file.size(), 16u * 1024);
    EXPECT_THROW(XFile::parse(file), rt::FormatError);
}

TEST(XFileBudget, ACompressedBodyOfNoTokensWithinItsBoundParses)
{
    // Zero bytes make no tokens: what is built is the body and the token list made ready for it.
    const XBytes file = compressedRun("tzip", std::string(1, '\0'), 8);
    const uint64_t body = 8 * blockBytes(std::string(1, '\0'));
    ASSERT_LT(body + (body / 3 + 64) * 24, limitOf(file));
    EXPECT_TRUE(XFile::parse(file).objects().empty());
}

TEST(XFileBudget, AParseInsideALoadChargesThatLoadAndItsRefusalIsAFormatError)
{
    const XBytes file = qxtest::textBytes(qxtest::kBodyArmText);
    uint64_t used = 0;
    {
        rt::LoadBudget outer("test", 0, rt::ExpansionBound{0, uint64_t(1) << 30});
        XFile::parse(file);
        used = outer.used();
    }
    // The tokens, data and objects of a 1 KiB file: more than its bytes, far less than its own bound.
    EXPECT_GT(used, file.size());
    EXPECT_LT(used, 64 * file.size());
    rt::LoadBudget tight("test", 0, rt::ExpansionBound{0, used - 1});
    EXPECT_THROW(XFile::parse(file), rt::FormatError);
}

TEST(XFileBudget, MembersThatTakeNoTokenCountAgainstTheReadsOfTheFile)
{
    // Every T reads 300 members from one token: 2000 of them would be 600,000 reads from 6 KiB.
    std::string s = "template T { DWORD n;\n";
    for (int k = 0; k < 300; ++k) s += "array DWORD a[n];\n";
    s += "}\ntemplate U { DWORD k; array T t[k]; }\nU { 2000;\n";
    for (int k = 0; k < 2000; ++k) s += k + 1 < 2000 ? "0," : "0;";
    s += "\n}\n";
    EXPECT_THROW(XFile::parse(text(s)), rt::FormatError);
    // At the scale of real files (a member read per token or so) the same templates read whole.
    std::string few = "template T { DWORD n;\narray DWORD a[n];\narray DWORD b[n];\n}\n"
                      "template U { DWORD k; array T t[k]; }\nU { 3; 1; 5; 6;, 0;, 2; 7, 8; 9, 10;; }\n";
    const XFile f = XFile::parse(text(few));
    ASSERT_EQ(f.objects().size(), 1u);
    EXPECT_EQ(f.objects()[0]->data().size(), 4u * 10u); // k, then n, a and b of each T
}

} // namespace xbudgettest
