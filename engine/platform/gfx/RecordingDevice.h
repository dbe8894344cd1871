// A device that writes every call it receives to a log, optionally passing it on to a real device.
#pragma once

#include "engine/platform/gfx/Device.h"

#include <string>
#include <vector>

namespace qx::gfx {

// Each call becomes one line such as "SetRenderState(27, 1)" or "DrawPrimitiveUP(5, 2, 32)". Without
// an inner device the recording keeps the states (from the device's start values) and transforms itself,
// so getters answer as a device would, and creates resources that hold their bytes in memory.
class RecordingDevice : public Device {
public:
    explicit RecordingDevice(DevicePtr inner = nullptr, PresentParameters params = defaultParameters());

    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // The calls whose line starts with prefix, in order.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
    // The highest vertex-blend matrix number the caps report without an inner device (255 at first).
    void setMaxVertexBlendMatrixIndex(int32_t index) { maxBlendIndex_ = index; }

    const PresentParameters& GetPresentParameters() const override;
    Caps GetDeviceCaps() const override;
    int64_t GetAvailableTextureMem() const override;
    void Reset(const PresentParameters& params) override;

    void SetTransform(int32_t type, const QX_MATRIX& m) override;
    QX_MATRIX GetTransform(int32_t type) const override;
    void SetViewport(const Viewport& vp) override;
    Viewport GetViewport() const override;

    void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
    void BeginScene() override;
    void EndScene() override;
    void Present(int32_t overrideWindow = 0) override;
    void ReleaseWindowSurface() override;

    void SetRenderState(uint32_t state, uint32_t value) override;
    uint32_t GetRenderState(uint32_t state) const override;
    void SetTextureStageState(int32_t stage, uint32_t type, uint32_t value) override;
    uint32_t GetTextureStageState(int32_t stage, uint32_t type) const override;
    void SetTexture(int32_t stage, const TexturePtr& texture) override;
    TexturePtr GetTexture(int32_t stage) const override;

    void SetMaterial(const Material& material) override;
    Material GetMaterial() const override;
    void SetLight(int32_t index, const Light& light) override;
    void LightEnable(int32_t index, bool enable) override;
    void SetClipPlane(int32_t index, const QX_PLANE& plane) override;

    TexturePtr CreateTexture(int32_t width, int32_t height, int32_t levels, int32_t format) override;
    VertexBufferPtr CreateVertexBuffer(int32_t length, uint32_t fvf) override;
    IndexBufferPtr CreateIndexBuffer(int32_t length, int32_t format) override;
    // "CreateCubeTexture(edge, levels, format)"; SetTexture records a cube texture as "cube".
    CubeTexturePtr CreateCubeTexture(int32_t edge, int32_t levels, int32_t format) override;

    void SetVertexShader(uint32_t fvf) override;
    uint32_t GetVertexShader() const override;
    void SetStreamSource(int32_t stream, const VertexBufferPtr& buffer, int32_t stride) override;
    void SetIndices(const IndexBufferPtr& buffer, int32_t baseVertexIndex) override;
    void DrawPrimitive(int32_t type, int32_t startVertex, int32_t primCount) override;
    void DrawIndexedPrimitive(int32_t type, int32_t minIndex, int32_t numVertices, int32_t startIndex,
                              int32_t primCount) override;
    void DrawPrimitiveUP(int32_t type, int32_t primCount, const void* vertices, int32_t stride) override;
    void DrawIndexedPrimitiveUP(int32_t type, int32_t minIndex, int32_t numVertices, int32_t primCount,
                                const void* indices, int32_t indexFormat, const void* vertices,
                                int32_t stride) override;

    // "SetRenderTarget(width, height)" for a texture, "SetRenderTarget(0)" for the back buffer.
    void SetRenderTarget(TexturePtr target) override;
    TexturePtr GetRenderTarget() const override;

    SurfaceData ReadBackBuffer() override;
    void CopyToBackBuffer(const SurfaceData& pixels, int32_t x, int32_t y) override;

    static PresentParameters defaultParameters();

private:
    void record(std::string line);
    void resetStates();

    DevicePtr inner_;
    PresentParameters pp_;
    std::vector<std::string> calls_;
    std::vector<uint32_t> rs_;
    std::vector<std::vector<uint32_t>> tss_;
    QX_MATRIX world_, view_, projection_;
    std::vector<QX_MATRIX> blendWorlds_ = std::vector<QX_MATRIX>(MAX_WORLD_MATRICES); // 1 to 255; world_ is 0
    int32_t maxBlendIndex_ = 255;
    Viewport viewport_;
    Material material_;
    std::vector<TexturePtr> textures_;
    TexturePtr target_;
    uint32_t fvf_ = 0;
};

} // namespace qx::gfx
