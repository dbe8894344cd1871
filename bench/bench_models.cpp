// Loading the 3D Studio files of assimp-testmodels: the engine's reader against lib3ds and Irrlicht 1.8's
// loader on the same files in the same run. Each counts the faces it read, so a load that did nothing shows.
#include "bench/IrrlichtPeer.h"
#include "engine/core/EngineState.h"
#include "engine/formats/Mesh3DS.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTable.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/TextureFactory8.h"

#include <benchmark/benchmark.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The files that exist under the sample data (./scripts/sample-data); empty when it is missing.
const std::vector<std::string>& modelFiles()
{
    // Built once, on first call, and shared by all three loaders: QX_SAMPLE_DATA when set and
    // non-empty, else $HOME/.cache/quillmaren3d-sample-data (an unset HOME gives a path starting
    // at /.cache), with the assimp 3DS folder appended below it.
    static const std::vector<std::string> files = [] {
        const char* root = std::getenv("QX_SAMPLE_DATA");
        const std::filesystem::path base =
            std::filesystem::path(root && *root ? root
                                                : std::string(std::getenv("HOME") ? std::getenv("HOME") : "") +
                                                      "/.cache/quillmaren3d-sample-data") /
            "usr/share/assimp/models/3DS";
        std::vector<std::string> out;
        for (const char* name : {"CameraRollAnim.3ds", "CameraRollAnimWithChildObject.3ds", "TargetCameraAnim.3ds",
                                 "fels.3ds", "test1.3ds", "RotatingCube.3DS", "cube_with_diffuse_texture.3DS",
                                 "cube_with_specular_texture.3DS", "cubes_with_alpha.3DS", "testFormatDetection"}) {
            // Only names present as regular files are kept, so a partial download still runs with
            // what it has.
            if (std::filesystem::is_regular_file(base / name)) out.push_back((base / name).string());
        }
        return out;
    }();
    return files;
}

bool haveFiles(benchmark::State& state)
{
    if (!modelFiles().empty()) return true;
    // Marks the benchmark as skipped with a reason rather than timing an empty loop.
    state.SkipWithError("sample data missing: run ./scripts/sample-data");
    return false;
}

void Load3DS_Engine(benchmark::State& state)
{
    if (!haveFiles(state)) return;
    // Set before the first iteration so every load in the run uses the same debug file.
    qx::engineState().core.DebugFileName = "/dev/null";
    int64_t faces = 0;
    for (auto _ : state) {
        // Each pass empties the mesh, texture and material tables first, so later passes do not
        // load into tables grown by earlier ones.
        qx::resetMeshTable();
        qx::releaseTextureTable();
        qx::releaseMaterialTable();
        qx::resetMaterialTable();
        for (const std::string& file : modelFiles()) {
            qx::Mesh8 mesh = qx::createMeshInTable("bench");
            std::string name = file;
            qx::Mesh3DS::Load3DsMesh(name, mesh);
            // Three vertices a face, with integer division: 36 vertices count as 12 faces.
            faces += mesh.record().Geometry.VertexCount / 3;
        }
    }
    if (faces == 0) state.SkipWithError("no faces were read");
    // Faces per pass rather than in total: 3600 faces over 3 iterations report 1200.
    state.counters["faces"] = double(faces) / double(state.iterations());
}
BENCHMARK(Load3DS_Engine)->Unit(benchmark::kMillisecond);

void Load3DS_Lib3ds(benchmark::State& state)
{
    if (!haveFiles(state)) return;
    int64_t faces = 0;
    for (auto _ : state) {
        for (const std::string& file : modelFiles()) {
            Lib3dsFile* f = lib3ds_file_load(file.c_str());
            // A file lib3ds cannot open is skipped and adds no faces.
            if (f == nullptr) continue;
            // Walks the file's linked list of meshes, adding each mesh's face count.
            for (Lib3dsMesh* m = f->meshes; m != nullptr; m = m->next)
                faces += m->faces;
            // Freed inside the loop, so the time of freeing is part of each measured load.
            lib3ds_file_free(f);
        }
    }
    if (faces == 0) state.SkipWithError("no faces were read");
    state.counters["faces"] = double(faces) / double(state.iterations());
}
BENCHMARK(Load3DS_Lib3ds)->Unit(benchmark::kMillisecond);

void Load3DS_Irrlicht(benchmark::State& state)
{
    if (!haveFiles(state)) return;
    // Made before the timed loop, so starting the device is not part of the measured time.
    qxbench::IrrlichtPeer irrlicht;
    if (!irrlicht.started()) {
        state.SkipWithError("no Irrlicht null device");
        return;
    }
    int64_t faces = 0;
    for (auto _ : state) {
        for (const std::string& file : modelFiles())
            faces += irrlicht.loadFaces(file);
    }
    if (faces == 0) state.SkipWithError("no faces were read");
    state.counters["faces"] = double(faces) / double(state.iterations());
}
BENCHMARK(Load3DS_Irrlicht)->Unit(benchmark::kMillisecond);

} // namespace
