// A writer of the native model file for tests (nothing in the system writes one): fixtures of any shape,
// sections in header order or reversed, unread fields zero.
#pragma once

#include "runtime/BinaryRecord.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qxtest {

struct QxmVertex {
    float x = 0, y = 0, z = 0, nx = 0, ny = 0, nz = 0, u = 0, v = 0;
};

struct QxmGroup {
    int32_t material = -1; // stored at offset 4 and again at 0, where the actor reader takes the texture from
    int32_t firstFace = 0;
    int32_t endFace = 0;
    std::string name;
};

struct QxmMaterial {
    std::array<float, 4> ambient{}, diffuse{}, specular{}, emissive{};
    std::string texture; // up to 39 characters (the field ends in NUL)
};

struct QxmAnimation {
    std::string name;
    int32_t start = 0;
    int32_t second = 0;
};

struct QxmPositionKey {
    int32_t time = 0;
    std::array<float, 3> position{};
};

struct QxmRotationKey {
    int32_t time = 0;
    std::array<float, 4> rotation{}; // x, y, z, w
};

struct QxmBone {
    int32_t id = 0;
    std::array<float, 3> position{};
    std::array<float, 4> rotation{0, 0, 0, 1};
    std::vector<QxmPositionKey> positionKeys;
    std::vector<QxmRotationKey> rotationKeys;
    std::string name;
};

struct QxmModel {
    std::vector<QxmVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<QxmGroup> groups;
    std::vector<QxmMaterial> materials;
    std::vector<QxmAnimation> animations;
    std::vector<QxmBone> bones;
    std::vector<int32_t> vertexBones; // empty: no vertex-bone table (offset 0)
};

enum class QxmOrder { Header, Reversed };

// Header fields that a writer may set to anything, for malformed files: offset in the header and value.
struct QxmOverride {
    size_t offset = 0;
    int32_t value = 0;
};

namespace qxmdetail {

inline void fixed(rt::BinaryWriter& out, const std::string& text, size_t length)
{
    out.writeFixedString(text, length, '\0');
}

inline void section(rt::BinaryWriter& out, const QxmModel& m, int which)
{
    switch (which) {
    case 0:
        for (const QxmAnimation& a : m.animations) {
            fixed(out, a.name, 40);
            out.writeI32(a.start);
            out.writeI32(a.second);
        }
        break;
    case 1:
        for (const QxmVertex& v : m.vertices)
            for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v})
                out.writeF32(f);
        break;
    case 2:
        for (uint16_t i : m.indices)
            out.writeU16(i);
        break;
    case 3:
        for (const QxmGroup& g : m.groups) {
            out.writeI32(g.material);
            out.writeI32(g.material);
            out.writeI32(g.firstFace);
            out.writeI32(g.endFace);
            out.writeI32(0);
            fixed(out, g.name, 40);
        }
        break;
    case 4:
        for (const QxmBone& b : m.bones) {
            out.writeI32(b.id);
            out.writeI32(0);
            for (float f : b.position)
                out.writeF32(f);
            for (float f : b.rotation)
                out.writeF32(f);
            out.writeI32(int32_t(b.positionKeys.size()));
            out.writeI32(int32_t(b.rotationKeys.size()));
            for (int i = 0; i < 4; ++i)
                out.writeI32(0);
            fixed(out, b.name, 20);
            for (const QxmPositionKey& k : b.positionKeys) {
                out.writeI32(k.time);
                for (float f : k.position)
                    out.writeF32(f);
            }
            for (const QxmRotationKey& k : b.rotationKeys) {
                out.writeI32(k.time);
                for (float f : k.rotation)
                    out.writeF32(f);
            }
        }
        break;
    case 5:
        for (int32_t b : m.vertexBones)
            out.writeI32(b);
        break;
    default:
        for (const QxmMaterial& mat : m.materials) {
            for (const auto* c : {&mat.ambient, &mat.diffuse, &mat.specular, &mat.emissive})
                for (float f : *c)
                    out.writeF32(f);
            out.writeI32(0);
            fixed(out, mat.texture, 40);
        }
        break;
    }
}

inline void putI32(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    for (size_t k = 0; k < 4; ++k)
        bytes.at(at + k) = uint8_t(uint32_t(value) >> (8 * k));
}

} // namespace qxmdetail

// The file's bytes: the 84-byte header, then the sections (animations, vertices, indices, groups, bones,
// vertex bones, materials in header order, or the other way round), each where the header says.
inline std::vector<uint8_t> writeQxm(const QxmModel& m, QxmOrder order = QxmOrder::Header,
                                     const std::vector<QxmOverride>& overrides = {})
{
    rt::BinaryWriter out;
    for (int i = 0; i < 21; ++i)
        out.writeI32(0);
    // Header offsets of each section's count and offset (the vertex-bone table has only an offset).
    const size_t countAt[7] = {16, 24, 32, 40, 48, 0, 60};
    const size_t offsetAt[7] = {20, 28, 36, 44, 52, 56, 64};
    const size_t counts[7] = {m.animations.size(), m.vertices.size(),    m.indices.size(),  m.groups.size(),
                              m.bones.size(),      m.vertexBones.size(), m.materials.size()};
    std::vector<size_t> offsets(7, 0);
    for (int k = 0; k < 7; ++k) {
        const int which = order == QxmOrder::Header ? k : 6 - k;
        if (which == 5 && m.vertexBones.empty()) continue;
        offsets[size_t(which)] = out.size();
        qxmdetail::section(out, m, which);
    }
    std::vector<uint8_t> bytes = out.bytes();
    for (int k = 0; k < 7; ++k) {
        if (countAt[k] != 0) qxmdetail::putI32(bytes, countAt[k], int32_t(counts[k]));
        qxmdetail::putI32(bytes, offsetAt[k], int32_t(offsets[size_t(k)]));
    }
    for (const QxmOverride& o : overrides)
        qxmdetail::putI32(bytes, o.offset, o.value);
    return bytes;
}

} // namespace qxtest
