// The 3D Studio reader: a flat walk over the chunk tree.
#include "engine/formats/Mesh3DS.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/names/LoadNames.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/formats/ModelFileSupport.h"
#include "engine/formats/QxoFileIO.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTypes.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/SceneTablesMark.h"

#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace qx::Mesh3DS {

namespace {

constexpr const char* kMethod = "Mesh8.Load3DsMesh";
constexpr size_t kHeaderBytes = 6;
constexpr double kWhite = -1; // packed ARGB of opaque white
// What a 3D Studio file may build per byte. Every face becomes three unindexed vertices of the mesh (both
// vertex arrays and the group's index, with room to grow: 160 bytes), so a face of 8 bytes builds 60;
// assimp's nine 3DS models build 1.4 to 29 bytes per byte. Objects, materials and the material groups'
// searches by name cost their records and work.
constexpr rt::ExpansionBound kBound{64, 8u << 20};

using Colour = std::array<float, 4>;

struct MaterialEntry {
    std::string Name;
    Colour Ambient{}, Diffuse{}, Specular{};
    std::string TextureFile;
    int16_t TextureSlot = 0;
    int16_t MaterialSlot = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

[[noreturn]] void fail(const std::string& what)
{
    throw Error(QX_ERR_BAD_RECORD_NUMBER, kMethod, what);
}

Vec3 faceNormal(const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vec3 e1{a.x - b.x, a.y - b.y, a.z - b.z};
    const Vec3 e2{a.x - c.x, a.y - c.y, a.z - c.z};
    const Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A face without area adds no direction (normalising it would give NaN).
    if (!(length > 0) || !std::isfinite(length)) return {};
    return {n.x / length, n.y / length, n.z / length};
}

// The walk runs twice: first counting what the file builds against the load's budget and changing nothing,
// then building. A file past its budget is thus refused before the mesh or a table changes; a malformed
// chunk ends the count and, at the same place, the build, which keeps what it added.
class ChunkWalk {
public:
    enum class Pass { Count, Build };

    ChunkWalk(std::span<const uint8_t> file, Mesh8 mesh, bool convertAxis, Pass pass)
        : in_(file), mesh_(mesh), convertAxis_(convertAxis), building_(pass == Pass::Build)
    {
    }

    void run()
    {
        // A header cut short at the end of the file is passed over: files end on a chunk boundary.
        while (in_.remaining() >= kHeaderBytes) {
            const size_t start = in_.position();
            const uint16_t id = in_.readU16();
            const uint32_t length = in_.readU32();
            if (length < kHeaderBytes) fail("a chunk at byte " + std::to_string(start) + " is shorter than its header");
            end_ = std::min(in_.size(), start + size_t(length));
            if (!read(id)) in_.seek(end_);
        }
    }

private:
    // Acts on a known chunk and returns true; false for a chunk to skip.
    bool read(uint16_t id) { return readStructure(id) || readGeometry(id) || readMaterial(id); }

    // Chunks entered, and those whose data is read past unused.
    bool readStructure(uint16_t id)
    {
        switch (id) {
        case 0x4D4D:
        case 0x3D3D:
            return true;
        case 0x0002:
        case 0x3D3E:
        case 0x0100:
            consume(4);
            return true;
        case 0x4000:
            readString();
            return true;
        case 0x4160:
            consume(48);
            return true;
        case 0x0030:
            consume(2);
            return true;
        default:
            return false;
        }
    }

    bool readGeometry(uint16_t id)
    {
        switch (id) {
        case 0x4100:
            nextObject();
            return true;
        case 0x4110:
            readVertices();
            return true;
        case 0x4140:
            readCoordinates();
            return true;
        case 0x4120:
            readFaces();
            return true;
        case 0x4130:
            readMaterialGroup();
            return true;
        default:
            return false;
        }
    }

    bool readMaterial(uint16_t id)
    {
        switch (id) {
        case 0xAFFF:
            newMaterial();
            return true;
        case 0xA000:
            current("a material name").Name = readString();
            return true;
        case 0xA010:
        case 0xA33A:
            marker_ = 0;
            return true;
        case 0xA020:
        case 0xA200:
            marker_ = 1;
            return true;
        case 0xA030:
            marker_ = 2;
            return true;
        case 0x0011:
            readColour();
            return true;
        case 0xA300:
            readMapName();
            return true;
        default:
            return false;
        }
    }

