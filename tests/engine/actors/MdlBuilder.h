// Builds small studio model files in memory: two bones, one animated sequence, a textured quad, a hit box
// and an attachment, with the offsets of every section kept for the malformed-file cases.
#pragma once

#include "runtime/BinaryRecord.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace actortest {

// Set the knobs before build(). build() fills the offset fields so tests can corrupt a section at
// a known position.
struct MdlBuilder {
    // Knobs of the model.
    int32_t textureFlags = 0;
    // When false, no texture section is written and the header's texture count and offset stay 0.
    bool internalTextures = true;
    // Every sequence shares one animation block; the first is named idle, the rest Walk_Fast.
    int32_t sequences = 1;
    // Offsets of the sections, filled by build().
    size_t bones = 0, controllers = 0, hitBoxes = 0, sequenceTable = 0, groups = 0, textures = 0, pixels = 0;
    size_t bodyParts = 0, subModels = 0, meshes = 0, vertices = 0, vertexBones = 0, normals = 0, normalBones = 0;
    size_t commands = 0, attachments = 0, animation = 0;

    static constexpr int32_t kBones = 2;
    static constexpr int32_t kVertices = 4;

    std::vector<uint8_t> build()
    {
        rt::BinaryWriter w;
        // The 244 header bytes are reserved as zeros and patched at the end, once every offset is
        // known.
        w.bytes().assign(244, 0);
        bones = w.size();
        // A bone record is 112 bytes: 32-byte name, parent, flags, six controller indices of -1,
        // six values, six scales. Bone 1 hangs from bone 0, 10 along x.
        bone(w, "root", -1, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 0.01f, 0.01f, 0.01f});
        bone(w, "Bip01 Arm", 0, {10, 0, 0, 0, 0, 0}, {1, 1, 1, 0.01f, 0.01f, 0.01f});
        w.writeFixedString("", 112, '\0'); // what follows the bone table
        controllers = w.size();
        // The header's controller count is 0, so the controller offset equals the hit box offset.
        hitBoxes = w.size();
        // One hit box on bone 1, group 0, spanning -5 to 5 on each axis.
        w.writeI32(1); // bone
        w.writeI32(0);
        for (float f : {-5.f, -5.f, -5.f, 5.f, 5.f, 5.f}) w.writeF32(f);
        animation = w.size();
        // Per bone six channel offsets; bone 1 animates position x and rotation z.
        for (int i = 0; i < 6; ++i) w.writeU16(0);
        // Each bone's six 16-bit channel offsets count from that bone's own record, and 0 means no
        // data. Bone 1's position-x data lands 24 bytes after its record (12 for its own record,
        // 12 for the spare), and rotation z at 34.
        const size_t bone1 = w.size();
        for (int i = 0; i < 6; ++i) w.writeU16(0);
        for (int i = 0; i < 6; ++i) w.writeU16(0); // the record of the spare bone entry
        const size_t posX = w.size();
        // Runs: (valid 2, total 3) 4 8, then (1, 1) 20.
        for (int v : {0x0302, 4, 8, 0x0101, 20}) w.writeI16(int16_t(v));
        const size_t rotZ = w.size();
        // Rotation z has one run of three frames holding the single value 100, then a run of one
        // frame holding 100.
        for (int v : {0x0301, 100, 0x0101, 100}) w.writeI16(int16_t(v));
        patch16(w, bone1 + 0, uint16_t(posX - bone1));
        // Byte 0 of the record is the first channel (position x); byte 10 is the sixth (rotation
        // z).
        patch16(w, bone1 + 10, uint16_t(rotZ - bone1));
        sequenceTable = w.size();
        for (int32_t s = 0; s < sequences; ++s) sequence(w, s == 0 ? "idle" : "Walk_Fast", 3, 10.0f, int32_t(animation));
        groups = w.size();
        w.writeFixedString("default", 32, '\0');
        w.writeFixedString("", 64, '\0');
        w.writeI32(0);
        w.writeI32(0);
        if (internalTextures) {
            textures = w.size();
            w.writeFixedString("skin.bmp", 64, '\0');
            w.writeI32(textureFlags);
            w.writeI32(4);
            w.writeI32(4);
            // The offset field takes four bytes itself, so the pixels begin right after it.
            pixels = w.size() + 4;
            w.writeI32(int32_t(pixels));
            // 4 x 4 pixels alternating palette indices 0 and 1.
            for (int i = 0; i < 16; ++i) w.writeU8(uint8_t(i % 2));
            // 256 palette entries of three bytes: entry 0 sets only its second byte, entry 1 only
            // its first, and the rest are zero.
            for (int p = 0; p < 256; ++p) {
                w.writeU8(p == 1 ? 255 : 0);
                w.writeU8(p == 0 ? 255 : 0);
                w.writeU8(0);
            }
        }
        vertices = w.size();
        // Four corners of an 8 x 8 square in the z = 0 plane, each weighted to bone 1, with one
        // normal (0, 0, -1) also on bone 1.
        for (float f : {-4.f, -4.f, 0.f, -4.f, 4.f, 0.f, 4.f, -4.f, 0.f, 4.f, 4.f, 0.f}) w.writeF32(f);
        vertexBones = w.size();
        for (int i = 0; i < kVertices; ++i) w.writeU8(1);
        normals = w.size();
        for (float f : {0.f, 0.f, -1.f}) w.writeF32(f);
        normalBones = w.size();
        w.writeU8(1);
        commands = w.size();
        w.writeI16(4); // a strip of four corners: two triangles
        // Each corner is a vertex index, normal index 0, then coordinates on the 4 x 4 texture;
        // four corners in one strip make two triangles.
        const int16_t corners[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 4}, {2, 0, 4, 0}, {3, 0, 4, 4}};
        for (const auto& c : corners)
            for (int16_t v : c) w.writeI16(v);
        // A zero count ends the command list.
        w.writeI16(0);
        meshes = w.size();
        // Mesh: two triangles, command offset, skin 0, one normal, normal offset.
        for (int32_t v : {2, int32_t(commands), 0, 1, int32_t(normals)}) w.writeI32(v);
        subModels = w.size();
        w.writeFixedString("quad", 64, '\0');
        w.writeI32(0);
        w.writeF32(8);
        // After name, type 0 and radius 8 come one mesh, four vertices and one normal, with their
        // bone and data offsets, then no groups.
        for (int32_t v : {1, int32_t(meshes), kVertices, int32_t(vertexBones), int32_t(vertices), 1,
                          int32_t(normalBones), int32_t(normals), 0, 0})
            w.writeI32(v);
        bodyParts = w.size();
        w.writeFixedString("body", 64, '\0');
        // One body part holding one model with base 1.
        for (int32_t v : {1, 1, int32_t(subModels)}) w.writeI32(v);
        attachments = w.size();
        w.writeFixedString("hand", 32, '\0');
        w.writeI32(0);
        w.writeI32(1); // bone
        for (float f : {0.f, 0.f, 2.f}) w.writeF32(f); // origin
        for (int i = 0; i < 9; ++i) w.writeF32(0);     // axes left at zero

        std::vector<uint8_t>& b = w.bytes();
        std::memcpy(b.data(), "IDST", 4);
        put(b, 4, 10);
        // Position 72 receives the full file length, known only after every section is appended.
        put(b, 72, int32_t(b.size()));
        // Pairs of header position and value: counts and offsets of bones, controllers (none), hit
        // boxes, sequences, groups, textures, body parts and attachments.
        const int32_t header[][2] = {{140, kBones}, {144, int32_t(bones)}, {148, 0}, {152, int32_t(controllers)},
            {156, 1}, {160, int32_t(hitBoxes)}, {164, sequences}, {168, int32_t(sequenceTable)}, {172, 1},
            {176, int32_t(groups)}, {180, internalTextures ? 1 : 0}, {184, int32_t(textures)}, {204, 1},
            {208, int32_t(bodyParts)}, {212, 1}, {216, int32_t(attachments)}};
        for (const auto& h : header) put(b, size_t(h[0]), h[1]);
        return b;
    }

    // Writes v little-endian over four existing bytes, so at + 3 must lie inside b;
    // sharedRecordsModel uses it for its header too.
    static void put(std::vector<uint8_t>& b, size_t at, int32_t v)
    {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
    }

