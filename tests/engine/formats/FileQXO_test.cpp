// Tests of the object container as a whole: bytes, directory, chunk names, paths and finishing writers.
#include "QxoTestSupport.h"

#include "engine/formats/FileQXO.h"

#include <filesystem>

using namespace qx;
using namespace qxotest;

namespace {

class FileQXOTest : public QxoTest {};

struct Desc {
    // Each field starts at -7, so a test can tell when GetChunkDesc left its out-parameters
    // unwritten, as it does for index 4 of a three-chunk file.
    int16_t type = -7;
    int32_t length = -7;
    int32_t offset = -7;
};

Desc desc(const FileQXO& qxo, int16_t index)
{
    Desc d;
    qxo.GetChunkDesc(index, d.type, d.length, d.offset);
    return d;
}

void expectDesc(const FileQXO& qxo, int16_t index, int16_t type, int32_t length, int32_t offset)
{
    const Desc d = desc(qxo, index);
    EXPECT_EQ(d.type, type) << "entry " << index;
    EXPECT_EQ(d.length, length) << "entry " << index;
    EXPECT_EQ(d.offset, offset) << "entry " << index;
}

// Every entry but the last has length = next position - 2 - its position; the last has 0.
void expectLengthsFollowPositions(const FileQXO& qxo)
{
    const int16_t n = qxo.GetChunkNumber();
    // The loop starts at 1 because readers number entries from 1. In the empty file, entry 1 is at
    // 11 and entry 2 at 17, so the expected length is 17 - 2 - 11 = 4.
    for (int16_t i = 1; i + 1 < n; ++i) {
        EXPECT_EQ(desc(qxo, i).length, desc(qxo, int16_t(i + 1)).offset - 2 - desc(qxo, i).offset) << "entry " << i;
    }
    EXPECT_EQ(desc(qxo, int16_t(n - 1)).length, 0);
}

TEST_F(FileQXOTest, AnEmptyContainerIsFortySixBytes)
{
    {
        FileQXO qxo;
        qxo.OpenQXO("empty.qxo", false);
        EXPECT_EQ(lastLog(), "QXO FILE : Open QXO file for writing");
        qxo.CloseQXO();
        EXPECT_EQ(lastLog(), "QXO FILE : Close the QXO file");
    }
    const Bytes b = readBytes(file("empty.qxo"));
    // The 46 bytes are a 16-byte header ("QXOF", i32, i16, i32, i16) plus three 10-byte directory
    // entries (i16 type, i32 length, i32 offset): 16 + 3 × 10.
    ASSERT_EQ(b.size(), 46u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "QXOF");
    EXPECT_EQ(i32At(b, 4), 17);
    EXPECT_EQ(i16At(b, 8), 1);
    EXPECT_EQ(i32At(b, 10), 8);
    EXPECT_EQ(i16At(b, 14), 0);
    // Each row gives the type, length and offset of one directory entry, read at 16 + 10e, 18 +
    // 10e and 22 + 10e.
    const int32_t entries[3][3] = {{0, 9, 0}, {1, 4, 11}, {0, 0, 17}};
    for (size_t e = 0; e < 3; ++e) {
        EXPECT_EQ(i16At(b, 16 + 10 * e), entries[e][0]) << e;
        if (e > 0) { // entry 0's length means nothing
            EXPECT_EQ(i32At(b, 18 + 10 * e), entries[e][1]) << e;
        }
        EXPECT_EQ(i32At(b, 22 + 10 * e), entries[e][2]) << e;
    }

    FileQXO reader;
    reader.OpenQXO("empty.qxo");
    EXPECT_EQ(lastLog(), "QXO FILE : Open QXO file for reading");
    EXPECT_EQ(reader.GetChunkNumber(), 3);
    expectDesc(reader, 1, 1, 4, 11);
    expectDesc(reader, 2, 0, 0, 17);
    // Index 3 reads as zeros and index 4 leaves the fields at -7. Only a negative index raises
    // QX_ERR_SUBSCRIPT.
    expectDesc(reader, 3, 0, 0, 0);
    const Desc untouched = desc(reader, 4);
    EXPECT_EQ(untouched.type, -7);
    EXPECT_EQ(untouched.length, -7);
    EXPECT_EQ(untouched.offset, -7);
    EXPECT_EQ(errorCode([&] { desc(reader, -1); }), QX_ERR_SUBSCRIPT);
}

TEST_F(FileQXOTest, ChunkNames)
{
    FileQXO qxo;
    // IDs 0 through 1000 are accepted, and IDs with no name give an empty string. Only IDs outside
    // that range raise QX_ERR_SUBSCRIPT.
    EXPECT_EQ(qxo.GetChunkNameFromID(511), "CHUNK_TERRAINFEATURES");
    EXPECT_EQ(qxo.GetChunkNameFromID(2), "CHUNK_MESH");
    EXPECT_EQ(qxo.GetChunkNameFromID(201), "CHUNK_STANDARDFORMAT");
    EXPECT_EQ(qxo.GetChunkNameFromID(24), "");
    EXPECT_EQ(qxo.GetChunkNameFromID(0), "");
    EXPECT_EQ(qxo.GetChunkNameFromID(1000), "");
    EXPECT_EQ(qxo.GetChunkNameFromID(300), "");
    EXPECT_EQ(errorCode([&] { qxo.GetChunkNameFromID(1001); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(errorCode([&] { qxo.GetChunkNameFromID(-1); }), QX_ERR_SUBSCRIPT);
}

TEST_F(FileQXOTest, AFileWithoutTheHeaderIsLoggedAndFindsNothing)
{
    // This file has eight bytes with the wrong magic. The reader logs the mismatch and reports
    // zero chunks rather than raising an error.
    writeBytes(file("plain.qxo"), Bytes{'Q', 'X', 'O', 'X', 17, 0, 0, 0});
    FileQXO qxo;
    qxo.OpenQXO("plain.qxo");
    EXPECT_EQ(lastLog(), "QXO MANAGER : plain.qxo isn't a QXO file ( Header QXOF can't be found ) ");
    EXPECT_EQ(qxo.GetChunkNumber(), 0);
    EXPECT_EQ(readBytes(file("plain.qxo")).size(), 8u); // opened read-only, untouched
}

TEST_F(FileQXOTest, ReadingAMissingFileFailsAndCreatesNothing)
{
    FileQXO qxo;
    EXPECT_EQ(errorCode([&] { qxo.OpenQXO("missing.qxo"); }), QX_ERR_FILE_NOT_FOUND);
    // A failed open for reading must not create the file it looked for.
    EXPECT_FALSE(std::filesystem::exists(file("missing.qxo")));
}

TEST_F(FileQXOTest, TwoContainersWrittenTogetherKeepRightLengths)
{
    {
        // The writes on the two containers are interleaved, so each container must keep its own
        // positions apart from the other's.
        FileQXO a, b;
        a.OpenQXO("a.qxo", false);
        b.OpenQXO("b.qxo", false);
        const std::vector<uint8_t> data(7, 1), more(3, 2);
        a.AddUserData(300, "first", data, 0);
        b.AddUserData(301, "x", more, 0);
        a.AddUserData(302, "second", more, 0);
        b.AddUserData(303, "yy", data, 0);
        a.CloseQXO();
        b.CloseQXO();
    }
    for (const char* name : {"a.qxo", "b.qxo"}) {
        FileQXO qxo;
        qxo.OpenQXO(name);
        // The count is 7: the three chunks of an empty container plus two for each AddUserData
        // call. The same rule gives first.qxo its 5 below.
        ASSERT_EQ(qxo.GetChunkNumber(), 7) << name;
        expectLengthsFollowPositions(qxo);
    }
    FileQXO a;
    a.OpenQXO("a.qxo");
    // The length is the name bytes plus the data bytes: 5 + 7 = 12 here, and 6 + 3 = 9 for
    // "second".
    EXPECT_EQ(desc(a, 3).length, 12); // "first" + 7 bytes
    EXPECT_EQ(desc(a, 5).length, 9);  // "second" + 3 bytes
}

TEST_F(FileQXOTest, ReopeningOrDroppingAWriterFinishesIt)
{
    FileQXO qxo;
    qxo.OpenQXO("first.qxo", false);
    qxo.AddUserData(300, "n", {1, 2}, 2);
    // Opening another file on the same object finishes first.qxo, and dropping 'dropped' at the
    // end of its scope finishes third.qxo.
    qxo.OpenQXO("second.qxo", false);
    {
        FileQXO dropped;
        dropped.OpenQXO("third.qxo", false);
    }
    qxo.CloseQXO();
    qxo.CloseQXO(); // a second close writes nothing more
    for (const auto& [name, chunks] : {std::pair{"first.qxo", 5}, {"second.qxo", 3}, {"third.qxo", 3}}) {
        FileQXO reader;
        reader.OpenQXO(name);
        EXPECT_EQ(reader.GetChunkNumber(), chunks) << name;
    }
}

TEST_F(FileQXOTest, RewritingALongerFileLeavesNoStaleTail)
{
    {
        FileQXO qxo;
        qxo.OpenQXO("reused.qxo", false);
        // This 500-byte chunk makes the first file much longer than an empty one, so the rewrite
        // must cut it back to 46 bytes.
        qxo.AddUserData(300, "long", std::vector<uint8_t>(500, 9), 0);
    }
    {
        FileQXO qxo;
        qxo.OpenQXO("reused.qxo", false);
    }
    EXPECT_EQ(readBytes(file("reused.qxo")).size(), 46u);
    // No temporary file whose name contains ".reused" may stay in the folder after the rewrite.
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        EXPECT_EQ(entry.path().filename().string().find(".reused"), std::string::npos) << "temporary file left";
    }
}

TEST_F(FileQXOTest, AFolderWhoseNameDiffersInCase)
{
    std::filesystem::create_directory(file("Models"));
    {
        FileQXO qxo;
        // A backslash and a lower-case folder name must resolve to the existing "Models" folder
        // instead of creating a new one. The read below uses yet another spelling of case.
        qxo.OpenQXO("models\\Scene.qxo", false);
        qxo.AddUserData(300, "n", {1}, 1);
    }
    EXPECT_TRUE(std::filesystem::exists(file("Models/Scene.qxo")));
    EXPECT_FALSE(std::filesystem::exists(file("models")));
    FileQXO reader;
    reader.OpenQXO("MODELS/scene.QXO");
    EXPECT_EQ(reader.GetChunkNumber(), 5);
}

TEST_F(FileQXOTest, AWriterInAMissingFolderFailsAtOpen)
{
    FileQXO qxo;
    // The failure is raised at open, and the object still reports zero chunks afterwards.
    EXPECT_EQ(errorCode([&] { qxo.OpenQXO("nowhere/x.qxo", false); }), QX_ERR_PATH_ACCESS);
    EXPECT_EQ(qxo.GetChunkNumber(), 0);
}

} // namespace
