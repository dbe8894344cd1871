// Landscapes in the object container: the round trip, pixels of a loaded landscape, mixed containers and
// malformed landscape runs.
#include "tests/engine/landscape/LandscapeTestSupport.h"

#include "QxoTestSupport.h"

#include "engine/formats/FileQXO.h"
#include "engine/formats/QxoWriter.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshTable.h"
#include "engine/mesh/MeshTypes.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace landtest {
namespace {

using qxotest::Bytes;

// Fixture over LandscapeTest that writes the current landscape into a container in the test folder
// and reads it back. The second argument of OpenQXO chooses between writing (false) and reading
// (true).
class QxoLandscapeTest : public LandscapeTest {
protected:
    std::string path(const std::string& name) const { return folder() + "/" + name; }

    // Two chunks of 17 vertices a side from a sloping height map, with slots of their own.
    Landscape8& sampleLandscape()
    {
        // Height map of 64 x 64 grey values, (x * 3 + y) wrapped by & 255; for example x = 10, y =
        // 5 gives 35, and x = 90, y = 0 gives 270 & 255 = 14.
        const std::string map = greyMap("slope.bmp", 64, 64, [](int x, int y) { return (x * 3 + y) & 255; });
        Landscape8& l = newLandscape();
        // The two calls, at x offsets 0 and 256, make chunks 1 and 2. Slot 0 of Chunks stays
        // unused, so the round trip expects Chunks.size() of 3 for 2 chunks.
        l.GenerateTerrain(map, QX_PRECISION_AVERAGE, 0, 0);
        l.GenerateTerrain(map, QX_PRECISION_AVERAGE, 256, 0);
        LandscapeChunk& c1 = l.state().Chunks.at(1);
        // Texture, Material and Reserved are given values other than the defaults, so a field the
        // container drops shows up as a mismatch.
        c1.Texture = 3;
        c1.Material = 2;
        c1.Reserved = 77;
        l.state().Chunks.at(2).Texture = 4;
        return l;
    }

    // `add` runs before AddLandscape, so any mesh or particle system lands ahead of the landscape
    // run. The default empty function writes the landscape alone.
    void save(const std::string& name, const std::function<void(FileQXO&)>& add = {})
    {
        FileQXO qxo;
        qxo.OpenQXO(path(name), false);
        if (add) add(qxo);
        qxo.AddLandscape();
        qxo.CloseQXO();
    }