private:
    // Little-endian 16-bit patch over two bytes already written.
    static void patch16(rt::BinaryWriter& w, size_t at, uint16_t v)
    {
        w.bytes()[at] = uint8_t(v);
        w.bytes()[at + 1] = uint8_t(v >> 8);
    }

    static void bone(rt::BinaryWriter& w, const std::string& name, int32_t parent, const std::vector<float>& values,
                     const std::vector<float>& scales)
    {
        w.writeFixedString(name, 32, '\0');
        w.writeI32(parent);
        w.writeI32(0);
        for (int i = 0; i < 6; ++i) w.writeI32(-1);
        for (float v : values) w.writeF32(v);
        for (float s : scales) w.writeF32(s);
    }

    static void sequence(rt::BinaryWriter& w, const std::string& label, int32_t frames, float fps, int32_t anim)
    {
        const size_t start = w.size();
        w.writeFixedString(label, 32, '\0');
        w.writeF32(fps);
        // Each sequence record is 176 bytes. resize zero-fills the rest after label and fps, then
        // frames, animation offset and group are patched at fixed positions from the record start.
        w.bytes().resize(start + 176, 0);
        auto at = [&](size_t off, int32_t v) { put(w.bytes(), start + off, v); };
        at(56, frames);
        at(124, anim); // animation offset
        at(156, 0);    // group
    }
};

