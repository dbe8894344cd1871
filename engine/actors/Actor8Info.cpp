// Actor8 model information: the summary of sequences and body parts, lookups by name, bone names.
#include "engine/actors/Actor8.h"

#include "engine/actors/ActorNames.h"
#include "engine/core/Error.h"
#include "engine/actors/ActorErrors.h"
#include "runtime/TextCase.h"

#include <algorithm>

namespace qx {

namespace {

using ActorNames::trimBlanks;

int16_t narrow(int32_t v)
{
    // Keeps the low 16 bits as a signed value, so counts above 32767 wrap instead of saturating:
    // 40000 becomes -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

using actors::subscript;

} // namespace

std::string Actor8::GetBoneNameFromID(int16_t BoneId) const
{
    // Indexes the bone list, not the BoneTable transforms that rendering and hit tests use.
    if (BoneId < 0 || static_cast<size_t>(BoneId) >= mdl_.Bones.size()) {
        subscript("Actor8.GetBoneNameFromID", "no bone " + std::to_string(BoneId));
    }
    return mdl_.Bones[size_t(BoneId)].Name;
}

int16_t Actor8::GetBodyPartFromName(const std::string& BodyPartName) const
{
    // An actor with no body parts at all is reported through subscript; a name that matches no
    // part gives -1.
    if (mdl_.BodyParts.empty()) subscript("Actor8.GetBodyPartFromName", "the actor has no body parts");
    // The scan stops at index 32767 so every returned index fits in int16_t. Names compare without
    // regard to case and untrimmed, unlike the trimmed names GetModelInfo returns, so a padded
    // stored name needs the padding in the query too.
    for (size_t i = 0; i < mdl_.BodyParts.size() && i <= 0x7FFF; ++i) {
        if (rt::equalNoCase(mdl_.BodyParts[i].Entry.Name, BodyPartName)) return static_cast<int16_t>(i);
    }
    return -1;
}

int16_t Actor8::GetModelFromName(int16_t BodyPart, const std::string& ModelName) const
{
    // Only the body-part index is checked; the model kind plays no part in this lookup.
    if (BodyPart < 0 || static_cast<size_t>(BodyPart) >= mdl_.BodyParts.size()) {
        subscript("Actor8.GetModelFromName", "no body part " + std::to_string(BodyPart));
    }
    const std::vector<MDLSubModelEntry>& models = mdl_.BodyParts[size_t(BodyPart)].Models;
    if (models.empty()) subscript("Actor8.GetModelFromName", "the body part has no sub-models");
    for (size_t i = 0; i < models.size() && i <= 0x7FFF; ++i) {
        if (rt::equalNoCase(models[i].Name, ModelName)) return static_cast<int16_t>(i);
    }
    return -1;
}

MDLModelInfo Actor8::GetModelInfo() const
{
    MDLModelInfo info;
    if (modelKind_ == QX_MODEL_QUAKE_MD2) {
        info.ModelType = QX_MODEL_QUAKE_MD2;
        // The last entry of the MD2 animation list is left out of the count. Every branch gives
        // one more sequence slot than NumSequences reports.
        const size_t filled = md2_.Animations.empty() ? 0 : md2_.Animations.size() - 1;
        info.NumSequences = narrow(int32_t(filled));
        info.Sequences.resize(filled + 1);
        for (size_t i = 0; i < filled; ++i) {
            info.Sequences[i].Name = md2_.Animations[i].Name;
            // Example: an animation from frame 40 to 45 reports 5 frames, the end frame not
            // counted.
            info.Sequences[i].NumFrames = narrow(md2_.Animations[i].EndFrame - md2_.Animations[i].StartFrame);
        }
        info.NumBodyPart = 1;
        return info;
    }
    // Every kind other than MD2 and MDL, MD3 included, reports one sequence that has a frame count
    // and no name.
    if (modelKind_ != QX_MODEL_HALFLIFE_MDL) {
        info.ModelType = modelKind_;
        info.NumSequences = 1;
        info.Sequences.resize(2);
        // A model without surfaces counts the frames of its header.
        info.Sequences[0].NumFrames = md3_.Surfaces.empty() ? narrow(md3_.FrameCount) : md3_.Surfaces[0].FrameCount;
        return info;
    }
    info.ModelType = QX_MODEL_HALFLIFE_MDL;
    info.NumSequences = narrow(int32_t(mdl_.Sequences.size()));
    info.Sequences.resize(mdl_.Sequences.size() + 1);
    for (size_t i = 0; i < mdl_.Sequences.size(); ++i) {
        info.Sequences[i].FPS = mdl_.Sequences[i].FPS;
        info.Sequences[i].NumFrames = narrow(mdl_.Sequences[i].NumFrames);
        info.Sequences[i].Name = trimBlanks(mdl_.Sequences[i].Label);
    }
    info.NumBoneControllers = narrow(int32_t(mdl_.BoneControllers.size()));
    info.NumBodyPart = narrow(int32_t(mdl_.BodyParts.size()));
    for (const MDLBoneController& c : mdl_.BoneControllers) {
        // Any controller with an index above 3 marks the model as having a mouth controller;
        // indexes 0 to 3 leave it false.
        if (c.Index > 3) info.MouthController = true;
    }
    // As with sequences, body parts and their sub-models each get one slot more than their counts
    // report.
    info.BodyParts.resize(mdl_.BodyParts.size() + 1);
    for (size_t i = 0; i < mdl_.BodyParts.size(); ++i) {
        const BodyPartData& part = mdl_.BodyParts[i];
        MDLBodyPart& out = info.BodyParts[i];
        out.BodyPartName = trimBlanks(part.Entry.Name);
        out.NumSubModels = narrow(int32_t(part.Models.size()));
        out.SubModels.resize(part.Models.size() + 1);
        for (size_t j = 0; j < part.Models.size(); ++j) {
            out.SubModels[j].ModelName = trimBlanks(part.Models[j].Name);
            out.SubModels[j].NumMeshes = narrow(part.Models[j].NumMesh);
        }
    }
    return info;
}

void Actor8::SetModelInBodyPart(int16_t BodyPart, int16_t Model)
{
    // Only MDL models have sub-models to choose; for any other kind the call does nothing.
    if (modelKind_ != QX_MODEL_HALFLIFE_MDL) return;
    // A negative part is reported, but a part past the end is ignored without error. The model
    // index is stored unchecked, and drawBodyParts skips a part whose chosen model is out of
    // range.
    if (BodyPart < 0) subscript("Actor8.SetModelInBodyPart", "no body part " + std::to_string(BodyPart));
    if (static_cast<size_t>(BodyPart) >= mdl_.BodyParts.size()) return;
    mdl_.BodyParts[size_t(BodyPart)].CurrentModel = Model;
    // Bones are prepared again after every change, even when Model equals the current choice.
    PrepareBones();
}

} // namespace qx
