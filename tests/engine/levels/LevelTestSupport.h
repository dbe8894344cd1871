// Level test fixtures: a Half-Life BSP writer for small rooms, a two-texture WAD3 pack writer, a fresh engine.
#pragma once

#include "engine/core/AreaLinks.h"
#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/levels/BSPTree8.h"
#include "runtime/BinaryRecord.h"
#include "tests/engine/levels/Wad3Fixture.h"
#include "tests/engine/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace leveltest {

using namespace qx;

// One face of a fixture: four corners in level space (X already mirrored), ordered so that
// (c1 - c0) x (c2 - c0) points into the room, the texture header it uses and one luxel value for all
// of its lightmap.
struct FixtureFace {
    std::array<QX_VECTOR3, 4> Corners;
    QX_VECTOR3 Inward; // level space
    int32_t Texture = 0;
    uint8_t Luxel = 255;
    QX_VECTOR3 SAxis, TAxis; // file space
};

// The parts of a BSP file, written in the order of the lump table. Tests change fields to break it.
struct BspFixture {
    int32_t Version = 30;
    std::string Entities;
    std::vector<HlPlane> Planes;
    std::vector<std::string> TextureNames;
    std::vector<std::pair<int32_t, int32_t>> TextureSizes; // width and height of each name; 16 x 16 when left out
    std::vector<QX_VECTOR3> Vertexes; // file space
    std::vector<uint8_t> Vis;
    std::vector<HlNode> Nodes;
    std::vector<HlTexInfo> TexInfo;
    std::vector<HlFace> Faces;
    std::vector<uint8_t> Lighting;
    std::vector<HlLeaf> Leaves;
    std::vector<uint16_t> MarkSurfaces;
    std::vector<HlEdge> Edges;
    std::vector<int32_t> SurfEdges;
    std::vector<HlModel> Models;

    std::vector<uint8_t> bytes() const
    {
        std::array<std::vector<uint8_t>, 15> lumps;
        lumps[0].assign(Entities.begin(), Entities.end());
        lumps[0].push_back(0);
        {
            rt::BinaryWriter w;
            for (const HlPlane& p : Planes) {
                vec(w, p.Normal);
                w.writeF32(p.Distance);
                w.writeI32(p.Type);
            }
            lumps[1] = w.bytes();
        }
        {
            rt::BinaryWriter w;
            w.writeI32(int32_t(TextureNames.size()));
            for (size_t i = 0; i < TextureNames.size(); ++i)
                w.writeI32(int32_t(4 + 4 * TextureNames.size() + 40 * i));
            for (size_t i = 0; i < TextureNames.size(); ++i) {
                w.writeFixedString(TextureNames[i], 16, '\0');
                w.writeI32(i < TextureSizes.size() ? TextureSizes[i].first : 16);
                w.writeI32(i < TextureSizes.size() ? TextureSizes[i].second : 16);
                for (int k = 0; k < 4; ++k)
                    w.writeI32(0);
            }
            lumps[2] = w.bytes();
        }
        {
            rt::BinaryWriter w;
            for (const QX_VECTOR3& v : Vertexes)
                vec(w, v);
            lumps[3] = w.bytes();
        }
        lumps[4] = Vis;
        {
            rt::BinaryWriter w;
            for (const HlNode& n : Nodes) {
                w.writeI32(n.PlaneIndex);
                w.writeI16(n.Children[0]);
                w.writeI16(n.Children[1]);
                for (int16_t v : n.Mins)
                    w.writeI16(v);
                for (int16_t v : n.Maxs)
                    w.writeI16(v);
                w.writeU16(n.FirstFace);
                w.writeU16(n.FaceCount);
            }
            lumps[5] = w.bytes();
        }
        {
            rt::BinaryWriter w;
            for (const HlTexInfo& t : TexInfo) {
                vec(w, t.S);
                w.writeF32(t.SOffset);
                vec(w, t.T);
                w.writeF32(t.TOffset);
                w.writeI32(t.MipTex);
                w.writeI32(t.Flags);
            }
            lumps[6] = w.bytes();
        }
        {
            rt::BinaryWriter w;
            for (const HlFace& f : Faces) {
                w.writeI16(f.PlaneIndex);
                w.writeI16(f.Side);
                w.writeI32(f.FirstSurfEdge);
                w.writeI16(f.EdgeCount);
                w.writeI16(f.TexInfo);
                for (uint8_t s : f.Styles)
                    w.writeU8(s);
                w.writeI32(f.LightOffset);
            }
            lumps[7] = w.bytes();
        }
        lumps[8] = Lighting;
        {
            rt::BinaryWriter w;
            for (const HlLeaf& l : Leaves) {
                w.writeI32(l.Contents);
                w.writeI32(l.VisOffset);
                for (int16_t v : l.Mins)
                    w.writeI16(v);
                for (int16_t v : l.Maxs)
                    w.writeI16(v);
                w.writeU16(l.FirstMarkSurface);
                w.writeU16(l.MarkSurfaceCount);
                for (uint8_t a : l.Ambient)
                    w.writeU8(a);
            }
            lumps[10] = w.bytes();
        }
        {
            rt::BinaryWriter w;
            for (uint16_t m : MarkSurfaces)
                w.writeU16(m);
            lumps[11] = w.bytes();
        }
        {
            rt::BinaryWriter w;
            for (const HlEdge& e : Edges) {
                w.writeU16(e.Vertex[0]);
                w.writeU16(e.Vertex[1]);
            }
            lumps[12] = w.bytes();
        }
        {
            rt::BinaryWriter w;
            for (int32_t s : SurfEdges)
                w.writeI32(s);
            lumps[13] = w.bytes();
        }
        {
            rt::BinaryWriter w;
            for (const HlModel& m : Models) {
                vec(w, m.Mins);
                vec(w, m.Maxs);
                vec(w, m.Origin);
                for (int32_t h : m.HeadNodes)
                    w.writeI32(h);
                w.writeI32(m.VisLeaves);
                w.writeI32(m.FirstFace);
                w.writeI32(m.FaceCount);
            }
            lumps[14] = w.bytes();
        }
        rt::BinaryWriter out;
        out.writeI32(Version);
        int32_t offset = 124;
        for (const auto& l : lumps) {
            out.writeI32(offset);
            out.writeI32(int32_t(l.size()));
            offset += int32_t(l.size());
        }
        for (const auto& l : lumps)
            out.writeBytes(l);
        return out.bytes();
    }