    std::shared_ptr<Landscape8> load(const std::string& name)
    {
        FileQXO qxo;
        qxo.OpenQXO(path(name), true);
        // A successful load also installs the result as engineState().core.CurrentLandscape, which
        // the tests check.
        return qxo.LoadLandscape();
    }
};

// Exact equality on each component, with no tolerance, because stored floats are expected to come
// back bit for bit.
void expectVec(const QX_VECTOR3& a, const QX_VECTOR3& b)
{
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

// The indices of a mesh's faces that are not degenerate (the spare capacity holds zeros).
std::vector<uint16_t> drawnIndices(DxMesh& mesh)
{
    // The raw index bytes hold one face per 6 bytes (three uint16). The f + 6 <= size test drops
    // any trailing partial face. memcpy avoids reading unaligned uint16 values from the byte span.
    // A face whose three indices are equal, such as the zero-filled spare capacity, is skipped.
    // Every lock is paired with UnlockIndexBuffer before returning.
    const std::span<uint8_t> raw = mesh.LockIndexBuffer();
    std::vector<uint16_t> out;
    for (size_t f = 0; f + 6 <= raw.size(); f += 6) {
        uint16_t k[3];
        std::memcpy(k, raw.data() + f, 6);
        if (k[0] == k[1] && k[1] == k[2]) continue;
        out.insert(out.end(), {k[0], k[1], k[2]});
    }
    mesh.UnlockIndexBuffer();
    return out;
}

TEST_F(QxoLandscapeTest, RoundTripRestoresEveryStoredField)
{
    const Landscape8& original = sampleLandscape();
    save("land.qxo");
    const std::shared_ptr<Landscape8> loaded = load("land.qxo");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(engineState().core.CurrentLandscape, loaded);
    // A fresh object, not the saved one handed back.
    EXPECT_NE(loaded.get(), &original);
    const LandscapeState& a = original.state();
    const LandscapeState& b = loaded->state();
    ASSERT_EQ(b.ChunkCount, 2);
    ASSERT_EQ(b.Chunks.size(), 3u);
    for (size_t i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        const LandscapeChunk& x = a.Chunks[i];
        const LandscapeChunk& y = b.Chunks[i];
        expectVec(y.Origin, x.Origin);
        EXPECT_EQ(y.VertsX, 17);
        EXPECT_EQ(y.VertsZ, 17);
        EXPECT_EQ(y.CellSize, x.CellSize);
        EXPECT_EQ(y.Texture, x.Texture);
        EXPECT_EQ(y.Material, x.Material);
        EXPECT_EQ(y.Reserved, x.Reserved);
        expectVec(y.SphereCentre, x.SphereCentre);
        EXPECT_EQ(y.Radius, x.Radius);
        EXPECT_EQ(y.VertexCount, 17 * 17);
        EXPECT_EQ(y.TriangleIndexCount, x.TriangleIndexCount);
        ASSERT_EQ(y.Vertices.size(), size_t(17 * 17 + 1));
        for (size_t v = 0; v < size_t(17 * 17); ++v) {
            const NormalVertex& p = x.Vertices[v];
            const NormalVertex& q = y.Vertices[v];
            // Positions and texture coordinates must match exactly. Normals may differ by up to
            // 1e-6, and nz is not compared.
            ASSERT_EQ(std::make_tuple(q.x, q.y, q.z, q.u, q.v), std::make_tuple(p.x, p.y, p.z, p.u, p.v)) << v;
            ASSERT_NEAR(q.nx, p.nx, 1e-6f) << v;
            ASSERT_NEAR(q.ny, p.ny, 1e-6f) << v;
        }
        ASSERT_TRUE(y.Mesh);
        // The mesh is sized for 2 * 17 * 17 = 578 faces, but only TriangleIndexCount indices are
        // non-degenerate.
        EXPECT_EQ(y.Mesh->GetNumFaces(), 2 * 17 * 17);
        EXPECT_EQ(drawnIndices(*y.Mesh).size(), size_t(y.TriangleIndexCount));
        ASSERT_TRUE(y.VertexBuffer);
    }
    // 16 x 16 cells, two triangles each, three indices each: 6 * 16 * 16 = 1536.
    EXPECT_EQ(b.Chunks[1].TriangleIndexCount, 6 * 16 * 16);
    // FactorY is not stored in the container, so the loaded landscape keeps the new landscape's
    // default of 1.
    EXPECT_EQ(b.FactorY, 1.0f) << "settings the container does not store keep the new landscape's defaults";
    EXPECT_FLOAT_EQ(loaded->GetHeight(300, 40), original.GetHeight(300, 40));
}

// A chunk of 3 x 3 vertices stores 10 heights, the last 0, and rebuilds with 24 indices.
TEST_F(QxoLandscapeTest, SmallestGridStoresItsHeightsAndALastZero)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(128, 1, 1, 0, 0);
    // Index 4 is the centre vertex of the 3 x 3 grid (row 1, column 1).
    l.state().Chunks.at(1).Vertices.at(4).y = 9.5f;
    save("small.qxo");
    FileQXO qxo;
    qxo.OpenQXO(path("small.qxo"), true);
    std::vector<int16_t> types;
    // Chunk indices run from 1 up to GetChunkNumber() - 1.
    for (int16_t i = 1; i < qxo.GetChunkNumber(); ++i) {
        int16_t type = 0;
        int32_t length = 0, offset = 0;
        qxo.GetChunkDesc(i, type, length, offset);
        types.push_back(type);
        if (type == CHUNK_TERRAINHEIGHTMAP) {
            // 10 heights * 4 bytes = 40.
            EXPECT_EQ(length, 40);
            const Bytes bytes = qxotest::fileBytes(path("small.qxo"));
            // The offset is 1-based, so offset - 1 is the first payload byte, and + 36 reaches the
            // tenth float (9 * 4).
            EXPECT_EQ(qxotest::i32At(bytes, size_t(offset) - 1 + 36), 0) << "the last height";
        }
    }
    // Between the leading type 1 and the closing 0 sits the landscape run, in the same order
    // goodRun builds by hand.
    EXPECT_EQ(types, (std::vector<int16_t>{1, 500, 501, 510, 511, 512, 515, 0}));
    const std::shared_ptr<Landscape8> loaded = qxo.LoadLandscape();
    const LandscapeChunk& c = loaded->state().Chunks.at(1);
    // 2 x 2 cells * 2 triangles * 3 indices = 24.
    EXPECT_EQ(c.TriangleIndexCount, 24);
    EXPECT_EQ(c.Vertices.at(4).y, 9.5f);
    // For a cell whose top-left vertex is i = row * 3 + column, the triangles are (i, i+1, i+3)
    // and (i+4, i+3, i+1). For cell (1, 1), i = 4 gives 4, 5, 7 and 8, 7, 5.
    EXPECT_EQ(drawnIndices(*c.Mesh), (std::vector<uint16_t>{0, 1, 3, 4, 3, 1, 1, 2, 4, 5, 4, 2, 3, 4, 6, 7, 6, 4,
                                                              4, 5, 7, 8, 7, 5}));
}

// A height of exactly -1 is a hole: the (up to four) cells around that vertex get no triangles.
TEST_F(QxoLandscapeTest, HolesLeaveTheirCellsOpen)
{
    // Each pair is a vertex made a hole and the indices left. The centre (4) touches all four
    // cells, so 0 indices remain. Corner 0 touches one cell: 3 cells * 6 = 18. Edge vertex 1
    // touches two: 2 * 6 = 12.
    const std::vector<std::pair<int, int32_t>> cases = {{4, 0}, {0, 18}, {1, 12}};
    for (const auto& [vertex, indices] : cases) {
        SCOPED_TRACE(vertex);
        Landscape8& l = newLandscape();
        l.CreateEmptyTerrain(128, 1, 1, 0, 0);
        l.state().Chunks.at(1).Vertices.at(size_t(vertex)).y = -1.0f;
        save("holes.qxo");
        const LandscapeChunk& c = load("holes.qxo")->state().Chunks.at(1);
        EXPECT_EQ(c.TriangleIndexCount, indices);
        EXPECT_EQ(drawnIndices(*c.Mesh).size(), size_t(indices));
        // The hole keeps its height of -1 through the round trip.
        EXPECT_EQ(c.Vertices.at(size_t(vertex)).y, -1.0f);
    }
}

TEST_F(QxoLandscapeTest, ContainerWithoutLandscapeGivesAnEmptyOne)
{
    {
        FileQXO qxo;
        qxo.OpenQXO(path("none.qxo"), false);
    }
    FileQXO qxo;
    qxo.OpenQXO(path("none.qxo"), true);
    const std::shared_ptr<Landscape8> loaded = qxo.LoadLandscape();
    ASSERT_TRUE(loaded);
    // An empty landscape is still returned and still becomes the current one.
    EXPECT_EQ(loaded->state().ChunkCount, 0);
    EXPECT_EQ(engineState().core.CurrentLandscape, loaded);
    FileQXO writing;
    writing.OpenQXO(path("w.qxo"), false);
    EXPECT_EQ(writing.LoadLandscape(), nullptr) << "nothing unless reading";
}

// Saving without a current landscape fails and leaves no part of a landscape run behind.
TEST_F(QxoLandscapeTest, NoCurrentLandscapeWritesNothing)
{
    FileQXO qxo;
    qxo.OpenQXO(path("empty.qxo"), false);
    // No newLandscape call here, so AddLandscape has no current landscape and throws
    // QX_ERR_OBJECT_MISSING.
    EXPECT_EQ(errorCode([&] { qxo.AddLandscape(); }), QX_ERR_OBJECT_MISSING);
    qxo.CloseQXO();
    FileQXO in;
    in.OpenQXO(path("empty.qxo"), true);
    // Only three chunks, so nothing of the landscape run was written.
    EXPECT_EQ(in.GetChunkNumber(), 3) << "placeholder, version and end only";
}

TEST_F(QxoLandscapeTest, MeshParticleSystemAndLandscapeLoadFromOneFile)
{
    sampleLandscape();
    Mesh8 mesh = createMeshInTable("Box");
    mesh.SetVertexType(QX_NORMAL_VERTEX);
    mesh.AddFaceFromPoint(Texture8{0}, 0, 0, 0, 0, 0, 64, 64, 0, 0, 64, 0, 64, 1, 1, false, false);
    ParticleSystem8 particles;
    particles.SetGravity(Variant(4.5f));
    save("all.qxo", [&](FileQXO& q) {
        q.AddMesh(mesh);
        q.AddParticleSystem(particles, "Sparks");
    });
    FileQXO qxo;
    qxo.OpenQXO(path("all.qxo"), true);
    // Saved as "Box" but looked up as "BOX", so the lookup must find it regardless of case.
    const Mesh8 m = qxo.LoadMesh("BOX");
    EXPECT_EQ(m.record().Geometry.VertexCount, mesh.record().Geometry.VertexCount);
    EXPECT_GT(m.record().Geometry.VertexCount, 0);
    // An empty name still yields the one stored particle system.
    const std::unique_ptr<ParticleSystem8> p = qxo.LoadParticleSystem("");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->State().Gravity, 4.5f);
    const std::shared_ptr<Landscape8> l = qxo.LoadLandscape();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->state().ChunkCount, 2);
    EXPECT_EQ(l->state().Chunks.at(2).Texture, 4);
}

