// Reads the actor part of a native model file: the static model, its animations, bones with their keys and
// the bone of each vertex.
#pragma once

#include "engine/actors/ActorQXMRecord.h"

#include <cstdint>
#include <span>

namespace qx::ActorQXMReader {

struct LoadedActor {
    ModelQXM::QXMModel Model;
    std::vector<ActorQXMAnimation> Animations; // one per file animation, then an empty entry
    std::vector<ActorQXMBone> Bones;
    std::vector<int32_t> VertexBones; // empty when the file has none
};

// Checked whole: every count, offset, key run, parent and vertex bone lies inside the file and its bones.
// Throws qx::Error or rt::FormatError naming the first fault.
LoadedActor read(std::span<const uint8_t> file);

// Each bone's bind matrix (relative to its parent), the inverse of its bind pose in model space and its
// parent, for the poses of a loaded actor.
std::vector<ActorQXMBonePose> bindPoses(const std::vector<ActorQXMBone>& bones);

} // namespace qx::ActorQXMReader