    // Byte position of a lump's (offset, length) pair in the header.
    static size_t lumpEntry(int lump) { return 4 + 8 * size_t(lump); }

    // Adds a face: its vertices, edges, surfedges, plane (inward, file space), texinfo and lightmap.
    void addFace(const FixtureFace& f)
    {
        const int32_t face = int32_t(Faces.size());
        HlPlane plane;
        plane.Normal = {-f.Inward.x, f.Inward.y, f.Inward.z};
        const QX_VECTOR3 c0{-f.Corners[0].x, f.Corners[0].y, f.Corners[0].z};
        plane.Distance = plane.Normal.x * c0.x + plane.Normal.y * c0.y + plane.Normal.z * c0.z;
        Planes.push_back(plane);
        HlTexInfo ti;
        ti.S = f.SAxis;
        ti.T = f.TAxis;
        ti.SOffset = 64;
        ti.TOffset = 64;
        ti.MipTex = f.Texture;
        TexInfo.push_back(ti);
        HlFace hf;
        hf.PlaneIndex = int16_t(face);
        hf.FirstSurfEdge = int32_t(SurfEdges.size());
        hf.EdgeCount = 4;
        hf.TexInfo = int16_t(face);
        hf.LightOffset = int32_t(Lighting.size());
        const uint16_t base = uint16_t(Vertexes.size());
        for (const QX_VECTOR3& c : f.Corners)
            Vertexes.push_back({-c.x, c.y, c.z});
        for (uint16_t k = 0; k < 4; ++k) {
            SurfEdges.push_back(int32_t(Edges.size()));
            HlEdge e;
            e.Vertex = {uint16_t(base + k), uint16_t(base + (k + 1) % 4)};
            Edges.push_back(e);
        }
        Faces.push_back(hf);
        // The room's faces span 128 texture units: 9 x 9 luxels.
        Lighting.insert(Lighting.end(), 9 * 9 * 3, f.Luxel);
    }

private:
    static void vec(rt::BinaryWriter& w, const QX_VECTOR3& v)
    {
        w.writeF32(v.x);
        w.writeF32(v.y);
        w.writeF32(v.z);
    }
};

// Orders four corners so that their first triangle faces `inward`.
inline std::array<QX_VECTOR3, 4> facing(std::array<QX_VECTOR3, 4> c, QX_VECTOR3 inward)
{
    const QX_VECTOR3 e1{c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z};
    const QX_VECTOR3 e2{c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z};
    const QX_VECTOR3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    if (n.x * inward.x + n.y * inward.y + n.z * inward.z < 0) std::swap(c[1], c[3]);
    return c;
}

// Room faces in the order they are written.
enum RoomFace { FLOOR, CEILING, WEST, EAST, SOUTH, NORTH };

