// VRMLLoader: the line loop, object records, placement, material, texture, primitives and face sets.
#include "engine/formats/VRMLLoader.h"

#include "engine/names/ClientFile.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/LoadCharge.h"
#include "engine/core/LoadRefusal.h"
#include "engine/names/LoadNames.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/formats/ModelFileSupport.h"
#include "engine/formats/VRMLText.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTypes.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/Scene8.h"
#include "engine/scene/SceneState.h"
#include "engine/scene/TextureFactory8.h"

#include "runtime/LoadBudget.h"
#include "runtime/NumberText.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qx {

// The lists of one face set: points and texture pairs are numbered from 1 by the index lists.
struct VRMLFaceSet {
    std::vector<std::array<float, 3>> Points;
    std::vector<std::array<float, 2>> TexturePairs;
    bool HasTextureCoordinates = false;
    std::vector<int32_t> FaceIndices;
    std::vector<float> TextureIndices;
};

namespace {

const char* const kMethod = "VRMLLoader.LoadVRMLMesh";
// A VRML file is text; anything larger is refused rather than read.
constexpr uint64_t kMaxVrmlBytes = 1ull << 28;
constexpr double kDegreesToRadians = 0.017453292516666667;
constexpr int kSegments = 24;
// What a VRML file may build per byte. A face of an index list ("1, 2, 3, -1, ", about 13 bytes) becomes
// three vertices of the mesh and of its optimised mesh (about 700 bytes); a Sphere of a few words becomes a
// mesh of 291 vertices (44 KB); every texture url is loaded again under its object's own name. Scenes of
// a few objects build 13 to 113 bytes per byte (assimp's two VRML files use another layout and stop at
// their first object).
constexpr rt::ExpansionBound kVrmlBound{128, 32u << 20};
// One vertex added to an object's mesh, and its share of the optimised mesh made when the object ends.
constexpr uint64_t kObjectVertexBytes = ModelFileSupport::kAddedVertexBytes + 3 * sizeof(NormalVertex) + 3 * 12;
// The sphere of a Sphere node: 16 slices and stacks, made straight into its optimised mesh.
constexpr uint64_t kSphereBytes = (17 * 17 + 2) * 3 * sizeof(NormalVertex) + 2 * 16 * 16 * 3 * 2 * 3;

void countUp(int16_t& counter, const char* what)
{
    if (counter == std::numeric_limits<int16_t>::max())
        throw Error(QX_ERR_OVERFLOW, kMethod, std::string("more than 32767 ") + what);
    ++counter;
}

// The number with at least `digits` digits ("01", "Material001").
std::string numbered(int16_t n, size_t digits)
{
    std::string text = std::to_string(n);
    if (text.size() < digits) text.insert(0, digits - text.size(), '0');
    return text;
}

// Calls `line` with each line of the text; a line ends at CR, LF or CR LF.
template <typename Line>
void forEachLine(std::string_view text, Line line)
{
    size_t start = 0;
    while (start < text.size()) {
        const size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) {
            line(text.substr(start));
            return;
        }
        line(text.substr(start, stop - start));
        start = stop + (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1);
    }
}

// The entries of a bracketed list ended by a comma: each read as a number.
std::vector<double> commaEntries(std::string_view list)
{
    std::string text(trimBlanks(list));
    text += ',';
    chargeLoad(kMethod, uint64_t(std::count(text.begin(), text.end(), ',')), sizeof(double) + sizeof(int32_t) * 2);
    std::vector<double> entries;
    size_t from = 0;
    for (size_t comma = text.find(',', from); comma != std::string::npos; comma = text.find(',', from)) {
        entries.push_back(rt::val(std::string_view(text).substr(from, comma - from)));
        from = comma + 1;
    }
    return entries;
}

// The number up to `stop` (a blank or a comma) from `from`, leading blanks skipped; `from` moves past it.
float numberUpTo(std::string_view text, size_t& from, char stop, bool lastMayEnd)
{
    while (from < text.size() && text[from] == ' ') ++from;
    size_t end = text.find(stop, from);
    if (end == std::string_view::npos) {
        if (!lastMayEnd) VRMLText::fail("a number list in another layout");
        end = text.size();
    }
    const float value = static_cast<float>(rt::val(text.substr(from, end - from)));
    from = end + 1;
    return value;
}