// Offscreen: the loaded landscape draws the same picture as the one saved.
TEST_F(QxoLandscapeTest, LoadedLandscapeDrawsTheSamePixels)
{
    const gfx::DevicePtr dev = useGlDevice(128, 96);
    // Flat at 0 for x < 32, then rising by 8 a column; for example x = 63 gives 248.
    const std::string map = greyMap("half.bmp", 64, 64, [](int x, int) { return x < 32 ? 0 : (x - 32) * 8; });
    Landscape8& l = newLandscape();
    l.GenerateTerrain(map, QX_PRECISION_AVERAGE, 0, 0);
    LightEngine8 lights;
    lightGround(l, TextureFactory8().LoadTexture(writeBmp("grass.bmp", 8, 8, 0x30C050u), "grass"), lights);
    // The frame is captured before saving, then again from the loaded copy on the same device and
    // view.
    const gfx::SurfaceData before = frameFromAbove(dev, l);
    save("drawn.qxo");
    const std::shared_ptr<Landscape8> loaded = load("drawn.qxo");
    const gfx::SurfaceData after = frameFromAbove(dev, *loaded);
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    int differing = 0, ground = 0;
    for (int y = 0; y < before.height; ++y) {
        for (int x = 0; x < before.width; ++x) {
            const uint32_t p = scenetest::pixel(before, x, y);
            differing += p != scenetest::pixel(after, x, y);
            // Non-zero pixels in the first frame count as ground; they show the comparison covers
            // real drawing.
            ground += p != 0;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(ground, 1000) << "the landscape covers part of the frame";
    lights.DeleteLight(1);
}

// One landscape run written chunk by chunk, so each case spoils exactly one thing.
struct RunChunk {
    // The container writes chunks in vector order, so a case can change, drop or reorder a single
    // chunk.
    int16_t type;
    Bytes data;
};

// Little-endian: -3 becomes 0xFFFD, giving {0xFD, 0xFF}.
Bytes i16Bytes(int16_t v) { return {uint8_t(v), uint8_t(uint16_t(v) >> 8)}; }

// 36 bytes: three zero floats, the x and z vertex counts, the cell size, then the ints 1, 1, 0.
// The "cut short" case supplies only 20.
Bytes grid(int32_t x, int32_t z, float cell)
{
    rt::BinaryWriter w;
    for (float f : {0.0f, 0.0f, 0.0f}) w.writeF32(f);
    w.writeI32(x);
    w.writeI32(z);
    w.writeF32(cell);
    for (int32_t v : {1, 1, 0}) w.writeI32(v);
    return w.bytes();
}

// Four floats, 16 bytes; the cut case supplies 12.
Bytes sphere()
{
    rt::BinaryWriter w;
    for (float f : {16.0f, 0.0f, 16.0f, 23.0f}) w.writeF32(f);
    return w.bytes();
}

// Each height is i % 7, 4 bytes apiece. A 3 x 3 grid needs 10 (9 plus the last zero), so 9 and 26
// are refused.
Bytes heights(size_t count)
{
    rt::BinaryWriter w;
    for (size_t i = 0; i < count; ++i) w.writeF32(float(i % 7));
    return w.bytes();
}

std::vector<RunChunk> goodRun()
{
    // A valid one-chunk 3 x 3 landscape; it loads with ChunkCount 1 at the end of the malformed
    // test.
    return {{500, {}}, {501, i16Bytes(1)}, {510, {}}, {511, grid(3, 3, 16)}, {512, sphere()}, {515, heights(10)}};
}

Bytes container(const std::vector<RunChunk>& run)
{
    QxoWriter w;
    for (const RunChunk& c : run) {
        w.beginChunk(c.type);
        w.out().writeBytes(c.data);
    }
    return w.finish(true);
}

struct MalformedRun {
    // `fault` labels the trace, `spoil` damages a copy of the good run, and `error` is the code
    // expected from the load.
    const char* fault;
    std::function<void(std::vector<RunChunk>&)> spoil;
    int32_t error;
};

TEST_F(QxoLandscapeTest, MalformedRunsFailAndKeepTheCurrentLandscape)
{
    // Replaces the payload of every chunk of that type. `data` is captured by value, so the
    // returned spoiler outlives this call.
    const auto set = [](int16_t type, Bytes data) {
        return [type, data](std::vector<RunChunk>& run) {
            for (RunChunk& c : run)
                if (c.type == type) c.data = data;
        };
    };
    // Removes every chunk of that type.
    const auto drop = [](int16_t type) {
        return [type](std::vector<RunChunk>& run) {
            std::erase_if(run, [type](const RunChunk& c) { return c.type == type; });
        };
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In "heights before the grid", swapping r[3] (511) and r[5] (515) moves the heights ahead of
    // the grid. "huge chunk count" appends a second count chunk after the heights.
    const std::vector<MalformedRun> cases = {
        {"count cut short", set(501, {1}), QX_ERR_INPUT_PAST_END},
        {"negative count", set(501, i16Bytes(-3)), QX_ERR_SUBSCRIPT},
        {"grid chunk cut short", set(511, Bytes(20, 0)), QX_ERR_INPUT_PAST_END},
        {"sphere cut short", set(512, Bytes(12, 0)), QX_ERR_INPUT_PAST_END},
        {"fewer heights than the grid", set(515, heights(9)), QX_ERR_INPUT_PAST_END},
        {"more heights than the grid", set(515, heights(26)), QX_ERR_INPUT_PAST_END},
        {"heights cut inside a value", set(515, Bytes(39, 0)), QX_ERR_INPUT_PAST_END},
        {"grid of one vertex", set(511, grid(1, 1, 16)), QX_ERR_SUBSCRIPT},
        {"grid past 16-bit indices", set(511, grid(300, 300, 16)), QX_ERR_SUBSCRIPT},
        {"huge negative grid", set(511, grid(-65536, -65536, 16)), QX_ERR_SUBSCRIPT},
        {"grid not square", set(511, grid(3, 4, 16)), QX_ERR_SUBSCRIPT},
        {"cell size zero", set(511, grid(3, 3, 0)), QX_ERR_INVALID_CALL},
        {"cell size not a number", set(511, grid(3, 3, nan)), QX_ERR_INVALID_CALL},
        {"no heights", drop(515), QX_ERR_SUBSCRIPT},
        {"no grid", drop(511), QX_ERR_SUBSCRIPT},
        {"grid before its chunk", drop(510), QX_ERR_SUBSCRIPT},
        {"huge chunk count", [](std::vector<RunChunk>& r) { r.push_back({501, i16Bytes(32767)}); },
            QX_ERR_SUBSCRIPT},
        {"heights before the grid",
            [](std::vector<RunChunk>& r) { std::swap(r[3], r[5]); }, QX_ERR_SUBSCRIPT},
    };
    // Every failed load must leave this landscape as the current one.
    const std::shared_ptr<Landscape8> before = Landscape8::create();
    for (const MalformedRun& c : cases) {
        SCOPED_TRACE(c.fault);
        std::vector<RunChunk> run = goodRun();
        c.spoil(run);
        qxotest::writeFileBytes(path("bad.qxo"), container(run));
        FileQXO qxo;
        qxo.OpenQXO(path("bad.qxo"), true);
        std::string description;
        try {
            (void)qxo.LoadLandscape();
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), c.error) << e.what();
            // Every refusal must carry a non-empty description as well as its code.
            description = e.description();
        }
        EXPECT_FALSE(description.empty());
        EXPECT_EQ(engineState().core.CurrentLandscape, before);
    }
    // The good run loads, so each case failed on its own fault.
    qxotest::writeFileBytes(path("good.qxo"), container(goodRun()));
    EXPECT_EQ(load("good.qxo")->state().ChunkCount, 1);
}

// A bad chunk position or a cut file damages the directory: the load fails instead of emptying the landscape.
TEST_F(QxoLandscapeTest, DamagedDirectoryFailsTheLoad)
{
    const Bytes good = container(goodRun());
    // The int at byte 4 is the 1-based position of the directory; - 1 makes it a byte index.
    const size_t dir = size_t(qxotest::i32At(good, 4)) - 1;
    Bytes badOffset = good;
    // One directory entry is given an offset 40 bytes past the end of the file.
    qxotest::putI32(badOffset, dir + 10 * 6 + 6, int32_t(good.size()) + 40);
    Bytes cut = good;
    // Cutting 3 bytes before the directory start leaves no directory at all.
    cut.resize(dir - 3);
    const std::shared_ptr<Landscape8> before = Landscape8::create();
    for (const Bytes& bytes : {badOffset, cut}) {
        qxotest::writeFileBytes(path("damaged.qxo"), bytes);
        FileQXO qxo;
        qxo.OpenQXO(path("damaged.qxo"), true);
        // Both damages must fail with QX_ERR_BAD_RECORD_NUMBER rather than load an empty
        // landscape.
        EXPECT_EQ(errorCode([&] { (void)qxo.LoadLandscape(); }), QX_ERR_BAD_RECORD_NUMBER);
        EXPECT_EQ(engineState().core.CurrentLandscape, before);
    }
}

} // namespace
} // namespace landtest
