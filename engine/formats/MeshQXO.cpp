// Writing a mesh's chunk run, and the single-mesh file.
#include "engine/formats/MeshQXO.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/formats/MeshChunkReader.h"
#include "engine/formats/QxoDirectory.h"
#include "engine/formats/QxoFileIO.h"
#include "engine/formats/SavedMeshGeometry.h"
#include "engine/mesh/MeshTypes.h"
#include "engine/core/VectorRecord.h"

#include <algorithm>

namespace qx::MeshQXO {

namespace {

// Writes the vertex array in the layout the vertex type selects. The chunk opened just before it
// (11 for colour, 6 otherwise) tells a reader which record size to expect.
void writeVertices(rt::BinaryWriter& out, const MeshGeometry& g)
{
    // A colour vertex is 3 f32 position, the i32 diffuse and specular colours and 4 f32 texture
    // coordinates: 12 + 8 + 16 = 36 bytes.
    if (g.VertexType == QX_COLOR_VERTEX) {
        for (const ColorVertex& v : g.colorVertices()) {
            writeVector3(out, {v.x, v.y, v.z});
            out.writeI32(v.diffuse);
            out.writeI32(v.specular);
            for (float f : {v.u, v.v, v.u2, v.v2}) out.writeF32(f);
        }
        return;
    }
    // A normal vertex is 10 f32: position, normal and two coordinate pairs, 40 bytes.
    for (const NormalVertex& v : g.Vertices) {
        for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v, v.u2, v.v2}) out.writeF32(f);
    }
}

// Opens the chunk and writes its single i16 at once, so the value becomes that chunk's whole data.
void i16Chunk(QxoWriter& w, int16_t type, int16_t value)
{
    w.beginChunk(type);
    w.out().writeI16(value);
}

void i32Chunk(QxoWriter& w, int16_t type, int32_t value)
{
    w.beginChunk(type);
    w.out().writeI32(value);
}

// Writes one face group's chunk sequence, from chunk 4 to the end-face chunk.
void writeGroup(QxoWriter& w, const FaceGroup& fg, std::vector<int16_t>* textures)
{
    w.beginChunk(CHUNK_FACE);
    i16Chunk(w, CHUNK_SPHEREMAPPING, fg.GroupSphereMapping);
    // Blending goes out under the same chunk type as the mesh name. ReadMeshQXO takes a name only
    // at mesh level, so this value is not read as a name.
    i16Chunk(w, CHUNK_MESHNAME, fg.Blending);
    // Slot chunks are written only when texture references are wanted, and only for slots above 0.
    if (textures) {
        if (fg.LightMapSlot > 0) i16Chunk(w, CHUNK_FACELIGHTMAP, fg.LightMapSlot);
        if (fg.MaterialSlot > 0) i16Chunk(w, CHUNK_FACEMATERIAL, fg.MaterialSlot);
        if (fg.TextureSlot > 0) {
            // The list keeps each slot once, in order of first use. Groups using slots 3, 5 and 3
            // give {3, 5}.
            if (std::find(textures->begin(), textures->end(), fg.TextureSlot) == textures->end())
                textures->push_back(fg.TextureSlot);
            i16Chunk(w, CHUNK_FACETEXTURE, fg.TextureSlot);
        }
    }
    i32Chunk(w, CHUNK_FACEVERTEXNUMBER, fg.Count);
    i32Chunk(w, CHUNK_FACEVERTEXSTART, fg.First);
    w.beginChunk(CHUNK_ENDFACE);
}

// The count is written as an i16, so a list longer than INT16_MAX throws rather than wrapping.
void writeTextureList(QxoWriter& w, const std::vector<int16_t>& slots, const char* method)
{
    if (slots.size() > size_t(INT16_MAX)) throw Error(QX_ERR_OVERFLOW, method, "too many textures");
    i16Chunk(w, CHUNK_NBTEXTURE, int16_t(slots.size()));
    w.beginChunk(CHUNK_TEXTURE);
    rt::BinaryWriter& out = w.out();
    const auto record = [&out](const std::string& file, const std::string& name, int32_t height, int32_t width) {
        out.writeCountedString(file);
        out.writeCountedString(name);
        out.writeI32(0);
        out.writeI32(height);
        out.writeI32(width);
    };
    // Record 0 is always empty. Slots {3, 5} give a count of 2 but three records.
    record("", "", 0, 0);
    const auto& table = engineState().scene.TextureTable;
    for (int16_t slot : slots) {
        // Only positive slots arrive from writeGroup, so the upper bound is the only check needed.
        if (size_t(slot) >= table.size()) throw Error(QX_ERR_SUBSCRIPT, method, "texture slot outside the table");
        const TextureRecord& t = table[size_t(slot)];
        record(t.FileName, t.Name, t.Height, t.Width);
    }
}

} // namespace

