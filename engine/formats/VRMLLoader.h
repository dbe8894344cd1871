// VRMLLoader: reads VRML 2.0 files of one DEF ... Transform node per object into one mesh per object.
#pragma once

#include "engine/mesh/Mesh8.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

class MaterialFactory8;
class TextureFactory8;
class VRMLText;
struct VRMLFaceSet;

// Not a general VRML parser: the file is read line by line (lines end at CR, LF or CR LF), each object's
// text is collected, and a fixed set of keywords is looked for in a fixed order: translation, rotation,
// the material's diffuse colour and transparency, one image texture, and one geometry (Box, Sphere,
// Cylinder, Cone or a triangle IndexedFaceSet). Object, material and texture counters run for the
// loader's lifetime, so a second file continues the numbering of "Material001" and "01".
class VRMLLoader {
public:
    struct VRMLObject {
        Mesh8 Mesh;
        std::string Name;
        std::string TextureName; // empty when the object has no texture
        int16_t MaterialIndex = 0;
    };

    VRMLLoader();
    ~VRMLLoader();
    VRMLLoader(const VRMLLoader&) = delete;
    VRMLLoader& operator=(const VRMLLoader&) = delete;

    // Always false; the first failure (a file that cannot be read, a keyword or list the object needs
    // that is missing, a face index outside its list) ends the call with a qx::Error. Objects finished
    // before it stay in the scene.
    bool LoadVRMLMesh(const std::string& Filename);

    // Engine-internal: the current object's record, and the counters.
    const VRMLObject& currentObject() const;
    int16_t objectCount() const { return objectCount_; }
    int16_t textureCount() const { return textureCount_; }
    int16_t materialCount() const { return materialCount_; }

private:
    void ReadVRMLFile(const std::string& Filename);
    void BeginVRMLObject(const std::string& name);
    void ParseVRMLObject(const std::string& text);
    void CreateVRMLMaterial();

    size_t readPlacement(const VRMLText& t);
    size_t readMaterial(const VRMLText& t, size_t rest);
    void readTexture(const VRMLText& t, size_t rest);
    void buildGeometry(const VRMLText& t, size_t rest);
    void addTriangles(const VRMLFaceSet& set);
    void finishObject();
    VRMLObject& record();

    // Only the current object's record is kept: earlier records are dropped (their meshes stay in the scene).
    std::optional<VRMLObject> current_;
    int16_t objectCount_ = 0;
    bool objectInFile_ = false; // an object line was met in the file being read
    int16_t textureCount_ = 0;
    int16_t materialCount_ = 0;
    std::unique_ptr<TextureFactory8> textureFactory_;
    std::unique_ptr<MaterialFactory8> materialFactory_;

    // The current object's placement and material.
    std::array<float, 3> translation_{};
    std::array<float, 3> eulerRotation_{};
    std::array<float, 4> rotationQuaternion_{}; // x, y, z, w
    int16_t rotationMode_ = 0;                  // 0 none, 1 Euler angles, 2 quaternion
    std::array<float, 3> diffuseColor_{};
    float transparency_ = 0;
};

} // namespace qx
