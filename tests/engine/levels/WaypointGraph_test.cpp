// Waypoint graphs: links from positions, shortest routes, a client that deletes the graph mid-search,
// nodes from level entities, and the "QXAI" file with its malformed cases.
#include "LevelTestSupport.h"

#include "engine/core/Error.h"
#include "engine/levels/AI8.h"
#include "engine/levels/Path8.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

namespace leveltest {
namespace {

// One directed link for handGraph: from and to are node numbers as AI8 counts them, the first
// added node being 1, and length is the stored distance.
struct GraphLink {
    int16_t from, to;
    float length;
};

class Navigation : public LevelTest {
protected:
    // Clears the pump and collision hooks some tests install; their lambdas capture the test's
    // locals, which are gone once that test ends.
    void TearDown() override
    {
        engineState().core.MessagePump = nullptr;
        engineState().level.DetectCollision = nullptr;
        LevelTest::TearDown();
    }

    // A graph made by hand: the links as given (one-way each), the two spare slots of a graph build.
    static std::unique_ptr<AI8> handGraph(const std::vector<QX_VECTOR3>& positions, const std::vector<GraphLink>& links)
    {
        // Each added node's lists start with one placeholder element 0, as a graph build leaves
        // them, so real links sit from index 1 and NeighbourCount counts only those; the two extra
        // slots are where a search puts its start and end.
        auto ai = std::make_unique<AI8>();
        for (const QX_VECTOR3& p : positions)
            ai->AddNode(p);
        for (size_t i = 1; i < ai->Nodes.size(); ++i) {
            ai->Nodes[i].Neighbours.assign(1, 0);
            ai->Nodes[i].Distances.assign(1, 0.0f);
        }
        for (const GraphLink& l : links) {
            WaypointNode& n = ai->Nodes[size_t(l.from)];
            n.Neighbours.push_back(l.to);
            n.Distances.push_back(l.length);
            n.NeighbourCount = int16_t(n.NeighbourCount + 1);
        }
        ai->Nodes.resize(ai->Nodes.size() + 2);
        return ai;
    }

    // Nodes 60 units or more apart, so a search's start and end see only the node beside them. Node 2 is a
    // dead end whose only way on leads back; 1-3-4 is the shortest way; node 5 is linked to nothing.
    static std::unique_ptr<AI8> diamond()
    {
        // Links: 1 and 2 both ways, 4 to 2, 1 to 3 (50), 3 and 4 both ways (10). From near node 1
        // to near node 4 the dead end at 2 leads only back to 1, so 1-3-4 (60) wins; the other way
        // 4-2-1 costs 2 while 3 leads only back to 4.
        return handGraph({{10, 0, 0}, {300, 0, 100}, {300, 0, -100}, {990, 0, 0}, {600, 0, 600}},
                         {{1, 2, 1}, {2, 1, 1}, {4, 2, 1}, {1, 3, 50}, {3, 4, 10}, {4, 3, 10}});
    }

    static std::vector<QX_VECTOR3> nodesOf(const Path8& p)
    {
        std::vector<QX_VECTOR3> out;
        // Reads nodes 1 to GetNodeCount, the route a search wrote; slot 0 is left out.
        for (int32_t i = 1; i <= p.GetNodeCount(); ++i)
            out.push_back(p.GetNode(i));
        return out;
    }

