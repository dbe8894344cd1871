// Actor8: an animated character read from a model file, registered in the engine-wide actor list.
#pragma once

#include "engine/actors/StudioModelTypes.h"
#include "engine/core/QxTypes.h"
#include "engine/core/Variant.h"
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshTypes.h"
#include "engine/scene/Texture8.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

struct NamedFile;

struct MDLSubModel {
    std::string ModelName;
    int16_t NumMeshes = 0;
};

struct MDLBodyPart {
    int16_t NumSubModels = 0;
    std::vector<MDLSubModel> SubModels; // entries 0..NumSubModels, the last empty
    std::string BodyPartName;
};

struct MDLSequenceDesc {
    int16_t NumFrames = 0;
    float FPS = 0;
    std::string Name;
};

struct MDLModelInfo {
    int32_t ModelType = 0;
    int16_t NumSequences = 0;
    std::vector<MDLSequenceDesc> Sequences; // entries 0..NumSequences, the last empty
    int16_t NumBodyPart = 0;
    std::vector<MDLBodyPart> BodyParts; // entries 0..NumBodyPart, the last empty
    int16_t NumBoneControllers = 0;
    bool MouthController = false;
};

// A hit of a segment on an actor: where along the segment (0 at its start, 1 at its end) and which bone.
struct ActorHit {
    float Fraction = 0;
    int16_t Bone = 0;
};

class Actor8 : public std::enable_shared_from_this<Actor8> {
public:
    // Makes the actor's hidden mesh and appends it to the actor list; fails when the list is full.
    static std::shared_ptr<Actor8> create();
    ~Actor8();
    Actor8(const Actor8&) = delete;
    Actor8& operator=(const Actor8&) = delete;

    // Collision and attachments.
    bool Collide(QX_VECTOR3 StartPos, QX_VECTOR3 EndPos, int16_t TestType = QX_TESTTYPE_MDL_HITBOXES);
    bool Collide(QX_VECTOR3 StartPos, QX_VECTOR3 EndPos, int16_t TestType, int16_t& BoneTouched);
    void SetHitboxesEnable(bool Enable);
    void AttachTo(const std::shared_ptr<Actor8>& Actor, int16_t AttachmentPoint);

    std::shared_ptr<Actor8> DuplicateActor() const;
    void Load(const std::string& Filename, bool LoadTextures = true);

    // Model information.
    std::string GetBoneNameFromID(int16_t BoneId) const;
    int16_t GetBodyPartFromName(const std::string& BodyPartName) const;
    int16_t GetModelFromName(int16_t BodyPart, const std::string& ModelName) const;
    MDLModelInfo GetModelInfo() const;
    void SetModelInBodyPart(int16_t BodyPart, int16_t Model);

    // Animation. A Boolean argument is the 16-bit value: -1 is True.
    void SetAnimationLoop(int16_t Enabled);
    void SetFrame(float frame);
    float GetFrame() const;
    void SetSpeed(float Speed);
    void SetAnimation(int16_t AnimationIndex);
    void SetAnimationName(const std::string& AnimationName);
    void SetMouthController(float value);
    void SetProgrammicController(int16_t Index, float value);

    // Drawing and placement.
    void Render(bool JustUpdateKeyFrame = false);
    void SetMaterial(int16_t MaterialIndex);
    void EnableShadowing(bool OnOff);
    void SetPosition(float X, float Y, float Z);
    void SetRotation(float X, float Y, float Z);
    void SetScale(const Variant& X, const Variant& Y, const Variant& Z);
    QX_VECTOR3 GetPosition() const;
    QX_VECTOR3 GetRotation() const;
    Mesh8 GetModelMesh() const;

    // Quake models: the MD2 skin and the MD3 surface textures.
    void SetSkinMD2(const Texture8& Skin);
    void SetMD3Texture(const Texture8& Texture, int16_t Surface = -1);

    // Engine-internal.
    int16_t GetIndex() const { return listSlot_; }
    int16_t SetIndex(const Variant& Index);
    void CopyModelFrom(const MDLBlock& mdl, const MD2Block& md2, const MD3Block& md3);
    void PrepareBones();
    QX_MATRIX GetAttachmentMatrix(int16_t point) const;
    void LinkAttachment(int16_t followerSlot, int16_t point);
    // Whether a hit-box test can be answered (a studio model with hit boxes).
    bool HasHitBoxes() const;
    // The nearest hit of the segment on the hit boxes (test type 4) or on the model's box (type 1).
    std::optional<ActorHit> HitTest(QX_VECTOR3 StartPos, QX_VECTOR3 EndPos, int16_t TestType) const;

    int16_t ModelKind() const { return modelKind_; }
    int16_t MeshSlot() const { return meshSlot_; }
    const MDLBlock& StudioModel() const { return mdl_; }
    const MD2Block& MD2Model() const { return md2_; }
    const MD3Block& MD3Model() const { return md3_; }
    const QX_MATRIX& WorldMatrix() const { return mdl_.WorldMatrix; }
    MDLBlock& StudioModel() { return mdl_; }

    // Animation steps, in the engine's order (also reached by tests).
    void AdvanceFrame(float elapsed);
    void SetSequence(int16_t sequence);
    void SetupBones(float frame);

private:
    Actor8() = default;
    void register_();
    // False when a studio model file was damaged (the actor is then unchanged).
    bool loadModelFile(const std::string& name);
    bool loadStudioModel(const std::string& name, const NamedFile& file, std::vector<uint8_t> bytes);
    void buildBoneTable();
    bool loadMD2(const std::string& name, const std::vector<uint8_t>& bytes);
    bool loadMD3(const std::string& name, const std::vector<uint8_t>& bytes);
    void loadMD3Textures(MD3Block& model);
    void setAnimationMD2(int16_t index);
    void renderMD2();
    void renderMD3();
    // The matrix of the actor's own scale (with the axis swap), rotation in degrees and position.
    QX_MATRIX geometryMatrix() const;
    void advanceMD3(int32_t& base, int32_t& next, float& t);
    void updateMD3Tags(int32_t base, int32_t next, float t);
    void renderMDL(bool justUpdateKeyFrame);
    void buildWorldMatrix();
    void drawBodyParts();
    void calcBoneControllers();
    QX_VECTOR3 calcBonePosition(int32_t frame, float s, size_t bone) const;
    QX_QUATERNION calcBoneQuaternion(int32_t frame, float s, size_t bone) const;

    MDLBlock mdl_;
    MD2Block md2_;
    MD3Block md3_;
    int16_t modelKind_ = 0;
    int16_t meshSlot_ = 0;
    int16_t listSlot_ = 0;
    int16_t ownSlot_ = 0; // the list entry made at construction, emptied by the destructor
    std::weak_ptr<int> listLife_;
    std::weak_ptr<int> meshLife_;
};

} // namespace qx
