// Malformed containers: each fault gives a clear failure (logged, or a qx::Error), never a crash.
#include "QxoTestSupport.h"

#include "engine/formats/FileQXO.h"
#include "engine/formats/MeshQXO.h"
#include "engine/mesh/MeshTypes.h"

#include <optional>

using namespace qx;
using namespace qxotest;

namespace {

// Fixture whose goodContainer builds a fresh, well-formed container that each case below damages a
// copy of; a reload of it is expected to give 8 vertices and a group count of 2.
class QxoMalformedTest : public QxoTest {
protected:
    // A container holding one mesh of two quads.
    Bytes goodContainer()
    {
        Mesh8 m = createMeshInTable("Quads");
        m.SetVertexType(QX_NORMAL_VERTEX);
        m.AddFaceFromPoint(Texture8{0}, 0, 0, 0, 0, 0, 64, 64, 0, 0, 64, 0, 64, 1, 1, false, false); // group 1
        m.AddFaceFromPoint(Texture8{0}, 0, 8, 0, 0, 8, 32, 32, 8, 0, 32, 8, 32, 1, 1, true, false);
        {
            // The braces end qxo's life before readBytes, so the container is finished before its
            // bytes are read.
            FileQXO qxo;
            // Containers built here are opened with false and then filled with Add calls; the
            // one-argument OpenQXO calls below read them back.
            qxo.OpenQXO("good.qxo", false);
            qxo.AddMesh(m);
        }
        return readBytes(file("good.qxo"));
    }
};

// Byte position of directory entry i.
size_t entryAt(const Bytes& b, size_t i) { return size_t(i32At(b, 4)) - 1 + 10 * i; }

// Index of the n-th entry (from 1) of the given type.
size_t findEntry(const Bytes& b, int16_t type, int n = 1)
{
    // Each directory entry is ten bytes: a 16-bit type at +0, a 32-bit length at +2 and a 32-bit
    // offset, counted from 1, at +6. Entry i starts at the header's directory position minus 1
    // plus 10 * i, so a directory position of 101 puts entry 1 at byte 110 and entry 2 at byte
    // 120. The scan starts at entry 1 and stops before the first entry whose ten bytes would run
    // past the end of the file.
    for (size_t i = 1; entryAt(b, i) + 10 <= b.size(); ++i) {
        // n is only decremented on a type match, so with n = 2 the second entry of that type is
        // returned.
        if (i16At(b, entryAt(b, i)) == type && --n == 0) return i;
    }
    // Records a non-fatal failure and returns 0, which entryAt turns into the directory position
    // itself.
    ADD_FAILURE() << "no entry of type " << type;
    return 0;
}

// Byte position of the data of the n-th chunk of the type.
size_t dataOf(const Bytes& b, int16_t type, int n = 1) { return size_t(i32At(b, entryAt(b, findEntry(b, type, n)) + 6)) - 1; }

// One damaged container: a trace label, an in-place edit of a copy of the good bytes, and the
// outcome the reader must give.
struct DamagedQxo {
    const char* fault;
    std::function<void(Bytes&)> spoil;
    // Directory faults leave nothing to load; chunk faults fail LoadMesh with this code; 0 loads.
    bool directoryFault;
    int32_t loadError;
};

TEST_F(QxoMalformedTest, EachFaultTakesTheFailurePath)
{
    const Bytes good = goodContainer();
    // dirPosition is read from the unspoiled bytes, so "offset past the directory" places entry
    // 3's offset 50 bytes beyond the original directory.
    const int32_t dirPosition = i32At(good, 4);
    const std::vector<DamagedQxo> cases = {
        {"bad magic", [](Bytes& b) { b[3] = 'X'; }, true, 0},
        {"empty file", [](Bytes& b) { b.clear(); }, true, 0},
        {"truncated header", [](Bytes& b) { b.resize(6); }, true, 0},
        {"truncated in the chunks", [](Bytes& b) { b.resize(b.size() / 2); }, true, 0},
        {"never closed (directory position 0)", [](Bytes& b) { putI32(b, 4, 0); }, true, 0},
        {"directory past the end", [](Bytes& b) { putI32(b, 4, int32_t(b.size()) + 100); }, true, 0},
        {"negative directory position", [](Bytes& b) { putI32(b, 4, -40); }, true, 0},
        {"huge entry count", [](Bytes& b) { putI32(b, 4, 9); b.resize(400000); }, true, 0},
        {"offset past the directory", [&](Bytes& b) { putI32(b, entryAt(b, 3) + 6, dirPosition + 50); }, true, 0},
        {"offsets out of order", [&](Bytes& b) { putI32(b, entryAt(b, 4) + 6, i32At(b, entryAt(b, 2) + 6)); }, true, 0},
        {"negative offset", [&](Bytes& b) { putI32(b, entryAt(b, 2) + 6, -1000); }, true, 0},
        {"wrong chunk lengths", [&](Bytes& b) {
             // Overwrites the length field of every entry from 0 up with a different huge value.
             // The container must still load in full, so loading a mesh does not go by these
             // stored lengths.
             for (size_t i = 0; entryAt(b, i) + 10 <= b.size(); ++i) putI32(b, entryAt(b, i) + 2, int32_t(0x7FFFFFF0 - i));
         }, false, 0},
        {"huge vertex count", [](Bytes& b) { putI32(b, dataOf(b, 7), 0x7FFFFFFF); }, false, QX_ERR_INPUT_PAST_END},
        {"negative vertex count", [](Bytes& b) { putI32(b, dataOf(b, 7), -8); }, false, QX_ERR_SUBSCRIPT},
        {"negative group count", [](Bytes& b) { putI16(b, dataOf(b, 5), -5); }, false, QX_ERR_SUBSCRIPT},
        {"more groups than announced", [](Bytes& b) { putI16(b, dataOf(b, 5), 1); }, false, QX_ERR_SUBSCRIPT},
        {"group past the vertices", [](Bytes& b) { putI32(b, dataOf(b, 21, 2), 1000); }, false, QX_ERR_SUBSCRIPT},
        {"chunk shorter than its layout", [](Bytes& b) { putI16(b, entryAt(b, findEntry(b, 7)), 3); }, false,
            QX_ERR_INPUT_PAST_END},
    };
    for (const DamagedQxo& c : cases) {
        SCOPED_TRACE(c.fault);
        // Each case starts again from the good bytes, and bad.qxo is rewritten every time.
        Bytes bad = good;
        c.spoil(bad);
        writeBytes(file("bad.qxo"), bad);
        FileQXO qxo;
        qxo.OpenQXO("bad.qxo");
        if (c.directoryFault) {
            EXPECT_EQ(qxo.GetChunkNumber(), 0);
            // rfind with position 0 only matches at the start, so this checks that the last log
            // line begins with the prefix.
            EXPECT_EQ(lastLog().rfind("QXO MANAGER : bad.qxo ", 0), 0u) << lastLog();
            // Even with no directory, LoadMesh returns a mesh rather than throwing, and it is
            // empty.
            EXPECT_EQ(qxo.LoadMesh("").record().Geometry.VertexCount, 0);
            continue;
        }
        // loaded is only set when LoadMesh returns, so a failing case leaves it empty.
        std::optional<Mesh8> loaded;
        EXPECT_EQ(errorCode([&] { loaded = qxo.LoadMesh(""); }), c.loadError);
        // Cases that must load are checked against the good container's 8 vertices and group count
        // of 2.
        if (c.loadError == 0) {
            ASSERT_TRUE(loaded);
            EXPECT_EQ(loaded->record().Geometry.VertexCount, 8);
            EXPECT_EQ(loaded->record().Geometry.GroupCount, 2);
        }
    }
}

// The single-mesh reader must throw on a name length or vertex count beyond the file and leave the
// target mesh as it was. It only logs on a file that is not a container, and it reports a missing
// file as not found.
TEST_F(QxoMalformedTest, ASingleMeshFileFailsWithoutTouchingTheMesh)
{
    Mesh8 source = createMeshInTable("Named");
    source.SetVertexType(QX_NORMAL_VERTEX);
    source.AddFaceFromPoint(Texture8{0}, 0, 0, 0, 0, 0, 64, 64, 0, 0, 64, 0, 64, 1, 1, true, false);
    MeshQXO::WriteMeshQXO("single.qxo", source, false);
    const Bytes good = readBytes(file("single.qxo"));

    Bytes longName = good;
    // The length field of the type 25 entry, which this test treats as the name, is set to 5000
    // bytes.
    putI32(longName, entryAt(longName, findEntry(longName, 25)) + 2, 5000);
    Bytes manyVertices = good;
    putI32(manyVertices, dataOf(manyVertices, 7), 1 << 30);
    for (const auto& [fault, bytes] : {std::pair{"name longer than its chunk", longName}, {"huge vertex count", manyVertices}}) {
        SCOPED_TRACE(fault);
        writeBytes(file("bad.qxo"), bytes);
        // A fresh target for each fault, named "Kept", so the name check shows that nothing was
        // copied into it.
        Mesh8 target = createMeshInTable("Kept");
        EXPECT_EQ(errorCode([&] { MeshQXO::ReadMeshQXO("bad.qxo", target); }), QX_ERR_INPUT_PAST_END);
        EXPECT_EQ(target.record().Name, "Kept");
        EXPECT_EQ(target.record().Geometry.VertexCount, 0);
    }

    Bytes notQxo = good;
    notQxo[0] = 'q';
    writeBytes(file("bad.qxo"), notQxo);
    Mesh8 target = createMeshInTable("Kept");
    // Called without errorCode, so a throw here would fail the test: a non-container file must
    // only be logged.
    MeshQXO::ReadMeshQXO("bad.qxo", target);
    EXPECT_EQ(lastLog(), "This file isn't a good Quillmaren Format file.");
    EXPECT_EQ(target.record().Geometry.VertexCount, 0);
    EXPECT_EQ(errorCode([&] { MeshQXO::ReadMeshQXO("missing.qxo", target); }), QX_ERR_FILE_NOT_FOUND);
}

} // namespace
