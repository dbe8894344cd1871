// Actor8 with Quake models: loading MD2 and MD3 files, their textures, the MD2 frame ranges and MD3 tags.
#include "engine/actors/Actor8.h"

#include "engine/actors/MD2Reader.h"
#include "engine/actors/MD3Reader.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/names/LoadNames.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/scene/SceneTablesMark.h"
#include "engine/scene/TextureFactory8.h"

#include <exception>

namespace qx {

bool Actor8::loadMD2(const std::string& name, const std::vector<uint8_t>& bytes)
{
    QuillmarenGlobal::WriteLog("MD2 Loader");
    MD2Block next;
    try {
        next = MD2Reader::read(bytes);
    } catch (const std::exception& e) {
        // A damaged file changes nothing: the actor keeps the model it had.
        QuillmarenGlobal::WriteLog("MDL/MD2 ACTOR : " + name + ": " + e.what());
        return false;
    }
    // The skin and the current frame belong to the actor and outlive a load.
    next.Skin = md2_.Skin;
    next.CurrentFrame = md2_.CurrentFrame;
    md2_ = std::move(next);
    mdl_.Speed = 1.0f;
    modelKind_ = QX_MODEL_QUAKE_MD2;
    return true;
}

bool Actor8::loadMD3(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // One load: the textures the shaders name are part of it.
    const rt::LoadBudget budget = MD3Reader::loadBudget(bytes);
    const LoadNames names;
    const SceneTablesMark tables;
    MD3Block next;
    try {
        next = MD3Reader::read(bytes);
        // The texture search is part of the load: its names are charged to the file, which may refuse it.
        loadMD3Textures(next);
    } catch (const std::exception& e) {
        // A refused search gives back the textures it made for the surfaces before it.
        tables.giveBack();
        QuillmarenGlobal::WriteLog("MDL/MD2 ACTOR : " + name + ": " + e.what());
        return false;
    }
    next.CurrentFrame = md3_.CurrentFrame;
    next.ParentSlot = md3_.ParentSlot;
    next.ParentAttachment = md3_.ParentAttachment;
    md3_ = std::move(next);
    modelKind_ = QX_MODEL_QUAKE_MD3;
    return true;
}

void Actor8::loadMD3Textures(MD3Block& model)
{
    auto& factory = engineState().core.CurrentTextureFactory;
    for (MD3Surface& s : model.Surfaces) {
        for (const std::string& shader : s.Shaders) {
            // One lookup of the image the shader names; a shader that names no image file leaves the surface
            // untextured, and a path of another machine is found by its file name.
            int16_t slot = 0;
            const NamedFile image = findImage(shader);
            if (image.found()) {
                if (!factory) factory = std::make_shared<TextureFactory8>();
                slot = loadNamedTexture(image, shader, 0).GetIndex();
            }
            s.Texture = slot;
        }
    }
}

void Actor8::setAnimationMD2(int16_t index)
{
    if (index == -1) {
        md2_.StartFrame = 0;
        md2_.CurrentFrame = 0;
        md2_.EndFrame = float(md2_.Frames.size()) - 1;
        return;
    }
    if (index < 0 || static_cast<size_t>(index) >= md2_.Animations.size()) {
        throw Error(QX_ERR_SUBSCRIPT, "Actor8.SetAnimation", "no animation " + std::to_string(index));
    }
    const MD2Animation& a = md2_.Animations[static_cast<size_t>(index)];
    md2_.StartFrame = float(a.StartFrame);
    md2_.CurrentFrame = float(a.StartFrame);
    md2_.EndFrame = float(a.EndFrame);
}

void Actor8::SetSkinMD2(const Texture8& Skin)
{
    if (modelKind_ == QX_MODEL_QUAKE_MD2) md2_.Skin = Skin.GetIndex();
}

void Actor8::SetMD3Texture(const Texture8& Texture, int16_t Surface)
{
    for (size_t i = 0; i < md3_.Surfaces.size(); ++i) {
        if (Surface == -1 || static_cast<size_t>(Surface) == i) md3_.Surfaces[i].Texture = Texture.GetIndex();
    }
}

} // namespace qx
