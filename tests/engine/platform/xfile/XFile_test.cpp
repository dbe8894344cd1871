// Tests of the X file parser: text, binary and compressed forms, templates, references, malformed files.
#include "engine/platform/xfile/XFile.h"
#include "runtime/Errors.h"
#include "support/SampleData.h"
#include "support/XFileFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <utility>

using namespace qx::xfile;
using qxtest::XBytes;

namespace {

// Two trees are the same: names, templates, strings, children, and data equal word by word (floats within
// the rounding of a text number).
void expectSameObject(const XDataObject& a, const XDataObject& b, const std::string& path)
{
    // The trace names the nested path of the object, so a failure deep in the tree shows where it
    // is.
    SCOPED_TRACE(path);
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.templateName(), b.templateName());
    EXPECT_EQ(a.strings(), b.strings());
    ASSERT_EQ(a.data().size(), b.data().size());
    // The data is compared four bytes at a time.
    for (size_t at = 0; at + 4 <= a.data().size(); at += 4) {
        uint32_t wa = 0, wb = 0;
        std::memcpy(&wa, a.data().data() + at, 4);
        std::memcpy(&wb, b.data().data() + at, 4);
        // Equal words pass at once. Only words that differ are read as floats and compared within
        // 1e-5 plus a millionth of the value.
        if (wa == wb) continue;
        float fa = 0, fb = 0;
        std::memcpy(&fa, &wa, 4);
        std::memcpy(&fb, &wb, 4);
        EXPECT_NEAR(fa, fb, 1e-5f + 1e-6f * std::fabs(fa)) << "at byte " << at;
    }
    ASSERT_EQ(a.children().size(), b.children().size());
    for (size_t k = 0; k < a.children().size(); ++k) {
        const XChild& ca = a.children()[k];
        const XChild& cb = b.children()[k];
        // References are compared only by flag and name. Their targets are not recursed into,
        // because a target lies elsewhere in the tree and can be an ancestor, as with the
        // self-reference test below.
        EXPECT_EQ(ca.reference, cb.reference);
        EXPECT_EQ(ca.referenceName, cb.referenceName);
        ASSERT_EQ(ca.object != nullptr, cb.object != nullptr);
        if (ca.object && !ca.reference) expectSameObject(*ca.object, *cb.object, path + "/" + ca.object->name());
    }
}

// Both files must hold the same number of top-level objects, compared in order.
void expectSameFile(const XFile& a, const XFile& b)
{
    ASSERT_EQ(a.objects().size(), b.objects().size());
    for (size_t k = 0; k < a.objects().size(); ++k) expectSameObject(*a.objects()[k], *b.objects()[k], "");
}

// Reads a T at a byte offset. A read past the data fails the test and returns a zeroed T.
template <typename T>
T valueAt(const XDataObject& o, size_t offset)
{
    T v{};
    EXPECT_TRUE(o.dataFromOffset(offset, &v, sizeof v));
    return v;
}

// Throws when k is out of range.
const XDataObject& child(const XDataObject& o, size_t k) { return *o.children().at(k).object; }

} // namespace

