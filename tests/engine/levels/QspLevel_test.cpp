// QSP levels: fixtures load, the visibility row picks the batches, frames draw them, malformed files fail.
#include "LevelTestSupport.h"
#include "QspFixture.h"

#include "engine/platform/text/Font.h"

#include <algorithm>
#include <functional>

namespace leveltest {
namespace {

class QspLevels : public LevelTest {
protected:
    // Loads through BSPTree8::Load rather than readQspLevel, so a broken file shows as a log line
    // and an empty level instead of an exception.
    std::shared_ptr<BSPTree8> load(const QspFixture& q)
    {
        // The frame's banner line needs the device's font.
        engineState().device.SystemFont = std::make_shared<text::Font>(engineState().device.Device3D, text::FontDesc{});
        const std::string path = folder() + "/level.qsp";
        writeFile(path, q.bytes());
        auto level = BSPTree8::create();
        std::string name = path;
        level->Load(name);
        return level;
    }
    size_t countCalls(const gfx::RecordingDevice& dev, const std::string& prefix) const
    {
        // rfind from position 0 can only match at the start, so this counts calls whose text
        // begins with prefix.
        return size_t(std::count_if(dev.calls().begin(), dev.calls().end(),
                                    [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
};

TEST_F(QspLevels, AFixtureLoadsItsArraysPagesAndBuffers)
{
    useRecordingDevice();
    auto level = load(QspFixture::floor());
    EXPECT_EQ(level->LevelFormat, 2);
    EXPECT_EQ(level->Qsp.Vertices.size(), 4u);
    EXPECT_EQ(level->Qsp.Leaves.size(), 20u);
    EXPECT_EQ(level->LightmapPages.size(), 1u);
    EXPECT_NE(level->QspVertexBuffer, nullptr);
    EXPECT_NE(level->QspIndexBuffer, nullptr);
    // One batch, for the floor's single face and texture.
    EXPECT_EQ(level->QspBatches.size(), 1u);
    EXPECT_EQ(level->Qsp.Textures[0].TextureIndex, 0) << "a texture found nowhere gets slot 0";
    EXPECT_NE(log().find("QUILLMAREN QSP MAP"), std::string::npos);
}

TEST_F(QspLevels, TheRow00_02_05MarksLeaves17And19)
{
    useRecordingDevice();
    auto level = load(QspFixture::floor());
    // Returns how many leaves leaf 1's row marks and lists them in QspVisibleLeaves.
    ASSERT_EQ(level->DecodeQspVisibility(1), 2);
    EXPECT_EQ(level->QspVisibleLeaves[0], 17);
    EXPECT_EQ(level->QspVisibleLeaves[1], 19);
    // World Y 10 is on the front side of the node's plane, leaf 1; Y -10 falls to the back, leaf
    // 0.
    EXPECT_EQ(level->FindLeaf({0, 10, 0}), 1);
    EXPECT_EQ(level->FindLeaf({0, -10, 0}), 0);
}

TEST_F(QspLevels, AFrameInLeafOneDrawsTheVisibleFaceBatchOnce)
{
    auto dev = useRecordingDevice();
    auto level = load(QspFixture::floor());
    auto scene = Scene8::create();
    // The camera stands at world Y 10, inside leaf 1, looking toward (0, 0, 10).
    scene->SetCamera(0, 10, 0, 0, 0, 10);
    // Calls made during the load are cleared, so only this frame's draws are counted.
    dev->clearCalls();
    level->Render();
    EXPECT_EQ(level->QspCameraLeaf, 1);
    // Leaf 1 sees leaf 17, whose one leaf face is the floor's 6 indices.
    EXPECT_EQ(level->QspIndexTotal, 6);
    EXPECT_EQ(level->QspBatches[0].Count, 6);
    EXPECT_EQ(countCalls(*dev, "DrawIndexedPrimitive"), 2u) << "texture pass and lightmap pass";
    // The camera moving inside its leaf keeps the lists.
    scene->SetCamera(5, 10, 0, 0, 0, 10);
    level->Render();
    // Still 6, not 12: the second frame does not add the face to the batch again.
    EXPECT_EQ(level->QspBatches[0].Count, 6);
}

TEST_F(QspLevels, MalformedFilesFailWithAClearLogLine)
{
    useRecordingDevice();
    struct Case {
        const char* what;
        std::function<void(QspFixture&)> breakIt;
    };
    // Each case breaks one thing in the floor fixture. For example, first index 4 with count 6
    // reads indices 4 to 9 when only 6 exist, and front -100 names leaf 99 when there are only 20
    // leaves.
    const std::vector<Case> cases{
        {"lightmap page shorter than a page", [](QspFixture& q) { q.PageBytes = 512 * 100; }},
        // 12,648,641 x 178,027,016 x 16,384 is a page's 131,072 bytes plus twice 2^64.
        {"lightmap factors whose product passes 64 bits", [](QspFixture& q) { q.Factors = {{12648641, 178027016, 16384}}; }},
        {"huge vertex count", [](QspFixture& q) { q.Overridden[6] = true; q.Override[6] = {100, 0x7fffffff}; }},
        {"negative offset", [](QspFixture& q) { q.Overridden[7] = true; q.Override[7] = {-4, 6}; }},
        {"offset past the end", [](QspFixture& q) { q.Overridden[2] = true; q.Override[2] = {1 << 30, 1}; }},
        {"face indices past the lump", [](QspFixture& q) { q.Faces[0].Fields[4] = 4; }},
        {"index naming no vertex", [](QspFixture& q) { q.Indices[1] = 40; }},
        {"face naming no texture", [](QspFixture& q) { q.Faces[0].Fields[6] = 3; }},
        {"leaf faces past their lump", [](QspFixture& q) { q.Leaves[17].LeafFaceCount = 9; }},
        {"leaf face naming no face", [](QspFixture& q) { q.LeafFaces[0] = 7; }},
        {"node naming no plane", [](QspFixture& q) { q.Nodes[0].Plane = 5; }},
        {"node naming no leaf", [](QspFixture& q) { q.Nodes[0].Front = -100; }},
        {"texture name past the end", [](QspFixture& q) { q.Overridden[0] = true; q.Override[0] = {100, 100000}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QspFixture q = QspFixture::floor();
        c.breakIt(q);
        // readQspLevel throws on each broken file. Load must catch it, log it and keep no faces,
        // and a frame must still render from the empty level.
        EXPECT_ANY_THROW(readQspLevel(q.bytes()));
        auto level = load(q);
        EXPECT_TRUE(level->Qsp.Faces.empty());
        auto scene = Scene8::create();
        scene->SetCamera(0, 10, 0, 0, 0, 10);
        level->Render();
    }
    EXPECT_NE(log().find("BSP TREE : Error during loading"), std::string::npos);
    std::vector<uint8_t> shortFile = QspFixture::floor().bytes();
    // 60 bytes cannot hold the 100-byte header.
    shortFile.resize(60);
    EXPECT_ANY_THROW(readQspLevel(shortFile));
}

TEST_F(QspLevels, VisibilityWalksStopAtTheLeafCountAndTheRowEnd)
{
    useRecordingDevice();
    QspFixture q = QspFixture::floor();
    // Five 0xff bytes mark leaves 1 to 40, and then 00 ff skips.
    q.Visibility = {0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0xff};
    auto level = load(q);
    EXPECT_EQ(level->DecodeQspVisibility(1), 19) << "leaves 1 to 19 only, though the row marks 40";
    QspFixture cut = QspFixture::floor();
    cut.Visibility = {0x00};
    EXPECT_EQ(load(cut)->DecodeQspVisibility(1), 0) << "a skip byte without its count ends the row";
    // Leaf 500 is past the fixture's 20 leaves, so no row is read.
    EXPECT_EQ(level->DecodeQspVisibility(500), 0);
}

} // namespace
} // namespace leveltest