// A closed room, level space X -64..64, Y -64..64, Z 0..128 (file Z up: world Y 0..128 once loaded).
// Texture 0 "FLOOR" on the floor (luxels dark), texture 1 "WALL" elsewhere (luxels bright). One node per
// wall, front towards the room; leaf 0 solid, leaf 1 the room, which sees itself.
inline BspFixture roomFixture()
{
    BspFixture b;
    const float lo = -64, hi = 64, top = 128;
    const QX_VECTOR3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
    const auto face = [&](std::array<QX_VECTOR3, 4> c, QX_VECTOR3 in, int tex, uint8_t luxel, QX_VECTOR3 s,
                          QX_VECTOR3 t) { b.addFace({facing(c, in), in, tex, luxel, s, t}); };
    face({{{lo, lo, 0}, {hi, lo, 0}, {hi, hi, 0}, {lo, hi, 0}}}, {0, 0, 1}, 0, 0, X, Y);
    face({{{lo, lo, top}, {hi, lo, top}, {hi, hi, top}, {lo, hi, top}}}, {0, 0, -1}, 1, 255, X, Y);
    face({{{lo, lo, 0}, {lo, hi, 0}, {lo, hi, top}, {lo, lo, top}}}, {1, 0, 0}, 1, 255, Y, Z);
    face({{{hi, lo, 0}, {hi, hi, 0}, {hi, hi, top}, {hi, lo, top}}}, {-1, 0, 0}, 1, 255, Y, Z);
    face({{{lo, lo, 0}, {hi, lo, 0}, {hi, lo, top}, {lo, lo, top}}}, {0, 1, 0}, 1, 255, X, Z);
    face({{{lo, hi, 0}, {hi, hi, 0}, {hi, hi, top}, {lo, hi, top}}}, {0, -1, 0}, 1, 255, X, Z);
    b.TextureNames = {"FLOOR", "WALL"};
    for (int16_t i = 0; i < 6; ++i) {
        HlNode n;
        n.PlaneIndex = i;
        n.Children = {int16_t(i < 5 ? i + 1 : -2), int16_t(-1)};
        n.Mins = {-64, -64, 0};
        n.Maxs = {64, 64, 128};
        b.Nodes.push_back(n);
    }
    HlLeaf solid;
    solid.Contents = -2;
    HlLeaf room;
    room.Contents = -1;
    room.VisOffset = 0;
    room.Mins = {-64, -64, 0};
    room.Maxs = {64, 64, 128};
    room.MarkSurfaceCount = 6;
    b.Leaves = {solid, room};
    b.MarkSurfaces = {0, 1, 2, 3, 4, 5};
    b.Vis = {0x01};
    HlModel world;
    world.Mins = {-64, -64, 0};
    world.Maxs = {64, 64, 128};
    world.FaceCount = 6;
    b.Models = {world};
    b.Entities = "{\n\"classname\" \"worldspawn\"\n}\n"
                 "{\n\"classname\" \"info_player_start\"\n\"origin\" \"10 20 30\"\n}\n"
                 "{\n\"classname\" \"light\"\n\"origin\" \"0 0 64\"\n\"_light\" \"255 128 0 300\"\n}\n";
    return b;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Mesh table slots that hold a mesh.
inline size_t meshesInUse()
{
    const auto& table = engineState().mesh.MeshTable;
    return size_t(std::count_if(table.begin(), table.end(), [](const MeshRecord& r) { return !r.Owner.isNothing(); }));
}

// One frame of the level, ended as the engine's frame end does (the frustum planes of the view just drawn);
// the back buffer it drew.
inline gfx::SurfaceData levelFrame(gfx::Device& dev, BSPTree8& level)
{
    dev.Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    dev.BeginScene();
    level.Render();
    dev.EndScene();
    QuillmarenGlobal::UpdateFrustumPlanes();
    return dev.ReadBackBuffer();
}

// Pixels that are not black, counted on every step-th row and column; differingPixels (the scene tests') counts
// the pixels two pictures differ in.
inline int drawnPixels(const gfx::SurfaceData& s, int step = 1)
{
    int n = 0;
    for (int y = 0; y < s.height; y += step)
        for (int x = 0; x < s.width; x += step)
            n += (qxtest::rgb32(s, x, y) & 0xffffff) != 0;
    return n;
}

using scenetest::differingPixels;

class LevelTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        engineState().core.CurrentLevelTree.reset();
        engineState().core.DebugFileName = folder() + "/debug8.txt";
        engineState().mesh.CollisionPrecision = 30.0f;
        linkAreas();
    }
    void TearDown() override
    {
        engineState().core.CurrentLevelTree.reset();
        engineState().core.DebugFileName.clear();
        SceneTest::TearDown();
    }

    std::string log() const
    {
        std::ifstream in(folder() + "/debug8.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Writes the fixture and the pack of the room's two textures (floor red, walls green) and loads it.
    std::shared_ptr<BSPTree8> loadRoom(const BspFixture& fixture = roomFixture(), bool lightmaps = true,
                                       bool lights = false)
    {
        const std::string bsp = folder() + "/room.bsp", wad = folder() + "/room.wad";
        writeFile(bsp, fixture.bytes());
        writeFile(wad, wadPack({{"FLOOR", {255, 0, 0}}, {"wall", {0, 255, 0}}}));
        auto level = BSPTree8::create();
        level->OpenPackWAD(wad);
        std::string name = bsp;
        level->Load(name, lightmaps, true, false, "", lights);
        return level;
    }
};

// A level loaded from the test's folder, made current as a game's folder is, on the recording device and with
// the shader state fresh before and after.
class LevelInItsFolder : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        useRecordingDevice();
        engineState().shader = ShaderState{};
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder());
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        engineState().shader = ShaderState{};
        LevelTest::TearDown();
    }

private:
    std::filesystem::path previous_;
};

} // namespace leveltest