// "x y z, x y z, ...": the count is the blanks (with one trailing blank) divided by 3, rounded.
std::vector<std::array<float, 3>> readPoints(std::string_view list)
{
    const std::string text = std::string(trimBlanks(list)) + ' ';
    const auto blanks = std::count(text.begin(), text.end(), ' ');
    const auto count = static_cast<size_t>(std::nearbyint(double(blanks) / 3.0));
    chargeLoadOf<std::array<float, 3>>(kMethod, count);
    std::vector<std::array<float, 3>> points(count);
    size_t from = 0;
    for (size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        points[i][0] = numberUpTo(text, from, ' ', false);
        points[i][1] = numberUpTo(text, from, ' ', false);
        points[i][2] = numberUpTo(text, from, ',', last);
    }
    return points;
}

// "u v, u v, ...": one pair per comma (with one trailing comma).
std::vector<std::array<float, 2>> readPairs(std::string_view list)
{
    const std::string text = std::string(trimBlanks(list)) + ',';
    const auto count = static_cast<size_t>(std::count(text.begin(), text.end(), ','));
    chargeLoadOf<std::array<float, 2>>(kMethod, count);
    std::vector<std::array<float, 2>> pairs(count);
    size_t from = 0;
    for (size_t i = 0; i < count; ++i) {
        pairs[i][0] = numberUpTo(text, from, ' ', false);
        pairs[i][1] = numberUpTo(text, from, ',', false);
    }
    return pairs;
}

// Entry n (from 1) of a list, checked.
template <typename T>
const T& entry(const std::vector<T>& list, double n, const char* what)
{
    if (!(n >= 1 && n <= double(list.size())) || n != std::floor(n))
        VRMLText::fail(std::string(what) + " " + rt::numberText(n) + " outside its list of " + std::to_string(list.size()));
    return list[size_t(n) - 1];
}

VRMLFaceSet boxFaceSet(float W, float H, float D)
{
    VRMLFaceSet set;
    set.Points = {{0, 0, 0}, {W, 0, 0}, {0, H, 0}, {W, H, 0}, {0, 0, D}, {W, 0, D}, {0, H, D}, {W, H, D}};
    set.FaceIndices = {1, 2, 3, -1, 2, 3, 4, -1, 1, 3, 5, -1, 3, 5, 7, -1, 3, 4, 7, -1, 4, 7, 8, -1, 1, 2, 6, -1, 1,
        6, 5, -1, 2, 4, 6, -1, 6, 8, 4, -1, 5, 7, 8, -1, 5, 6, 8, -1};
    return set;
}

VRMLFaceSet readFaceSet(const VRMLText& t, size_t from)
{
    VRMLFaceSet set;
    size_t end = 0;
    set.Points = readPoints(t.bracketList(t.require("coordinate", from), end));
    size_t rest = end + 1;
    const size_t texCoord = t.find("texcoord", rest);
    if (texCoord != VRMLText::npos) {
        set.TexturePairs = readPairs(t.bracketList(texCoord, end));
        set.HasTextureCoordinates = true;
        rest = end + 1;
    }
    for (double e : commaEntries(t.bracketList(t.require("coordindex", rest), end))) {
        if (!(e >= double(INT32_MIN) && e < double(INT32_MAX))) VRMLText::fail("a face index out of range");
        const auto n = static_cast<int32_t>(std::nearbyint(e));
        set.FaceIndices.push_back(n == -1 ? n : n + 1);
    }
    rest = end + 1;
    const size_t texIndex = t.find("texcoordindex", rest);
    if (texIndex != VRMLText::npos) {
        for (double e : commaEntries(t.bracketList(texIndex, end)))
            set.TextureIndices.push_back(static_cast<float>(e == -1.0 ? e : e + 1.0));
    }
    return set;
}

void addRoundVertex(Mesh8& mesh, double radius, double angle, float y)
{
    const double r = angle * kDegreesToRadians;
    mesh.AddVertex(float(radius * std::sin(r)), y, float(radius * std::cos(r)), 1, 1, 1, 0, 0, 1);
}

