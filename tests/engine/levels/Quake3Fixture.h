// A Quake 3 level writer for small fixtures: a square floor of two triangles, a 3 x 3 patch, one leaf.
#pragma once

#include "engine/core/VectorRecord.h"
#include "engine/levels/Quake3Level.h"
#include "runtime/BinaryRecord.h"

#include <array>
#include <string>
#include <vector>

namespace leveltest {

using namespace qx;

// Holds each lump's content as plain fields, and bytes() turns them into one IBSP file. A default
// fixture has version 46, the entity text below, one shader and one plane, and every other lump
// empty; floor() fills in the rest of a loadable level.
struct Q3Fixture {
    int32_t Version = 46;
    // bytes() appends a NUL to this text, so lump 0 is one byte longer than the string (a
    // 20-character string gives a 21-byte lump).
    std::string Entities = "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"10 20 30\"\n}\n";
    std::vector<std::string> Shaders{"textures/fixture/floor"};
    // One plane facing +z at distance 0; floor's node splits on it.
    std::vector<Q3Plane> Planes{{{0, 0, 1}, 0}};
    std::vector<Q3Node> Nodes;
    std::vector<Q3Leaf> Leafs;
    std::vector<int32_t> LeafFaces;
    std::vector<Q3Model> Models;
    std::vector<Q3Vertex> Vertexes; // file space
    std::vector<int32_t> MeshVerts;
    std::vector<Q3Face> Faces;
    std::vector<uint8_t> Lighting;
    // Written verbatim as lump 16; build it with visLump, or fill it by hand to make a malformed
    // lump.
    std::vector<uint8_t> Vis; // the whole lump, header included
    // Lump entries written instead of the computed ones (tests break offsets with them).
    std::array<std::pair<int32_t, int32_t>, 17> Override{};
    // When Overridden[i] is set, Override[i] (offset, length) is written as lump i's directory
    // entry. The lump's bytes are still written and the running offset still grows by their real
    // size, so every other lump keeps its true offset.
    std::array<bool, 17> Overridden{};

    // Surface coordinates scale the position by 1/64, so the floor's corners at ±64 map to ±1.
    // Each vertex has a lightmap coordinate at the page's middle, a +z normal and an opaque white
    // colour.
    static Q3Vertex vertex(float x, float y, float z)
    {
        Q3Vertex v;
        v.Position = {x, y, z};
        v.Surface = {x / 64, y / 64};
        v.Lightmap = {0.5f, 0.5f};
        v.Normal = {0, 0, 1};
        v.Colour = {255, 255, 255, 255};
        return v;
    }

    // A floor at z 0 from -64 to 64 (face 0, two triangles, lightmap page 0) and one leaf (cluster 0) that
    // lists it, under a node that splits at z = 0 with the room in front.
    static Q3Fixture floor()
    {
        Q3Fixture f;
        // The corners run counter-clockwise seen from +z, and meshverts 0,1,2 and 0,2,3 split the
        // square into two triangles.
        f.Vertexes = {vertex(-64, -64, 0), vertex(64, -64, 0), vertex(64, 64, 0), vertex(-64, 64, 0)};
        f.MeshVerts = {0, 1, 2, 0, 2, 3};
        Q3Face face;
        // Type 1 is the format's polygon face, drawn through its meshverts; addPatch uses type 2.
        face.Type = 1;
        face.VertexCount = 4;
        face.MeshVertCount = 6;
        face.Lightmap = 0;
        f.Faces = {face};
        // Exactly one lightmap page, so Lightmap 0 names a page that exists.
        f.Lighting.assign(kQ3LightmapPageBytes, 128);
        Q3Leaf solid, room;
        // Cluster -1 marks the solid leaf, which lies outside every cluster.
        solid.Cluster = -1;
        room.Cluster = 0;
        room.Mins = {-64, -64, 0};
        room.Maxs = {64, 64, 128};
        room.LeafFaceCount = 1;
        f.Leafs = {solid, room};
        f.LeafFaces = {0};
        Q3Node node;
        // A negative child -(n+1) names leaf n: the front side (z > 0) leads to leaf 1, the room,
        // and the back side leads to leaf 0, the solid leaf.
        node.Children = {-2, -1};
        f.Nodes = {node};
        // One cluster with a one-byte row whose bit 0 is set, so cluster 0 sees itself.
        f.Vis = visLump(1, 1, {0x01});
        return f;
    }

    // A 3 x 3 patch face over vertexes `first`.. (regular grid, 32 units apart, bulging up in the middle).
    void addPatch(int32_t w = 3, int32_t h = 3)
    {
        Q3Face face;
        face.Type = 2;
        // The control points are appended after the existing vertexes, so a patch added to floor()
        // starts at vertex 4.
        face.FirstVertex = int32_t(Vertexes.size());
        face.VertexCount = w * h;
        face.Lightmap = -1;
        face.PatchSize = {w, h};
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c)
                Vertexes.push_back(vertex(float(32 * c), float(32 * r), (r == 1 && c == 1) ? 32.0f : 0.0f));
        Faces.push_back(face);
    }

