// Every reader's refusal reaches a client that catches only qx::Error: a small file whose names or records
// ask far more than its size allows is refused with the reader's usual failure, never another exception.
#include "GlobalsTestSupport.h"
#include "RefusalFiles.h"

#include "engine/actors/Actor8.h"
#include "engine/actors/ActorT8.h"
#include "engine/core/AreaLinks.h"
#include "engine/formats/FileQXO.h"
#include "engine/formats/Mesh3DG.h"
#include "engine/formats/VRMLLoader.h"
#include "engine/landscape/Landscape8.h"
#include "engine/levels/BSPTree8.h"
#include "engine/mesh/KeyFrameAnim8.h"
#include "engine/mesh/MeshTable.h"
#include "engine/scene/Scene8.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <typeinfo>
#include <sstream>

namespace refusaltest {
namespace {

using namespace qx;

// What a refusal of a load's bound says, in the log or in the error: a file's load, or a picture's decode.
bool saysRefused(const std::string& text)
{
    return text.find("would build more than") != std::string::npos ||
           text.find("too large for its file") != std::string::npos;
}

class ReaderRefusals : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        previous_ = std::filesystem::current_path();
        // Names a file gives are looked up in the current folder: the test's own.
        std::filesystem::current_path(folder());
        engineState().core.DebugFileName = folder() + "/debug.txt";
        engineState().actors = ActorState{};
        linkAreas();
        useRecordingDevice();
    }
    void TearDown() override
    {
        engineState().actors = ActorState{};
        engineState().core.DebugFileName.clear();
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        SceneTest::TearDown();
    }

