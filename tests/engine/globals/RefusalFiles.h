// Small files each reader's load refuses: counts or names that ask far more than the file's size allows.
#pragma once

#include "tests/engine/actors/MdlBuilder.h"
#include "tests/engine/formats/SectorTestSupport.h"
#include "tests/engine/actors/QuakeModelBuilder.h"
#include "tests/engine/levels/LevelTestSupport.h"
#include "tests/engine/levels/QspFixture.h"
#include "tests/engine/levels/Quake3Fixture.h"
#include "tests/support/OneColourPng.h"
#include "tests/support/QxmWriter.h"
#include "tests/support/XFileFixtures.h"

#include "engine/formats/QxoChunks.h"
#include "engine/landscape/LandscapeDataFile.h"
#include "engine/formats/QxoWriter.h"
#include "runtime/BinaryRecord.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace refusaltest {

using Bytes = std::vector<uint8_t>;

inline std::string writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

inline std::string writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

inline std::string repeated(const std::string& s, int n)
{
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
}

// `count` names of images that lie nowhere, each spelt differently.
inline std::vector<std::string> missingNames(int count, const std::string& stem)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(stem + std::to_string(i) + ".tga");
    return names;
}

// An MD3 model of one surface naming the shaders given.
inline Bytes md3Model(const std::vector<std::string>& shaders)
{
    return actortest::buildMd3(1, 0, 1, true, shaders);
}

// An MD2 model whose texture coordinates, triangles and frames all read the same `body` bytes of zeros.
inline Bytes md2SharedBytes(int32_t body)
{
    constexpr int32_t frameSize = 44; // one vertex
    rt::BinaryWriter out;
    out.writeFixedString("IDP2", 4);
    for (int32_t v : {8, 64, 64, frameSize, 0, 1, body / 4, body / 12, 0, body / frameSize, 68, 68, 68, 68,
                      68 + body, 68 + body})
        out.writeI32(v);
    Bytes bytes = out.bytes();
    bytes.resize(68 + size_t(body), 0);
    return bytes;
}


// A triangle whose material list names one material `names` times: an engine material per name.
inline std::string xMaterialNamesText(int names)
{
    return "xof 0303txt 0032\nMaterial M { 1;0;0;1;; 5; 0;0;0;; 0;0;0;; }\n"
           "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { " +
           std::to_string(names) + "; 1; 0;; " + repeated("{M}", names) + " } }\n";
}

// The same in the binary form.
inline Bytes xMaterialNamesBinary(int names)
{
    qxtest::XBinaryWriter w;
    w.name("Material").name("M").open().floats({1, 0, 0, 1, 5, 0, 0, 0, 0, 0, 0}).close();
    w.name("Mesh").open().ints({3}).floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).ints({1, 3, 0, 1, 2});
    w.name("MeshMaterialList").open().ints({uint32_t(names), 1, 0});
    for (int i = 0; i < names; ++i) w.open().name("M").close();
    w.close().close();
    return w.bytes;
}

// A triangle whose one material list holds `materials` materials, each naming its own missing texture.
inline std::string xTextureNamesText(int materials)
{
    std::string list;
    for (int i = 0; i < materials; ++i)
        list += "Material { 1;0;0;1;; 5; 0;0;0;; 0;0;0;; TextureFilename { \"skin_" + std::to_string(i) +
                ".png\"; } }\n";
    return "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { " +
           std::to_string(materials) + "; 1; 0;; " + list + " } }\n";
}

// `frames` empty frames: as many meshes of the table in a hierarchy.
inline std::string xFramesText(int frames) { return "xof 0303txt 0032\n" + repeated("Frame{}", frames); }