    static void expectRoute(const Path8& p, const std::vector<QX_VECTOR3>& want)
    {
        const std::vector<QX_VECTOR3> got = nodesOf(p);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].x, want[i].x) << "route node " << i;
            EXPECT_FLOAT_EQ(got[i].y, want[i].y) << "route node " << i;
            EXPECT_FLOAT_EQ(got[i].z, want[i].z) << "route node " << i;
        }
    }

    std::vector<uint8_t> readBytes(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// The node's links without the placeholder first element; a list never sized gives no links.
std::vector<int16_t> graphLinks(const AI8& ai, size_t node)
{
    const auto& n = ai.Nodes.at(node).Neighbours;
    return n.empty() ? std::vector<int16_t>{} : std::vector<int16_t>(n.begin() + 1, n.end());
}

TEST_F(Navigation, LinksNeedNearnessAndAtMostASmallDrop)
{
    struct Case {
        QX_VECTOR3 a, b;
        std::vector<int16_t> fromA, fromB;
        const char* what;
    };
    // Links need a distance below 60 and a drop below 50, while climbing is free: (0, 55, 0) is
    // reached from the origin but the way back down is refused.
    const Case cases[] = {
        {{0, 0, 0}, {59, 0, 0}, {2}, {1}, "59 apart link both ways"},
        {{0, 0, 0}, {60, 0, 0}, {}, {}, "60 apart do not link"},
        {{0, 0, 0}, {0, 55, 0}, {2}, {}, "only the lower one links to the upper"},
        {{0, 0, 0}, {30, 49, 0}, {2}, {1}, "a drop below 50 links"},
    };
    for (const Case& c : cases) {
        AI8 ai;
        ai.AddNode(c.a);
        ai.AddNode(c.b);
        ai.CreateAIGraph();
        EXPECT_EQ(graphLinks(ai, 1), c.fromA) << c.what;
        EXPECT_EQ(graphLinks(ai, 2), c.fromB) << c.what;
        EXPECT_EQ(ai.Nodes[1].NeighbourCount, int16_t(c.fromA.size())) << c.what;
        if (!c.fromA.empty()) {
            // The stored length is the straight distance; z is 0 in every case, so the hypot of x
            // and y is the whole of it.
            EXPECT_NEAR(ai.Nodes[1].Distances[1], std::hypot(c.b.x, c.b.y), 1e-4) << c.what;
        }
    }
    EXPECT_NE(log().find("AI Graph creating... 2 nodes"), std::string::npos);
}

TEST_F(Navigation, TheSceneBlocksLinksAndThePrecisionIsRestored)
{
    // A wall along x = 25.
    engineState().level.DetectCollision = [](QX_VECTOR3& s, QX_VECTOR3& e) { return (s.x - 25) * (e.x - 25) < 0; };
    // The hook blocks any segment crossing x = 25, so only 0 and 20 link; 20 to 40 and 0 to 40
    // cross it. After the build the precision must still read 12.5.
    engineState().mesh.CollisionPrecision = 12.5f;
    AI8 ai;
    for (const QX_VECTOR3& p : {QX_VECTOR3{0, 0, 0}, {20, 0, 0}, {40, 0, 0}})
        ai.AddNode(p);
    ai.CreateAIGraph();
    EXPECT_EQ(graphLinks(ai, 1), (std::vector<int16_t>{2}));
    EXPECT_EQ(graphLinks(ai, 2), (std::vector<int16_t>{1}));
    EXPECT_EQ(graphLinks(ai, 3), (std::vector<int16_t>{}));
    EXPECT_EQ(engineState().mesh.CollisionPrecision, 12.5f);
}

TEST_F(Navigation, ASecondBuildGivesTheSameLinksAndTwoMoreSpareSlots)
{
    AI8 ai;
    for (const QX_VECTOR3& p : {QX_VECTOR3{0, 0, 0}, {30, 0, 0}, {30, 0, 30}})
        ai.AddNode(p);
    // Slot 0, three nodes and the two spare slots make six; each node is within 60 of both others,
    // the diagonal being about 42.4.
    ai.CreateAIGraph();
    EXPECT_EQ(ai.Nodes.size(), 6u);
    std::vector<std::vector<int16_t>> first;
    for (size_t i = 1; i <= 3; ++i)
        first.push_back(graphLinks(ai, i));
    // Rebuilding keeps the old spare slots and appends two more, so eight, while the links stay
    // the same.
    ai.CreateAIGraph();
    EXPECT_EQ(ai.Nodes.size(), 8u);
    for (size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(graphLinks(ai, i), first[i - 1]);
        EXPECT_EQ(ai.Nodes[i].NeighbourCount, 2);
    }
    ai.AddNode({0, 0, 30});
    EXPECT_EQ(ai.Nodes.size(), 5u) << "AddNode drops the spare slots";
}

TEST_F(Navigation, SearchesFindTheShortestRouteAlongOneWayLinks)
{
    auto ai = diamond();
    int pumps = 0;
    engineState().core.MessagePump = [&pumps] { ++pumps; };
    std::shared_ptr<Path8> path;
    // Start (0, 0, 0) sees only node 1 and end (1000, 0, 0) only node 4, each 10 away; the route
    // lists the start, nodes 1, 3 and 4, then the end twice.
    ASSERT_TRUE(ai->FindPath({0, 0, 0}, {1000, 0, 0}, path));
    ASSERT_TRUE(path);
    expectRoute(*path, {{0, 0, 0}, {10, 0, 0}, {300, 0, -100}, {990, 0, 0}, {1000, 0, 0}, {1000, 0, 0}});
    EXPECT_EQ(pumps, 4) << "one yield per step of the walk";

    // The other way round 4-3-1 is the only way: node 3 has no link to 1, so 4-2-1 it is.
    std::shared_ptr<Path8> back;
    ASSERT_TRUE(ai->FindPath({1000, 0, 0}, {0, 0, 0}, back));
    expectRoute(*back, {{1000, 0, 0}, {990, 0, 0}, {300, 0, 100}, {10, 0, 0}, {0, 0, 0}, {0, 0, 0}});
}

TEST_F(Navigation, SearchesThatFindNothing)
{
    struct Case {
        QX_VECTOR3 start, end;
        const char* what;
    };
    // The first end sits 10 from node 5, which has no links; the other two points are over 60 from
    // every node. A failed search leaves the caller's path pointer as it was and logs a line.
    for (const Case& c : {Case{{0, 0, 0}, {600, 0, 610}, "the end's node is unreachable"},
                          Case{{0, 0, 500}, {1000, 0, 0}, "the start sees no node"},
                          Case{{1000, 0, 0}, {1000, 0, 5000}, "the end sees no node"}}) {
        auto ai = diamond();
        auto untouched = std::make_shared<Path8>();
        std::shared_ptr<Path8> path = untouched;
        const size_t before = log().size();
        EXPECT_FALSE(ai->FindPath(c.start, c.end, path)) << c.what;
        EXPECT_EQ(path, untouched) << c.what;
        EXPECT_NE(log().find("No found in searching", before), std::string::npos) << c.what;
    }
}

TEST_F(Navigation, StartAndEndBesideOneNodeAndNeverLinkedToEachOther)
{
    AI8 ai;
    ai.AddNode({0, 0, 0});
    ai.CreateAIGraph();
    std::shared_ptr<Path8> path;
    // Start and end, 20 apart, both see the one node, and the route goes through it rather than
    // from start straight to end.
    ASSERT_TRUE(ai.FindPath({-10, 0, 0}, {10, 0, 0}, path));
    expectRoute(*path, {{-10, 0, 0}, {0, 0, 0}, {10, 0, 0}, {10, 0, 0}});

    AI8 empty;
    empty.CreateAIGraph();
    EXPECT_FALSE(empty.FindPath({0, 0, 0}, {1, 0, 0}, path)) << "no node between them";
}

TEST_F(Navigation, LinksBackFromAnEarlierSearchLeadNowhere)
{
    // 2 -> 1 only. The first search's end lies beside node 1; the second's end sees no node.
    auto ai = handGraph({{0, 0, 0}, {200, 0, 0}}, {{2, 1, 200}});
    std::shared_ptr<Path8> path;
    // Both ends lie beside node 1; then an end 700 from node 2 fails; then from beside node 2 the
    // only link, 2 to 1, carries the route, whatever the earlier searches left in the spare slots.
    ASSERT_TRUE(ai->FindPath({-10, 0, 0}, {10, 0, 0}, path));
    EXPECT_FALSE(ai->FindPath({210, 0, 0}, {900, 0, 0}, path));
    ASSERT_TRUE(ai->FindPath({210, 0, 0}, {5, 0, 5}, path));
    expectRoute(*path, {{210, 0, 0}, {200, 0, 0}, {0, 0, 0}, {5, 0, 5}, {5, 0, 5}});
}

TEST_F(Navigation, ASearchBeforeAnyBuildFindsNothingAndLogsTheMissingSlots)
{
    AI8 ai;
    ai.AddNode({0, 0, 0});
    std::shared_ptr<Path8> path;
    // Without a build there are no spare slots for the start and end, so the search returns false
    // and logs the subscript error instead of throwing.
    EXPECT_FALSE(ai.FindPath({-10, 0, 0}, {10, 0, 0}, path));
    EXPECT_NE(log().find("Error in FindPath Subscript out of range 9"), std::string::npos);
}

TEST_F(Navigation, AClientThatDeletesTheGraphMidSearchEndsIt)
{
    std::unique_ptr<AI8> ai = diamond();
    int pumps = 0;
    // The pump deletes the graph on its second call; the search must return false without taking
    // another step, leaving the path untouched.
    engineState().core.MessagePump = [&] {
        if (++pumps == 2) ai.reset();
    };
    auto untouched = std::make_shared<Path8>();
    std::shared_ptr<Path8> path = untouched;
    // The call goes through a pointer taken beforehand, since the unique_ptr is emptied during it.
    AI8* graph = ai.get();
    EXPECT_FALSE(graph->FindPath({0, 0, 0}, {1000, 0, 0}, path));
    EXPECT_FALSE(ai);
    EXPECT_EQ(pumps, 2) << "no step after the deletion";
    EXPECT_EQ(path, untouched);
}

TEST_F(Navigation, NodesComeFromTheLevelsInfoNodeEntities)
{
    useRecordingDevice();
    BspFixture room = roomFixture();
    // Three nodes in the room and one beyond its east wall, 50 units from the second.
    room.Entities += "{\n\"classname\" \"info_node\"\n\"origin\" \"0 0 16\"\n}\n"
                     "{\n\"classname\" \"info_node\"\n\"origin\" \"40 0 16\"\n}\n"
                     "{\n\"classname\" \"info_node\"\n\"origin\" \"0 40 16\"\n}\n"
                     "{\n\"classname\" \"info_node\"\n\"origin\" \"90 0 16\"\n}\n";
    auto level = loadRoom(room);
    // Collision tests the faces the last frame drew.
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 5000);
    scene->SetCamera(0, 64, 0, 0, 64, 64);
    level->Render();
    AI8 ai;
    // Entity origins (x, y, z) become (-x, z, -y): "40 0 16" is (-40, 16, 0). Slot 0, four nodes
    // and two spare slots make seven. Node 4 is 50 from node 2, within range, but the wall blocks
    // that link, and it is over 60 from the other two.
    ai.ImportFromBSP(*level);
    ASSERT_EQ(ai.NodeCount, 4);
    EXPECT_EQ(ai.Nodes.size(), 7u);
    const QX_VECTOR3 want[] = {{0, 16, 0}, {-40, 16, 0}, {0, 16, -40}, {-90, 16, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(ai.Nodes[i + 1].Position.x, want[i].x, 1e-3) << i;
        EXPECT_NEAR(ai.Nodes[i + 1].Position.y, want[i].y, 1e-3) << i;
        EXPECT_NEAR(ai.Nodes[i + 1].Position.z, want[i].z, 1e-3) << i;
    }
    EXPECT_EQ(graphLinks(ai, 1), (std::vector<int16_t>{2, 3}));
    EXPECT_EQ(graphLinks(ai, 2), (std::vector<int16_t>{1, 3})) << "the wall hides node 4";
    EXPECT_EQ(graphLinks(ai, 3), (std::vector<int16_t>{1, 2}));
}

TEST_F(Navigation, ALevelWithoutEntityBlocksFailsAndKeepsNoNodes)
{
    useRecordingDevice();
    BspFixture room = roomFixture();
    room.Entities = "no entities here";
    auto level = loadRoom(room);
    AI8 ai;
    // Entity text with no block makes the import throw before any node is added.
    EXPECT_THROW(ai.ImportFromBSP(*level), Error);
    EXPECT_EQ(ai.NodeCount, 0);
}

TEST_F(Navigation, TheFileRoundTripsAndSearchesWorkAtOnce)
{
    AI8 ai;
    for (const QX_VECTOR3& p : {QX_VECTOR3{0, 0, 0}, {40, 0, 0}, {80, 0, 0}})
        ai.AddNode(p);
    ai.CreateAIGraph();
    const std::string file = folder() + "/graph.qxai";
    ai.ExportGraph(file);
    const std::vector<uint8_t> bytes = readBytes(file);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "QXAI");
    // Offset 6 holds the array's element count, after the magic and the two-byte dimension count:
    // slot 0, three nodes and two spare slots.
    EXPECT_EQ(bytes[6] | bytes[7] << 8, 6) << "node 0, three nodes and two spare slots";
    EXPECT_EQ(bytes[bytes.size() - 2] | bytes[bytes.size() - 1] << 8, 3);

    AI8 loaded;
    loaded.ImportGraph(file);
    ASSERT_EQ(loaded.Nodes.size(), ai.Nodes.size());
    EXPECT_EQ(loaded.NodeCount, 3);
    for (size_t i = 0; i < ai.Nodes.size(); ++i) {
        EXPECT_EQ(loaded.Nodes[i].Position.x, ai.Nodes[i].Position.x) << i;
        EXPECT_EQ(loaded.Nodes[i].Neighbours, ai.Nodes[i].Neighbours) << i;
        EXPECT_EQ(loaded.Nodes[i].Distances, ai.Nodes[i].Distances) << i;
        EXPECT_EQ(loaded.Nodes[i].NeighbourCount, ai.Nodes[i].NeighbourCount) << i;
    }
    std::shared_ptr<Path8> path;
    // The file keeps the spare slots, so a search runs without a new build: 0, 40 and 80 are each
    // 40 apart and link in a line.
    ASSERT_TRUE(loaded.FindPath({-10, 0, 0}, {90, 0, 0}, path));
    expectRoute(*path, {{-10, 0, 0}, {0, 0, 0}, {40, 0, 0}, {80, 0, 0}, {90, 0, 0}, {90, 0, 0}});

    // After a search the start and end slots hold lists too; they survive the trip.
    loaded.ExportGraph(file);
    AI8 again;
    again.ImportGraph(file);
    EXPECT_EQ(again.Nodes[4].Neighbours, loaded.Nodes[4].Neighbours);
    EXPECT_EQ(again.Nodes[5].Distances, loaded.Nodes[5].Distances);
}

