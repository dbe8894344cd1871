// The recording device: one log line per call, states kept for the getters, memory-only resources.
#include "engine/platform/gfx/RecordingDevice.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/DeviceDefaults.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qx::gfx {

namespace {

// Formats a float for the call log with printf's %g: 0.5 becomes "0.5" and 1.0 becomes "1", with
// at most six significant digits.
std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Joins the parts with ", " so that {"1", "2"} becomes "1, 2". The separator goes in only once out
// is non-empty, so an empty first part adds nothing.
std::string args(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out;
}

// Widening to int64 lets uint32 arguments log as unsigned decimals; for example, a colour of
// 0xFF000000 logs as 4278190080, not as a negative number.
std::string i(int64_t v)
{
    return std::to_string(v);
}

// A texture kept in memory only.
class MemoryTexture : public Texture {
public:
    // Throws on out-of-range sizes, negative levels or a format with no byte size. Then it counts
    // the mip chain down to 1x1: 8x2 gives 8x2, 4x1, 2x1 and 1x1, so the chain is 4.
    MemoryTexture(int32_t w, int32_t h, int32_t levels, int32_t format) : w_(w), h_(h), levels_(levels), format_(format)
    {
        if (w < 1 || h < 1 || w > 16384 || h > 16384 || levels < 0 || formatBytes(format) == 0)
            throw Error(QX_ERR_DEVICE, "CreateTexture", "invalid texture");
        int32_t chain = 1;
        for (int32_t a = w, b = h; a > 1 || b > 1; a = std::max(1, a / 2), b = std::max(1, b / 2))
            ++chain;
        // A level count of 0, or one longer than the chain, means the full chain, so an 8x2
        // texture asked for 9 levels keeps 4.
        levels_ = (levels == 0 || levels > chain) ? chain : levels;
        // Each level gets zero-filled storage of width x height x bytes per texel. The product is
        // taken in size_t so that large edges cannot overflow int32.
        for (int32_t l = 0; l < levels_; ++l)
            data_.emplace_back(static_cast<size_t>(Width(l)) * static_cast<size_t>(Height(l)) *
                               static_cast<size_t>(formatBytes(format)));
    }
    // The shift is clamped to 0..30 so it stays defined for any level. Past the chain's end the
    // size stays 1; for example, width 8 at level 2 is 2, and at level 10 it is 1.
    int32_t Width(int32_t level) const override { return std::max(1, w_ >> std::clamp(level, 0, 30)); }
    int32_t Height(int32_t level) const override { return std::max(1, h_ >> std::clamp(level, 0, 30)); }
    int32_t Format() const override { return format_; }
    int32_t LevelCount() const override { return levels_; }
    // Returns a view straight onto the level's storage, so writes land without a later copy. Rows
    // are tightly packed, so the pitch is the width times the bytes per texel.
    std::span<uint8_t> LockRect(int32_t level, int32_t* pitch) override
    {
        check(level);
        if (pitch) *pitch = Width(level) * formatBytes(format_);
        return data_[static_cast<size_t>(level)];
    }
    // There is nothing to write back, because LockRect handed out the storage itself; only the
    // level is checked.
    void UnlockRect(int32_t level) override { check(level); }
    // Reports the level's size, format and tight pitch together with its bytes.
    SurfaceData ReadLevel(int32_t level) override
    {
        check(level);
        return {Width(level), Height(level), format_, Width(level) * formatBytes(format_),
                data_[static_cast<size_t>(level)]};
    }

private:
    // Valid levels are 0 to levels_-1; anything else throws.
    void check(int32_t level) const
    {
        if (level < 0 || level >= levels_) throw Error(QX_ERR_DEVICE, "LockRect", "no such texture level");
    }
    int32_t w_, h_, levels_, format_;
    std::vector<std::vector<uint8_t>> data_;
};

// A cube texture kept in memory only: six memory textures, one a face.
class MemoryCubeTexture : public CubeTexture {
public:
    // Each face is its own MemoryTexture with the same edge, levels and format. Bad arguments
    // therefore throw while the first face is being built.
    MemoryCubeTexture(int32_t edge, int32_t levels, int32_t format)
    {
        for (auto& face : faces_)
            face = std::make_shared<MemoryTexture>(edge, edge, levels, format);
    }
    // Sizes, format and level count come from face 0, which matches all six because they were
    // built alike.
    int32_t Width(int32_t level) const override { return faces_[0]->Width(level); }
    int32_t Height(int32_t level) const override { return faces_[0]->Height(level); }
    int32_t Format() const override { return faces_[0]->Format(); }
    int32_t LevelCount() const override { return faces_[0]->LevelCount(); }
    // A cube as a whole can't be locked or read; callers go through Face() and lock that face's
    // texture.
    std::span<uint8_t> LockRect(int32_t, int32_t*) override { throw wholeCube("LockRect"); }
    void UnlockRect(int32_t) override { throw wholeCube("UnlockRect"); }
    SurfaceData ReadLevel(int32_t) override { throw wholeCube("ReadLevel"); }
    // Faces are numbered 0..5. The face's own texture is returned, so locking it changes the cube.
    TexturePtr Face(int32_t face) override
    {
        if (face < 0 || face > 5) throw Error(QX_ERR_DEVICE, "Face", "no such cube face " + std::to_string(face));
        return faces_[static_cast<size_t>(face)];
    }

private:
    // Builds the error that the whole-cube methods throw.
    static Error wholeCube(const char* method)
    {
        return Error(QX_ERR_DEVICE, method, "a cube texture is locked one face at a time");
    }
    std::array<TexturePtr, 6> faces_;
};

class MemoryBytes {
public:
    explicit MemoryBytes(int32_t length)
    {
        if (length < 1 || length > 256 * 1024 * 1024)
            throw Error(QX_ERR_DEVICE, "CreateBuffer", "buffer length out of range");
        bytes_.resize(static_cast<size_t>(length));
    }
    // A size of 0 means up to the end: with a length of 100, offset 40 and size 0 yield 60 bytes.
    // Comparing size with len - offset, rather than summing, keeps the check free of int overflow.
    std::span<uint8_t> lock(int32_t offset, int32_t size)
    {
        const int32_t len = static_cast<int32_t>(bytes_.size());
        if (offset < 0 || size < 0 || offset > len || size > len - offset)
            throw Error(QX_ERR_DEVICE, "Lock", "range outside the buffer");
        return {bytes_.data() + offset, static_cast<size_t>(size == 0 ? len - offset : size)};
    }
    int32_t length() const { return static_cast<int32_t>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

// Lock returns the store itself, so Unlock has nothing to do.
class MemoryVertexBuffer : public VertexBuffer {
public:
    MemoryVertexBuffer(int32_t length, uint32_t fvf) : bytes_(length), fvf_(fvf) {}
    int32_t Length() const override { return bytes_.length(); }
    uint32_t Fvf() const override { return fvf_; }
    std::span<uint8_t> Lock(int32_t offset, int32_t size) override { return bytes_.lock(offset, size); }
    void Unlock() override {}

private:
    MemoryBytes bytes_;
    uint32_t fvf_;
};

// The index format is only kept for Format(); the bytes are handled like those of a vertex buffer.
class MemoryIndexBuffer : public IndexBuffer {
public:
    MemoryIndexBuffer(int32_t length, int32_t format) : bytes_(length), format_(format) {}
    int32_t Length() const override { return bytes_.length(); }
    int32_t Format() const override { return format_; }
    std::span<uint8_t> Lock(int32_t offset, int32_t size) override { return bytes_.lock(offset, size); }
    void Unlock() override {}

private:
    MemoryBytes bytes_;
    int32_t format_;
};

} // namespace

// Gives an 800x600 windowed X8R8G8B8 back buffer; every other field keeps its default.
PresentParameters RecordingDevice::defaultParameters()
{
    PresentParameters p;
    p.BackBufferWidth = 800;
    p.BackBufferHeight = 600;
    p.BackBufferFormat = FMT_X8R8G8B8;
    p.Windowed = 1;
    return p;
}

// With an inner device, its parameters replace the ones passed in. resetStates runs afterwards
// because the default depth states and the viewport depend on pp_.
RecordingDevice::RecordingDevice(DevicePtr inner, PresentParameters params)
    : inner_(std::move(inner)), pp_(params), rs_(RS_COUNT, 0),
      tss_(MAX_TEXTURE_STAGES, std::vector<uint32_t>(TSS_COUNT, 0)), textures_(MAX_TEXTURE_STAGES)
{
    if (inner_) pp_ = inner_->GetPresentParameters();
    resetStates();
}

// Puts every kept state back to a fresh device's values. The depth defaults depend on
// EnableAutoDepthStencil, and the viewport covers the whole back buffer. Clearing target_ means
// drawing goes to the back buffer again.
void RecordingDevice::resetStates()
{
    std::fill(rs_.begin(), rs_.end(), 0);
    for (const auto& [state, value] : defaultRenderStates(pp_.EnableAutoDepthStencil != 0))
        rs_[state] = value;
    for (int32_t s = 0; s < MAX_TEXTURE_STAGES; ++s)
        for (uint32_t type = 0; type < TSS_COUNT; ++type)
            tss_[static_cast<size_t>(s)][type] = defaultTextureStageState(s, type);
    std::fill(textures_.begin(), textures_.end(), nullptr);
    target_.reset();
    world_ = view_ = projection_ = QX_MATRIX{};
    std::fill(blendWorlds_.begin(), blendWorlds_.end(), QX_MATRIX{});
    viewport_ = {0, 0, pp_.BackBufferWidth, pp_.BackBufferHeight, 0, 1};
    fvf_ = 0;
}

// The log only grows here. Each call appends one line in call order, so a prefix query also
// returns matches in order.
void RecordingDevice::record(std::string line)
{
    calls_.push_back(std::move(line));
}

// rfind at position 0 is a prefix test: "Set" matches both SetTexture and SetRenderState, and an
// empty prefix matches every call.
std::vector<std::string> RecordingDevice::callsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& c : calls_)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

const PresentParameters& RecordingDevice::GetPresentParameters() const
{
    return inner_ ? inner_->GetPresentParameters() : pp_;
}

// Without an inner device, the capabilities are fixed values apart from the blend index, which
// comes from maxBlendIndex_.
Caps RecordingDevice::GetDeviceCaps() const
{
    if (inner_) return inner_->GetDeviceCaps();
    Caps c;
    c.DevCaps = DEVCAPS_HWTRANSFORMANDLIGHT;
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxSimultaneousTextures = c.MaxTextureBlendStages = MAX_TEXTURE_STAGES;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = 6;
    c.MaxPointSize = 64;
    c.TextureOpCaps = TEXOPCAPS_ALL_FIXED | TEXOPCAPS_DOTPRODUCT3;
    c.MaxVertexBlendMatrixIndex = maxBlendIndex_;
    return c;
}

// Without an inner device, a fixed 256 MiB is reported.
int64_t RecordingDevice::GetAvailableTextureMem() const
{
    return inner_ ? inner_->GetAvailableTextureMem() : 256ll * 1024 * 1024;
}

// The inner Reset runs before pp_ changes, so if it throws, the kept parameters and states stay as
// they were. Afterwards every kept state is back at its default, as on a new device.
void RecordingDevice::Reset(const PresentParameters& params)
{
    record("Reset(" + args({i(params.BackBufferWidth), i(params.BackBufferHeight), i(params.BackBufferFormat)}) + ")");
    if (inner_) inner_->Reset(params);
    pp_ = params;
    resetStates();
}

// The matrix is kept even when forwarded. World, view and projection are tested before the blend
// range, so those three never land in blendWorlds_. Types TS_WORLD+1 up to
// TS_WORLD+MAX_WORLD_MATRICES-1 go to blendWorlds_ at type - TS_WORLD, and any other type is only
// logged.
void RecordingDevice::SetTransform(int32_t type, const QX_MATRIX& m)
{
    record("SetTransform(" + i(type) + ")");
    if (inner_) inner_->SetTransform(type, m);
    if (type == TS_WORLD)
        world_ = m;
    else if (type == TS_VIEW)
        view_ = m;
    else if (type == TS_PROJECTION)
        projection_ = m;
    else if (type > TS_WORLD && type < TS_WORLD + MAX_WORLD_MATRICES)
        blendWorlds_[static_cast<size_t>(type - TS_WORLD)] = m;
}

// Without an inner device, an unknown transform type reads as the zero matrix.
QX_MATRIX RecordingDevice::GetTransform(int32_t type) const
{
    if (inner_) return inner_->GetTransform(type);
    if (type > TS_WORLD && type < TS_WORLD + MAX_WORLD_MATRICES) return blendWorlds_[static_cast<size_t>(type - TS_WORLD)];
    return type == TS_WORLD ? world_ : type == TS_VIEW ? view_ : type == TS_PROJECTION ? projection_ : QX_MATRIX{};
}

// Logged in X, Y, width, height, MinZ, MaxZ order; the depth range goes through %g.
void RecordingDevice::SetViewport(const Viewport& vp)
{
    record("SetViewport(" + args({i(vp.X), i(vp.Y), i(vp.Width), i(vp.Height), num(vp.MinZ), num(vp.MaxZ)}) + ")");
    if (inner_) inner_->SetViewport(vp);
    viewport_ = vp;
}

Viewport RecordingDevice::GetViewport() const
{
    return inner_ ? inner_->GetViewport() : viewport_;
}

// Flags and colour are logged as unsigned decimals, and depth as %g.
void RecordingDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil)
{
    record("Clear(" + args({i(flags), i(argb), num(z), i(stencil)}) + ")");
    if (inner_) inner_->Clear(flags, argb, z, stencil);
}

