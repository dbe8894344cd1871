// GlDevice: the ranges of point and spot lights, which GL's lights lack. A draw whose vertices all lie within a
// light's range is lit by that GL light as before; one whose vertices all lie beyond it is drawn with that GL
// light off; one with vertices on both sides is lit on the processor and drawn with GL's lighting off.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/core/Math3D.h"
#include "engine/platform/gfx/GlBuffers.h"
#include "engine/platform/gfx/GlDevice.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace qx::gfx {

namespace {

// Boxes of buffers are kept by buffer id; past this many (most of them of buffers gone) they start again.
constexpr size_t keptBufferBoxes = size_t{1} << 16;

int64_t indexAt(const uint8_t* indices, int32_t size, int64_t i)
{
    if (size == 2) {
        uint16_t v;
        std::memcpy(&v, indices + 2 * i, sizeof v);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, indices + 4 * i, sizeof v);
    return v;
}

} // namespace

bool GlDevice::applyLighting(uint32_t fvf, int32_t stride, const DrawVertices& vertices)
{
    const bool rhw = (fvf & FVF_POSITION_MASK) == FVF_XYZRHW;
    const bool lit = rs_[RS_LIGHTING] != 0 && !rhw;
    applyTransforms(rhw);
    bool here = false;
    if (lit) {
        uint32_t on = litUnits_;
        if (rangedUnits_ != 0 && lightRanges_) {
            const RangeCuts cuts = rangeCuts(stride, vertices);
            here = cuts.some != 0;
            on &= ~cuts.everything;
        }
        if (here)
            lightOnProcessor(fvf, stride, vertices);
        else if (on != unitsOn_)
            switchLightUnits(on);
    }
    if (lit && !here)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
    applyMaterial(lit && !here && (fvf & FVF_DIFFUSE) && rs_[RS_COLORVERTEX]);
    return here;
}

GlDevice::RangeCuts GlDevice::rangeCuts(int32_t stride, const DrawVertices& vertices)
{
    ++rangeTests_;
    const QX_MATRIX modelView = Math3D::MatrixMultiply(world_, view_);
    bool exact = false;
    RangeCuts cuts = rangeCutsOf(quickBounds(stride, vertices, exact), modelView);
    // A quick box is larger than the drawn vertices' own: it may see a range end among them where none does.
    if (cuts.some != 0 && !exact) cuts = rangeCutsOf(ownBounds(stride, vertices), modelView);
    return cuts;
}

GlDevice::RangeCuts GlDevice::rangeCutsOf(const Box& modelBox, const QX_MATRIX& modelView) const
{
    const Box eyeBox = movedBox(modelBox, modelView);
    RangeCuts cuts;
    for (size_t unit = 0; unit < eyeLights_.size(); ++unit) {
        const uint32_t bit = 1u << unit;
        if ((rangedUnits_ & bit) == 0) continue;
        switch (rangeCut(eyeLights_[unit], eyeBox)) {
        case RangeCut::Everything:
            cuts.everything |= bit;
            break;
        case RangeCut::Some:
            cuts.some |= bit;
            break;
        case RangeCut::Nothing:
            break;
        }
    }
    return cuts;
}

Box GlDevice::quickBounds(int32_t stride, const DrawVertices& v, bool& exact)
{
    if (v.bytes != nullptr) {
        exact = v.buffer == nullptr && v.indices == nullptr;
        if (v.buffer != nullptr) return bufferBox(*v.buffer, stride);
        return positionBounds(v.bytes, stride, v.first, v.end);
    }
    // The pending draws: their buffers' boxes, kept with a kept batch while none of its sources changes.
    CachedBatch* kept = boundBatch_;
    exact = false;
    if (kept != nullptr && kept->boundsStride == stride) return kept->bufferBounds;
    Box box;
    const GlVertexBuffer* last = nullptr;
    bool fromMemory = true;
    for (const DrawSource& s : drawnSources()) {
        if (s.buffer != nullptr && s.buffer == last) continue;
        last = s.buffer;
        fromMemory = fromMemory && s.buffer == nullptr;
        box.add(sourceBounds(s, stride, true));
    }
    exact = fromMemory;
    if (kept != nullptr) {
        kept->bufferBounds = box;
        kept->boundsStride = stride;
    }
    return box;
}

Box GlDevice::ownBounds(int32_t stride, const DrawVertices& v)
{
    if (v.bytes == nullptr) {
        CachedBatch* kept = boundBatch_;
        if (kept != nullptr && kept->ownBoundsKnown) return kept->ownBounds;
        Box box;
        for (const DrawSource& s : drawnSources())
            box.add(sourceBounds(s, stride, false));
        if (kept != nullptr) {
            kept->ownBounds = box;
            kept->ownBoundsKnown = true;
        }
        return box;
    }
    if (v.indices == nullptr) return positionBounds(v.bytes, stride, v.first, v.end);
    Box box;
    for (int64_t i = 0; i < v.indexCount; ++i) {
        const int64_t at = indexAt(v.indices, v.indexSize, i) + v.baseVertex;
        float p[3];
        std::memcpy(p, v.bytes + at * stride, sizeof p);
        box.add(p);
    }
    return box;
}

