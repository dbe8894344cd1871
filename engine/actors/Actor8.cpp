// Actor8: construction and teardown, the actor list, loading by magic, duplication and the bone table.
#include "engine/actors/Actor8.h"

#include "engine/actors/ActorSkins.h"
#include "engine/actors/StudioModelReader.h"
#include "engine/names/ClientFile.h"
#include "engine/core/EngineState.h"
#include "engine/core/EngineClock.h"
#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/scene/Scene8.h"
#include "runtime/Errors.h"

#include <limits>

namespace qx {

namespace {

constexpr uint64_t kMaxModelFileBytes = 256ull << 20;

} // namespace

std::shared_ptr<Actor8> Actor8::create()
{
    ActorState& as = engineState().actors;
    if (as.ActorCount == std::numeric_limits<int16_t>::max()) {
        throw Error(QX_ERR_OVERFLOW, "Actor8", "the actor list is full: at most 32767 actors per thread");
    }
    std::shared_ptr<Actor8> actor(new Actor8());
    actor->register_();
    return actor;
}

void Actor8::register_()
{
    EngineState& es = engineState();
    Mesh8 mesh = currentScene().CreateMeshBuilder("MDL");
    meshSlot_ = mesh.GetIndex();
    meshLife_ = es.mesh.Life;
    mesh.ScaleMesh(1.0f, 1.0f, 1.0f);
    ActorState& as = es.actors;
    ++as.ActorCount;
    mdl_.Geometry.Scale = {-1.0f, 0.0f, -1.0f};
    mdl_.TransformChanged = -1;
    mdl_.ParentSlot = -1;
    md3_.ParentSlot = -1;
    as.ActorList.resize(static_cast<size_t>(as.ActorCount) + 1);
    as.ActorList[static_cast<size_t>(as.ActorCount)] = shared_from_this();
    listSlot_ = as.ActorCount;
    ownSlot_ = as.ActorCount;
    listLife_ = as.Life;
}

Actor8::~Actor8()
{
    // After the thread's state (or its tables) went away there is no slot to give back.
    if (!meshLife_.expired() && meshSlot_ > 0) {
        try {
            markMeshSlotFree(meshSlot_);
        } catch (...) {
        }
    }
    if (!listLife_.expired()) {
        auto& list = engineState().actors.ActorList;
        if (static_cast<size_t>(ownSlot_) < list.size()) list[static_cast<size_t>(ownSlot_)].reset();
    }
}

void Actor8::Load(const std::string& Filename, bool /*LoadTextures*/)
{
    const std::string& name = Filename;
    const std::string previous = mdl_.FileName;
    bool damaged = true;
    try {
        damaged = !loadModelFile(name);
    } catch (const std::exception& e) {
        // Whatever refused the load below the readers (a texture or companion file past the load's bound)
        // fails it as a damaged file does: a log line, and the actor as it was.
        QuillmarenGlobal::WriteLog("MDL/MD2 ACTOR : " + name + ": " + e.what());
        mdl_.FileName = previous;
    }
    // A damaged file left the actor as it was, its running animation included.
    if (modelKind_ == QX_MODEL_HALFLIFE_MDL && !damaged) PrepareBones();
}

bool Actor8::loadModelFile(const std::string& name)
{
    const std::string previous = mdl_.FileName;
    mdl_.FileName = name;
    QuillmarenGlobal::WriteLog("MDL/MD2 ACTOR : Loading " + name);
    // The model on disk or in the open archive, read in memory; its companions are looked up beside it.
    std::optional<ClientFile> model;
    std::string why;
    if (!name.empty()) model = readClientFile(name, kMaxModelFileBytes, why);
    std::vector<uint8_t>* bytes = model ? &model->bytes : nullptr;
    MDLHeader& header = engineState().actors.LoadHeader;
    // An unreadable file keeps the header of the last load, as a failed read leaves it.
    if (bytes) header = StudioModelReader::readHeader(*bytes);
    const bool md3 = bytes && header.Magic == "IDP3";
    if (md3 || (bytes && header.Magic == "IDP2")) {
        QuillmarenGlobal::WriteLog(md3 ? "MD3 model file type..." : "MD2 model file type...");
        if (md3 ? loadMD3(name, *bytes) : loadMD2(name, *bytes)) return true;
        mdl_.FileName = previous;
        return false;
    }
    if (!bytes || header.Magic != "IDST") {
        QuillmarenGlobal::WriteLog(name + "he file isn't a Half-Life model file. STATE : ERROR (Level 3/5)");
        return true;
    }
    if (loadStudioModel(name, model->file, std::move(*bytes))) return true;
    mdl_.FileName = previous;
    return false;
}

bool Actor8::loadStudioModel(const std::string& name, const NamedFile& file, std::vector<uint8_t> bytes)
{
    // One load: the companion files and the skins made of the textures are part of it.
    const rt::LoadBudget budget = StudioModelReader::loadBudget(bytes);
    StudioModelReader::LoadedModel loaded;
    try {
        loaded = StudioModelReader::read(bytes, name, &file);
    } catch (const std::exception& e) {
        // A damaged file changes nothing: the actor keeps the model it had.
        QuillmarenGlobal::WriteLog(name + "he file isn't a Half-Life model file. STATE : ERROR (Level 3/5)");
        QuillmarenGlobal::WriteLog(std::string("MDL/MD2 ACTOR : ") + e.what());
        return false;
    }
    MDLBlock& next = loaded.Block;
    // The placement, the animation settings and the parent link belong to the actor, not to the file.
    next.Speed = mdl_.Speed;
    next.Geometry = mdl_.Geometry;
    next.TransformChanged = mdl_.TransformChanged;
    next.HitBoxesEnabled = mdl_.HitBoxesEnabled;
    next.WorldMatrix = mdl_.WorldMatrix;
    next.BoxMin = mdl_.BoxMin;
    next.BoxMax = mdl_.BoxMax;
    next.BoundsReady = mdl_.BoundsReady;
    next.ParentSlot = mdl_.ParentSlot;
    next.ParentAttachment = mdl_.ParentAttachment;
    next.MaterialIndex = mdl_.MaterialIndex;
    next.HoldLastFrame = mdl_.HoldLastFrame;
    next.LastTick = static_cast<uint32_t>(EngineClock::tickCount());
    ActorSkins::createTextures(next, loaded.Images);
    mdl_ = std::move(next);
    modelKind_ = QX_MODEL_HALFLIFE_MDL;
    return true;
}

std::shared_ptr<Actor8> Actor8::DuplicateActor() const
{
    std::shared_ptr<Actor8> copy = create();
    copy->CopyModelFrom(mdl_, md2_, md3_);
    copy->modelKind_ = modelKind_;
    return copy;
}

void Actor8::CopyModelFrom(const MDLBlock& mdl, const MD2Block& md2, const MD3Block& md3)
{
    mdl_ = mdl;
    md2_ = md2;
    md3_ = md3;
}

int16_t Actor8::SetIndex(const Variant& Index)
{
    const int32_t v = variantToLong(Index);
    listSlot_ = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
    return 0;
}

void Actor8::PrepareBones()
{
    if (!mdl_.FileName.empty()) buildBoneTable();
}

void Actor8::buildBoneTable()
{
    if (mdl_.Bones.empty()) {
        throw Error(QX_ERR_SUBSCRIPT, "Actor8.PrepareBones", "no studio model is loaded");
    }
    BoneTable& t = mdl_.BoneTable;
    t.Count = static_cast<int32_t>(mdl_.Bones.size()) - 1;
    t.Entries.assign(mdl_.Bones.size(), BoneState{});
    for (size_t i = 0; i + 1 < mdl_.Bones.size(); ++i) {
        const MDLBone& b = mdl_.Bones[i];
        BoneState& e = t.Entries[i];
        e.Name = b.Name;
        e.Parent = b.Parent;
        e.Position = {b.Value[0], b.Value[1], b.Value[2]};
        e.Rotation = {b.Value[3], b.Value[4], b.Value[5]};
    }
    // A model of one sequence has no second one to start on.
    SetSequence(mdl_.Sequences.size() == 1 ? int16_t(0) : int16_t(1));
}

} // namespace qx