void RecordingDevice::BeginScene()
{
    record("BeginScene()");
    if (inner_) inner_->BeginScene();
}

void RecordingDevice::EndScene()
{
    record("EndScene()");
    if (inner_) inner_->EndScene();
}

void RecordingDevice::Present(int32_t overrideWindow)
{
    record("Present(" + i(overrideWindow) + ")");
    if (inner_) inner_->Present(overrideWindow);
}

void RecordingDevice::ReleaseWindowSurface()
{
    record("ReleaseWindowSurface()");
    if (inner_) inner_->ReleaseWindowSurface();
}

// A state at or past RS_COUNT is still logged and forwarded but not kept, and reading it back
// without an inner device gives 0.
void RecordingDevice::SetRenderState(uint32_t state, uint32_t value)
{
    record("SetRenderState(" + args({i(state), i(value)}) + ")");
    if (inner_) inner_->SetRenderState(state, value);
    if (state < RS_COUNT) rs_[state] = value;
}

uint32_t RecordingDevice::GetRenderState(uint32_t state) const
{
    if (inner_) return inner_->GetRenderState(state);
    return state < RS_COUNT ? rs_[state] : 0;
}

// A stage or type out of range is logged and forwarded but not kept.
void RecordingDevice::SetTextureStageState(int32_t stage, uint32_t type, uint32_t value)
{
    record("SetTextureStageState(" + args({i(stage), i(type), i(value)}) + ")");
    if (inner_) inner_->SetTextureStageState(stage, type, value);
    if (stage >= 0 && stage < MAX_TEXTURE_STAGES && type < TSS_COUNT) tss_[static_cast<size_t>(stage)][type] = value;
}

