// BSPTree8 Quake 3 load: the reader's arrays, statistics, lightmap pages, shaders, faces, patches and sky.
#include "engine/levels/BSPTree8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/names/LoadNames.h"
#include "engine/names/WriteName.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/levels/LevelText.h"
#include "engine/levels/LoadingPanel.h"
#include "engine/mesh/MeshGlobals.h"
#include "engine/scene/QuillmarenSurface.h"
#include "engine/scene/Scene8.h"
#include "runtime/BinaryRecord.h"
#include "runtime/LoadBudget.h"
#include "runtime/Paths.h"

#include <algorithm>
#include <cstring>
#include <numbers>
#include <optional>
#include <unordered_map>

namespace qx {

using QuillmarenGlobal::WriteLog;

namespace {

constexpr const char* kBuildMethod = "BSPTree8.BuildQuake3World";

void logQuake3Error(const std::exception& e)
{
    const auto* qe = dynamic_cast<const Error*>(&e);
    WriteLog("BSPTREE : Error in creating Quake 3 world : " + std::string(qe ? qe->description() : e.what()) + " " +
             std::to_string(qe ? qe->code() : 0));
}

template <typename Step>
void quake3Step(Step step)
{
    try {
        step();
    } catch (const std::exception& e) {
        logQuake3Error(e);
    }
}

std::string cutAtNul(const std::string& s)
{
    return s.substr(0, s.find('\0'));
}

// A 24-bit bottom-up BMP of a 128 x 128 RGB page.
std::vector<uint8_t> pageBmp(const uint8_t* rgb)
{
    constexpr int32_t side = 128, imageBytes = side * side * 3;
    rt::BinaryWriter w;
    w.writeU8('B');
    w.writeU8('M');
    w.writeU32(54 + imageBytes);
    w.writeU32(0);
    w.writeU32(54);
    w.writeU32(40);
    w.writeI32(side);
    w.writeI32(side);
    w.writeU16(1);
    w.writeU16(24);
    for (int k = 0; k < 6; ++k)
        w.writeU32(k == 1 ? imageBytes : 0);
    for (int32_t y = side - 1; y >= 0; --y)
        for (int32_t x = 0; x < side; ++x) {
            const uint8_t* p = rgb + 3 * (y * side + x);
            w.writeU8(p[2]);
            w.writeU8(p[1]);
            w.writeU8(p[0]);
        }
    return w.bytes();
}

// The corners a face's meshvert run draws (whole triangles), or 0 when the run lies outside the lump.
uint64_t meshvertCorners(const Q3Face& F, size_t meshverts)
{
    const int64_t first = F.FirstMeshVert, n = F.MeshVertCount;
    if (n <= 0 || first < 0 || first + n > int64_t(meshverts)) return 0;
    return uint64_t(n - n % 3);
}

// What the world build holds for each corner it draws: the vertex, its point in the face, and the level's
// vertex buffer twice: the device keeps the bytes it was given and the driver a copy of them (Mesa's is in
// memory too).
constexpr uint64_t kCornerBytes = 3 * sizeof(gfx::ColorVertex) + sizeof(QX_VECTOR3);

// Charges the running load with what the world build makes of the file, before any of it is made. Faces
// may share meshvert runs and control points, and leaves runs of leaf faces (real maps share runs), so
// each reference counts. Returns the corners the vertex buffer will hold and the patches it tessellates.
struct WorldCounts {
    uint64_t corners = 0;
    size_t patches = 0;
};

WorldCounts chargeQuake3World(const Quake3Level& Q, int32_t curveLevel)
{
    // Per face: what is drawn of it, its visibility flag and two sort slots.
    rt::chargeLoad(Q.Faces.size(), sizeof(LevelFace) + 3 * sizeof(int32_t));
    // Per leaf: its sphere and visibility flag; each drawing walks its run of leaf faces.
    rt::chargeLoad(Q.Leafs.size(), sizeof(LevelSphere) + sizeof(int32_t));
    for (const Q3Leaf& l : Q.Leafs) {
        const int64_t first = std::max<int64_t>(l.FirstLeafFace, 0);
        const int64_t end = std::min<int64_t>(int64_t(l.FirstLeafFace) + l.LeafFaceCount, int64_t(Q.LeafFaces.size()));
        if (end > first) rt::chargeLoad(uint64_t(end - first), sizeof(int32_t));
    }
    // A page becomes a 128 x 128 picture and a 16-bit texture.
    rt::chargeLoad(Q.Lighting.size() / kQ3LightmapPageBytes, 128 * 128 * (4 + 2));
    WorldCounts n;
    for (const Q3Face& F : Q.Faces) {
        uint64_t c = meshvertCorners(F, Q.MeshVerts.size());
        if (F.MeshVertCount <= 0 && F.Type == 2)
            if (const std::optional<PatchGrid> g = patchGrid(F, Q.Vertexes.size(), curveLevel)) {
                // The patch's record, its grid (position and two coordinate pairs per point), its triangle
                // list, and its control points while it is tessellated.
                rt::chargeLoad(1, sizeof(Quake3Patch));
                rt::chargeLoad(uint64_t(g->points()), sizeof(QX_VECTOR3) + 2 * sizeof(std::array<float, 2>));
                rt::chargeLoad(uint64_t(g->indices()), sizeof(int32_t));
                rt::chargeLoad(uint64_t(F.PatchSize[0]) * uint64_t(F.PatchSize[1]), sizeof(QX_VECTOR3));
                c = uint64_t(g->indices());
                ++n.patches;
            }
        rt::chargeLoad(c, kCornerBytes);
        n.corners += c;
    }
    return n;
}

} // namespace

void BSPTree8::resetQuake3()
{
    Q3Level = Quake3Level{};
    Quake3Patches.clear();
    Q3Vertices.clear();
    SortedFaces.clear();
    SortedFaceKeys.clear();
    SortedFaceCount = 0;
    // An earlier level's sky is not this level's: loads do not pile up spheres.
    releaseSky();
}

void BSPTree8::releaseSky()
{
    // A slot that another mesh took since (the table was reset) is not the sky's to switch off.
    auto& table = engineState().mesh.MeshTable;
    if (SkyMeshIndex > 0 && size_t(SkyMeshIndex) < table.size() && table[size_t(SkyMeshIndex)].Owner == SkyMesh)
        table[size_t(SkyMeshIndex)].Enabled = 0;
    SkyMeshIndex = 0;
    destroyMesh(SkyMesh);
}

void BSPTree8::LoadQuake3Level(const std::vector<uint8_t>& bytes)
{
    // A file refused for what it would build leaves the level as the load's reset left it.
    Quake3Level read = readQuake3Level(bytes);
    const WorldCounts counts = chargeQuake3World(read, CurvePrecision);
    Q3Level = std::move(read);
    Q3Vertices.reserve(size_t(counts.corners));
    Quake3Patches.reserve(counts.patches);
    Quake3Level& Q = Q3Level;
    WriteLog("");
    WriteLog("---------------------------------");
    WriteLog(" QUAKE BSP 3 Loading Stats       ");
    WriteLog("---------------------------------");
    Level.EntityText = Q.EntityText;
    Level.Lighting = std::move(Q.Lighting);
    Level.FaceCount = int32_t(Q.Faces.size());
    Level.NodeCount = int32_t(Q.Nodes.size());
    Level.LeafCount = int32_t(Q.Leafs.size());
    Level.ModelCount = int32_t(Q.Models.size());
    Level.PlaneCount = int32_t(Q.Planes.size());
    Level.VertexCount = int32_t(Q.Vertexes.size());
    WriteLog(" num  Shader        : " + std::to_string(Q.Shaders.size()));
    WriteLog(" size Entities      : " + std::to_string(Q.EntityText.size()));
    WriteLog(" num  Vertex        : " + std::to_string(Q.Vertexes.size()));
    WriteLog(" num  Face          : " + std::to_string(Q.Faces.size()));
    WriteLog(" num  Vertex elem   : " + std::to_string(Q.MeshVerts.size()));
    WriteLog(" num  Indexed faces : " + std::to_string(Q.LeafFaces.size()));
    WriteLog(" size PVS Info      : " + std::to_string(Q.VisLumpLength));
    WriteLog(" num  Cluster       : " + std::to_string(Q.ClusterCount));
    WriteLog(" num  Leafs         : " + std::to_string(Q.Leafs.size()));
    WriteLog("-------------------------------------------");
    WriteLog("Load Lightmaps : " + std::to_string(Level.Lighting.size() / kQ3LightmapPageBytes));
    quake3Step([&] { LoadQuake3Lightmaps(); });
    LevelWorldMatrix = Math3D::MatrixRotationX(-std::numbers::pi_v<float> / 2);
    WriteLog("Transform faces for Quillmaren");
    quake3Step([&] { BuildQuake3World(); });
    VisibleFaces.assign(Q.Faces.size(), 0);
    VisibleLeaves.assign(Q.Leafs.size(), 0);
}

void BSPTree8::LoadQuake3Lightmaps()
{
    quake3Step([] { LoadingPanel::drawLine("Load lightmaps...", 42); });
    const int32_t pages = int32_t(Level.Lighting.size() / kQ3LightmapPageBytes);
    LightmapPages.assign(size_t(pages), nullptr);
    LightmapPageCount = pages;
    const bool debug = engineState().core.DebugMode == 1;
    for (int32_t i = 0; i < pages; ++i) {
        LightmapPages[size_t(i)] = CreateTextureFromBytes(-3, int32_t(size_t(i) * kQ3LightmapPageBytes));
        if (debug) writeLightmapPage(i);
    }
}

// Debugging aid: the page beside the debug log; a failure is logged and the next page goes on.
void BSPTree8::writeLightmapPage(int32_t i) const
{
    const std::string& log = engineState().core.DebugFileName;
    const size_t separator = log.find_last_of("/\\");
    const std::string path =
        (separator == std::string::npos ? std::string() : log.substr(0, separator + 1)) + "lm" + std::to_string(i) + ".bmp";
    const auto bytes = pageBmp(Level.Lighting.data() + size_t(i) * kQ3LightmapPageBytes);
    std::string why;
    if (!rt::writeFileAtomically(nameForWrite(path), std::span<const uint8_t>(bytes), &why))
        WriteLog("BSP TREE : Cannot write lightmap page " + path + " : " + why);
}

void BSPTree8::resolveShaders()
{
    int16_t sky = 0;
    auto& shaders = engineState().shader.ShaderTable;
    // Records may repeat a name: each shader is parsed once (and each file loaded once, TexturesMade).
    std::unordered_map<std::string, size_t> byName;
    ShaderDirectory::ScriptsRead scriptsRead;
    for (size_t i = 0; i < Q3Level.Shaders.size(); ++i) {
        Q3Shader& S = Q3Level.Shaders[i];
        const std::string name = cutAtNul(S.Name);
        S.Name = name;
        S.Name.resize(64, ' ');
        S.SurfaceFlags = -1;
        if (const auto seen = byName.find(name); seen != byName.end()) {
            S.SurfaceFlags = Q3Level.Shaders[seen->second].SurfaceFlags;
            LevelTextures[i] = LevelTextures[seen->second];
            continue;
        }
        byName.emplace(name, i);
        std::optional<int16_t> found;
        quake3Step([&] { found = ShaderDir.parse(name, scriptsRead); });
        if (found) {
            S.SurfaceFlags = *found;
            if (*found >= 0 && size_t(*found) < shaders.size() && (shaders[size_t(*found)].Flags & kShaderSky) != 0)
                sky = *found;
            continue;
        }
        // The image is the name with one of the image extensions, or there is none: a name found nowhere
        // is not tried again under another spelling.
        LevelTextures[i] = TexturesMade.reached(findImage(name), "", [&](const NamedFile& reached) {
            gfx::TexturePtr made;
            int32_t key = 0, w = -1, h = -1;
            quake3Step([&] { made = QuillmarenSurface::LoadSurface(reached, key, w, h); });
            return made;
        }, name);
    }
    if (sky > 0) quake3Step([&] { makeSky(sky); });
}

void BSPTree8::makeSky(int16_t shader)
{
    SkyMesh = currentScene().CreateMeshBuilder("BSPSky");
    SkyMeshIndex = SkyMesh.GetIndex();
    int32_t slices = 12, stacks = 12;
    SkyMesh.CreateSphere(Texture8{}, 2048.0f, slices, stacks, -1);
    engineState().mesh.MeshTable.at(size_t(SkyMeshIndex)).Enabled = 0;
    SkyMesh.SetShader(engineState().shader.ShaderTable.at(size_t(shader)).Handle, -1);
}

void BSPTree8::buildQuake3Face(size_t f, std::vector<gfx::ColorVertex>& out)
{
    const Q3Face& F = Q3Level.Faces[f];
    LevelFace& R = RenderFaces[f];
    R.FirstVertex = int32_t(out.size());
    R.LightmapPage = F.Lightmap;
    const auto emit = [&](const QX_VECTOR3& p, const std::array<float, 2>& st, const std::array<float, 2>& lm) {
        out.push_back(gfx::ColorVertex{p.x, p.y, p.z, 0xFFFFFFFFu, 0, st[0], st[1], lm[0], lm[1]});
        R.Points.push_back(p);
    };
    if (F.MeshVertCount > 0) {
        const int64_t first = F.FirstMeshVert, n = F.MeshVertCount;
        if (first < 0 || first + n > int64_t(Q3Level.MeshVerts.size()))
            throw Error(QX_ERR_SUBSCRIPT, kBuildMethod, "face " + std::to_string(f) + " names meshverts outside the lump");
        R.Points.reserve(size_t(n - n % 3));
        // Whole triangles only: a trailing corner would be drawn as part of the next face.
        for (int64_t k = 0; k < n - n % 3; ++k) {
            const int64_t v = int64_t(Q3Level.MeshVerts[size_t(first + k)]) + F.FirstVertex;
            if (v < 0 || v >= int64_t(Q3Level.Vertexes.size()))
                throw Error(QX_ERR_SUBSCRIPT, kBuildMethod, "face " + std::to_string(f) + " names vertex " + std::to_string(v));
            const Q3Vertex& V = Q3Level.Vertexes[size_t(v)];
            emit(V.Position, V.Surface, V.Lightmap);
        }
    } else if (F.Type == 2) {
        std::optional<Quake3Patch> P = tessellatePatch(F, Q3Level.Vertexes, CurvePrecision);
        if (!P) return;
        Quake3Patches.push_back(std::move(*P));
        const Quake3Patch& patch = Quake3Patches.back();
        R.PatchIndex = int32_t(Quake3Patches.size());
        R.Points.reserve(patch.Indices.size());
        for (int32_t g : patch.Indices)
            emit(patch.Positions[size_t(g)], patch.TexCoords[size_t(g)], patch.LightmapCoords[size_t(g)]);
    }
    R.PointCount = int32_t(R.Points.size() / 3);
}

void BSPTree8::BuildQuake3World()
{
    LevelTextures.assign(Q3Level.Shaders.size(), nullptr);
    quake3Step([] { LoadingPanel::drawLine("Load Shaders...", 62); });
    resolveShaders();
    RenderFaces.assign(Q3Level.Faces.size(), LevelFace{});
    SortedFaces.assign(Q3Level.Faces.size() + 1, 0);
    SortedFaceKeys.assign(Q3Level.Faces.size() + 1, 0);
    for (size_t f = 0; f < Q3Level.Faces.size(); ++f) {
        const int32_t s = Q3Level.Faces[f].Shader;
        const bool named = s >= 0 && size_t(s) < Q3Level.Shaders.size();
        RenderFaces[f].TextureIndex = int16_t(named && Q3Level.Shaders[size_t(s)].SurfaceFlags < 0 ? s : -1);
        RenderFaces[f].ShaderIndex = int16_t(named ? Q3Level.Shaders[size_t(s)].SurfaceFlags : -1);
    }
    quake3Step([] { LoadingPanel::drawLine("Q3 Mesh Curves calculations...", 72); });
    if (CurvePrecision > kMaxCurveLevel)
        WriteLog("QUAKE 3 MESH CURVES MAKER : curve precision " + std::to_string(CurvePrecision) + " capped at " +
                 std::to_string(kMaxCurveLevel));
    Q3Vertices.clear();
    for (size_t f = 0; f < Q3Level.Faces.size(); ++f)
        quake3Step([&] {
            const size_t mark = Q3Vertices.size();
            try {
                buildQuake3Face(f, Q3Vertices);
            } catch (...) {
                // A refused face draws nothing and takes no vertices.
                Q3Vertices.resize(mark);
                RenderFaces[f].Points.clear();
                RenderFaces[f].PointCount = 0;
                throw;
            }
        });
    LeafSpheres.clear();
    for (const Q3Leaf& l : Q3Level.Leafs)
        LeafSpheres.push_back(sphereOfBox({float(l.Mins[0]), float(l.Mins[1]), float(l.Mins[2])},
                                          {float(l.Maxs[0]), float(l.Maxs[1]), float(l.Maxs[2])}));
    quake3Step([&] {
        auto& dev = engineState().device.Device3D;
        if (!dev || Q3Vertices.empty()) return;
        if (Q3Vertices.size() > size_t(INT32_MAX / 36))
            throw Error(QX_ERR_OVERFLOW, kBuildMethod, "too many vertices for one buffer");
        const int32_t bytes = int32_t(Q3Vertices.size() * 36);
        LevelVertexBuffer = dev->CreateVertexBuffer(bytes, gfx::FVF_COLORVERTEX);
        std::span<uint8_t> data = LevelVertexBuffer->Lock(0, bytes);
        std::memcpy(data.data(), Q3Vertices.data(), std::min<size_t>(data.size(), size_t(bytes)));
        LevelVertexBuffer->Unlock();
        LevelVertexBufferCount = int32_t(Q3Vertices.size());
    });
}

} // namespace qx