void addCylinder(Mesh8 mesh, float R, float H)
{
    for (int s = 0; s < kSegments; ++s) {
        const double a = 1 + 15 * s, b = a + 15;
        addRoundVertex(mesh, R, a, 0);
        addRoundVertex(mesh, R, a, H);
        addRoundVertex(mesh, R, b, 0);
        addRoundVertex(mesh, R, b, 0);
        addRoundVertex(mesh, R, b, H);
        addRoundVertex(mesh, R, a, H);
        addRoundVertex(mesh, R, b, 0);
        mesh.AddVertex(0, 0, 0, 1, 1, 1, 0, 0, 1);
        addRoundVertex(mesh, R, a, 0);
        addRoundVertex(mesh, R, b, H);
        mesh.AddVertex(0, H, 0, 1, 1, 1, 0, 0, 1);
        addRoundVertex(mesh, R, a, H);
    }
}

void addCone(Mesh8 mesh, float R, float H)
{
    for (int s = 0; s < kSegments; ++s) {
        const double a = 1 + 15 * s, b = a + 15;
        addRoundVertex(mesh, R, a, 0);
        addRoundVertex(mesh, R, b, 0);
        mesh.AddVertex(0, H, 0, 1, 1, 1, 0, 0, 1);
        addRoundVertex(mesh, R, b, 0);
        mesh.AddVertex(0, 0, 0, 1, 1, 1, 0, 0, 1);
        addRoundVertex(mesh, R, a, 0);
    }
}

} // namespace

VRMLLoader::VRMLLoader() = default;
VRMLLoader::~VRMLLoader() = default;

const VRMLLoader::VRMLObject& VRMLLoader::currentObject() const
{
    if (!current_) throw Error(QX_ERR_SUBSCRIPT, "VRMLLoader", "no object started");
    return *current_;
}

VRMLLoader::VRMLObject& VRMLLoader::record()
{
    // Text before the first object line of a file has no record of its own.
    if (!current_ || !objectInFile_) throw Error(QX_ERR_SUBSCRIPT, kMethod, "text before the first object");
    return *current_;
}

bool VRMLLoader::LoadVRMLMesh(const std::string& Filename)
{
    // The objects finished before a failure stay; the failure itself is always a qx::Error.
    try {
        ReadVRMLFile(Filename);
    } catch (...) {
        LoadRefusal::rethrowAsError(kMethod, Filename);
    }
    return false;
}

void VRMLLoader::ReadVRMLFile(const std::string& Filename)
{
    std::string error;
    ClientFileFault fault = ClientFileFault::None;
    const std::optional<ClientFile> file = readClientFile(Filename, kMaxVrmlBytes, error, &fault);
    if (!file && fault == ClientFileFault::Missing)
        throw Error(QX_ERR_FILE_NOT_FOUND, kMethod, Filename + ": file not found");
    if (!file) throw Error(QX_ERR_PATH_ACCESS, kMethod, Filename + ": " + (error.empty() ? "cannot be read" : error));
    const std::vector<uint8_t>* bytes = &file->bytes;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    rt::LoadBudget budget("VRML", bytes->size(), kVrmlBound);
    const LoadNames names(file->file, LoadNames::AfterCurrentFolder{});

    std::string objectText;
    objectInFile_ = false;
    forEachLine(text, [&](std::string_view raw) {
        const std::string_view line = trimBlanks(raw);
        if (line.empty() || line.front() == '#') return;
        if (rt::upperCase(nthWord(line, 1)) == "DEF" && rt::upperCase(nthWord(line, 3)) == "TRANSFORM") {
            if (!objectText.empty()) ParseVRMLObject("{" + objectText);
            objectText.clear();
            BeginVRMLObject(nthWord(line, 2));
            return;
        }
        objectText += ' ';
        objectText += line;
    });
    if (!objectText.empty()) ParseVRMLObject("{" + objectText);
}

void VRMLLoader::BeginVRMLObject(const std::string& name)
{
    countUp(objectCount_, "objects");
    chargeLoad(kMethod, 1, sizeof(MeshRecord) + sizeof(VRMLObject) + sizeof(MaterialRecord));
    current_ = VRMLObject{};
    objectInFile_ = true;
    VRMLObject& rec = *current_;
    rec.Name = name;
    rec.Mesh = currentScene().CreateMeshBuilder(name);
    translation_ = {};
    eulerRotation_ = {};
    rotationQuaternion_ = {};
    rotationMode_ = 0;
}