uint32_t RecordingDevice::GetTextureStageState(int32_t stage, uint32_t type) const
{
    if (inner_) return inner_->GetTextureStageState(stage, type);
    if (stage < 0 || stage >= MAX_TEXTURE_STAGES || type >= TSS_COUNT) return 0;
    return tss_[static_cast<size_t>(stage)][type];
}

// The log names only the kind of texture bound, with cubes told apart by dynamic_cast. The slot is
// stored before forwarding, but GetTexture still prefers the inner device's answer.
void RecordingDevice::SetTexture(int32_t stage, const TexturePtr& texture)
{
    const char* kind = !texture ? "none" : dynamic_cast<CubeTexture*>(texture.get()) ? "cube" : "texture";
    record("SetTexture(" + args({i(stage), kind}) + ")");
    if (stage >= 0 && stage < MAX_TEXTURE_STAGES) textures_[static_cast<size_t>(stage)] = texture;
    if (inner_) inner_->SetTexture(stage, texture);
}

TexturePtr RecordingDevice::GetTexture(int32_t stage) const
{
    if (inner_) return inner_->GetTexture(stage);
    return stage >= 0 && stage < MAX_TEXTURE_STAGES ? textures_[static_cast<size_t>(stage)] : nullptr;
}

void RecordingDevice::SetMaterial(const Material& material)
{
    record("SetMaterial()");
    if (inner_) inner_->SetMaterial(material);
    material_ = material;
}

