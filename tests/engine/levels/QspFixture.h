// A QSP level writer for fixtures (the engine has none): records laid out after the 100-byte header.
#pragma once

#include "engine/core/VectorRecord.h"
#include "engine/levels/QspLevel.h"
#include "runtime/BinaryRecord.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace leveltest {

using namespace qx;

// The fields hold each lump's records. bytes() lays out lumps 0 to 11 in index order after the
// header, then the page data. Lumps 8 and 10 are never filled, so they are written as entries with
// a count of 0.
struct QspFixture {
    std::vector<std::string> Textures{"fixture_wall"};
    std::vector<QspNode> Nodes;
    std::vector<QspLeaf> Leaves;
    std::vector<QspPlane> Planes;
    std::vector<std::vector<uint8_t>> Pages; // each written with factors (256, 256, 2) unless PageBytes says
    // Only the first written factor comes from this, as PageBytes / 512; the page's own bytes keep
    // their length. With 512 * 100, a record declares 100 x 256 x 2 = 51,200 bytes.
    int32_t PageBytes = int32_t(kQspPageBytes);
    std::optional<std::array<int32_t, 3>> Factors; // written for every page instead, when set
    std::vector<QspFace> Faces;
    std::vector<gfx::NormalVertex> Vertices;
    std::vector<uint16_t> Indices;
    std::vector<uint8_t> Visibility;
    std::vector<int32_t> LeafFaces;
    // Lump entries written instead of the computed ones.
    std::array<std::pair<int32_t, int32_t>, 12> Override{};
    // Entry i comes from Override[i] only where this is true. The running offset still advances by
    // the real lump size, so the entries after an overridden one stay right.
    std::array<bool, 12> Overridden{};

    // The normal points up. The first texture pair follows x and z at one repeat per 64 units, so
    // (64, 0, -64) gives 1, -1. The second pair sits at 0.5, 0.5 on the lightmap page.
    static gfx::NormalVertex vertex(float x, float y, float z)
    {
        gfx::NormalVertex v{};
        v.x = x;
        v.y = y;
        v.z = z;
        v.ny = 1;
        v.tu1 = x / 64;
        v.tv1 = z / 64;
        v.tu2 = 0.5f;
        v.tv2 = 0.5f;
        return v;
    }

    // Count, first index and texture go in Fields 2, 4 and 6, where QspFace's indexCount,
    // firstIndex and texture read them back.
    static QspFace face(int16_t first, int16_t count, int16_t texture)
    {
        QspFace f;
        f.Fields[2] = count;
        f.Fields[4] = first;
        f.Fields[6] = texture;
        return f;
    }

    // A quad floor (face 0) in world Y 0, and 20 leaves: leaf 1 is in front of the one node's plane
    // (file-axis Z below 0, world Y above 0) and sees leaves 17 and 19 (row 00 02 05); leaf 17 lists face 0.
    static QspFixture floor()
    {
        QspFixture q;
        q.Vertices = {vertex(-64, 0, -64), vertex(64, 0, -64), vertex(64, 0, 64), vertex(-64, 0, 64)};
        q.Indices = {0, 1, 2, 0, 2, 3};
        q.Faces = {face(0, 6, 0)};
        q.LeafFaces = {0};
        // Leaves start with zero counts, first leaf faces and offsets; only those below are
        // changed.
        q.Leaves.resize(20);
        q.Leaves[1].VisOffset = 0;
        q.Leaves[17].LeafFaceCount = 1;
        q.Leaves[19].LeafFaceCount = 0;
        // A zero byte is followed by a count of bytes to skip, eight leaves each. So 00 02 passes
        // leaves 1 to 16, and 05 sets bits 0 and 2, which are leaves 17 and 19.
        q.Visibility = {0x00, 0x02, 0x05};
        q.Planes = {{{0, 0, -1}, 0}};
        // Negative children name leaves as -(leaf + 1).
        QspNode n;
        n.Front = -2; // leaf 1
        n.Back = -1;  // leaf 0
        q.Nodes = {n};
        // One full page of 0xff bytes, as long as the default first factor declares.
        q.Pages = {std::vector<uint8_t>(kQspPageBytes, 0xff)};
        return q;
    }

