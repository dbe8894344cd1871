// The MilkShape 3D ASCII reader: the mesh and material sections, every other line passed over.
#include "engine/formats/MilkshapeText.h"

#include "engine/core/Error.h"
#include "engine/names/LoadNames.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/formats/ModelFileSupport.h"
#include "engine/formats/ModelText.h"
#include "engine/formats/QxoFileIO.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTypes.h"

#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"
#include "runtime/NumberText.h"
#include "runtime/TextCase.h"

#include <cmath>
#include <limits>
#include <vector>

namespace qx::MilkshapeText {

namespace {

constexpr const char* kMethod = "Mesh8.LoadMilkshape3DAsciiFile";
constexpr double kWhite = -1; // packed ARGB of opaque white
// What a MilkShape text file may build per byte. A triangle line becomes three vertices of the mesh (480
// bytes); written by MilkShape it is about 20 bytes long, but four blanks make one: the bound lets a file
// of short lines build 24 bytes per byte. Pairing materials with meshes by name costs work too.
constexpr rt::ExpansionBound kBound{24, 8u << 20};

struct KeptVertex {
    float x = 0, y = 0, z = 0, u = 0, v = 0;
};

struct MapTexture {
    std::string File;
    int16_t Slot = 0;
};

bool hasHeader(const std::string& field, const char* header, size_t length)
{
    return field.size() >= length && rt::upperCase(field.substr(0, length)) == header;
}

// A count or number from the leading number of a text; 0 when there is none or it does not fit.
int64_t wholeValue(std::string_view text)
{
    const double n = std::nearbyint(rt::val(text));
    return std::fabs(n) <= double(std::numeric_limits<int32_t>::max()) ? int64_t(n) : 0;
}

float field(const std::vector<std::string_view>& parts, size_t i)
{
    return i < parts.size() ? float(rt::val(parts[i])) : 0.0f;
}

std::string quotedName(const std::string& line)
{
    const size_t open = line.find('"');
    if (open == std::string::npos) return {};
    const size_t close = line.find('"', open + 1);
    return line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

// The reader runs twice: first counting what the file builds against the load's budget and changing
// nothing, then building.
class Reader {
public:
    enum class Pass { Count, Build };

    Reader(std::string_view text, Mesh8 mesh, Pass pass) : text_(text), mesh_(mesh), building_(pass == Pass::Build) {}

    void run()
    {
        while (!text_.atEnd()) {
            const std::string header = text_.readField();
            if (hasHeader(header, "MESHES: ", 8)) readMeshes(wholeValue(std::string_view(header).substr(8)));
            if (hasHeader(header, "MATERIALS:", 10))
                readMaterials(wholeValue(ModelFileSupport::trimSpaces(header.substr(10))));
        }
        pairTextures();
    }

private:
    void readMeshes(int64_t count)
    {
        for (int64_t i = 1; i <= count && i <= std::numeric_limits<int16_t>::max() && !text_.atEnd(); ++i) {
            meshNames_.resize(size_t(i) + 1);
            meshNames_[size_t(i)] = quotedName(text_.readLine());
            const int64_t vertexCount = wholeValue(text_.readField());
            charge(1, 2 * sizeof(FaceGroup));
            if (building_) mesh_.SetGroupPointer(int16_t(i));
            std::vector<KeptVertex> kept;
            for (int64_t k = 0; k < vertexCount && !text_.atEnd(); ++k) {
                charge(1, 2 * sizeof(KeptVertex));
                const std::string line = text_.readLine();
                const auto parts = ModelText::splitBlanks(line);
                kept.push_back({field(parts, 1), field(parts, 2), field(parts, 3), field(parts, 4), field(parts, 5)});
            }
            const int64_t normals = wholeValue(text_.readField());
            for (int64_t k = 0; k < normals && !text_.atEnd(); ++k)
                text_.readLine();
            const int64_t triangles = wholeValue(text_.readField());
            for (int64_t k = 0; k < triangles && !text_.atEnd(); ++k)
                addTriangle(kept, text_.readLine());
        }
    }

    void addTriangle(const std::vector<KeptVertex>& kept, const std::string& line)
    {
        const auto parts = ModelText::splitBlanks(line);
        int64_t corner[3];
        for (size_t c = 0; c < 3; ++c) {
            if (c + 1 >= parts.size()) return;
            // Checked as a number first: a huge or NaN index has no integer to be.
            const double n = std::nearbyint(rt::val(parts[c + 1]));
            if (!(n >= 0 && n < double(kept.size()))) return;
            corner[c] = int64_t(n);
        }
        charge(3, ModelFileSupport::kAddedVertexBytes);
        if (!building_) return;
        for (int64_t c : corner) {
            const KeptVertex& v = kept[size_t(c)];
            mesh_.AddVertex(v.x, v.y, v.z, kWhite, v.u, v.v, 0, 0, 1, false);
        }
    }

    void readMaterials(int64_t count)
    {
        for (int64_t i = 0; i < count && !text_.atEnd(); ++i) {
            text_.readField();
            for (int k = 0; k < 6; ++k)
                text_.readLine();
            const std::string map = text_.readField();
            charge(1, sizeof(MapTexture) + map.size() + ModelFileSupport::kTextureLookupBytes);
            maps_.push_back({map, building_ ? ModelFileSupport::loadModelTexture(map).GetIndex() : int16_t(0)});
            text_.readLine();
        }
    }

    void pairTextures()
    {
        // Every map is compared with every mesh name.
        for (const MapTexture& map : maps_) {
            for (size_t i = 1; i < meshNames_.size(); ++i)
                charge(1, sizeof(std::string) + map.File.size() + meshNames_[i].size());
        }
        if (!building_) return;
        MeshGeometry& g = mesh_.record().Geometry;
        for (const MapTexture& map : maps_) {
            for (size_t i = 1; i < meshNames_.size(); ++i) {
                if (meshNames_[i].empty() ||
                    rt::upperCase(map.File).find(rt::upperCase(meshNames_[i])) == std::string::npos)
                    continue;
                if (i < g.Groups.size()) g.Groups[i].TextureSlot = map.Slot;
            }
        }
    }

    // Counts what the build will make, in the count pass only.
    void charge(uint64_t count, uint64_t itemBytes) const
    {
        if (!building_) rt::chargeLoad(count, itemBytes);
    }

    ModelText text_;
    Mesh8 mesh_;
    bool building_;
    std::vector<std::string> meshNames_; // elements 1..m
    std::vector<MapTexture> maps_;
};

} // namespace

void LoadMilkshape3DAsciiFile(std::string& Filename, Mesh8 mesh)
{
    QuillmarenGlobal::WriteLog("Loading MS3D ascii file " + Filename);
    {
        std::vector<uint8_t> bytes;
        try {
            bytes = readQxoFile(Filename, kMethod);
        } catch (const Error&) {
            // A file that cannot be read adds nothing; the reader goes on to its end.
        }
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        rt::LoadBudget budget("MilkShape text", bytes.size(), kBound);
        const LoadNames names;
        try {
            Reader(text, mesh, Reader::Pass::Count).run();
            Reader(text, mesh, Reader::Pass::Build).run();
        } catch (const rt::FormatError& e) {
            // Refused whole, before anything was added: the reader has no error of its own to give.
            QuillmarenGlobal::WriteLog("MS3D ascii file refused: " + std::string(e.what()));
        }
        QuillmarenGlobal::WriteLog("Add vertex array");
        mesh.SetVertexType(QX_COLOR_VERTEX);
        mesh.SetPrimitiveType(QX_TRIANGLELIST);
    }
}

} // namespace qx::MilkshapeText