void VRMLLoader::ParseVRMLObject(const std::string& text)
{
    (void)record();
    // The object's text, its copy and its upper-case twin.
    chargeLoad(kMethod, text.size(), 3);
    const VRMLText t(text);
    size_t rest = readPlacement(t);
    rest = readMaterial(t, rest);
    readTexture(t, rest);
    buildGeometry(t, rest);
    finishObject();
}

size_t VRMLLoader::readPlacement(const VRMLText& t)
{
    size_t end = 0;
    const auto first = t.numbersAfter(t.require("translation", 0), "translation", 3, end);
    for (int i = 0; i < 3; ++i) translation_[size_t(i)] += first[size_t(i)];
    size_t rest = end;
    const size_t rotation = t.find("rotation", rest);
    if (rotation != VRMLText::npos) {
        const auto words = t.wordsAfter(rotation, "rotation", 4, end);
        rest = end;
        // The count is the blanks of the trimmed text plus one.
        std::string joined;
        for (std::string_view w : words) joined.append(w).push_back(' ');
        const std::string_view trimmed = trimBlanks(joined);
        const auto count = std::count(trimmed.begin(), trimmed.end(), ' ') + 1;
        std::vector<float> n;
        for (int i = 1; i <= int(count); ++i) n.push_back(static_cast<float>(rt::val(nthWord(trimmed, i))));
        if (count == 3) {
            eulerRotation_ = {n[0], n[1], n[2]};
            rotationMode_ = 1;
        } else if (count == 4) {
            rotationQuaternion_ = {n[0], n[1], n[2], n[3]};
            rotationMode_ = 2;
        }
    }
    const size_t again = t.find("translation", rest);
    if (again != VRMLText::npos) {
        const auto nested = t.numbersAfter(again, "translation", 3, end);
        for (int i = 0; i < 3; ++i) translation_[size_t(i)] += nested[size_t(i)];
        rest = end;
    }
    return rest;
}

size_t VRMLLoader::readMaterial(const VRMLText& t, size_t rest)
{
    const size_t brace = t.require("{", t.require("material", rest));
    const size_t close = t.require("}", brace);
    countUp(materialCount_, "materials");
    diffuseColor_ = {-1, -1, -1};
    transparency_ = -1;
    size_t end = brace;
    const size_t diffuse = t.find("diffusecolor", brace);
    if (diffuse != VRMLText::npos) {
        const auto c = t.numbersAfter(diffuse, "diffusecolor", 3, end);
        diffuseColor_ = {c[0], c[1], c[2]};
    }
    const size_t transparency = t.find("transparency", end);
    if (transparency != VRMLText::npos) transparency_ = t.numbersAfter(transparency, "transparency", 1, end)[0];
    return close + 1;
}

void VRMLLoader::readTexture(const VRMLText& t, size_t rest)
{
    const size_t texture = t.find("texture", rest);
    if (texture == VRMLText::npos) return;
    const size_t open = t.require("{", texture);
    const size_t close = t.require("}", open);
    const size_t quote1 = t.folded().find('"', open);
    const size_t quote2 = quote1 == VRMLText::npos ? quote1 : t.folded().find('"', quote1 + 1);
    if (quote2 == VRMLText::npos || quote2 > close) VRMLText::fail("a texture without a quoted url");
    // The url keeps its case: the lookup below matches it without regard to case.
    std::string url = t.original().substr(quote1 + 1, quote2 - quote1 - 1);
    countUp(textureCount_, "textures");
    const std::string name = numbered(textureCount_, 2);
    // A Windows path keeps only its file name.
    const size_t cut = url.find_last_of('\\');
    if (cut != std::string::npos) url = url.substr(cut + 1);
    if (!textureFactory_) textureFactory_ = std::make_unique<TextureFactory8>();
    chargeLoad(kMethod, 1, ModelFileSupport::kTextureLookupBytes);
    // Looked up in the current folder, then beside the file's own answer (ReadVRMLFile's LoadNames); the texture's
    // texels count against this load as it is made.
    const Texture8 image = loadNamedTexture(url, name, QX_COLORKEY_NO);
    record().TextureName = name;
    const auto& table = engineState().scene.TextureTable;
    if (image.GetIndex() > 0 && size_t(image.GetIndex()) < table.size()) {
        const TextureRecord& loaded = table[size_t(image.GetIndex())];
        // Every url of one file names one texture: the object finds it by that texture's name.
        record().TextureName = loaded.Name;
    }
}

