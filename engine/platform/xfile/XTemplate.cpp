// XTemplate: the member layout of X templates, the standard set and the declarations a file adds.
#include "engine/platform/xfile/XTemplate.h"

#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"
#include "runtime/TextCase.h"

#include <cstring>
#include <span>

namespace qx::xfile {

namespace {

// The format's standard templates (GUIDs left out: templates are matched by name here).
constexpr const char* kStandard = R"(
template Header { WORD major; WORD minor; DWORD flags; }
template Vector { FLOAT x; FLOAT y; FLOAT z; }
template Coords2d { FLOAT u; FLOAT v; }
template Quaternion { FLOAT s; Vector v; }
template Matrix4x4 { array FLOAT matrix[16]; }
template ColorRGBA { FLOAT red; FLOAT green; FLOAT blue; FLOAT alpha; }
template ColorRGB { FLOAT red; FLOAT green; FLOAT blue; }
template IndexedColor { DWORD index; ColorRGBA indexColor; }
template Boolean { DWORD truefalse; }
template Boolean2d { Boolean u; Boolean v; }
template MaterialWrap { Boolean u; Boolean v; }
template TextureFilename { STRING filename; }
template Material { ColorRGBA faceColor; FLOAT power; ColorRGB specularColor; ColorRGB emissiveColor; [...] }
template MeshFace { DWORD nFaceVertexIndices; array DWORD faceVertexIndices[nFaceVertexIndices]; }
template MeshFaceWraps { DWORD nFaceWrapValues; array Boolean2d faceWrapValues[nFaceWrapValues]; }
template MeshTextureCoords { DWORD nTextureCoords; array Coords2d textureCoords[nTextureCoords]; }
template MeshMaterialList { DWORD nMaterials; DWORD nFaceIndexes; array DWORD faceIndexes[nFaceIndexes]; [Material] }
template MeshNormals { DWORD nNormals; array Vector normals[nNormals]; DWORD nFaceNormals;
  array MeshFace faceNormals[nFaceNormals]; }
template MeshVertexColors { DWORD nVertexColors; array IndexedColor vertexColors[nVertexColors]; }
template Mesh { DWORD nVertices; array Vector vertices[nVertices]; DWORD nFaces; array MeshFace faces[nFaces]; [...] }
template FrameTransformMatrix { Matrix4x4 frameMatrix; }
template Frame { [...] }
template FloatKeys { DWORD nValues; array FLOAT values[nValues]; }
template TimedFloatKeys { DWORD time; FloatKeys tfkeys; }
template AnimationKey { DWORD keyType; DWORD nKeys; array TimedFloatKeys keys[nKeys]; }
template AnimationOptions { DWORD openclosed; DWORD positionquality; }
template Animation { [...] }
template AnimationSet { [Animation] }
template AnimTicksPerSecond { DWORD AnimTicksPerSecond; }
template XSkinMeshHeader { WORD nMaxSkinWeightsPerVertex; WORD nMaxSkinWeightsPerFace; WORD nBones; }
template VertexDuplicationIndices { DWORD nIndices; DWORD nOriginalVertices; array DWORD indices[nIndices]; }
template SkinWeights { STRING transformNodeName; DWORD nWeights; array DWORD vertexIndices[nWeights];
  array FLOAT weights[nWeights]; Matrix4x4 matrixOffset; }
template FVFData { DWORD dwFVF; DWORD nDWords; array DWORD data[nDWords]; }
template VertexElement { DWORD Type; DWORD Method; DWORD Usage; DWORD UsageIndex; }
template DeclData { DWORD nElements; array VertexElement Elements[nElements]; DWORD nDWords;
  array DWORD data[nDWords]; }
template EffectFloats { DWORD nFloats; array FLOAT Floats[nFloats]; }
template EffectString { STRING Value; }
template EffectDWord { DWORD Value; }
template EffectParamFloats { STRING ParamName; DWORD nFloats; array FLOAT Floats[nFloats]; }
template EffectParamString { STRING ParamName; STRING Value; }
template EffectParamDWord { STRING ParamName; DWORD Value; }
template EffectInstance { STRING EffectFilename; [...] }
template CompressedAnimationSet { DWORD CompressedBlockSize; FLOAT TicksPerSec; DWORD PlaybackType;
  DWORD BufferLength; array DWORD CompressedData[BufferLength]; }
template PatchMesh { DWORD nVertices; array Vector vertices[nVertices]; DWORD nPatches; array Patch patches[nPatches]; [...] }
template Patch { DWORD nControlIndices; array DWORD controlIndices[nControlIndices]; }
template PMInfo { DWORD nAttributes; array PMAttributeRange attributeRanges[nAttributes]; DWORD nMaxValence;
  DWORD nMinLogicalVertices; DWORD nMaxLogicalVertices; DWORD nVSplits; array PMVSplitRecord splitRecords[nVSplits];
  DWORD nAttributeMispredicts; array DWORD attributeMispredicts[nAttributeMispredicts]; }
template PMAttributeRange { DWORD iFaceOffset; DWORD nFacesMin; DWORD nFacesMax; DWORD iVertexOffset;
  DWORD nVerticesMin; DWORD nVerticesMax; }
template PMVSplitRecord { DWORD iFaceCLW; DWORD iVlrOffset; DWORD iCode; }
)";

// Pairs a primitive type's spelling with its XType.
struct TypeName {
    const char* name;
    XType type;
};

// Several spellings share a type: BYTE is Uchar; LPSTR, CSTRING and UNICODE are String; ULONGLONG
// is Double. Matching is exact and case-sensitive, unlike template lookup.
constexpr TypeName kTypes[] = {{"WORD", XType::Word}, {"DWORD", XType::Dword}, {"FLOAT", XType::Float},
    {"DOUBLE", XType::Double}, {"CHAR", XType::Char}, {"UCHAR", XType::Uchar}, {"BYTE", XType::Uchar},
    {"SWORD", XType::Sword}, {"SDWORD", XType::Sdword}, {"STRING", XType::String}, {"LPSTR", XType::String},
    {"CSTRING", XType::String}, {"UNICODE", XType::String}, {"ULONGLONG", XType::Double}};

// The text of a name token, or of a number used as a name.
std::string_view nameText(const Token& t, const char* where)
{
    // Only Name tokens pass; an Integer or String token here throws, with the place given in
    // where.
    if (t.kind != TokenKind::Name) throw rt::FormatError(std::string("a name expected ") + where);
    return t.text();
}

XMember readMemberType(std::string_view typeName)
{
    XMember m;
    for (const TypeName& t : kTypes) {
        if (typeName == t.name) {
            m.type = t.type;
            return m;
        }
    }
    // Any spelling not in kTypes is taken as a template name. It is only stored, not looked up, so
    // a member may name a template declared later, as PatchMesh names Patch.
    m.type = XType::Struct;
    m.structName = std::string(typeName);
    return m;
}

XDimension readDimension(TokenCursor& in)
{
    XDimension d;
    const Token& t = in.next();
    if (t.kind == TokenKind::Integer) {
        // Integer tokens from either tokenizer are at most 0xFFFFFFFF, so the cast keeps the
        // value: "[16]" gives constant 16.
        d.constant = uint32_t(t.number);
    } else {
        // A name such as "nFaces" in "faces[nFaces]" leaves constant at 0 and records the member
        // whose value gives the size.
        d.member = std::string(nameText(t, "as an array size"));
    }
    in.expect(']', "after an array size");
    return d;
}

// One member line, from its first token to its ";".
XMember readMember(TokenCursor& in)
{
    // "array" arrives as a Name from both forms, since binary keyword 52 is spelled "array".
    const bool isArray = !in.atEnd() && in.peek().kind == TokenKind::Name && in.peek().text() == "array";
    if (isArray) in.next();
    XMember m = readMemberType(nameText(in.next(), "as a member type"));
    // The member name is optional, so "WORD;" gives an empty name.
    if (!in.atEnd() && in.peek().kind == TokenKind::Name) m.name = std::string(in.next().text());
    if (isArray) {
        while (in.accept('[')) m.dimensions.push_back(readDimension(in));
        // "array FLOAT x;" throws here.
        if (m.dimensions.empty()) throw rt::FormatError("an array member without a size");
    }
    // Brackets after a name without "array" are not read, so "FLOAT x[3];" fails here with "';'
    // expected".
    in.expect(';', "after a member");
    return m;
}

// "[...]" or "[Name <guid>, ...]": which children may appear. Not enforced: every child is read.
void skipRestrictions(TokenCursor& in)
{
    while (!in.accept(']')) in.next();
}

} // namespace