// One track of 2000 keys named by its animation set `names` times.
inline std::string xSharedTrackText(int names)
{
    std::string keys;
    for (int k = 0; k < 2000; ++k) keys += (k ? ", " : "") + std::to_string(k) + ";3;1.0,2.0,3.0;;";
    return "xof 0303txt 0032\nFrame Hip{}\nAnimation Shared{{Hip}AnimationKey{2;2000;" + keys + ";}}\n" +
           "AnimationSet Walk{" + repeated("{Shared}", names) + "}\n";
}

// A native model of one triangle and `materials` materials, each naming its own missing texture.
inline Bytes qxmMissingTextures(int materials)
{
    qxtest::QxmModel m;
    m.vertices = {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 2, 0, 0, 0, 1, 0, 1}};
    m.indices = {0, 1, 2};
    m.groups = {{0, 0, 1, "g"}};
    for (int i = 0; i < materials; ++i) {
        qxtest::QxmMaterial mat;
        mat.diffuse = {1, 0.5f, 0.25f, 1};
        mat.texture = "skin_" + std::to_string(i) + ".tga";
        m.materials.push_back(mat);
    }
    m.animations = {{"idle", 0, 1}};
    qxtest::QxmBone root;
    root.name = "root";
    m.bones = {root};
    m.vertexBones = {0, 0, 0};
    return qxtest::writeQxm(m);
}

// 3D Studio: one chunk with its body already encoded.
inline Bytes chunk3ds(uint16_t id, const Bytes& body)
{
    rt::BinaryWriter out;
    out.writeU16(id);
    out.writeU32(uint32_t(body.size() + 6));
    out.writeBytes(body);
    return out.bytes();
}

// `materials` materials, then a triangle whose face list holds `searches` groups naming a material none of
// them has, so that each searches them all.
inline Bytes searching3ds(int32_t materials, int32_t searches)
{
    Bytes editor;
    for (int32_t m = 0; m < materials; ++m) {
        const Bytes material = chunk3ds(0xAFFF, chunk3ds(0xA000, {'m', uint8_t('a' + m % 26), 0}));
        editor.insert(editor.end(), material.begin(), material.end());
    }
    rt::BinaryWriter vertices;
    vertices.writeU16(3);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 2.f}) vertices.writeF32(f);
    rt::BinaryWriter faces;
    faces.writeU16(1);
    for (uint16_t v : {0, 1, 2, 0}) faces.writeU16(v);
    for (int32_t s = 0; s < searches; ++s) faces.writeBytes(chunk3ds(0x4130, {'z', 0, 0, 0}));
    Bytes mesh = chunk3ds(0x4110, vertices.bytes());
    const Bytes faceChunk = chunk3ds(0x4120, faces.bytes());
    mesh.insert(mesh.end(), faceChunk.begin(), faceChunk.end());
    Bytes object{'o', 0};
    const Bytes triangles = chunk3ds(0x4100, mesh);
    object.insert(object.end(), triangles.begin(), triangles.end());
    const Bytes objectChunk = chunk3ds(0x4000, object);
    editor.insert(editor.end(), objectChunk.begin(), objectChunk.end());
    return chunk3ds(0x4D4D, chunk3ds(0x3D3D, editor));
}

