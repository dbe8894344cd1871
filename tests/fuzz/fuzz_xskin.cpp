// Fuzzes the skinned X mesh loader: frames, skin weights, the blended conversion, animation sets, posing. It
// runs in the texture folder, so the texture files its materials name load.
#include "FuzzModelTables.h"
#include "FuzzTextureFolder.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/formats/QXXfile.h"
#include "engine/mesh/DxMesh.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "engine/platform/xfile/XFile.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace {

// The tables agree with their counts, and every number in them names an element that exists.
void checkSkin(const qx::SkinPart& s)
{
    if (s.Frames.size() < size_t(s.FrameCount) || s.Containers.size() != size_t(s.ContainerCount) + 1 ||
        s.AnimationSets.size() != size_t(s.AnimationSetCount) + 1)
        __builtin_trap();
    for (int16_t f = 0; f < s.FrameCount; ++f) {
        const qx::SkinFrame& frame = s.Frames[size_t(f)];
        for (int16_t k = 0; k < frame.ChildCount; ++k)
            if (frame.ChildFrames.at(size_t(k)) <= f || frame.ChildFrames[size_t(k)] >= s.FrameCount) __builtin_trap();
        for (int16_t k = 0; k < frame.ContainerCount; ++k)
            if (frame.Containers.at(size_t(k)) >= s.ContainerCount) __builtin_trap();
    }
    for (int16_t c = 0; c < s.ContainerCount; ++c) {
        const qx::MeshContainer& mc = s.Containers[size_t(c)];
        for (int16_t b = 0; b < mc.BoneCount; ++b)
            if (mc.BoneFrames.at(size_t(b)) >= s.FrameCount) __builtin_trap();
        for (int32_t k = 0; k < mc.CombinationCount; ++k)
            for (int32_t bone : mc.BonePalettes.at(size_t(k)))
                if (bone < -1 || bone >= mc.BoneCount) __builtin_trap();
    }
}

// Each input starts from empty tables and a new device, and leaves none of its own behind, so inputs cannot
// fill the tables for the ones after them and libFuzzer's leak check after every input stays on.
struct CleanEngine {
    CleanEngine()
    {
        qxfuzz::freshModelTables();
        qx::engineState().device.Device3D = std::make_shared<qx::gfx::RecordingDevice>();
    }
    ~CleanEngine()
    {
        qxfuzz::freshModelTables();
        qx::engineState().device.Device3D.reset();
    }
};

void fuzzSkin(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    // One budget for the whole input, as the skinned-mesh loader opens for its file.
    rt::LoadBudget budget(qx::xfile::XFile::kBudgetName, size, qx::xfile::XFile::expansionBound(bytes));
    qx::Mesh8 mesh = qx::createMeshInTable("skin");
    const int16_t slot = mesh.GetIndex();
    qx::SkinPart& skin = mesh.record().SkinPart;
    skin.Frames.assign(1, qx::SkinFrame{});
    skin.Containers.assign(1, qx::MeshContainer{});
    skin.AnimationSets.assign(1, qx::AnimationSet{});
    skin.AnimationSetNames.assign(1, std::string{});
    skin.FrameCount = 1;
    try {
        const qx::xfile::XFile file = qx::xfile::XFile::parse(bytes);
        for (const auto& object : file.objects()) {
            try {
                qx::QXXfile::LoadXFileObject(slot, 0, *object);
            } catch (const rt::FormatError&) {
            } catch (const qx::Error&) {
            }
        }
    } catch (const rt::FormatError&) {
        return;
    }
    qx::QXXfile::LinkBones(slot, 0);
    qxfuzz::countTextures(qxfuzz::texturesInTable());
    checkSkin(mesh.record().SkinPart);
    if (skin.AnimationSetCount > 0) {
        skin.CurrentAnimationSet = 1;
        for (float t : {0.0f, 7.5f, 1.0e6f}) qx::QXXfile::AnimateFrame(slot, 0, t);
    }
    qx::QXXfile::UpdateCombinedMatrices(slot, 0, qx::QX_MATRIX{});
    qx::QXXfile::DrawFrame(slot, 0);
    qx::QXXfile::SetSubsetTexture(slot, 1, 0);
    qx::QXXfile::ReleaseSkinMesh(slot);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const qxfuzz::InTextureFolder here;
    const CleanEngine clean;
    fuzzSkin(data, size);
    return 0;
}