Material RecordingDevice::GetMaterial() const
{
    return inner_ ? inner_->GetMaterial() : material_;
}

// Lights and clip planes are logged and forwarded only; nothing about them is kept here.
void RecordingDevice::SetLight(int32_t index, const Light& light)
{
    record("SetLight(" + args({i(index), i(light.Type)}) + ")");
    if (inner_) inner_->SetLight(index, light);
}

void RecordingDevice::LightEnable(int32_t index, bool enable)
{
    record("LightEnable(" + args({i(index), i(enable ? 1 : 0)}) + ")");
    if (inner_) inner_->LightEnable(index, enable);
}

void RecordingDevice::SetClipPlane(int32_t index, const QX_PLANE& plane)
{
    record("SetClipPlane(" + args({i(index), num(plane.a), num(plane.b), num(plane.c), num(plane.d)}) + ")");
    if (inner_) inner_->SetClipPlane(index, plane);
}

// The call is logged before the texture is built, so a size that throws still shows in the log.
TexturePtr RecordingDevice::CreateTexture(int32_t width, int32_t height, int32_t levels, int32_t format)
{
    record("CreateTexture(" + args({i(width), i(height), i(levels), i(format)}) + ")");
    if (inner_) return inner_->CreateTexture(width, height, levels, format);
    return std::make_shared<MemoryTexture>(width, height, levels, format);
}