TEST_F(Navigation, AnEmptyGraphIsStoredWithItsNeverSizedArray)
{
    const std::string file = folder() + "/empty.qxai";
    std::ofstream(file) << "an older and longer file than the graph";
    // Exporting replaces the longer file: a graph with no nodes stores only the magic and four
    // zero bytes, and importing it clears the node added before.
    AI8().ExportGraph(file);
    EXPECT_EQ(readBytes(file), (std::vector<uint8_t>{'Q', 'X', 'A', 'I', 0, 0, 0, 0}));
    AI8 loaded;
    loaded.AddNode({1, 2, 3});
    loaded.ImportGraph(file);
    EXPECT_TRUE(loaded.Nodes.empty());
    EXPECT_EQ(loaded.NodeCount, 0);
}

TEST_F(Navigation, AnotherMagicIsRefusedWithALogLineAndAMissingFileIsAnError)
{
    const std::string file = folder() + "/other.qxai";
    std::ofstream(file) << "QXAJ and more";
    AI8 ai;
    ai.AddNode({1, 2, 3});
    // A wrong magic only logs and returns, keeping the one node; a missing file throws and the
    // attempt does not create it.
    ai.ImportGraph(file);
    EXPECT_NE(log().find("AI Import graph error : " + file + " isn't a good Quillmaren AI Graph file"),
              std::string::npos);
    EXPECT_EQ(ai.NodeCount, 1);
    EXPECT_THROW(ai.ImportGraph(folder() + "/missing.qxai"), Error);
    EXPECT_FALSE(std::filesystem::exists(folder() + "/missing.qxai"));
}