void VRMLLoader::buildGeometry(const VRMLText& t, size_t rest)
{
    const size_t geometry = t.require("geometry", rest);
    const std::string_view kind = t.wordAfter(geometry, "geometry");
    Mesh8 mesh = record().Mesh;
    size_t end = 0;
    if (kind == "BOX") {
        const auto s = t.numbersAfter(t.require("size", geometry), "size", 3, end);
        addTriangles(boxFaceSet(s[0], s[1], s[2]));
    } else if (kind == "SPHERE") {
        const float radius = t.numbersAfter(t.require("radius", geometry), "radius", 1, end)[0];
        chargeLoad(kMethod, 1, kSphereBytes);
        int32_t slices = 16, stacks = 16;
        mesh.CreateSphere(Texture8{}, radius, slices, stacks, -1);
    } else if (kind == "CYLINDER") {
        const auto n = t.numbersAfter(t.require("radius", geometry), "radius", 3, end);
        chargeLoad(kMethod, kSegments * 12, kObjectVertexBytes);
        addCylinder(mesh, n[0], n[2]);
    } else if (kind == "CONE") {
        const auto n = t.numbersAfter(t.require("bottomradius", geometry), "bottomradius", 3, end);
        chargeLoad(kMethod, kSegments * 6, kObjectVertexBytes);
        addCone(mesh, n[0], n[2]);
    } else {
        addTriangles(readFaceSet(t, geometry));
    }
}

void VRMLLoader::addTriangles(const VRMLFaceSet& set)
{
    Mesh8 mesh = record().Mesh;
    mesh.SetPrimitiveType(QX_TRIANGLELIST);
    mesh.SetVertexType(QX_NORMAL_VERTEX);
    const size_t count = set.FaceIndices.size();
    chargeLoad(kMethod, (count / 4 + 1) * 3, kObjectVertexBytes);
    // Every face is read as a triangle: entry k + 3 (the -1 ending it) and further corners are skipped.
    for (size_t k = 1;; k += 4) {
        for (size_t c = k; c < k + 3; ++c) {
            const auto& p = entry(set.Points, entry(set.FaceIndices, double(c), "face entry"), "point");
            float u = 1, v = 1;
            if (set.HasTextureCoordinates) {
                const auto& pair =
                    entry(set.TexturePairs, entry(set.TextureIndices, double(c), "texture entry"), "texture pair");
                u = pair[0];
                v = pair[1];
            }
            mesh.AddVertex(p[0], p[1], p[2], 1, u, v, 0, 0, 1);
        }
        if (k + 4 > count) break;
    }
}

void VRMLLoader::CreateVRMLMaterial()
{
    float alpha = 1 - transparency_;
    if (transparency_ == 0) alpha = 1;
    else if (transparency_ == 1) alpha = 0;
    if (!materialFactory_) materialFactory_ = std::make_unique<MaterialFactory8>();
    record().MaterialIndex = materialFactory_->CreateMaterialQuick(diffuseColor_[0], diffuseColor_[1],
        diffuseColor_[2], alpha, "Material" + numbered(materialCount_, 3));
}

void VRMLLoader::finishObject()
{
    CreateVRMLMaterial();
    VRMLObject& rec = record();
    Mesh8 mesh = rec.Mesh;
    mesh.SetMaterial(rec.MaterialIndex, -1.0f);
    if (!rec.TextureName.empty()) {
        mesh.SetMaterial(0, -1.0f);
        mesh.SetTexture(QuillmarenGlobal::GetTextureByName(rec.TextureName), -1.0f);
    }
    mesh.ComputeNormals();
    mesh.Optimize();
    mesh.SetPosition(translation_[0], translation_[1], translation_[2]);
    if (rotationMode_ == 1) {
        mesh.SetRotation(eulerRotation_[0], eulerRotation_[1], eulerRotation_[2]);
    } else if (rotationMode_ == 2) {
        const QX_QUATERNION q{rotationQuaternion_[0], rotationQuaternion_[1], rotationQuaternion_[2],
            rotationQuaternion_[3]};
        mesh.SetRotationMatrix(Math3D::MatrixRotationQuaternion(q));
    }
}

} // namespace qx