CubeTexturePtr RecordingDevice::CreateCubeTexture(int32_t edge, int32_t levels, int32_t format)
{
    record("CreateCubeTexture(" + args({i(edge), i(levels), i(format)}) + ")");
    if (inner_) return inner_->CreateCubeTexture(edge, levels, format);
    return std::make_shared<MemoryCubeTexture>(edge, levels, format);
}

VertexBufferPtr RecordingDevice::CreateVertexBuffer(int32_t length, uint32_t fvf)
{
    record("CreateVertexBuffer(" + args({i(length), i(fvf)}) + ")");
    if (inner_) return inner_->CreateVertexBuffer(length, fvf);
    return std::make_shared<MemoryVertexBuffer>(length, fvf);
}

IndexBufferPtr RecordingDevice::CreateIndexBuffer(int32_t length, int32_t format)
{
    record("CreateIndexBuffer(" + args({i(length), i(format)}) + ")");
    if (inner_) return inner_->CreateIndexBuffer(length, format);
    return std::make_shared<MemoryIndexBuffer>(length, format);
}

// The FVF code is kept for GetVertexShader even when an inner device also takes it.
void RecordingDevice::SetVertexShader(uint32_t fvf)
{
    record("SetVertexShader(" + i(fvf) + ")");
    fvf_ = fvf;
    if (inner_) inner_->SetVertexShader(fvf);
}

uint32_t RecordingDevice::GetVertexShader() const
{
    return inner_ ? inner_->GetVertexShader() : fvf_;
}

// Only whether a buffer is bound is logged, not which one.
void RecordingDevice::SetStreamSource(int32_t stream, const VertexBufferPtr& buffer, int32_t stride)
{
    record("SetStreamSource(" + args({i(stream), buffer ? "buffer" : "none", i(stride)}) + ")");
    if (inner_) inner_->SetStreamSource(stream, buffer, stride);
}