// A model whose `parts` body parts all name the same `models` sub-models of `vertices` vertices, which all name
// the same `meshes` meshes, each of them claiming `triangles` triangles (as many as the file could hold when
// negative) and sharing one strip of `corners` corners.
inline std::vector<uint8_t> sharedRecordsModel(int32_t parts, int32_t models, int32_t meshes, int32_t vertices = 1,
                                               int32_t corners = 3, int32_t triangles = -1)
{
    // After the header come one bone, one vertex and its bone byte, one normal and its bone byte,
    // and a strip of zeroed corners. The mesh, model and part tables follow, and every entry in
    // each table points at those same records.
    rt::BinaryWriter w;
    w.bytes().assign(244, 0);
    const size_t bone = w.size();
    w.writeFixedString("root", 32, '\0');
    w.writeI32(-1);
    w.writeI32(0);
    for (int i = 0; i < 6; ++i) w.writeI32(-1);
    for (int i = 0; i < 12; ++i) w.writeF32(i < 6 ? 0.0f : 1.0f);
    const size_t vertex = w.size();
    for (float f : {1.0f, 2.0f, 3.0f}) w.writeF32(f);
    const size_t vertexBone = w.size();
    w.writeU8(0);
    const size_t normal = w.size();
    for (float f : {0.0f, 0.0f, 1.0f}) w.writeF32(f);
    const size_t normalBone = w.size();
    w.writeU8(0);
    const size_t commands = w.size();
    w.writeI16(int16_t(corners));
    for (int32_t i = 0; i < 4 * corners; ++i) w.writeI16(0);
    w.writeI16(0);
    const size_t meshTable = w.size();
    const size_t modelTable = meshTable + 20 * size_t(meshes);
    const size_t partTable = modelTable + 112 * size_t(models);
    // The default triangle count is the file length / 8. With one part, model and mesh and three
    // corners, the mesh table starts at 410, models at 430 and parts at 542, ending at 618, so 618
    // / 8 = 77 triangles.
    if (triangles < 0) triangles = int32_t((partTable + 76 * size_t(parts)) / 8);
    for (int32_t k = 0; k < meshes; ++k) {
        for (int32_t v : {triangles, int32_t(commands), 0, 1, int32_t(normal)}) w.writeI32(v);
    }
    for (int32_t j = 0; j < models; ++j) {
        w.writeFixedString("shared", 64, '\0');
        w.writeI32(0);
        w.writeF32(4.0f);
        for (int32_t v : {meshes, int32_t(meshTable), vertices, int32_t(vertexBone), int32_t(vertex), 1,
                          int32_t(normalBone), int32_t(normal), 0, 0})
            w.writeI32(v);
    }
    for (int32_t i = 0; i < parts; ++i) {
        w.writeFixedString("part", 64, '\0');
        for (int32_t v : {models, 1, int32_t(modelTable)}) w.writeI32(v);
    }
    std::vector<uint8_t>& b = w.bytes();
    std::memcpy(b.data(), "IDST", 4);
    MdlBuilder::put(b, 4, 10);
    // Only the bone count and offset and the part count and offset are set; every other header
    // field stays zero.
    for (const auto& [at, v] : {std::pair{140, 1}, {144, int32_t(bone)}, {204, parts}, {208, int32_t(partTable)}})
        MdlBuilder::put(b, size_t(at), v);
    return b;
}

} // namespace actortest
