// The native model file reader.
#include "engine/formats/ModelQXM.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/LoadCharge.h"
#include "engine/names/LoadNames.h"
#include "engine/formats/ModelFileSupport.h"
#include "engine/formats/QxoFileIO.h"
#include "engine/mesh/DxBuffer.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTypes.h"
#include "engine/mesh/QuillmarenGlobalTypes.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/SceneTablesMark.h"

#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>

namespace qx::ModelQXM {

namespace {

// Options of the new mesh: managed and write-only, with 16-bit indices.
constexpr uint32_t kMeshOptions = 0x660;
// 16-bit indices number at most this many vertices.
constexpr int32_t kMaxVertices = 65536;

[[noreturn]] void fail(const char* method, const std::string& what)
{
    // Every fault found in the file becomes the same error number; only the text says which check
    // failed.
    throw Error(QX_ERR_BAD_RECORD_NUMBER, method, what);
}

QXMHeader readHeader(rt::BinaryReader& in)
{
    QXMHeader h;
    // The header's first 16 bytes are skipped; readModel has already checked that all 84 header
    // bytes are present, so these fixed reads stay inside the file.
    in.seek(16);
    h.AnimationCount = in.readI32();
    h.AnimationOffset = in.readI32();
    h.VertexCount = in.readI32();
    h.VertexOffset = in.readI32();
    h.IndexCount = in.readI32();
    h.IndexOffset = in.readI32();
    h.GroupCount = in.readI32();
    h.GroupOffset = in.readI32();
    h.BoneCount = in.readI32();
    h.BoneOffset = in.readI32();
    h.VertexBoneOffset = in.readI32();
    h.MaterialCount = in.readI32();
    h.MaterialOffset = in.readI32();
    return h;
}

// Places the reader at a section that must hold count records of recordSize bytes.
void seekSection(rt::BinaryReader& in, int32_t count, int32_t offset, size_t recordSize, const char* section,
                 const char* method)
{
    // Checked in order: the count's sign, then the offset (equal to the file size is allowed, for
    // an empty section at the end), then that count records of recordSize bytes fit from there;
    // the reader's FormatError is turned into the method's qx::Error.
    if (count < 0) fail(method, std::string("negative ") + section + " count");
    if (offset < 0 || size_t(offset) > in.size())
        fail(method, std::string("the ") + section + " offset lies outside the file");
    in.seek(size_t(offset));
    try {
        in.requireRecords(uint64_t(count), recordSize);
    } catch (const rt::FormatError&) {
        fail(method, std::string("the ") + section + " section reaches past the end of the file");
    }
}

void readColour(rt::BinaryReader& in, float (&colour)[4])
{
    for (float& c : colour)
        c = in.readF32();
}

void readSections(rt::BinaryReader& in, QXMModel& m, const char* method)
{
    const QXMHeader& h = m.Header;
    seekSection(in, h.VertexCount, h.VertexOffset, kVertexBytes, "vertex", method);
    // Charged before the resize, so a count the budget refuses allocates nothing; seekSection has
    // already tied the count to the file's length.
    chargeLoadOf<QXMVertex>(method, uint64_t(h.VertexCount));
    m.Vertices.resize(size_t(h.VertexCount));
    for (QXMVertex& v : m.Vertices) {
        for (float* f : {&v.x, &v.y, &v.z, &v.nx, &v.ny, &v.nz, &v.u, &v.v})
            *f = in.readF32();
    }
    seekSection(in, h.IndexCount, h.IndexOffset, 2, "index", method);
    chargeLoadOf<uint16_t>(method, uint64_t(h.IndexCount));
    // Only whole faces are kept: an index count of 7 reads 6 indices and leaves the 7th unread,
    // though seekSection required all 7 to lie in the file.
    m.Indices.resize(size_t(h.IndexCount) / 3 * 3);
    for (uint16_t& i : m.Indices)
        i = in.readU16();
    seekSection(in, h.GroupCount, h.GroupOffset, kGroupBytes, "group", method);
    chargeLoadOf<QXMGroup>(method, uint64_t(h.GroupCount), kNameBytes);
    m.Groups.resize(size_t(h.GroupCount));
    for (QXMGroup& g : m.Groups) {
        g.ActorMaterial = in.readI32();
        g.Material = in.readI32();
        g.FirstFace = in.readI32();
        g.EndFace = in.readI32();
        // The unread i32 after the end face; 4 i32 + 4 + 40 name bytes make the 60 of kGroupBytes.
        in.skip(4);
        g.Name = in.readFixedString(kNameBytes);
    }
    seekSection(in, h.MaterialCount, h.MaterialOffset, kMaterialBytes, "material", method);
    chargeLoadOf<QXMMaterial>(method, uint64_t(h.MaterialCount), kNameBytes);
    m.Materials.resize(size_t(h.MaterialCount));
    for (QXMMaterial& mat : m.Materials) {
        for (float(*c)[4] : {&mat.Ambient, &mat.Diffuse, &mat.Specular, &mat.Emissive})
            readColour(in, *c);
        // Four colours of 4 f32 are 64 bytes; these 4 skipped bytes and the 40-byte name make the
        // 108 of kMaterialBytes.
        in.skip(4);
        mat.Texture = in.readFixedString(kNameBytes);
    }
}

void checkModel(const QXMModel& m, const char* method)
{
    // Every check runs before anything is built, so a refused file changes neither the mesh nor
    // the engine's tables.
    if (m.Vertices.empty() || m.faceCount() == 0) fail(method, "the model has no vertices or no faces");
    // 65536 is allowed: the 16-bit indices 0 to 65535 can number exactly that many vertices.
    if (m.Header.VertexCount > kMaxVertices) fail(method, "more vertices than 16-bit indices can number");
    if (m.Header.GroupCount > std::numeric_limits<int16_t>::max()) fail(method, "more than 32767 groups");
    if (m.Header.MaterialCount > std::numeric_limits<int16_t>::max()) fail(method, "more than 32767 materials");
    for (uint16_t i : m.Indices) {
        if (i >= m.Vertices.size()) fail(method, "an index names a vertex the file does not hold");
    }
    for (const QXMGroup& g : m.Groups) {
        // -1 is the only negative value allowed, meaning no material; fillGroups uses any other
        // value as an index into the slot vectors, so this bound keeps those lookups inside them.
        if (g.Material < -1 || g.Material >= m.Header.MaterialCount)
            fail(method, "a group names a material the file does not hold");
        // EndFace is one past the last face, so an empty group (FirstFace equal to EndFace)
        // passes; ranges of different groups may overlap, which is not checked.
        if (g.FirstFace < 0 || g.EndFace < g.FirstFace || g.EndFace > m.faceCount())
            fail(method, "a group's faces lie outside the file's faces");
    }
    for (const QXMMaterial& mat : m.Materials) {
        // readFixedString keeps all 40 bytes; each texture name must hold a NUL so that CutAtNul
        // ends it within them.
        if (mat.Texture.find('\0') == std::string::npos) fail(method, "a texture name has no NUL");
    }
}

void fillGroups(MeshGeometry& g, DxMesh& mesh, const QXMModel& m, bool loadTextures, bool loadMaterial,
                const std::vector<int16_t>& materialSlots, const std::vector<int16_t>& textureSlots)
{
    // Entry 0 is left as a default FaceGroup and file group i goes to entry i + 1; the cast to
    // int16_t fits because checkModel caps the group count at 32767.
    g.Groups.assign(m.Groups.size() + 1, FaceGroup{});
    g.GroupCount = int16_t(m.Groups.size());
    std::span<uint32_t> attributes = mesh.LockAttributeBuffer();
    for (size_t i = 0; i < m.Groups.size(); ++i) {
        const QXMGroup& fg = m.Groups[i];
        FaceGroup& slot = g.Groups[i + 1];
        // Count is in indices, three per face: faces 2 up to 5 give 3 * (5 - 2) = 9.
        slot.Count = 3 * (fg.EndFace - fg.FirstFace);
        for (int32_t f = fg.FirstFace; f < fg.EndFace; ++f)
            attributes[size_t(f)] = uint32_t(i);
        // A group with no material keeps the FaceGroup's default texture and material slots.
        if (fg.Material != -1) {
            if (loadTextures) slot.TextureSlot = textureSlots[size_t(fg.Material)];
            if (loadMaterial) slot.MaterialSlot = materialSlots[size_t(fg.Material)];
        }
        slot.GroupName = QuillmarenGlobalTypes::CutAtNul(fg.Name);
    }
    mesh.UnlockAttributeBuffer();
}

// Adjacency and the in-place optimisation; a failure leaves what was reached and the load goes on.
void optimise(MeshRecord& rec, DxMesh& mesh)
{
    try {
        // 12 bytes per face hold three 32-bit neighbour entries, one per edge.
        rec.AdjacencyBuffer = std::make_shared<DxBuffer>(size_t(mesh.GetNumFaces()) * 12);
        mesh.GenerateAdjacency(rec.AdjacencyBuffer->words());
        // The optimiser is handed a copy of the words rather than the words in the buffer itself.
        const std::vector<uint32_t> adjacency(rec.AdjacencyBuffer->words().begin(), rec.AdjacencyBuffer->words().end());
        mesh.OptimizeInplace(DXMESHOPT_COMPACT | DXMESHOPT_ATTRSORT | DXMESHOPT_VERTEXCACHE, adjacency);
    } catch (const std::exception&) {
        // As the reader always did: the mesh is drawn unoptimised.
    }
}

} // namespace

void chargeMeshBuild(const QXMModel& m, const char* method)
{
    // Per vertex: the mesh's and the device's copies, the normal sums, the adjacency's and the optimiser's.
    chargeLoad(method, m.Vertices.size(), 4 * kVertexBytes + 64);
    // Per face: the indices twice more, the attribute, two adjacency lists, the edge list, the optimiser's.
    chargeLoad(method, uint64_t(m.faceCount()), 2 * 6 + 4 + 2 * 12 + 3 * 16 + 40);
    uint64_t groupFaces = 0;
    // Overlapping ranges are charged once for each group that covers a face, matching the
    // attribute writes fillGroups makes; checkModel already guarantees EndFace is not below
    // FirstFace.
    for (const QXMGroup& g : m.Groups) groupFaces += uint64_t(std::max(0, g.EndFace - g.FirstFace));
    chargeLoad(method, groupFaces, sizeof(uint32_t));
    // One more than the material count, the same length as the slot vectors makeMaterials fills.
    chargeLoad(method, m.Materials.size() + 1,
               2 * sizeof(int16_t) + sizeof(MaterialRecord) + ModelFileSupport::kTextureLookupBytes);
}

// One new engine material per file material, coloured with LoadMaterial; with LoadTextures its texture.
void makeMaterials(const QXMModel& m, bool loadTextures, bool loadMaterial, std::vector<int16_t>& materialSlots,
                   std::vector<int16_t>& textureSlots)
{
    MaterialFactory8 materials;
    // The names are looked up in the current folder.
    const LoadNames names;
    // Both vectors get one entry more than the file's materials; entries not set below stay 0,
    // meaning none.
    materialSlots.assign(m.Materials.size() + 1, 0);
    textureSlots.assign(m.Materials.size() + 1, 0);
    for (size_t i = 0; i < m.Materials.size(); ++i) {
        const QXMMaterial& mat = m.Materials[i];
        // A material is made for every file material even without loadMaterial, so groups always
        // get a slot; only its colours depend on the flag.
        const int16_t slot = materials.CreateMaterial("");
        materialSlots[i] = slot;
        if (loadMaterial) {
            materials.SetAmbient(slot, mat.Ambient[0], mat.Ambient[1], mat.Ambient[2], mat.Ambient[3]);
            materials.SetDiffuse(slot, mat.Diffuse[0], mat.Diffuse[1], mat.Diffuse[2], mat.Diffuse[3]);
            materials.SetSpecular(slot, mat.Specular[0], mat.Specular[1], mat.Specular[2], mat.Specular[3]);
            materials.SetEmissive(slot, mat.Emissive[0], mat.Emissive[1], mat.Emissive[2], mat.Emissive[3]);
        }
        if (loadTextures) {
            // Cut at the first NUL, then trimmed of spaces, so "wood.bmp   " followed by a NUL
            // gives "wood.bmp".
            const std::string name = ModelFileSupport::trimSpaces(QuillmarenGlobalTypes::CutAtNul(mat.Texture));
            textureSlots[i] = ModelFileSupport::loadModelTexture(name).GetIndex();
        }
    }
}

std::shared_ptr<DxMesh> buildMesh(const QXMModel& m)
{
    auto mesh = std::make_shared<DxMesh>(engineState().device.Device3D, m.faceCount(), int32_t(m.Vertices.size()),
                                         kMeshOptions, kVertexFormat);
    // A plain byte copy works because QXMVertex is exactly the 32-byte record of vertex format
    // 0x112, as the static_assert in the header checks.
    std::memcpy(mesh->LockVertexBuffer().data(), m.Vertices.data(), m.Vertices.size() * kVertexBytes);
    mesh->UnlockVertexBuffer();
    // Only the whole faces kept by readSections are copied, faceCount * 3 indices.
    std::memcpy(mesh->LockIndexBuffer().data(), m.Indices.data(), m.Indices.size() * sizeof(uint16_t));
    mesh->UnlockIndexBuffer();
    mesh->ComputeNormals();
    return mesh;
}

QXMModel readModel(std::span<const uint8_t> file, const char* method)
{
    // Checked before the reader is made, so readHeader's fixed reads cannot run past the data.
    if (file.size() < kHeaderBytes) fail(method, "the file is shorter than its header");
    rt::BinaryReader in(file);
    QXMModel m;
    m.Header = readHeader(in);
    readSections(in, m, method);
    checkModel(m, method);
    return m;
}

void LoadQXModel(std::string& Filename, const Mesh8& mesh, bool LoadTextures, bool LoadMaterial)
{
    const char* method = "Mesh8.LoadQXModel";
    const std::optional<ClientFile> found = readClientModel(Filename, method);
    if (!found) {
        ModelFileSupport::reportMissingFile(
            "MESH MANAGER : Can't find the QXM mesh file : " + Filename, "MESH MANAGER",
            "Can't find the QXM mesh file " + Filename +
                ". File not found\r\nTODO : Check your path to this file and check the filename");
        // With DebugMode 1 a missing file stops here after the report; otherwise the load goes on
        // and throws QX_ERR_FILE_NOT_FOUND below.
        if (engineState().core.DebugMode == 1) return;
    }
    mesh.record(); // a handle of nothing fails before anything is built
    if (!found) throw Error(QX_ERR_FILE_NOT_FOUND, method, Filename + ": file not found");
    const std::vector<uint8_t>& file = found->bytes;
    // The budget covers everything up to the return: the section reads, the build charge and the
    // texture lookups in makeMaterials.
    rt::LoadBudget budget("native model", file.size(), kLoadBound);
    const QXMModel model = readModel(file, method);
    // Charged only after readModel has checked the counts, and before any material or device mesh
    // is made.
    chargeMeshBuild(model, method);
    std::vector<int16_t> materialSlots, textureSlots;
    std::shared_ptr<DxMesh> dx;
    // The mark lets giveBack free the materials and textures made after this point if the load is
    // refused.
    const SceneTablesMark tables;
    try {
        makeMaterials(model, LoadTextures, LoadMaterial, materialSlots, textureSlots);
        // Made before the old mesh goes, so a device that refuses it leaves the mesh as it was.
        dx = buildMesh(model);
    } catch (...) {
        // The materials and textures made for a model that is refused go with it.
        tables.giveBack();
        throw;
    }
    // The mesh record changes only from here, after every step that can refuse the file has
    // passed.
    MeshRecord& rec = mesh.record();
    rec.OptimizedMesh = dx;
    MeshGeometry& g = rec.Geometry;
    g.PrimitiveType = QX_TRIANGLELIST;
    g.VertexType = int16_t(kVertexFormat);
    g.VertexCount = int32_t(model.Vertices.size());
    g.Optimized = -1;
    fillGroups(g, *dx, model, LoadTextures, LoadMaterial, materialSlots, textureSlots);
    // Optimisation failures are caught inside optimise, so the load ends with the unoptimised mesh
    // rather than an error.
    optimise(rec, *dx);
}

} // namespace qx::ModelQXM