// Struct gives 0 because its size comes from its members; the default covers Dword, Float, Sdword
// and String.
uint32_t packedSize(XType type)
{
    switch (type) {
    case XType::Word:
    case XType::Sword: return 2;
    case XType::Char:
    case XType::Uchar: return 1;
    case XType::Double: return 8;
    case XType::Struct: return 0;
    default: return 4;
    }
}

const XTemplateSet& XTemplateSet::standard()
{
    // The static local is built on the first call and reused; C++ runs that first build once even
    // when threads race.
    static const XTemplateSet set = [] {
        // Made once for the process, whichever load asks first: not that load's to pay for.
        rt::LoadBudget own("X standard templates", 0, rt::ExpansionBound{0, uint64_t(1) << 30}, rt::LoadBudget::Separate{});
        XTemplateSet s;
        // The tokens point into this copy, which lives until the lambda returns. By then declare
        // has copied every name and type into std::string.
        const std::string text = kStandard;
        const std::vector<Token> tokens =
            tokenizeText(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        TokenCursor in(tokens);
        while (!in.atEnd()) {
            // Every template in kStandard begins with the keyword, so it is consumed unchecked.
            in.next(); // "template"
            s.declare(in);
        }
        // This runs after all declarations and overwrites the plain name declare gave each; Mesh
        // becomes "TID_D3DRMMesh".
        for (auto& [key, t] : s.templates_) t.reportedName = "TID_D3DRM" + t.name;
        return s;
    }();
    return set;
}

const XTemplate* XTemplateSet::find(const std::string& name) const
{
    // Keys are stored upper-case, so "mesh" and "MESH" both find Mesh; an unknown name gives
    // nullptr.
    const auto it = templates_.find(rt::upperCase(name));
    return it == templates_.end() ? nullptr : &it->second;
}

void XTemplateSet::declare(TokenCursor& in)
{
    XTemplate t;
    t.name = std::string(nameText(in.next(), "after \"template\""));
    in.expect('{', "after a template name");
    // The GUID is optional and dropped; templates are matched only by name.
    in.skipGuid();
    while (!in.accept('}')) {
        if (in.accept('[')) {
            // Consumes every token through the first ']'; a file that ends first throws from next.
            skipRestrictions(in);
            continue;
        }
        XMember m = readMember(in);
        const uint64_t names = m.name.size() + m.structName.size();
        // Each member is charged to the running load, by its size plus its name bytes and
        // dimensions, before it is kept. A file declaring huge numbers of members is therefore
        // refused by the budget.
        rt::chargeLoad(1, sizeof(XMember) + names + m.dimensions.size() * sizeof(XDimension));
        t.members.push_back(std::move(m));
    }
    const std::string key = rt::upperCase(t.name);
    const auto it = templates_.find(key);
    // A redeclaration inherits the reported name of the entry it replaces. A file's own "template
    // Mesh {...}" keeps "TID_D3DRMMesh" while its members are the file's.
    t.reportedName = it != templates_.end() ? it->second.reportedName : t.name;
    // Any earlier layout under this key is replaced whole, members included.
    templates_[key] = std::move(t);
}

} // namespace qx::xfile