// `materials` materials each with a texture map naming its own missing image, and a triangle using the first.
inline Bytes textureNames3ds(int32_t materials)
{
    Bytes editor;
    for (int32_t m = 0; m < materials; ++m) {
        const std::string id = std::to_string(m);
        Bytes id0(id.begin(), id.end());
        id0.push_back(0);
        Bytes body = chunk3ds(0xA000, id0);
        const std::string image = "map_" + id + ".bmp";
        Bytes file(image.begin(), image.end());
        file.push_back(0);
        const Bytes map = chunk3ds(0xA200, chunk3ds(0xA300, file));
        body.insert(body.end(), map.begin(), map.end());
        const Bytes material = chunk3ds(0xAFFF, body);
        editor.insert(editor.end(), material.begin(), material.end());
    }
    rt::BinaryWriter vertices;
    vertices.writeU16(3);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 2.f}) vertices.writeF32(f);
    rt::BinaryWriter faces;
    faces.writeU16(1);
    for (uint16_t v : {0, 1, 2, 0}) faces.writeU16(v);
    faces.writeBytes(chunk3ds(0x4130, {'0', 0, 1, 0, 0, 0}));
    Bytes mesh = chunk3ds(0x4110, vertices.bytes());
    const Bytes faceChunk = chunk3ds(0x4120, faces.bytes());
    mesh.insert(mesh.end(), faceChunk.begin(), faceChunk.end());
    Bytes object{'o', 0};
    const Bytes triangles = chunk3ds(0x4100, mesh);
    object.insert(object.end(), triangles.begin(), triangles.end());
    const Bytes objectChunk = chunk3ds(0x4000, object);
    editor.insert(editor.end(), objectChunk.begin(), objectChunk.end());
    return chunk3ds(0x4D4D, chunk3ds(0x3D3D, editor));
}

// MilkShape text: `count` meshes named alike, then as many materials whose maps name no file: every map is
// compared with every mesh name.
inline std::string milkshapePairs(int32_t count)
{
    std::string text = "Meshes: " + std::to_string(count) + "\n";
    for (int32_t i = 0; i < count; ++i) text += "\"mesh\" 0 0\n1\n0 1 2 3 0 0 -1\n0\n0\n";
    text += "Materials: " + std::to_string(count) + "\n";
    for (int32_t i = 0; i < count; ++i) text += "\"m\"\n\n\n\n\n\n\n\"no_mesh_map\"\n\n";
    return text;
}

// VRML: `count` spheres of a few words each, every one a sphere mesh of its own.
inline std::string vrmlSpheres(int32_t count)
{
    std::string text = "#VRML V2.0 utf8\n";
    for (int32_t i = 0; i < count; ++i)
        text += "DEF S" + std::to_string(i) + " Transform {\n translation 1 2 3\n material { }\n"
                " geometry Sphere { radius 1 }\n}\n";
    return text;
}

// An object container of one mesh run whose face-group count comes `repeats` times, each making 32768 groups.
inline Bytes qxoRepeatedGroupCounts(int32_t repeats)
{
    qx::QxoWriter w;
    w.beginChunk(qx::CHUNK_MESH);
    w.beginChunk(qx::CHUNK_MESHNAME);
    w.out().writeFixedString("Many", 32);
    w.beginChunk(qx::CHUNK_NBVERTEX);
    w.out().writeI32(3);
    w.beginChunk(qx::CHUNK_VERTEX);
    for (int32_t v = 0; v <= 3; ++v)
        for (int k = 0; k < 10; ++k) w.out().writeF32(float(v * 10 + k));
    for (int32_t r = 0; r < repeats; ++r) {
        w.beginChunk(qx::CHUNK_NBFACE);
        w.out().writeI16(r + 1 == repeats ? 1 : 32767);
    }
    w.beginChunk(qx::CHUNK_ENDMESH);
    return w.finish(true);
}

// Quake 3: the floor and `faces` more faces that all name one run of `run` meshverts.
inline Bytes quake3SharedRun(int32_t faces, int32_t run)
{
    leveltest::Q3Fixture f = leveltest::Q3Fixture::floor();
    f.Lighting.clear();
    f.Faces[0].Lightmap = -1;
    f.MeshVerts.clear();
    for (int32_t k = 0; k < run; ++k) f.MeshVerts.push_back(std::array<int32_t, 6>{0, 1, 2, 0, 2, 3}[size_t(k % 6)]);
    f.Faces[0].MeshVertCount = run;
    for (int32_t i = 0; i < faces; ++i) f.Faces.push_back(f.Faces[0]);
    return f.bytes();
}