// The file of two nodes linked both ways: node 0 (never sized lists) at 14, node 1 from 34.
qx::WaypointGraph twoNodeGraph()
{
    // Header of 14 bytes (magic, dimension count, element count, lower bound); node 0's position
    // and four zero 16-bit words take 20, so node 1 starts at 34.
    AI8 ai;
    ai.AddNode({0, 0, 0});
    ai.AddNode({30, 0, 0});
    ai.CreateAIGraph();
    return {ai.Nodes, ai.NodeCount};
}

std::vector<uint8_t> patchedBytes(std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> with)
{
    // Overwrites bytes in place from offset at; the length stays the same, so with must fit inside
    // bytes.
    std::copy(with.begin(), with.end(), bytes.begin() + std::ptrdiff_t(at));
    return bytes;
}

TEST_F(Navigation, MalformedFilesFailClearlyAndLeaveTheGraph)
{
    const std::vector<uint8_t> good = writeWaypointGraph(twoNodeGraph());
    // A linked node is 12 position bytes, a neighbour array of 10 header bytes plus 4, 4 for the
    // link count and unused field, and a distance array of 10 plus 8: 48. Each spare slot takes 20
    // like node 0, and the node count ends the file.
    ASSERT_EQ(good.size(), 14u + 20u + 48u * 2 + 20u * 2 + 2u);
    struct Case {
        std::function<void(qx::WaypointGraph&)> change;
        const char* what;
    };
    // Faults made on the graph and written by the writer, which stores them as given, so only the
    // reader's checks can catch them.
    const Case graphFaults[] = {
        {[](qx::WaypointGraph& g) { g.Nodes[1].Neighbours[1] = 9; }, "a link to a node not stored"},
        {[](qx::WaypointGraph& g) { g.Nodes[1].Neighbours[1] = -3; }, "a negative node number"},
        {[](qx::WaypointGraph& g) { g.NodeCount = 5; }, "more nodes than slots"},
        {[](qx::WaypointGraph& g) { g.NodeCount = -1; }, "a negative node count"},
        {[](qx::WaypointGraph& g) { g.Nodes[2].Distances.push_back(1); }, "lists of different lengths"},
        {[](qx::WaypointGraph& g) { g.Nodes[1].NeighbourCount = 2; }, "a link count beyond the lists"},
        {[](qx::WaypointGraph& g) { g.Nodes[0].NeighbourCount = 1; }, "a link count on lists never sized"},
        {[](qx::WaypointGraph& g) { g.Nodes[1].Distances[1] = -1; }, "a negative length"},
        {[](qx::WaypointGraph& g) { g.Nodes[1].Distances[1] = std::nanf(""); }, "a length that is no number"},
    };
    std::vector<std::pair<std::vector<uint8_t>, std::string>> files;
    for (const Case& c : graphFaults) {
        qx::WaypointGraph g = twoNodeGraph();
        c.change(g);
        files.emplace_back(writeWaypointGraph(g), c.what);
    }
    // Offset 4 is the dimension count, 6 the element count, 10 the lower bound; 48 is node 1's
    // neighbour element count (34 + 12 position + 2 dimension bytes) and 66 its distance element
    // count.
    files.emplace_back(patchedBytes(good, 4, {2, 0}), "two dimensions");
    files.emplace_back(patchedBytes(good, 6, {0xff, 0xff, 0xff, 0x7f}), "a huge node count");
    files.emplace_back(patchedBytes(good, 6, {0, 0, 0, 0x80}), "a negative node count in the array");
    files.emplace_back(patchedBytes(good, 6, {0, 0, 0, 0}), "a sized array of no elements");
    files.emplace_back(patchedBytes(good, 10, {1, 0, 0, 0}), "a lower bound of 1");
    files.emplace_back(patchedBytes(good, 48, {0xff, 0xff, 0xff, 0x7f}), "a huge neighbour list");
    files.emplace_back(patchedBytes(good, 34 + 12 + 2 + 4 + 4 + 4 + 4 + 2, {0, 0, 0, 0x40}), "a huge distance list");
    // Every truncation, from just after the magic to one byte short, must fail as well.
    for (size_t n = 4; n < good.size(); ++n)
        files.emplace_back(std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)),
                           "cut to " + std::to_string(n) + " bytes");

    const std::string file = folder() + "/bad.qxai";
    // Each bad file must throw and leave the graph as it was: slot 0 and one node at (7, 8, 9).
    for (const auto& [bytes, what] : files) {
        writeFile(file, bytes);
        AI8 ai;
        ai.AddNode({7, 8, 9});
        EXPECT_THROW(ai.ImportGraph(file), Error) << what;
        ASSERT_EQ(ai.Nodes.size(), 2u) << what;
        EXPECT_EQ(ai.NodeCount, 1) << what;
        EXPECT_EQ(ai.Nodes[1].Position.z, 9) << what;
    }
    writeFile(file, good);
    AI8 ai;
    // The unaltered bytes load, so the faults and not the fixture made the others fail.
    EXPECT_NO_THROW(ai.ImportGraph(file));
    EXPECT_EQ(ai.NodeCount, 2);
}

} // namespace
} // namespace leveltest
