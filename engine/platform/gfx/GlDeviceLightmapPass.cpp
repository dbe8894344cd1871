// GlDevice: a texture pass and the lightmap pass over the same draws after it (blended DESTCOLOR x ZERO), held
// back and drawn as one multitextured pass where that gives the same picture; anything else as it came.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gfx/GlBuffers.h"
#include "engine/platform/gfx/GlCubeTexture.h"
#include "engine/platform/gfx/GlDevice.h"
#include "engine/platform/gfx/GlLightmapProgram.h"

#include "engine/core/Error.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <utility>

namespace qx::gfx {

namespace {

// A 2D texture, or none (the stage passes its colour on).
bool plainTexture(const TexturePtr& t)
{
    return !t || glImageOf(t.get()).bindTarget == GL_TEXTURE_2D;
}

uint32_t coordinateSets(uint32_t fvf)
{
    return (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
}

void glFlag(GLenum cap, bool on)
{
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

bool triangles(int32_t type)
{
    return type == PT_TRIANGLELIST || type == PT_TRIANGLESTRIP || type == PT_TRIANGLEFAN;
}

// Whether a texture's alpha is 1 wherever it is read: formats without an alpha channel.
bool opaqueFormat(int32_t format)
{
    return format == FMT_X8R8G8B8 || format == FMT_R8G8B8 || format == FMT_R5G6B5 || format == FMT_X1R5G5B5 ||
           format == FMT_L8;
}

} // namespace

void GlDevice::endSegment()
{
    if (pending_.counts.empty()) return;
    if (!holdPending()) flushDraws();
}

bool GlDevice::holdsLightmapPass() const
{
    return !held_.empty() && held_.back().lightmap;
}

// The two passes give the same picture as one when each pixel's nearest fragment of the texture pass is the
// one the lightmap pass multiplies: the depth test lets equal depths through and the texture pass writes its
// depths; and when nothing else acts on the colours between the stage and the framebuffer (fog, a specular
// sum, alpha test, dithering) nor between the two passes' fragments (stencil, multisampling).
bool GlDevice::mergeableStates(bool lightmap) const
{
    const PendingDraws& p = pending_;
    if (!merging_ || !lightmapMerging_ || lightmapRefused_ || samples_ > 0 || caps_.MaxSimultaneousTextures < 2) return false;
    if (p.fromMemory || !triangles(p.type)) return false;
    if (rs_[RS_ZENABLE] == 0 || !(pp_.EnableAutoDepthStencil || target_) || rs_[RS_ZWRITEENABLE] == 0 ||
        rs_[RS_ZFUNC] != CMP_LESSEQUAL)
        return false;
    if (!alphaTestPassesAll() || rs_[RS_STENCILENABLE] != 0 || rs_[RS_DITHERENABLE] != 0 ||
        rs_[RS_FILLMODE] != FILL_SOLID || rs_[RS_SPECULARENABLE] != 0)
        return false;
    if (rs_[RS_FOGENABLE] != 0 && (rs_[RS_FOGTABLEMODE] != FOG_NONE || rs_[RS_FOGVERTEXMODE] != FOG_NONE)) return false;
    const auto& t0 = tss_[0];
    if (!GlLightmapProgram::handles(t0) || t0[TSS_TEXTURETRANSFORMFLAGS] != 0 ||
        t0[TSS_TEXCOORDINDEX] >= coordinateSets(p.fvf) || tss_[1][TSS_COLOROP] != TOP_DISABLE)
        return false;
    if (!plainTexture(textures_[0])) return false;
    if (!lightmap) return rs_[RS_ALPHABLENDENABLE] == 0;
    // The product of source and destination, either way round: the blend rounds both alike.
    return rs_[RS_ALPHABLENDENABLE] != 0 &&
           ((rs_[RS_SRCBLEND] == BLEND_DESTCOLOR && rs_[RS_DESTBLEND] == BLEND_ZERO) ||
            (rs_[RS_SRCBLEND] == BLEND_ZERO && rs_[RS_DESTBLEND] == BLEND_SRCCOLOR));
}

// Whether every vertex of the pending draws has an opaque diffuse colour (alpha 255); a vertex type without
// one is drawn white.
bool GlDevice::opaqueDiffuse() const
{
    const PendingDraws& p = pending_;
    if ((p.fvf & FVF_DIFFUSE) == 0) return true;
    size_t at = (p.fvf & FVF_POSITION_MASK) == FVF_XYZRHW ? 16 : 12;
    if ((p.fvf & FVF_NORMAL) != 0) at += 12;
    if ((p.fvf & FVF_PSIZE) != 0) at += 4;
    at += 3; // the alpha of B, G, R, A
    const auto stride = static_cast<size_t>(p.stride);
    for (const DrawSource& s : p.sources) {
        const uint8_t* bytes = s.buffer->bytes().data() + s.offset;
        for (size_t v = 0; v + stride <= s.size; v += stride)
            if (bytes[v + at] != 0xFF) return false;
    }
    return true;
}

// Whether the alpha test lets every fragment of the pending draws through under stage 0: their alpha is 1
// (textures of a format without alpha, opaque unlit vertex colours) and the test passes 1.
bool GlDevice::alphaTestPassesAll() const
{
    if (rs_[RS_ALPHATESTENABLE] == 0) return true;
    const uint32_t func = rs_[RS_ALPHAFUNC], ref = rs_[RS_ALPHAREF] & 0xFF;
    const bool onePasses = func == CMP_ALWAYS ||
                           ((func == CMP_GREATER || func == CMP_GREATEREQUAL || func == CMP_NOTEQUAL) && ref < 255);
    if (!onePasses || (rs_[RS_LIGHTING] != 0 && (pending_.fvf & FVF_POSITION_MASK) != FVF_XYZRHW)) return false;
    const TexturePtr& t = textures_[0];
    const uint32_t op = tss_[0][TSS_ALPHAOP];
    const bool fromTexture = t && op != TOP_SELECTARG2, fromColour = !t || op != TOP_SELECTARG1;
    return (!fromTexture || opaqueFormat(t->Format())) && (!fromColour || opaqueDiffuse());
}

bool GlDevice::holdPending()
{
    const bool lightmap = rs_[RS_ALPHABLENDENABLE] != 0;
    if (!mergeableStates(lightmap)) return false;
    const PendingDraws& p = pending_;
    const auto sameKind = [&](const PendingDraws& o) { return o.type == p.type && o.fvf == p.fvf && o.stride == p.stride; };
    if (!lightmap) {
        // A texture pass after a lightmap pass, or of other vertices, starts a pair of its own.
        if (!held_.empty() && (holdsLightmapPass() || !sameKind(held_.front().draws))) releaseHeld();
    } else {
        if (held_.empty() || !sameKind(held_.front().draws)) return false;
        if (!lightmapProgram_) {
            try {
                ctx_->use();
                lightmapProgram_ = std::make_unique<GlLightmapProgram>(ctx_);
            } catch (const Error&) {
                lightmapRefused_ = true; // the passes are drawn as they come
                return false;
            }
        }
        if (!matchLightmapDraws(p, static_cast<int32_t>(held_.size()))) return false;
    }
    const uint32_t segment = static_cast<uint32_t>(held_.size());
    const auto& t0 = tss_[0];
    held_.push_back({std::move(pending_), textures_[0], t0[TSS_TEXCOORDINDEX],
                     {t0[TSS_ADDRESSU], t0[TSS_ADDRESSV], t0[TSS_ADDRESSW]}, lightmap, rs_[RS_SRCBLEND],
                     rs_[RS_DESTBLEND]});
    pending_ = PendingDraws{};
    if (!lightmap) {
        const size_t n = held_.back().draws.sources.size();
        for (uint32_t i = 0; i < n; ++i) heldBase_.emplace_back(segment, i);
        heldPartners_.resize(heldBase_.size(), -1);
    }
    return true;
}

bool GlDevice::matchLightmapDraws(const PendingDraws& light, int32_t segment)
{
    matched_.clear();
    size_t k = heldMatched_;
    for (const DrawSource& d : light.sources) {
        while (k < heldBase_.size() && !(held_[heldBase_[k].first].draws.sources[heldBase_[k].second] == d)) ++k;
        if (k == heldBase_.size()) return false;
        matched_.push_back(k++);
    }
    for (const size_t m : matched_) heldPartners_[m] = segment;
    heldMatched_ = k;
    return true;
}

void GlDevice::releaseHeld()
{
    PendingDraws waiting = std::move(pending_);
    pending_ = PendingDraws{};
    ctx_->use();
    if (holdsLightmapPass())
        drawHeldMerged();
    else
        drawHeldAsTheyCame();
    held_.clear();
    heldBase_.clear();
    heldPartners_.clear();
    heldMatched_ = 0;
    restoreBlend();
    pending_ = std::move(waiting);
    if (!pending_.counts.empty()) ctx_->pendingBatch = batchSerial_;
}

void GlDevice::drawHeldAsTheyCame()
{
    for (HeldSegment& s : held_) {
        std::swap(pending_, s.draws);
        drawSegment(s);
    }
}

std::array<uint32_t, 3> GlDevice::swapAddress(const std::array<uint32_t, 3>& address)
{
    auto& t = tss_[0];
    const std::array<uint32_t, 3> was{t[TSS_ADDRESSU], t[TSS_ADDRESSV], t[TSS_ADDRESSW]};
    t[TSS_ADDRESSU] = address[0];
    t[TSS_ADDRESSV] = address[1];
    t[TSS_ADDRESSW] = address[2];
    samplerDirty_[0] = samplerDirty_[0] || was != address;
    return was;
}

// The pending draws under one held segment's values.
void GlDevice::drawSegment(const HeldSegment& s)
{
    const TexturePtr texture = std::exchange(textures_[0], s.texture);
    const uint32_t coord = std::exchange(tss_[0][TSS_TEXCOORDINDEX], s.coordIndex);
    const std::array<uint32_t, 3> address = swapAddress(s.address);
    glFlag(GL_BLEND, s.lightmap);
    if (s.lightmap)
        glBlendFunc(s.srcBlend == BLEND_ZERO ? GL_ZERO : GL_DST_COLOR, s.srcBlend == BLEND_ZERO ? GL_SRC_COLOR : GL_ZERO);
    drawPending();
    textures_[0] = texture;
    tss_[0][TSS_TEXCOORDINDEX] = coord;
    swapAddress(address);
}

// The texture pass's draws in their order, each with its lightmap pass's texture where it has one, grouped
// while both textures and coordinate sets stay the same.
void GlDevice::drawHeldMerged()
{
    const HeldSegment* groupFirst = nullptr;
    int32_t groupPartner = -2;
    const auto emit = [&] {
        if (pending_.counts.empty()) return;
        if (groupPartner < 0) {
            drawSegment(*groupFirst);
            return;
        }
        drawMergedPending(*groupFirst, held_[static_cast<size_t>(groupPartner)]);
    };
    for (size_t k = 0; k < heldBase_.size(); ++k) {
        const HeldSegment& s = held_[heldBase_[k].first];
        const int32_t partner = heldPartners_[k];
        const auto alike = [](const HeldSegment& a, const HeldSegment& b) {
            return a.texture == b.texture && a.coordIndex == b.coordIndex && a.address == b.address;
        };
        const bool same = groupFirst != nullptr && alike(*groupFirst, s) &&
                          (partner < 0 ? groupPartner < 0
                                       : groupPartner >= 0 && alike(held_[static_cast<size_t>(groupPartner)],
                                                                    held_[static_cast<size_t>(partner)]));
        if (!same) {
            emit();
            groupFirst = &s;
            groupPartner = partner;
        }
        PendingDraws& p = pending_;
        const PendingDraws& from = s.draws;
        const uint32_t i = heldBase_[k].second;
        p.type = from.type;
        p.fvf = from.fvf;
        p.stride = from.stride;
        p.sources.push_back(from.sources[i]);
        p.bytes += from.sources[i].size;
        p.firsts.push_back(p.vertexCount);
        p.counts.push_back(from.counts[i]);
        p.vertexCount += from.counts[i];
    }
    emit();
}

void GlDevice::drawMergedPending(const HeldSegment& first, const HeldSegment& second)
{
    const TexturePtr texture = std::exchange(textures_[0], first.texture);
    const uint32_t coord = std::exchange(tss_[0][TSS_TEXCOORDINDEX], first.coordIndex);
    const std::array<uint32_t, 3> address = swapAddress(first.address);
    glDisable(GL_BLEND);
    const int64_t listVertices = bindBatch();
    prepareMergedDraw(second);
    issueBatch(listVertices);
    GlLightmapProgram::leave();
    bumpBound_ = false;
    textures_[0] = texture;
    tss_[0][TSS_TEXCOORDINDEX] = coord;
    swapAddress(address);
}

// As prepareDraw, with the second pass's texture on unit 1 under stage 0's sampler states (its own
// addressing) and the program doing both passes' arithmetic.
void GlDevice::prepareMergedDraw(const HeldSegment& second)
{
    const PendingDraws& p = pending_;
    const bool litHere = applyLighting(p.fvf, p.stride, {});
    applyStages(p.fvf);
    if (mergeSampler_ == 0) glGenSamplers(1, &mergeSampler_);
    std::array<uint32_t, TSS_COUNT> states = tss_[0];
    states[TSS_ADDRESSU] = second.address[0];
    states[TSS_ADDRESSV] = second.address[1];
    states[TSS_ADDRESSW] = second.address[2];
    samplerFrom(mergeSampler_, states);
    const GlImage image = glImageOf(second.texture.get());
    glActiveTexture(GL_TEXTURE1);
    if (image.name != 0) glBindTexture(GL_TEXTURE_2D, image.name);
    glBindSampler(1, mergeSampler_);
    for (GLenum g : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R})
        glDisable(g);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glActiveTexture(GL_TEXTURE0);
    const uint32_t coord = std::exchange(tss_[1][TSS_TEXCOORDINDEX], second.coordIndex);
    bindArrays(p.fvf, p.stride, 0);
    if (litHere) bindLitColours();
    tss_[1][TSS_TEXCOORDINDEX] = coord;
    lightmapProgram_->use(tss_[0], textures_[0] != nullptr, image.name != 0);
}

void GlDevice::restoreBlend()
{
    glFlag(GL_BLEND, rs_[RS_ALPHABLENDENABLE] != 0);
    applyBlend();
}

} // namespace qx::gfx