// QSP: the floor and `faces` more faces naming one run of `run` indices.
inline Bytes qspSharedIndices(int32_t faces, int16_t run)
{
    leveltest::QspFixture q = leveltest::QspFixture::floor();
    q.Pages.clear();
    q.Indices.assign(size_t(run), 0);
    q.Faces[0] = leveltest::QspFixture::face(0, run, 0);
    for (int32_t i = 0; i < faces; ++i) q.Faces.push_back(q.Faces[0]);
    return q.bytes();
}

// Half-Life: the room with `extra` more floors whose lightmaps all read the first floor's luxels.
inline Bytes halfLifeSharedLuxels(int32_t extra)
{
    leveltest::BspFixture b = leveltest::roomFixture();
    b.TexInfo[0].S = {7, 0, 0};
    b.TexInfo[0].T = {0, 7, 0};
    b.Lighting.resize(58 * 58 * 3, 90);
    for (int32_t i = 0; i < extra; ++i) {
        leveltest::HlFace f = b.Faces[0];
        f.FirstSurfEdge = int32_t(b.SurfEdges.size());
        for (int32_t k = 0; k < 4; ++k) b.SurfEdges.push_back(b.SurfEdges[size_t(k)]);
        b.Faces.push_back(f);
    }
    return b.bytes();
}

// A sector data file of `floors` floors, each with a texture name of its own: a lookup per name.
inline Bytes sectorFloors(int32_t floors)
{
    sectortest::FileBuilder f;
    f.list(1); // walls
    f.floats({0, 64, 32, 0, 48, 8, 0, 0, 2, 3, 7});
    f.w.writeCountedString("wall.bmp");
    f.i32(20);
    f.floats({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f});
    f.list(floors);
    for (int32_t i = 0; i < floors; ++i) {
        f.floats({float(i), 0, 64, 32, 0, 1, 1, 0});
        f.w.writeCountedString("floor_" + std::to_string(i) + ".bmp");
        f.i32(10);
        f.floats({0, 0, 0, 0, 0, 0, 0, 0});
    }
    for (int k = 0; k < 3; ++k) f.unsized(); // no ceilings, triangles or obliques
    for (int32_t count : {1, floors, 0, 0, 0}) f.i32(count);
    f.list(3);
    f.sector(0, 0, 0, "", 0, 0, 0, 0, 0);
    f.sector(5, 6, 7, "sec.bmp", -1, -1, 10, 64, 64);
    f.sector(0, 0, 0, "", 0, 0, 20, 1, 1);
    f.i32(2);
    f.list(1);
    f.sector(1, 2, 3, "spare", 5, 6, 7, 8, 9);
    f.i32(1);
    f.i32(0);
    f.list(2);
    f.i32(0);
    f.i32(1);
    return f.bytes();
}

// A shader script of nothing but empty lines: each line is indexed.
inline std::string emptyLines(int32_t lines) { return std::string(size_t(lines), '\n'); }

// A shader script's texture table of `count` images that lie nowhere.
inline std::string textureTable(int32_t count)
{
    std::string text = "TEXTURES " + std::to_string(count) + "\n";
    for (int32_t i = 0; i < count; ++i) text += "missing/t" + std::to_string(i) + ".tga > T" + std::to_string(i) + "\n";
    return text;
}

// A landscape data record of a grid of `chunks` x `chunks` chunks of `side` vertices a side with their normals,
// of which the file holds only the head: what it leaves out reads as zeros.
inline Bytes terrainDataHead(int32_t chunks, int32_t side)
{
    rt::BinaryWriter out;
    out.writeFixedString("TERR", 4);
    out.writeI32(chunks);
    out.writeI32(chunks);
    for (int32_t i = 0; i < chunks * chunks; ++i)
        for (float f : {float(i), 0.0f, 2.0f, 50.0f}) out.writeF32(f);
    out.writeI32(side);
    out.writeI32(qx::QX_LANDSAVE_NORMALHEIGHT);
    return out.bytes();
}

} // namespace refusaltest