    // Counts what the build will make, in the count pass only.
    void charge(uint64_t count, uint64_t itemBytes) const
    {
        if (!building_) rt::chargeLoad(count, itemBytes);
    }

    void consume(size_t bytes)
    {
        need(bytes);
        in_.skip(bytes);
    }

    void need(uint64_t bytes) const
    {
        if (bytes > end_ - in_.position()) fail("a chunk's data reaches past its end");
    }

    uint16_t readCount(size_t recordBytes)
    {
        need(2);
        const uint16_t n = in_.readU16();
        need(uint64_t(n) * recordBytes);
        return n;
    }

    std::string readString()
    {
        std::string text;
        for (;;) {
            need(1);
            const char c = char(in_.readU8());
            if (c == '\0') return text;
            text.push_back(c);
        }
    }

    MaterialEntry& current(const char* what)
    {
        if (materials_.empty()) fail(std::string(what) + " comes before the first material");
        return materials_.back();
    }

    void nextObject()
    {
        if (object_ == std::numeric_limits<int16_t>::max()) fail("more than 32767 triangle objects");
        ++object_;
        charge(2, sizeof(FaceGroup));
        if (building_) mesh_.SetGroupPointer(object_);
    }

    void readVertices()
    {
        const uint16_t n = readCount(12);
        charge(n, 2 * sizeof(Vec3) + sizeof(int32_t)); // and the normal sums
        vertices_.resize(n);
        for (Vec3& v : vertices_) {
            v.x = in_.readF32();
            v.y = in_.readF32();
            v.z = in_.readF32();
        }
    }

    void readCoordinates()
    {
        const uint16_t n = readCount(8);
        charge(n, sizeof(coordinates_[0]));
        coordinates_.resize(n);
        for (auto& uv : coordinates_) {
            uv[0] = in_.readF32();
            uv[1] = in_.readF32();
        }
        haveCoordinates_ = true;
    }

    void readFaces()
    {
        const uint16_t f = readCount(8);
        charge(uint64_t(f) * 3, sizeof(uint16_t) + ModelFileSupport::kAddedVertexBytes);
        std::vector<uint16_t> corners(size_t(f) * 3);
        for (size_t i = 0; i < f; ++i) {
            for (size_t k = 0; k < 3; ++k)
                corners[i * 3 + k] = in_.readU16();
            in_.skip(2);
        }
        for (uint16_t c : corners) {
            if (c >= vertices_.size()) fail("a face names a vertex outside the vertex list");
            if (haveCoordinates_ && c >= coordinates_.size()) fail("a face names a vertex without texture coordinates");
        }
        const bool withCoordinates = haveCoordinates_;
        haveCoordinates_ = false;
        if (building_) addCorners(corners, withCoordinates);
    }

    void addCorners(const std::vector<uint16_t>& corners, bool withCoordinates)
    {
        // Sized with the vertex list and cleared where used: many small face lists over a long vertex list
        // cost what their faces cost.
        std::vector<Vec3>& sums = sums_;
        std::vector<int32_t>& counters = counters_;
        sums.resize(vertices_.size());
        counters.resize(vertices_.size(), 0);
        for (uint16_t c : corners) {
            sums[c] = {};
            counters[c] = 0;
        }
        for (size_t i = 0; i + 2 < corners.size(); i += 3) {
            const Vec3 n = faceNormal(vertices_[corners[i]], vertices_[corners[i + 1]], vertices_[corners[i + 2]]);
            for (size_t k = 3; k-- > 0;) {
                Vec3& s = sums[corners[i + k]];
                s.x += n.x;
                s.y += n.y;
                s.z += n.z;
                ++counters[corners[i + k]];
            }
        }
        const float mirror = convertAxis_ ? -1.0f : 1.0f;
        for (uint16_t c : corners) {
            const Vec3& p = vertices_[c];
            const float count = float(counters[c]);
            const Vec3 n{sums[c].x / count, sums[c].y / count, sums[c].z / count};
            const float u = withCoordinates ? coordinates_[c][0] : 0.0f;
            const float v = withCoordinates ? coordinates_[c][1] : 0.0f;
            mesh_.AddVertex(mirror * p.x, p.y, p.z, kWhite, u, 1 - v, mirror * n.x, n.y, n.z, false);
        }
    }