TEST(XFile, TextFixtureGivesNamedObjectsWithPackedDataAndStandardNames)
{
    const XFile f = XFile::parse(qxtest::textBytes(qxtest::kBodyArmText));
    ASSERT_EQ(f.objects().size(), 4u);
    const XDataObject& tag = *f.objects()[0];
    // A template declared in the file keeps its own name, whereas the standard ones get TID_
    // names, as below.
    EXPECT_EQ(tag.templateName(), "Tag"); // a template of the file keeps its own name
    EXPECT_EQ(tag.name(), "tagA");
    EXPECT_EQ(tag.data().size(), 8u);
    EXPECT_EQ(valueAt<uint32_t>(tag, 0), 7u);
    // The second word is an index into strings(), not the text itself.
    EXPECT_EQ(tag.strings().at(valueAt<uint32_t>(tag, 4)), "hello");

    const XDataObject& red = *f.objects()[1];
    EXPECT_EQ(red.templateName(), "TID_D3DRMMaterial");
    EXPECT_EQ(red.data().size(), 44u);
    EXPECT_FLOAT_EQ(valueAt<float>(red, 12), 0.5f);
    EXPECT_FLOAT_EQ(valueAt<float>(red, 16), 10.0f);
    EXPECT_EQ(child(red, 0).templateName(), "TID_D3DRMTextureFilename");

    const XDataObject& body = *f.objects()[2];
    EXPECT_EQ(body.templateName(), "TID_D3DRMFrame");
    ASSERT_EQ(body.children().size(), 3u);
    EXPECT_EQ(child(body, 0).templateName(), "TID_D3DRMFrameTransformMatrix");
    // Offset 52 is the fourteenth float of the matrix, since 52 / 4 = 13.
    EXPECT_FLOAT_EQ(valueAt<float>(child(body, 0), 52), 10.0f);
    const XDataObject& mesh = child(body, 1);
    EXPECT_EQ(mesh.templateName(), "TID_D3DRMMesh");
    // 4 vertices (4 + 48 bytes), 1 face of 4 corners (4 + 4 + 16 bytes)
    EXPECT_EQ(mesh.data().size(), 4u + 48u + 4u + 4u + 16u);
    const XChild& materialRef = child(mesh, 0).children().at(0);
    EXPECT_TRUE(materialRef.reference);
    EXPECT_EQ(materialRef.referenceName, "Red");
    // The reference resolves to the same top-level object, not a copy of it.
    EXPECT_EQ(materialRef.object, &red);

    const XDataObject& key = child(child(*f.objects()[3], 0), 1);
    EXPECT_EQ(key.templateName(), "TID_D3DRMAnimationKey");
    EXPECT_EQ(key.data().size(), 8u + 24u);
    EXPECT_FLOAT_EQ(valueAt<float>(key, 16), 0.7071f);
}

TEST(XFile, BinaryAndCompressedFormsGiveTheSameTreeAsText)
{
    // The text parse is the reference that every other form must match.
    const XFile text = XFile::parse(qxtest::textBytes(qxtest::kBodyArmText));
    const XBytes binary = qxtest::bodyArmBinary(4);
    const XBytes cases[] = {binary, qxtest::bodyArmBinary(8), qxtest::compressStored(binary, "bzip", 37),
        qxtest::compressStored(qxtest::textBytes(qxtest::kBodyArmText), "tzip", 100)};
    for (const XBytes& bytes : cases) {
        // The 16-byte header names which form failed.
        SCOPED_TRACE(std::string(bytes.begin(), bytes.begin() + 16));
        expectSameFile(XFile::parse(bytes), text);
    }
}

TEST(XFile, AssimpCubeIsTheSameTreeInTextBinaryAndCompressedForm)
{
    const std::string dir = "assimp/models/X/";
    const std::string textPath = qxtest::sampleFile(dir + "test_cube_text.x");
    // An empty path means the sample file was not found.
    ASSERT_FALSE(textPath.empty());
    const XFile text = qxtest::loadXFile(textPath);
    expectSameFile(qxtest::loadXFile(qxtest::sampleFile(dir + "test_cube_binary.x")), text);
    const XFile compressed = qxtest::loadXFile(qxtest::sampleFile(dir + "test_cube_compressed.x"));
    expectSameFile(compressed, text);
}

TEST(XFile, EveryAssimpXFileParsesOrFailsCleanly)
{
    const std::string x = qxtest::sampleFile("assimp/models/X/test.x");
    ASSERT_FALSE(x.empty());
    int parsed = 0, seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(x).parent_path())) {
        std::ifstream in(entry.path(), std::ios::binary);
        char head[4] = {};
        // Only files that start with "xof " are counted; anything else in the directory is
        // skipped.
        if (!in.read(head, 4) || std::memcmp(head, "xof ", 4) != 0) continue;
        ++seen;
        // OV_GetNextToken is the compressed cube with one byte of its deflate data changed.
        const bool damaged = entry.path().filename() == "OV_GetNextToken";
        try {
            const XFile f = qxtest::loadXFile(entry.path().string());
            EXPECT_FALSE(f.objects().empty()) << entry.path();
            EXPECT_FALSE(damaged);
            ++parsed;
        } catch (const rt::FormatError& e) {
            EXPECT_TRUE(damaged) << entry.path() << ": " << e.what();
        }
    }
    // Eleven X files are found and ten parse; the damaged one must be the only failure.
    EXPECT_EQ(seen, 11);
    EXPECT_EQ(parsed, 10);
    // An empty X file is refused with a format error.
    EXPECT_THROW(qxtest::loadXFile(qxtest::sampleFile("assimp/models/invalid/empty.x")), rt::FormatError);
}