    std::vector<uint8_t> bytes() const
    {
        // Each lump is written into w, then moved into lumps by take, which leaves w empty for the
        // next one.
        std::array<std::vector<uint8_t>, 12> lumps;
        std::array<int32_t, 12> counts{};
        rt::BinaryWriter w;
        for (const std::string& t : Textures) {
            // A texture record is a 16-bit length, the name without a terminator, then six zero
            // bytes.
            w.writeU16(uint16_t(t.size()));
            w.writeFixedString(t, t.size());
            w.writeI32(0);
            w.writeI16(0);
        }
        lumps[0] = take(w);
        counts[0] = int32_t(Textures.size());
        for (const QspNode& n : Nodes) {
            // 24 unused bytes come before the back child, front child and plane, making a 36-byte
            // record.
            for (int k = 0; k < 24; ++k) w.writeU8(0);
            w.writeI32(n.Back);
            w.writeI32(n.Front);
            w.writeI32(n.Plane);
        }
        lumps[1] = take(w);
        counts[1] = int32_t(Nodes.size());
        for (const QspLeaf& l : Leaves) {
            // A leaf record is 42 zero bytes, then the face count, first leaf face and visibility
            // offset, with zero 16-bit fields between them: 54 bytes in all.
            for (int k = 0; k < 42; ++k) w.writeU8(0);
            w.writeI16(l.LeafFaceCount);
            w.writeI16(0);
            w.writeI16(l.FirstLeafFace);
            w.writeI16(0);
            w.writeI32(l.VisOffset);
        }
        lumps[2] = take(w);
        counts[2] = int32_t(Leaves.size());
        for (const QspPlane& p : Planes) {
            writeVector3(w, p.Normal);
            w.writeF32(p.Distance);
        }
        lumps[3] = take(w);
        counts[3] = int32_t(Planes.size());
        for (const QspFace& f : Faces)
            for (int16_t v : f.Fields) w.writeI16(v);
        lumps[5] = take(w);
        counts[5] = int32_t(Faces.size());
        for (const gfx::NormalVertex& v : Vertices)
            for (float x : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.tu1, v.tv1, v.tu2, v.tv2}) w.writeF32(x);
        lumps[6] = take(w);
        counts[6] = int32_t(Vertices.size());
        for (uint16_t i : Indices) w.writeU16(i);
        lumps[7] = take(w);
        counts[7] = int32_t(Indices.size());
        // Visibility goes in as raw bytes, so its count is its byte length.
        lumps[9] = Visibility;
        counts[9] = int32_t(Visibility.size());
        for (int32_t lf : LeafFaces) w.writeI32(lf);
        lumps[11] = take(w);
        counts[11] = int32_t(LeafFaces.size());
        // Pages follow every lump; the lightmap records (lump 4) point at them.
        size_t end = 100;
        for (const auto& l : lumps) end += l.size();
        // Lump 4 is still unwritten here, so its own 14 bytes per record (4 + 4 + 2 + 4) are added
        // ahead of time. With one page, the page data starts at 100 plus every other lump plus 14.
        end += 14 * Pages.size();
        for (size_t i = 0; i < Pages.size(); ++i) {
            // Every page gets the same factors: Factors when set, otherwise PageBytes / 512, 256
            // and 2.
            const std::array<int32_t, 3> factors = Factors.value_or(std::array<int32_t, 3>{PageBytes / 512, 256, 2});
            w.writeI32(factors[0]);
            w.writeI32(factors[1]);
            w.writeI16(int16_t(factors[2]));
            // The page offset is absolute from the start of the file.
            w.writeI32(int32_t(end));
            end += Pages[i].size();
        }
        lumps[4] = take(w);
        counts[4] = int32_t(Pages.size());
        rt::BinaryWriter out;
        // 4 magic bytes plus 12 entries of 8 bytes make exactly 100, so the padding loop below
        // adds bytes only if the header comes out shorter.
        out.writeFixedString("QBSP", 4);
        // Offsets accumulate in index order, the same order the lumps are appended below, so an
        // empty lump gets the offset of the next one.
        int32_t offset = 100;
        for (size_t i = 0; i < 12; ++i) {
            out.writeI32(Overridden[i] ? Override[i].first : offset);
            out.writeI32(Overridden[i] ? Override[i].second : counts[i]);
            offset += int32_t(lumps[i].size());
        }
        while (out.bytes().size() < 100) out.writeU8(0);
        for (const auto& l : lumps)
            for (uint8_t b : l) out.writeU8(b);
        for (const auto& p : Pages)
            for (uint8_t b : p) out.writeU8(b);
        return out.bytes();
    }

private:
    // Copies out the bytes and replaces the writer, so the next lump is written from zero.
    static std::vector<uint8_t> take(rt::BinaryWriter& w)
    {
        std::vector<uint8_t> b = w.bytes();
        w = rt::BinaryWriter{};
        return b;
    }
};

} // namespace leveltest
