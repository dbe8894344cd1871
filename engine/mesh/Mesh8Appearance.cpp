// Mesh8 group appearance: texture, material, blending, vertex colour, sphere and environment mapping.
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/scene/Shader8.h"

#include <cmath>

namespace qx {

namespace {

// Calls edit for every group g (1 to the group count) that the float group argument names, or all for -1.
template <typename Edit> void forGroupsFloat(MeshGeometry& g, float group, Edit edit)
{
    // Groups are numbered from 1, so index 0 is never visited; the loop stops at GroupCount or the
    // array's end, whichever comes first. A non-integral group such as 1.5 matches no group and
    // nothing is edited.
    for (int32_t i = 1; i <= g.GroupCount && static_cast<size_t>(i) < g.Groups.size(); ++i)
        if (group == -1.0f || group == static_cast<float>(i)) edit(g.Groups[static_cast<size_t>(i)]);
}

// Unlike forGroupsFloat, each group is fetched through meshaccess::group with the method's name
// rather than read straight from the array, and the loop is bounded by GroupCount alone.
template <typename Edit> void forGroups(MeshGeometry& g, int16_t group, const char* method, Edit edit)
{
    for (int32_t i = 1; i <= g.GroupCount; ++i)
        if (group == -1 || group == i) edit(meshaccess::group(g, i, method));
}

// A group rounded to a 16-bit subset number, halves to even.
int16_t subsetNumber(float group)
{
    // In the default rounding mode halves go to even: 2.5 gives 2 and 3.5 gives 4.
    const float r = std::nearbyint(group);
    // The negated test also catches NaN, since every comparison with NaN is false.
    if (!(r >= -32768.0f && r <= 32767.0f)) throw Error(QX_ERR_SUBSCRIPT, "SetTexture", "group out of range");
    return int16_t(r);
}

} // namespace

void Mesh8::SetTexture(Texture8 Texture, float Group)
{
    // An Error from any step ends the call quietly; writes already made to earlier groups stay.
    try {
        MeshRecord& rec = recordFor("SetTexture");
        // A skinned mesh takes its texture through the engine's SetSubsetTexture callback, when
        // one is set, and its face groups are left untouched.
        if (rec.SkinPart.Skinned == 1) {
            const auto& setSubsetTexture = engineState().mesh.SetSubsetTexture;
            if (setSubsetTexture) setSubsetTexture(GetIndex(), subsetNumber(Group), Texture.GetIndex());
            return;
        }
        forGroupsFloat(rec.Geometry, Group, [&](FaceGroup& fg) { fg.TextureSlot = Texture.GetIndex(); });
    } catch (const Error&) {
        // passes over every failure
    }
}

Texture8 Mesh8::GetTexture(int16_t Group) const
{
    MeshRecord& rec = recordFor("GetTexture");
    // With no face groups an empty Texture8 is returned instead of looking a group up.
    if (rec.Geometry.Groups.empty()) return Texture8{};
    const FaceGroup& fg = meshaccess::group(rec.Geometry, Group, "GetTexture");
    // A slot of 0 or below also gives an empty Texture8.
    return fg.TextureSlot <= 0 ? Texture8{} : Texture8{fg.TextureSlot};
}

void Mesh8::SetMaterial(int32_t MaterialIndex, float Group)
{
    try {
        MeshRecord& rec = recordFor("SetMaterial");
        forGroupsFloat(rec.Geometry, Group, [&](FaceGroup& fg) {
            // Only the low 16 bits are kept: 65537 stores 1, and 0x1FFFF stores 0xFFFF, which
            // reads back as -1.
            fg.MaterialSlot = static_cast<int16_t>(static_cast<uint32_t>(MaterialIndex) & 0xFFFF);
        });
    } catch (const Error&) {
        // passes over every failure
    }
}

int32_t Mesh8::GetMaterial(float Group) const
{
    MeshRecord& rec = recordFor("GetMaterial");
    // -1 (all groups) reads group 1; any other value is rounded, so 2.6 reads group 3.
    const int64_t g = Group == -1.0f ? 1 : static_cast<int64_t>(std::nearbyint(Group));
    return meshaccess::group(rec.Geometry, g, "GetMaterial").MaterialSlot;
}

void Mesh8::DeleteMaterial(float Group)
{
    MeshRecord& rec = recordFor("DeleteMaterial");
    // Only an empty array is reported here; groups present with a GroupCount of 0 pass without
    // error and change nothing.
    if (rec.Geometry.Groups.empty()) meshaccess::outOfRange("DeleteMaterial", "no face groups");
    forGroupsFloat(rec.Geometry, Group, [](FaceGroup& fg) { fg.MaterialSlot = 0; });
}

void Mesh8::SetShader(const std::shared_ptr<Shader8>& Shader, int16_t Group)
{
    try {
        MeshRecord& rec = recordFor("SetShader");
        // A null shader stores slot 0.
        const int16_t slot = Shader ? Shader->GetIndex() : int16_t{0};
        forGroups(rec.Geometry, Group, "SetShader", [&](FaceGroup& fg) {
            fg.ShaderSlot = slot;
            // StageTime goes back to 1 whenever the shader slot is set.
            fg.StageTime = 1.0f;
        });
    } catch (const Error&) {
        // passes over every failure
    }
}

void Mesh8::SetBlendingMode(int16_t Blending, int16_t Groups)
{
    MeshRecord& rec = recordFor("SetBlendingMode");
    forGroups(rec.Geometry, Groups, "SetBlendingMode", [&](FaceGroup& fg) { fg.Blending = Blending; });
}

void Mesh8::SetAdvancedBlending(bool Enabled, int32_t Scr, int32_t dest, int32_t SkipPixelsLowerAs, int16_t Groups)
{
    MeshRecord& rec = recordFor("SetAdvancedBlending");
    forGroups(rec.Geometry, Groups, "SetAdvancedBlending", [&](FaceGroup& fg) {
        fg.AdvancedBlending = Enabled ? -1 : 0;
        fg.SourceBlend = Scr;
        fg.DestBlend = dest;
        fg.AlphaReference = SkipPixelsLowerAs;
    });
}

void Mesh8::SetColor(int32_t Color, int16_t Vertex)
{
    MeshRecord& rec = recordFor("SetColor");
    MeshGeometry& g = rec.Geometry;
    // An optimised mesh is left as it is, and no vertex change is recorded.
    if (g.Optimized != 0) return;
    for (int32_t i = 0; i < g.VertexCount; ++i)
        if (Vertex == -1 || Vertex == i)
            meshaccess::element(g.colorVertices(), i, "SetColor", "vertex").diffuse = Color;
    // The change is recorded even when no vertex matched, e.g. Vertex 9 on a four-vertex mesh.
    meshaccess::verticesChanged(g);
}

void Mesh8::EnableSphereMapping(bool OnOff, int32_t Mode)
{
    MeshRecord& rec = recordFor("EnableSphereMapping");
    rec.Geometry.SphereMapping = OnOff ? -1 : 0;
    rec.Geometry.SphereMapMode = Mode != 0 ? 0x10000 : 0x30000;
}

void Mesh8::SetEnvironmentMap(bool Enabled, Texture8 Texture)
{
    MeshRecord& rec = recordFor("SetEnvironmentMap");
    rec.Geometry.EnvironmentMap = Enabled ? -1 : 0;
    // The texture index is stored even when the map is disabled.
    rec.Geometry.EnvironmentTexture = Texture.GetIndex();
}

} // namespace qx