TEST(XFile, AUnknownTemplateIsPassedOverAndAMissingReferenceStaysEmpty)
{
    // The unknown Strange object is skipped whole, nested braces included, so only Frame F
    // remains. Its reference to Nowhere keeps its name with a null object.
    const XFile f = XFile::parse(qxtest::textBytes("xof 0303txt 0032\nStrange s { 1; { inner } }\n"
                                                   "Frame F { { Nowhere } }\n"));
    ASSERT_EQ(f.objects().size(), 1u);
    const XChild& ref = f.objects()[0]->children().at(0);
    EXPECT_TRUE(ref.reference);
    EXPECT_EQ(ref.referenceName, "Nowhere");
    EXPECT_FALSE(ref.object);
}

TEST(XFile, AReferenceToItsOwnAncestorResolvesWithoutOwningIt)
{
    const XFile f = XFile::parse(qxtest::textBytes("xof 0303txt 0032\nFrame A { Frame B { { A } } }\n"));
    const XDataObject& a = *f.objects().at(0);
    const XChild& ref = child(a, 0).children().at(0);
    EXPECT_TRUE(ref.reference);
    EXPECT_EQ(ref.object, &a);
    EXPECT_FALSE(ref.nested); // an owning reference would keep the tree alive for ever (the leak checker sees it)
}

TEST(XFile, ReadsPastTheDataAreRefused)
{
    // Three values fill 8 bytes and the third sits at offset 4, so the first two take two bytes
    // each.
    const XFile f = XFile::parse(qxtest::textBytes("xof 0303txt 0032\nHeader { 1; 2; 3; }\n"));
    const XDataObject& h = *f.objects().at(0);
    EXPECT_EQ(h.data().size(), 8u);
    uint32_t v = 0;
    EXPECT_TRUE(h.dataFromOffset(4, &v, 4));
    EXPECT_EQ(v, 3u);
    // Offset 6 plus 4 bytes runs to 10, past the 8 bytes there. An offset of size_t(-1) must not
    // wrap around into range.
    EXPECT_FALSE(h.dataFromOffset(6, &v, 4));
    EXPECT_FALSE(h.dataFromOffset(size_t(-1), &v, 4));
}

namespace {

// Each case is named for the trace, and its bytes are built only when the loop reaches it.
struct Malformed {
    const char* name;
    std::function<XBytes()> bytes;
};

// Runs fill on a fresh writer and returns the bytes it wrote.
XBytes binaryWith(const std::function<void(qxtest::XBinaryWriter&)>& fill)
{
    qxtest::XBinaryWriter w;
    fill(w);
    return w.bytes;
}

XBytes text(const std::string& body) { return qxtest::textBytes("xof 0303txt 0032\n" + body); }

// A template whose arrays double at each of many levels, over a template with no data.
std::string doublingTemplates()
{
    // T0 holds nothing and each Tk holds two of the level below, so T40 stands for 2^40 instances
    // and must be refused rather than expanded.
    std::string s = "template T0 { }\n";
    for (int k = 1; k <= 40; ++k)
        s += "template T" + std::to_string(k) + " { T" + std::to_string(k - 1) + " a; T" + std::to_string(k - 1) +
             " b; }\n";
    return s + "T40 { }\n";
}

// Uses at(), so a change past the end throws instead of writing out of bounds.
XBytes patched(XBytes bytes, std::initializer_list<std::pair<size_t, uint8_t>> changes)
{
    for (const auto& [at, value] : changes) bytes.at(at) = value;
    return bytes;
}

// Builds depth nested frames, each closed in turn; 1000 levels must be refused.
std::string deepFrames(int depth)
{
    std::string s;
    for (int k = 0; k < depth; ++k) s += "Frame {\n";
    for (int k = 0; k < depth; ++k) s += "}\n";
    return s;
}

} // namespace

