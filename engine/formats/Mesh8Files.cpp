// The mesh's model-file methods: each hands its own mesh to the reader or writer of that format.
#include "engine/mesh/Mesh8.h"

#include "engine/core/LoadRefusal.h"
#include "engine/formats/Mesh3DS.h"
#include "engine/formats/MeshDXE.h"
#include "engine/formats/MeshFileQX.h"
#include "engine/formats/MeshQXO.h"
#include "engine/formats/MeshX.h"
#include "engine/formats/MilkshapeText.h"
#include "engine/formats/ModelQXM.h"

#include <functional>

namespace qx {

namespace {

// A reader's failure is a qx::Error; whatever else its load raises (a refusal of the load's bound from a
// texture lookup, a failed allocation) becomes one here, so a client that catches qx::Error sees every refusal.
void load(const char* method, const std::string& file, const std::function<void()>& read)
{
    try {
        read();
    } catch (...) {
        LoadRefusal::rethrowAsError(method, file);
    }
}

} // namespace

void Mesh8::LoadXFile(std::string& Filename)
{
    load("Mesh8.LoadXFile", Filename, [&] { MeshX::LoadXFile(Filename, *this); });
}

void Mesh8::LoadXFileHierarchy(std::string& Filename, bool WithAnimation, bool WithMaterials)
{
    load("Mesh8.LoadXFileHierarchy", Filename,
         [&] { MeshX::LoadXFileHierarchy(Filename, *this, WithAnimation, WithMaterials); });
}

void Mesh8::LoadSkinMesh(std::string& Filename)
{
    load("Mesh8.LoadSkinMesh", Filename, [&] { MeshX::LoadSkinMesh(Filename, *this); });
}

void Mesh8::LoadQXModel(std::string& Filename, bool LoadTextures, bool LoadMaterial)
{
    load("Mesh8.LoadQXModel", Filename, [&] { ModelQXM::LoadQXModel(Filename, *this, LoadTextures, LoadMaterial); });
}

void Mesh8::Load3DsMesh(std::string& Filename, bool ConvertAxis)
{
    load("Mesh8.Load3DsMesh", Filename, [&] { Mesh3DS::Load3DsMesh(Filename, *this, ConvertAxis); });
}

void Mesh8::LoadDXE(const std::string& Filename)
{
    load("Mesh8.LoadDXE", Filename, [&] { MeshDXE::LoadDXE(Filename, *this); });
}

void Mesh8::LoadMilkshape3DAsciiFile(std::string& Filename)
{
    load("Mesh8.LoadMilkshape3DAsciiFile", Filename,
         [&] { MilkshapeText::LoadMilkshape3DAsciiFile(Filename, *this); });
}

void Mesh8::SaveMesh(const std::string& Filename) const { MeshFileQX::SaveMesh(Filename, *this); }

void Mesh8::LoadMesh(const std::string& Filename)
{
    load("Mesh8.LoadMesh", Filename, [&] { MeshFileQX::LoadMesh(Filename, *this); });
}

void Mesh8::SaveToQXO(const std::string& Filename, bool TexDesc) const { MeshQXO::WriteMeshQXO(Filename, *this, TexDesc); }

void Mesh8::LoadFromQXO(const std::string& Filename)
{
    load("Mesh8.LoadFromQXO", Filename, [&] { MeshQXO::ReadMeshQXO(Filename, *this); });
}

} // namespace qx