    // Writes the cluster count and the row size, then the row bytes as given. The two are not
    // checked against each other, so a test can write rows larger than the lump.
    static std::vector<uint8_t> visLump(int32_t clusters, int32_t rowSize, const std::vector<uint8_t>& rows)
    {
        rt::BinaryWriter w;
        w.writeI32(clusters);
        w.writeI32(rowSize);
        for (uint8_t b : rows)
            w.writeU8(b);
        return w.bytes();
    }

    std::vector<uint8_t> bytes() const
    {
        // Lumps that have no field here stay empty and get a directory entry of length 0.
        std::array<std::vector<uint8_t>, 17> lumps;
        lumps[0].assign(Entities.begin(), Entities.end());
        lumps[0].push_back(0);
        // The name is padded with NULs to 64 bytes, so a 64-character name has no NUL. The two
        // integers after it are read back as surface flags 0 and content flags 1.
        lumps[1] = records(Shaders, [](rt::BinaryWriter& w, const std::string& s) {
            w.writeFixedString(s, 64, '\0');
            w.writeI32(0);
            w.writeI32(1);
        });
        lumps[2] = records(Planes, [](rt::BinaryWriter& w, const Q3Plane& p) {
            vec(w, p.Normal);
            w.writeF32(p.Distance);
        });
        lumps[3] = records(Nodes, [](rt::BinaryWriter& w, const Q3Node& n) {
            w.writeI32(n.Plane);
            w.writeI32(n.Children[0]);
            w.writeI32(n.Children[1]);
            for (int32_t v : n.Mins) w.writeI32(v);
            for (int32_t v : n.Maxs) w.writeI32(v);
        });
        lumps[4] = records(Leafs, [](rt::BinaryWriter& w, const Q3Leaf& l) {
            for (int32_t v : {l.Cluster, l.Area, l.Mins[0], l.Mins[1], l.Mins[2], l.Maxs[0], l.Maxs[1], l.Maxs[2],
                              l.FirstLeafFace, l.LeafFaceCount, l.FirstLeafBrush, l.LeafBrushCount})
                w.writeI32(v);
        });
        lumps[5] = records(LeafFaces, [](rt::BinaryWriter& w, int32_t v) { w.writeI32(v); });
        lumps[7] = records(Models, [](rt::BinaryWriter& w, const Q3Model& m) {
            vec(w, m.Mins);
            vec(w, m.Maxs);
            for (int32_t v : {m.FirstFace, m.FaceCount, m.FirstBrush, m.BrushCount}) w.writeI32(v);
        });
        lumps[10] = records(Vertexes, [](rt::BinaryWriter& w, const Q3Vertex& v) {
            vec(w, v.Position);
            for (float x : {v.Surface[0], v.Surface[1], v.Lightmap[0], v.Lightmap[1]}) w.writeF32(x);
            vec(w, v.Normal);
            for (uint8_t c : v.Colour) w.writeU8(c);
        });
        lumps[11] = records(MeshVerts, [](rt::BinaryWriter& w, int32_t v) { w.writeI32(v); });
        lumps[13] = records(Faces, [](rt::BinaryWriter& w, const Q3Face& f) {
            for (int32_t v : {f.Shader, f.Effect, f.Type, f.FirstVertex, f.VertexCount, f.FirstMeshVert,
                              f.MeshVertCount, f.Lightmap, f.LightmapStart[0], f.LightmapStart[1],
                              f.LightmapSize[0], f.LightmapSize[1]})
                w.writeI32(v);
            for (const QX_VECTOR3& v : {f.LightmapOrigin, f.LightmapS, f.LightmapT, f.Normal}) vec(w, v);
            w.writeI32(f.PatchSize[0]);
            w.writeI32(f.PatchSize[1]);
        });
        lumps[14] = Lighting;
        lumps[16] = Vis;
        rt::BinaryWriter out;
        out.writeFixedString("IBSP", 4);
        out.writeI32(Version);
        // The header is 4 bytes of magic, 4 of version and 17 eight-byte entries: 8 + 136 = 144,
        // where lump 0 begins.
        int32_t offset = 8 + 17 * 8;
        for (size_t i = 0; i < 17; ++i) {
            out.writeI32(Overridden[i] ? Override[i].first : offset);
            out.writeI32(Overridden[i] ? Override[i].second : int32_t(lumps[i].size()));
            offset += int32_t(lumps[i].size());
        }
        // The lumps follow each other in index order with no padding, so each offset is the sum of
        // the sizes before it.
        for (const auto& l : lumps)
            for (uint8_t b : l) out.writeU8(b);
        return out.bytes();
    }

private:
    static void vec(rt::BinaryWriter& w, const QX_VECTOR3& v) { writeVector3(w, v); }
    // Concatenates each item's encoding; an empty vector gives an empty lump.
    template <typename T, typename Write>
    static std::vector<uint8_t> records(const std::vector<T>& items, Write write)
    {
        rt::BinaryWriter w;
        for (const T& t : items) write(w, t);
        return w.bytes();
    }
};

} // namespace leveltest