Box GlDevice::sourceBounds(const DrawSource& s, int32_t stride, bool whole)
{
    const int64_t count = static_cast<int64_t>(s.size) / stride;
    if (s.buffer == nullptr) return positionBounds(pending_.memoryBytes.data() + s.offset, stride, 0, count);
    if (whole) return bufferBox(*s.buffer, stride);
    return positionBounds(s.buffer->bytes().data() + s.offset, stride, 0, count);
}

const Box& GlDevice::bufferBox(const GlVertexBuffer& buffer, int32_t stride)
{
    const auto found = bufferBoxes_.find(buffer.id());
    if (found != bufferBoxes_.end() && found->second.version == buffer.version() && found->second.stride == stride)
        return found->second.box;
    if (found == bufferBoxes_.end() && bufferBoxes_.size() >= keptBufferBoxes) bufferBoxes_.clear();
    BufferBox& kept = bufferBoxes_[buffer.id()];
    const std::vector<uint8_t>& bytes = buffer.bytes();
    kept = {buffer.version(), stride,
            positionBounds(bytes.data(), stride, 0, static_cast<int64_t>(bytes.size()) / stride)};
    return kept.box;
}

void GlDevice::lightOnProcessor(uint32_t fvf, int32_t stride, const DrawVertices& v)
{
    ++processorLit_;
    const uint8_t* bytes = v.bytes;
    int64_t first = v.first, end = v.end;
    if (bytes == nullptr) {
        // The pending draws as the bound batch holds them.
        const std::vector<DrawSource>& sources = drawnSources();
        const bool listed = pending_.type == PT_TRIANGLESTRIP && pending_.counts.size() > 1;
        const size_t size = gatherSources(sources, 0, sources.size(), listed);
        bytes = scratch_.data();
        first = 0;
        end = static_cast<int64_t>(size) / stride;
    } else if (v.indices != nullptr) {
        // The vertices the indices name.
        int64_t lo = std::numeric_limits<int64_t>::max(), hi = -1;
        for (int64_t i = 0; i < v.indexCount; ++i) {
            const int64_t at = indexAt(v.indices, v.indexSize, i) + v.baseVertex;
            lo = std::min(lo, at);
            hi = std::max(hi, at);
        }
        first = hi < 0 ? 0 : lo;
        end = hi + 1;
    }
    LightingModel model;
    model.sceneAmbient = colorFromArgb(rs_[RS_AMBIENT]);
    model.material = material_;
    if (rs_[RS_SPECULARENABLE] == 0) model.material.Specular = ColorValue{};
    model.material.Power = std::clamp(material_.Power, 0.0f, 128.0f);
    model.colourDiffuse = (fvf & FVF_DIFFUSE) != 0 && rs_[RS_COLORVERTEX] != 0;
    model.localViewer = rs_[RS_LOCALVIEWER] != 0;
    model.normalize = rs_[RS_NORMALIZENORMALS] != 0;
    litColours_.resize(static_cast<size_t>(end));
    lightVertices(model, eyeLights_, Math3D::MatrixMultiply(world_, view_), fvf, stride, bytes, first, end, litColours_.data());
    litFirst_ = first;
    litEnd_ = end;
}

void GlDevice::bindLitColours()
{
    constexpr size_t entry = sizeof(LitColour);
    if (litVbo_ == 0) glGenBuffers(1, &litVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, litVbo_);
    // Storage of the draw's own size: each draw's colours go to fresh storage, and storage the size of the
    // largest draw so far would cost every small draw after it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(static_cast<size_t>(litEnd_) * entry), nullptr,
                 GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(static_cast<size_t>(litFirst_) * entry),
                    static_cast<GLsizeiptr>(static_cast<size_t>(litEnd_ - litFirst_) * entry),
                    litColours_.data() + litFirst_);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, static_cast<GLsizei>(entry), nullptr);
    glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
    glSecondaryColorPointer(3, GL_FLOAT, static_cast<GLsizei>(entry),
                            reinterpret_cast<const void*>(offsetof(LitColour, secondary)));
    glEnable(GL_COLOR_SUM);
}

void GlDevice::switchLightUnits(uint32_t on)
{
    const uint32_t change = on ^ unitsOn_;
    for (uint32_t unit = 0; unit < 32; ++unit) {
        if (((change >> unit) & 1u) == 0) continue;
        const auto light = static_cast<GLenum>(GL_LIGHT0 + unit);
        if ((on >> unit) & 1u)
            glEnable(light);
        else
            glDisable(light);
    }
    unitsOn_ = on;
}

} // namespace qx::gfx