// The geometry is written from a SavedMeshGeometry snapshot of the record, not from the record's
// live geometry.
void writeMeshRun(QxoWriter& w, MeshRecord& rec, NameForm form, const std::string& saveName,
    std::vector<int16_t>* textures, const char* method)
{
    const SavedMeshGeometry saved(rec, method);
    const MeshGeometry& g = saved.geometry();
    rt::BinaryWriter& out = w.out();
    w.beginChunk(CHUNK_MESH);
    w.beginChunk(CHUNK_MESHNAME);
    // Fixed32 always takes 32 bytes. Characters writes exactly the name's length, which the reader
    // later takes from the chunk entry.
    if (form == NameForm::Fixed32)
        out.writeFixedString(rec.Name, 32);
    else
        out.writeFixedString(rec.Name, rec.Name.size());
    if (!saveName.empty()) {
        w.beginChunk(CHUNK_NAME);
        out.writeFixedString(saveName, 32);
    }
    w.beginChunk(CHUNK_FEATURES);
    // Four vectors and the radius: 4 × 12 + 4 = 52 bytes.
    for (const QX_VECTOR3& v : {g.Position, g.Rotation, g.Scale, g.SphereCenter}) writeVector3(out, v);
    out.writeF32(g.SphereRadius);
    i32Chunk(w, CHUNK_NBVERTEX, g.VertexCount);
    w.beginChunk(g.VertexType == QX_COLOR_VERTEX ? CHUNK_LVERTEX : CHUNK_VERTEX);
    writeVertices(out, g);
    i16Chunk(w, CHUNK_PRIMITIVETYPE, g.PrimitiveType);
    // Only the value -1 writes these chunks. They carry no data, so their presence alone is the
    // flag.
    if (g.Billboard == -1) w.beginChunk(CHUNK_BILLBOARD);
    if (g.Sprite == -1) w.beginChunk(CHUNK_SPRITE);
    i16Chunk(w, CHUNK_NBFACE, g.GroupCount);
    // Groups are 1-based, so element 0 is never written. The loop stops at whichever comes first:
    // GroupCount or the end of Groups.
    for (int32_t n = 1; n <= g.GroupCount && size_t(n) < g.Groups.size(); ++n) {
        writeGroup(w, g.Groups[size_t(n)], textures);
    }
    w.beginChunk(CHUNK_ENDMESH);
}

void WriteMeshQXO(const std::string& fileName, const Mesh8& mesh, bool texDesc)
{
    const char* method = "Mesh8.SaveToQXO";
    QxoWriter w;
    std::vector<int16_t> textures;
    // The single-mesh form writes the bare name characters and no save name. Slots are collected
    // only when texDesc is set, and the texture list follows the mesh run.
    writeMeshRun(w, mesh.record(), NameForm::Characters, "", texDesc ? &textures : nullptr, method);
    if (texDesc) writeTextureList(w, textures, method);
    writeQxoFile(fileName, w.finish(false), method);
}

void ReadMeshQXO(const std::string& fileName, const Mesh8& mesh)
{
    const char* method = "Mesh8.LoadFromQXO";
    const std::vector<uint8_t> file = readQxoFile(fileName, method);
    QxoDirectory dir;
    std::string reason;
    // Reading the directory has three outcomes: a file that is not this format is only logged, a
    // damaged one throws with its reason, and otherwise reading goes on.
    const QxoDirectory::Status status = dir.read(file, reason);
    if (status == QxoDirectory::Status::NotQxo) {
        QuillmarenGlobal::WriteLog("This file isn't a good Quillmaren Format file.");
        return;
    }
    if (status == QxoDirectory::Status::Damaged) throw Error(QX_ERR_BAD_RECORD_NUMBER, method, fileName + ": " + reason);
    // The budget stays open for the rest of the function, bounding what the reader builds relative
    // to the file's size.
    rt::LoadBudget budget("object container", file.size(), kLoadBound);
    MeshChunkReader reader(mesh.record().Geometry, method);
    // Starting from the current name means a file without a mesh-level name chunk leaves the name
    // unchanged.
    std::string name = mesh.record().Name;
    // Entry 0 is never passed to the reader.
    for (int32_t i = 1; i < dir.chunkNumber(); ++i) {
        const QXOChunkEntry& e = dir.entries()[size_t(i)];
        const std::span<const uint8_t> data = dir.chunkData(i);
        if (e.ChunkType == CHUNK_MESHNAME && reader.atMeshLevel()) {
            // The entry's length is checked against the chunk's data before copying, so a negative
            // or oversized length throws instead of reading past the data.
            if (e.ChunkLength < 0 || size_t(e.ChunkLength) > data.size())
                throw Error(QX_ERR_INPUT_PAST_END, method, "the name chunk's length passes its data");
            name.assign(reinterpret_cast<const char*>(data.data()), size_t(e.ChunkLength));
        }
        reader.step(e.ChunkType, data, true);
    }
    reader.commitTo(mesh);
    // The name is assigned after commitTo, so the stored name is what the mesh ends up with.
    mesh.record().Name = name;
}

} // namespace qx::MeshQXO