    void readMaterialGroup()
    {
        const std::string name = readString();
        const uint16_t n = readCount(2);
        in_.skip(size_t(n) * 2);
        charge(materials_.size(), sizeof(std::string)); // the search by name
        if (!building_) return;
        const auto found = std::find_if(materials_.begin(), materials_.end(),
                                        [&name](const MaterialEntry& e) { return e.Name == name; });
        if (found == materials_.end()) return;
        FaceGroup& group = meshaccess::group(mesh_.record().Geometry, object_, kMethod);
        group.TextureSlot = found->TextureSlot;
        group.MaterialSlot = found->MaterialSlot;
        MaterialFactory8 factory;
        const int16_t slot = found->MaterialSlot;
        factory.SetAmbient(slot, found->Ambient[0], found->Ambient[1], found->Ambient[2], found->Ambient[3]);
        factory.SetDiffuse(slot, 1, 1, 1, 1);
        factory.SetSpecular(slot, found->Specular[0], found->Specular[1], found->Specular[2], found->Specular[3]);
        factory.SetEmissive(slot, 0, 0, 0, 0);
    }

    void newMaterial()
    {
        charge(1, sizeof(MaterialEntry) + sizeof(MaterialRecord));
        MaterialEntry entry;
        if (building_) entry.MaterialSlot = MaterialFactory8().CreateMaterial("");
        materials_.push_back(std::move(entry));
    }

    void readColour()
    {
        need(3);
        MaterialEntry& entry = current("a colour");
        Colour c{};
        for (size_t k = 0; k < 3; ++k)
            c[k] = float(in_.readU8()) / 255.0f;
        c[3] = 1.0f;
        (marker_ == 0 ? entry.Ambient : marker_ == 1 ? entry.Diffuse : entry.Specular) = c;
    }

    void readMapName()
    {
        const std::string name = readString();
        MaterialEntry& entry = current("a map file name");
        if (marker_ == 1) entry.TextureFile = name;
        charge(1, ModelFileSupport::kTextureLookupBytes);
        if (!building_) return;
        // Looked up in the current folder first, then beside the model's own answer (Load3DsMesh's LoadNames).
        entry.TextureSlot = ModelFileSupport::loadModelTexture(name).GetIndex();
    }

    rt::BinaryReader in_;
    Mesh8 mesh_;
    bool convertAxis_;
    bool building_;
    size_t end_ = 0; // end of the chunk being read
    int16_t object_ = 0;
    int marker_ = 0;
    std::vector<Vec3> vertices_;
    std::vector<Vec3> sums_;        // normal sums of the face list being built, per vertex
    std::vector<int32_t> counters_; // faces around each vertex of that face list
    std::vector<std::array<float, 2>> coordinates_;
    bool haveCoordinates_ = false;
    std::vector<MaterialEntry> materials_;
};

} // namespace

void Load3DsMesh(std::string& Filename, Mesh8 mesh, bool ConvertAxis)
{
    mesh.SetPrimitiveType(QX_TRIANGLELIST);
    QuillmarenGlobal::WriteLog("Loading 3DS mesh : " + Filename + "...");
    const std::optional<ClientFile> found = readClientModel(Filename, kMethod);
    if (!found) {
        ModelFileSupport::reportMissingFile(
            "MESH MANAGER : Can't find the 3DS file : " + Filename + ". ", "MESH MANAGER",
            "Can't find the 3DS file :" + Filename + ". \r\nTODO : Check the file path and the filename.");
        if (engineState().core.DebugMode == 1) return;
    }
    {
        if (found) {
            const std::vector<uint8_t>& file = found->bytes;
            rt::LoadBudget budget("3D Studio", file.size(), kBound);
            const LoadNames names(found->file, LoadNames::AfterCurrentFolder{});
            const SceneTablesMark tables;
            try {
                try {
                    ChunkWalk(file, mesh, ConvertAxis, ChunkWalk::Pass::Count).run();
                } catch (const Error&) {
                    // A malformed chunk: the build stops at it too, keeping what came before.
                }
                ChunkWalk(file, mesh, ConvertAxis, ChunkWalk::Pass::Build).run();
            } catch (const rt::FormatError& e) {
                // Every read is checked against its chunk: what arrives here is the budget's refusal. The
                // build pass may meet it in its texture lookups: the materials and textures it made go.
                tables.giveBack();
                throw Error(QX_ERR_OUT_OF_MEMORY, kMethod, Filename + ": " + e.what());
            }
        }
    }
    QuillmarenGlobal::WriteLog("End of 3DS Loading.");
}

} // namespace qx::Mesh3DS
