// The mesh's model-file methods: each hands its own mesh to the reader or writer of that format.
#include "engine/mesh/Mesh8.h"

#include "engine/formats/Mesh3DS.h"
#include "engine/formats/MeshDXE.h"
#include "engine/formats/MeshFileQX.h"
#include "engine/formats/MeshQXO.h"
#include "engine/formats/MeshX.h"
#include "engine/formats/MilkshapeText.h"
#include "engine/formats/ModelQXM.h"

namespace qx {

void Mesh8::LoadXFile(std::string& Filename) { MeshX::LoadXFile(Filename, *this); }

void Mesh8::LoadXFileHierarchy(std::string& Filename, bool WithAnimation, bool WithMaterials)
{
    MeshX::LoadXFileHierarchy(Filename, *this, WithAnimation, WithMaterials);
}

void Mesh8::LoadSkinMesh(std::string& Filename) { MeshX::LoadSkinMesh(Filename, *this); }

void Mesh8::LoadQXModel(std::string& Filename, bool LoadTextures, bool LoadMaterial)
{
    ModelQXM::LoadQXModel(Filename, *this, LoadTextures, LoadMaterial);
}

void Mesh8::Load3DsMesh(std::string& Filename, bool ConvertAxis) { Mesh3DS::Load3DsMesh(Filename, *this, ConvertAxis); }

void Mesh8::LoadDXE(const std::string& Filename) { MeshDXE::LoadDXE(Filename, *this); }

void Mesh8::LoadMilkshape3DAsciiFile(std::string& Filename) { MilkshapeText::LoadMilkshape3DAsciiFile(Filename, *this); }

void Mesh8::SaveMesh(const std::string& Filename) const { MeshFileQX::SaveMesh(Filename, *this); }

void Mesh8::LoadMesh(const std::string& Filename) { MeshFileQX::LoadMesh(Filename, *this); }

void Mesh8::SaveToQXO(const std::string& Filename, bool TexDesc) const { MeshQXO::WriteMeshQXO(Filename, *this, TexDesc); }

void Mesh8::LoadFromQXO(const std::string& Filename) { MeshQXO::ReadMeshQXO(Filename, *this); }

} // namespace qx