TEST(XFile, MalformedFilesFailCleanly)
{
    // One binary fixture is shared, by value, among the binary and compressed cases.
    const XBytes binary = qxtest::bodyArmBinary(4);
    const Malformed cases[] = {
        {"empty", [] { return XBytes{}; }},
        {"short header", [] { return qxtest::textBytes("xof 0303txt"); }},
        {"not xof", [] { return qxtest::textBytes("xxx 0303txt 0032\nFrame {}"); }},
        {"bad format", [] { return qxtest::textBytes("xof 0303abc 0032\n"); }},
        {"bad float size", [] { return qxtest::textBytes("xof 0303txt 0016\n"); }},
        {"unclosed object", [] { return text("Frame A { Frame B { }"); }},
        {"unterminated string", [] { return text("TextureFilename { \"abc; }"); }},
        {"missing member", [] { return text("Header { 1; 2; }"); }},
        {"string for number", [] { return text("Header { \"a\"; 2; 3; }"); }},
        {"fraction for integer", [] { return text("Header { 1.5; 2; 3; }"); }},
        {"huge array count", [] { return text("Mesh { 4000000000; 0;0;0;; 0;; }"); }},
        {"array size no member", [] { return text("template Bad { array DWORD v[n]; } Bad { 1; }"); }},
        {"member of no template", [] { return text("template Bad { Nothing x; } Bad { 1; }"); }},
        {"reference not closed", [] { return text("Frame A { { B "); }},
        {"unclosed guid", [] { return text("template T { <abc DWORD x; }"); }},
        {"doubling templates", [] { return text(doublingTemplates()); }},
        {"self template", [] { return text("template Loop { Loop inner; } Loop { }"); }},
        {"nesting too deep", [] { return text(deepFrames(1000)); }},
        {"binary truncated", [binary] { return XBytes(binary.begin(), binary.end() - 3); }},
        {"binary unknown token", [] { return binaryWith([](auto& w) { w.token(99); }); }},
        {"binary huge int list", [] { return binaryWith([](auto& w) { w.token(6).u32(0x40000000); }); }},
        {"binary huge float list", [] { return binaryWith([](auto& w) { w.token(7).u32(0xFFFFFFFF).u32(0); }); }},
        {"binary huge name", [] { return binaryWith([](auto& w) { w.token(1).u32(0xFFFFFFF0); }); }},
        {"compressed truncated",
            [binary] {
                XBytes c = qxtest::compressStored(binary, "bzip");
                // Dropping the last ten bytes cuts the deflate data short.
                c.erase(c.end() - 10, c.end());
                return c;
            }},
        {"compressed bad signature", [binary] { return patched(qxtest::compressStored(binary, "bzip"), {{24, 'X'}}); }},
        {"compressed total too large", [binary] { return patched(qxtest::compressStored(binary, "bzip"), {{19, 0x7F}}); }},
        {"compressed total too small",
            [binary] { return patched(qxtest::compressStored(binary, "bzip"), {{16, 8}, {17, 0}}); }},
        {"compressed block too big",
            [binary] { return patched(qxtest::compressStored(binary, "bzip"), {{20, 0xFF}, {21, 0xFF}}); }},
        {"compressed garbage deflate",
            [binary] { return patched(qxtest::compressStored(binary, "bzip"), {{26, 0xFF}}); }},
    };
    for (const Malformed& m : cases) {
        SCOPED_TRACE(m.name);
        const XBytes bytes = m.bytes();
        // Every case must throw FormatError specifically, not crash, hang or throw some other
        // exception.
        EXPECT_THROW(XFile::parse(bytes), rt::FormatError);
    }
}