    std::string log() const
    {
        std::ifstream in(folder() + "/debug.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string logEnd() const
    {
        const std::string text = log();
        return text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    }

    std::filesystem::path previous_;
};

// What a refused load leaves in the material and texture tables.
enum class Tables {
    AsTheyWere,   // the slots in use before, and no other
    KeepFinished, // what was finished before the refusal stays (X hierarchies and skins, VRML, shader scripts)
};

// One reader: the file its load refuses, written into the folder, and the client's call that loads it.
struct Case {
    const char* reader;
    std::function<void(const std::string& folder)> load;
    Tables tables = Tables::AsTheyWere;
};

// The material and texture slots in use, in that order, as one list.
std::vector<std::string> slotsInUse()
{
    std::vector<std::string> slots;
    const SceneState& s = engineState().scene;
    for (size_t i = 0; i < s.MaterialTable.size(); ++i)
        if (s.MaterialTable[i].InUse != 0) slots.push_back("material " + std::to_string(i));
    for (size_t i = 0; i < s.TextureTable.size(); ++i)
        if (s.TextureTable[i].InUse != 0) slots.push_back("texture " + std::to_string(i));
    return slots;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.reader; }

class EveryReader : public ReaderRefusals, public ::testing::WithParamInterface<Case> {};

TEST_P(EveryReader, RefusesItsFileWithItsUsualFailure)
{
    const Case& c = GetParam();
    const std::vector<std::string> before = slotsInUse();
    std::string error;
    try {
        c.load(folder());
    } catch (const qx::Error& e) {
        error = e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << c.reader << ": a " << typeid(e).name() << " escaped the reader: " << e.what();
        return;
    } catch (...) {
        ADD_FAILURE() << c.reader << ": an exception that is not qx::Error escaped the reader";
        return;
    }
    // The file was refused by the load's bound, not read: either as the reader's error or in its log.
    EXPECT_TRUE(saysRefused(error) || saysRefused(log()))
        << c.reader << ": not refused; error \"" << error << "\", the log's end:\n" << logEnd();
    if (c.tables == Tables::AsTheyWere) {
        EXPECT_EQ(slotsInUse(), before) << c.reader << ": the tables changed";
    }
}

// Each case writes the file its reader refuses into the folder and loads it as a client would.

void md3(const std::string& folder)
{
    // One surface naming 16000 missing shaders (1 MB): the surface is read, the search for its images refused.
    // (A thousand such names load: each lookup costs far less than the bound a name's bytes bring.)
    Actor8::create()->Load(writeFile(folder + "/shaders.md3", md3Model(missingNames(16000, "models/missing/skin_"))));
}

void md2(const std::string& folder)
{
    // Texture coordinates, triangles and frames all reading the same 3 MB: 19 MB built where 16 MB are allowed.
    Actor8::create()->Load(writeFile(folder + "/shared.md2", md2SharedBytes(3 << 20)));
}

void studioModel(const std::string& folder)
{
    // 6 KB naming 24 x 24 x 48 meshes of 735 triangles.
    Actor8::create()->Load(writeFile(folder + "/shared.mdl", actortest::sharedRecordsModel(24, 24, 48)));
}



void xText(const std::string& folder)
{
    // A triangle naming one material 2000 times: 2000 engine materials from 6 KB.
    std::string path = writeText(folder + "/materials.x", xMaterialNamesText(2000));
    createMeshInTable("refused").LoadXFile(path);
}

void xBinary(const std::string& folder)
{
    std::string path = writeFile(folder + "/materials.x", xMaterialNamesBinary(2000));
    createMeshInTable("refused").LoadXFile(path);
}

void xCompressed(const std::string& folder)
{
    std::string path =
        writeFile(folder + "/materials.x", qxtest::compressStored(qxtest::textBytes(xMaterialNamesText(2000)), "tzip"));
    createMeshInTable("refused").LoadXFile(path);
}

void xHierarchy(const std::string& folder)
{
    // 12,000 empty frames in 84 KB would be as many meshes of the table.
    std::string path = writeText(folder + "/frames.x", xFramesText(12000));
    createMeshInTable("refused").LoadXFileHierarchy(path);
}

void xSkinned(const std::string& folder)
{
    // One track of 2000 keys named 20,000 times: 40 million keys from 230 KB.
    std::string path = writeText(folder + "/tracks.x", xSharedTrackText(20000));
    createMeshInTable("refused").LoadSkinMesh(path);
}

void xAnimations(const std::string& folder)
{
    std::string few = writeText(folder + "/few.x", xSharedTrackText(2));
    Mesh8 mesh = createMeshInTable("skinned");
    mesh.LoadSkinMesh(few);
    std::string path = writeText(folder + "/tracks.x", xSharedTrackText(20000));
    mesh.GetKeyFrameClass()->LoadAdditionalAnimations(path);
}

void studio3ds(const std::string& folder)
{
    // 3000 x 3000 material searches from 75 KB.
    std::string path = writeFile(folder + "/search.3ds", searching3ds(3000, 3000));
    createMeshInTable("refused").Load3DsMesh(path);
}

void milkshape(const std::string& folder)
{
    // 3000 x 3000 map names compared with mesh names from 100 KB.
    std::string path = writeText(folder + "/pairs.txt", milkshapePairs(3000));
    createMeshInTable("refused").LoadMilkshape3DAsciiFile(path);
}

void vrml(const std::string& folder)
{
    // 1500 spheres of 80 bytes each, 44 KB of vertices and faces apiece.
    VRMLLoader().LoadVRMLMesh(writeText(folder + "/spheres.wrl", vrmlSpheres(1500)));
}


void qxoMesh(const std::string& folder)
{
    // One mesh run repeating its face-group count 400 times: 32768 groups each time.
    FileQXO qxo;
    qxo.OpenQXO(writeFile(folder + "/many.qxo", qxoRepeatedGroupCounts(400)));
    (void)qxo.LoadMesh("many");
}

void halfLifeLevel(const std::string& folder)
{
    // 600 faces each making a 57 x 57 lightmap from the first face's luxels.
    std::string path = writeFile(folder + "/luxels.bsp", halfLifeSharedLuxels(600));
    BSPTree8::create()->Load(path);
}

void quake3Level(const std::string& folder)
{
    // 96 faces of 2,499 corners from 20 KB.
    std::string path = writeFile(folder + "/run.bsp", quake3SharedRun(95, 2499));
    BSPTree8::create()->Load(path);
}

void qspLevel(const std::string& folder)
{
    // 200 faces of 32,767 indices from 72 KB.
    std::string path = writeFile(folder + "/indices.qsp", qspSharedIndices(199, 32767));
    BSPTree8::create()->Load(path);
}

void shaderScript(const std::string& folder)
{
    // 400,000 empty lines, each kept as a string.
    Scene8::create()->LoadShaders(writeText(folder + "/empty.txt", "SHADER first\n{\n}\n" + emptyLines(400000)));
}

void texture(const std::string& folder)
{
    // A picture of 8192 x 8192 from a few kilobytes.
    Scene8::create()->LoadTexture(writeFile(folder + "/large.png", qxtest::oneColourPng(8192, 8192, 0x40)));
}

void heightImage(const std::string& folder)
{
    const std::string path = writeFile(folder + "/heights.png", qxtest::oneColourPng(8192, 8192, 0x40));
    Landscape8::create()->GenerateTerrain(path, 32, 0, 0);
}

void xTextureNames(const std::string& folder)
{
    // 3000 materials each naming its own missing texture: the search for them is refused.
    std::string path = writeText(folder + "/textures.x", xTextureNamesText(3000));
    createMeshInTable("refused").LoadXFile(path);
}

void xHierarchyTextureNames(const std::string& folder)
{
    std::string path = writeText(folder + "/textures.x", xTextureNamesText(3000));
    createMeshInTable("refused").LoadXFileHierarchy(path);
}

void xSkinnedTextureNames(const std::string& folder)
{
    std::string path = writeText(folder + "/textures.x", xTextureNamesText(3000));
    createMeshInTable("refused").LoadSkinMesh(path);
}


void shaderDirectory(const std::string& folder)
{
    std::filesystem::create_directories(folder + "/scripts");
    writeText(folder + "/scripts/empty.shader", "textures/first\n{\n}\n" + emptyLines(400000));
    std::string scripts = folder + "/scripts";
    BSPTree8::create()->LoadShaderDirectory(scripts);
}

void shaderTextureTable(const std::string& folder)
{
    // 20,000 images that lie nowhere, each searched under every image extension.
    Scene8::create()->LoadShaders(writeText(folder + "/table.txt", textureTable(20000)));
}

void landscapeData(const std::string& folder)
{
    // A landscape of 9 x 9 chunks of 129 x 129 vertices; the record's heights and normals for it, 43 MB, read
    // from a file of 1.3 KB.
    auto land = Landscape8::create();
    land->CreateEmptyTerrain(2, 9, 9, 0, 0);
    land->LoadTerrainData(writeFile(folder + "/heights.ter", terrainDataHead(9, 129)));
}

// The native model and actor, 3D Studio maps and sector floors are not here: what looking up their names
// costs is less than the bound the bytes naming them bring, so no file of theirs is refused through its names.
const Case kCases[] = {
    {"MD3", md3},
    {"MD2", md2},
    {"Half-Life studio model", studioModel},
    {"X text", xText},
    {"X binary", xBinary},
    {"X compressed", xCompressed},
    {"X frame hierarchy", xHierarchy, Tables::KeepFinished},
    {"X skinned", xSkinned, Tables::KeepFinished},
    {"X additional animations", xAnimations, Tables::KeepFinished},
    {"X naming textures", xTextureNames},
    {"X frame hierarchy naming textures", xHierarchyTextureNames, Tables::KeepFinished},
    {"X skinned naming textures", xSkinnedTextureNames, Tables::KeepFinished},
    {"3D Studio", studio3ds},
    {"MilkShape", milkshape},
    {"VRML", vrml, Tables::KeepFinished},
    {"object container mesh", qxoMesh},
    {"Half-Life level", halfLifeLevel},
    {"Quake 3 level", quake3Level},
    {"Quake 3 shader directory", shaderDirectory},
    {"QSP level", qspLevel},
    {"shader script", shaderScript},
    {"shader script naming textures", shaderTextureTable, Tables::KeepFinished},
    {"texture", texture},
    {"landscape height image", heightImage},
    {"landscape data file", landscapeData},
};

// The reader's name without its blanks and punctuation.
std::string caseName(const ::testing::TestParamInfo<Case>& param)
{
    std::string name;
    for (const char ch : std::string(param.param.reader))
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    return name;
}

INSTANTIATE_TEST_SUITE_P(ReaderRefusals, EveryReader, ::testing::ValuesIn(kCases), caseName);

} // namespace
} // namespace refusaltest