void RecordingDevice::SetIndices(const IndexBufferPtr& buffer, int32_t baseVertexIndex)
{
    record("SetIndices(" + args({buffer ? "buffer" : "none", i(baseVertexIndex)}) + ")");
    if (inner_) inner_->SetIndices(buffer, baseVertexIndex);
}

// Draw calls are logged and forwarded and change no kept state.
void RecordingDevice::DrawPrimitive(int32_t type, int32_t startVertex, int32_t primCount)
{
    record("DrawPrimitive(" + args({i(type), i(startVertex), i(primCount)}) + ")");
    if (inner_) inner_->DrawPrimitive(type, startVertex, primCount);
}

void RecordingDevice::DrawIndexedPrimitive(int32_t type, int32_t minIndex, int32_t numVertices, int32_t startIndex,
                                           int32_t primCount)
{
    record("DrawIndexedPrimitive(" + args({i(type), i(minIndex), i(numVertices), i(startIndex), i(primCount)}) + ")");
    if (inner_) inner_->DrawIndexedPrimitive(type, minIndex, numVertices, startIndex, primCount);
}

void RecordingDevice::DrawPrimitiveUP(int32_t type, int32_t primCount, const void* vertices, int32_t stride)
{
    record("DrawPrimitiveUP(" + args({i(type), i(primCount), i(stride)}) + ")");
    if (inner_) inner_->DrawPrimitiveUP(type, primCount, vertices, stride);
}

void RecordingDevice::DrawIndexedPrimitiveUP(int32_t type, int32_t minIndex, int32_t numVertices, int32_t primCount,
                                             const void* indices, int32_t indexFormat, const void* vertices,
                                             int32_t stride)
{
    record("DrawIndexedPrimitiveUP(" +
           args({i(type), i(minIndex), i(numVertices), i(primCount), i(indexFormat), i(stride)}) + ")");
    if (inner_)
        inner_->DrawIndexedPrimitiveUP(type, minIndex, numVertices, primCount, indices, indexFormat, vertices, stride);
}

// Binding a target also resets the viewport to its level-0 size: a 256x128 texture gives 0, 0,
// 256, 128 with depth 0..1. Passing null logs "SetRenderTarget(0)" and goes back to the
// back-buffer size.
void RecordingDevice::SetRenderTarget(TexturePtr target)
{
    record(target ? "SetRenderTarget(" + args({i(target->Width(0)), i(target->Height(0))}) + ")"
                  : std::string("SetRenderTarget(0)"));
    if (inner_) inner_->SetRenderTarget(target);
    viewport_ = {0, 0, target ? target->Width(0) : pp_.BackBufferWidth, target ? target->Height(0) : pp_.BackBufferHeight,
                 0, 1};
    target_ = std::move(target);
}

TexturePtr RecordingDevice::GetRenderTarget() const
{
    return inner_ ? inner_->GetRenderTarget() : target_;
}

// Without an inner device, it returns a zero-filled buffer of back-buffer size with a tight pitch
// of width x bytes per pixel.
SurfaceData RecordingDevice::ReadBackBuffer()
{
    record("ReadBackBuffer()");
    if (inner_) return inner_->ReadBackBuffer();
    SurfaceData s;
    s.width = pp_.BackBufferWidth;
    s.height = pp_.BackBufferHeight;
    s.format = pp_.BackBufferFormat;
    s.pitch = s.width * formatBytes(s.format);
    s.bytes.resize(static_cast<size_t>(s.pitch) * static_cast<size_t>(s.height));
    return s;
}

// Without an inner device, the pixels are dropped and only the call is logged.
void RecordingDevice::CopyToBackBuffer(const SurfaceData& pixels, int32_t x, int32_t y)
{
    record("CopyToBackBuffer(" + args({i(pixels.width), i(pixels.height), i(x), i(y)}) + ")");
    if (inner_) inner_->CopyToBackBuffer(pixels, x, y);
}

} // namespace qx::gfx
