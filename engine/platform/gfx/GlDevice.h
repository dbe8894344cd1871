// The device over OpenGL: a back-buffer framebuffer in the requested format, fixed-function states.
#pragma once

#include "engine/platform/gfx/Device.h"
#include "engine/platform/gfx/GlContext.h"
#include "engine/platform/gfx/Platform.h"
#include "engine/platform/gfx/VertexBlend.h"
#include "engine/platform/gfx/VertexLighting.h"

#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qx::gfx {

class GlVertexBuffer;
class GlIndexBuffer;
class GlBumpStage;
class GlLightmapProgram;
class ShmWindowPresenter;

class GlDevice : public Device {
public:
    // Creates the context, the back buffer and, when params.DeviceWindow is an X11 window, the window
    // surface. Throws qx::Error when any of them is refused.
    GlDevice(PlatformPtr platform, int32_t deviceType, const PresentParameters& params);
    ~GlDevice() override;

    // The capabilities of the current context.
    static Caps queryCaps(int32_t deviceType);

    const PresentParameters& GetPresentParameters() const override { return pp_; }
    Caps GetDeviceCaps() const override { return caps_; }
    int64_t GetAvailableTextureMem() const override;
    void Reset(const PresentParameters& params) override;

    void SetTransform(int32_t type, const QX_MATRIX& m) override;
    QX_MATRIX GetTransform(int32_t type) const override;
    void SetViewport(const Viewport& vp) override;
    Viewport GetViewport() const override { return viewport_; }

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
    Material GetMaterial() const override { return material_; }
    void SetLight(int32_t index, const Light& light) override;
    void LightEnable(int32_t index, bool enable) override;
    void SetClipPlane(int32_t index, const QX_PLANE& plane) override;

    TexturePtr CreateTexture(int32_t width, int32_t height, int32_t levels, int32_t format) override;
    VertexBufferPtr CreateVertexBuffer(int32_t length, uint32_t fvf) override;
    IndexBufferPtr CreateIndexBuffer(int32_t length, int32_t format) override;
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

    void SetRenderTarget(TexturePtr target) override;
    TexturePtr GetRenderTarget() const override { return target_; }

    SurfaceData ReadBackBuffer() override;
    void CopyToBackBuffer(const SurfaceData& pixels, int32_t x, int32_t y) override;

    // On (the default): calls that change nothing are dropped, and consecutive non-indexed draws under the
    // same states go to GL as one draw. Off: every call goes to GL as it comes (tests compare the two).
    void setDrawMerging(bool on);
    bool drawMerging() const { return merging_; }
    // On (the default, with merging): a texture pass and the lightmap pass over the same draws after it are
    // drawn as one multitextured pass. The pixels are the two passes' except where two faces of the pass lie
    // at the same depth: there the separate passes multiply the nearest face's colour by every such face's
    // lightmap, the one pass by its own only.
    void setLightmapMerging(bool on);
    bool lightmapMerging() const { return lightmapMerging_; }
    // On (the default): a point or spot light adds nothing to a vertex farther from it than its range. Off: it
    // lights every vertex, as a GL light does (benches compare the two).
    void setLightRanges(bool on);
    bool lightRanges() const { return lightRanges_; }
    // GL draws whose vertices were held against the lights' ranges so far, and those of them lit on the
    // processor because a range ended among their vertices.
    int64_t rangeTestCount() const { return rangeTests_; }
    int64_t processorLitCount() const { return processorLit_; }
    // The ways a present reaches a window.
    enum class PresentPath {
        NoWindow,      // no present to a window yet, or nothing to show it on (offscreen)
        WindowSurface, // blitted to the window's EGL surface and swapped, at the device's swap interval
        SharedMemory,  // read into an image the X server copies from (ShmWindowPresenter)
    };
    // Auto (the default) takes shared memory on a software rasteriser and the window surface elsewhere; tests
    // force either. Shared memory still leaves to the window surface a frame it cannot show.
    enum class PresentChoice { Auto, WindowSurface, SharedMemory };
    void setPresentChoice(PresentChoice choice) { presentChoice_ = choice; }
    // The way the last Present went.
    PresentPath presentPath() const { return presentPath_; }
    // GL draw calls issued so far, for tests of the merging.
    int64_t glDrawCount() const { return glDraws_; }
    // Bytes of the merged draws' vertices, counted as their sources hold them, sent to GL so far, for tests
    // of the kept batches. Merged strips go as a list of triangles, which holds some vertices more than once.
    int64_t batchUploadBytes() const { return batchUploads_; }

private:
    // Draws held back until a state change, so that consecutive ones share one GL draw. Draws from a vertex
    // buffer note where their vertices are (the buffer settles the batch before it changes or goes); draws
    // from memory copy theirs at once.
    struct DrawSource {
        GlVertexBuffer* buffer = nullptr; // nullptr: in memoryBytes at offset
        uint64_t id = 0, version = 0;
        size_t offset = 0, size = 0;
        bool operator==(const DrawSource& o) const
        {
            return id == o.id && version == o.version && offset == o.offset && size == o.size;
        }
    };
    struct PendingDraws {
        int32_t type = 0;
        uint32_t fvf = 0;
        int32_t stride = 0;
        std::vector<DrawSource> sources;
        std::vector<uint8_t> memoryBytes;
        bool fromMemory = false;
        size_t bytes = 0;
        std::vector<int32_t> firsts;
        std::vector<int32_t> counts;
        int32_t vertexCount = 0;
    };
    // The vertices of a large batch stay on the device while their sources do not change, so that the same
    // batch in the next frame is drawn without copying.
    struct CachedBatch {
        unsigned vbo = 0;
        int32_t stride = 0;
        int32_t type = 0;
        int64_t listVertices = 0; // of merged strips, held as a list of triangles
        std::vector<DrawSource> sources;
        uint64_t lastUse = 0;
        // Of the vertices' positions, for the lights' ranges: the union of their buffers' boxes, and the
        // union of the drawn ranges' own boxes; kept while no source changes.
        Box bufferBounds, ownBounds;
        int32_t boundsStride = 0; // 0: neither box known
        bool ownBoundsKnown = false;
    };
    // A batch of pending draws held back with the values it was drawn under that may change while it is held:
    // stage 0's texture and coordinate set; the texture pass has blending off, the lightmap pass blends
    // DESTCOLOR x ZERO.
    struct HeldSegment {
        PendingDraws draws;
        TexturePtr texture;
        uint32_t coordIndex = 0;
        std::array<uint32_t, 3> address{}; // stage 0's addressing: U, V, W
        bool lightmap = false;
        uint32_t srcBlend = 0, destBlend = 0; // of the lightmap pass: DESTCOLOR x ZERO or ZERO x SRCCOLOR
    };
    // Issues the held and pending draws; every change of a state the draws use calls it first.
    void flushDraws();
    // Draws the pending draws under the current states.
    void drawPending();
    // The GL draw of the bound pending batch; empties it.
    void issueBatch(int64_t listVertices);
    // Ends the pending batch where stage 0's texture or coordinate set, or the blending, is about to change:
    // a texture pass, and a lightmap pass over the same draws after it, are held back (see
    // GlDeviceLightmapPass.cpp); anything else is flushed.
    void endSegment();
    bool holdPending();
    bool holdsLightmapPass() const;
    // Whether the current states let a texture pass and its lightmap pass become one pass with the same
    // picture (depth test, blending, stages), for the pending draws.
    bool mergeableStates(bool lightmap) const;
    bool alphaTestPassesAll() const;
    bool opaqueDiffuse() const;
    // The lightmap pass's draws must be texture-pass draws again, in order; marks them, false when not.
    bool matchLightmapDraws(const PendingDraws& light, int32_t segment);
    // Issues the held segments: as one multitextured pass where the lightmap pass matched, else as they came.
    void releaseHeld();
    void drawHeldAsTheyCame();
    void drawHeldMerged();
    void drawSegment(const HeldSegment& segment);
    void drawMergedPending(const HeldSegment& first, const HeldSegment& second);
    void prepareMergedDraw(const HeldSegment& second);
    // Stage 0's addressing set to a held segment's; answers the one it replaced.
    std::array<uint32_t, 3> swapAddress(const std::array<uint32_t, 3>& address);
    void samplerFrom(unsigned sampler, const std::array<uint32_t, TSS_COUNT>& stage);
    void restoreBlend();
    void queueDraw(int32_t type, GlVertexBuffer* buffer, const uint8_t* memory, size_t offset, int64_t count,
                   int32_t stride);
    // Binds the vertices of the pending draws; answers how many list vertices merged strips became.
    int64_t bindBatch();
    // Writes sources [firstSource, endSource) of the pending draws into scratch_ as the batch holds them;
    // answers the bytes written.
    size_t gatherSources(size_t firstSource, size_t endSource, bool listed);
    // The same from sources laid out as the pending draws' (a kept batch's once it took them over).
    size_t gatherSources(const std::vector<DrawSource>& sources, size_t firstSource, size_t endSource, bool listed);
    // The pending draws' sources while they are drawn: the kept batch bound for them holds them then.
    const std::vector<DrawSource>& drawnSources() const
    {
        return boundBatch_ ? boundBatch_->sources : pending_.sources;
    }
    // A kept batch whose sources lie as the pending draws' do (same buffers, offsets and sizes) is brought
    // up to date by writing only the sources whose contents changed, and bound; false for another layout.
    bool refreshKept(CachedBatch& kept);
    void uploadBatchRange(size_t firstSource, size_t endSource, size_t at);
    // True when the call changes nothing and may be dropped.
    bool unchanged(bool same) const { return merging_ && same; }

    void validateParams(const PresentParameters& params) const;
    void createTargets();
    void destroyTargets();
    bool attachBgraColor(unsigned colorFormat, unsigned& texture);
    void openWindowSurface();
    void closeWindowSurfaces();
    void* surfaceFor(int32_t window);
    // Sets the device's swap interval on a window surface (it belongs to the surface current when set).
    void applySwapInterval(void* surface);
    void applyDefaults();
    void applyRenderState(uint32_t state, uint32_t value);
    void applyBlend();
    void applyFog();
    void resolveInto(unsigned& fbo);
    // Shows the back buffer on a window through shared memory, read straight into the server's copy (Mesa's
    // window surfaces of the software rasteriser send each frame through the socket); false where the
    // window cannot be shown so (another size, other pixels, no shared memory): the blit to its surface does.
    bool presentShared(int32_t window);
    bool sharedPresentWanted() const;
    // Blits the back buffer to a window surface and swaps it, unless the display server is gone.
    void presentToSurface(void* target);
    // Throws the lost device's error once the display server is gone: nothing more can be shown.
    void requireServer() const;
    // The framebuffer drawing goes to, and its size.
    unsigned drawFbo() const { return target_ ? targetFbo_ : fbo_; }
    int32_t targetWidth() const;
    int32_t targetHeight() const;
    // GL row of the top of a rectangle of the target: textures keep the picture's rows top first.
    int32_t glRowOf(int32_t y, int32_t height) const;
    void releaseTarget();
    // The processor's copy of the vertices a GL draw reads, laid out as the bound array holds them.
    struct DrawVertices {
        const uint8_t* bytes = nullptr;         // the bound array's vertex 0; nullptr: the pending draws
        const GlVertexBuffer* buffer = nullptr; // bytes are this buffer's, whose box is kept
        int64_t first = 0, end = 0;             // the vertices the draw reads, [first, end)
        const uint8_t* indices = nullptr;       // an indexed draw: its indices, each read from baseVertex on
        int64_t indexCount = 0;
        int32_t indexSize = 0, baseVertex = 0;
    };
    void prepareDraw(uint32_t fvf, int32_t stride, uintptr_t base, const DrawVertices& vertices);
    void bindArrays(uint32_t fvf, int32_t stride, uintptr_t base);
    void applyTransforms(bool pretransformed);
    void applyLightsAndPlanes();
    // Lighting of a draw (GlDeviceLightRange.cpp): GL's lights, less those whose range leaves out every
    // vertex; where a range ends among the vertices, all lights worked out on the processor instead: true,
    // and bindLitColours() goes after the arrays.
    bool applyLighting(uint32_t fvf, int32_t stride, const DrawVertices& vertices);
    struct RangeCuts {
        uint32_t everything = 0, some = 0; // GL light units
    };
    RangeCuts rangeCuts(int32_t stride, const DrawVertices& vertices);
    RangeCuts rangeCutsOf(const Box& modelBox, const QX_MATRIX& modelView) const;
    // A box of the draw's positions: quick (kept per buffer and per kept batch), or of the vertices drawn.
    Box quickBounds(int32_t stride, const DrawVertices& vertices, bool& exact);
    Box ownBounds(int32_t stride, const DrawVertices& vertices);
    const Box& bufferBox(const GlVertexBuffer& buffer, int32_t stride);
    Box sourceBounds(const DrawSource& source, int32_t stride, bool whole);
    void lightOnProcessor(uint32_t fvf, int32_t stride, const DrawVertices& vertices);
    void bindLitColours();
    void switchLightUnits(uint32_t on);
    void applyMaterial(bool colorVertex);
    void applyStages(uint32_t fvf);
    void applyStage(int stage, bool enabled);
    void applySampler(int stage);
    // Against the current vertex type.
    void checkStride(int32_t stride, const char* method) const;
    // The stored matrix of a transform type; nullptr for an unknown type.
    QX_MATRIX* transformSlot(int32_t type);
    // What the setters do when the call changes something (the checks stay small without it).
    void changeTransform(int32_t type, QX_MATRIX* slot, const QX_MATRIX& m);
    void changeRenderState(uint32_t state, uint32_t value);
    void changeTextureStageState(int32_t stage, uint32_t type, uint32_t value);
    void drawArraysChecked(int32_t type, int64_t first, int64_t count);
    void uploadStream(unsigned& buffer, size_t& capacity, unsigned target, const void* data, size_t size);
    // Blended vertices are blended here and drawn as plain ones with an identity world matrix.
    std::vector<uint8_t> blendedCopy(uint32_t fvf, int32_t stride, std::span<const uint8_t> data, int64_t count) const;
    void prepareBlendedDraw(uint32_t plainFvf, int32_t plainStride, const DrawVertices& vertices);
    void drawBlendedArrays(int32_t type, std::span<const uint8_t> vertices, int64_t count, int32_t stride);
    // A draw whose stages hold a bump-environment pair runs the bump program; any other the fixed path.
    void applyBumpStage();
    void useFixedFunction();

    GlContextPtr ctx_;
    int32_t deviceType_;
    PresentParameters pp_;
    Caps caps_;
    void* config_ = nullptr;        // EGLConfig of the window surfaces
    void* windowSurface_ = nullptr; // EGLSurface of the device window
    std::map<int32_t, void*> overrideSurfaces_;

    unsigned fbo_ = 0, colorRb_ = 0, depthRb_ = 0;
    unsigned colorTex_ = 0, resolveTex_ = 0; // B, G, R, A colour storage where the driver gives it
    bool paddedAlpha_ = false; // an X8R8G8B8 back buffer stored with an alpha channel kept at 1
    // Whether drawing must leave the target's alpha alone: the padding of the back buffer or the texture.
    bool keepsAlpha() const { return target_ ? targetPadded_ : paddedAlpha_; }
    unsigned resolveFbo_ = 0, resolveRb_ = 0; // single-sample copy of a multisampled back buffer
    int32_t samples_ = 0;

    std::array<uint32_t, RS_COUNT> rs_{};
    std::array<std::array<uint32_t, TSS_COUNT>, MAX_TEXTURE_STAGES> tss_{};
    std::array<TexturePtr, MAX_TEXTURE_STAGES> textures_;
    std::array<unsigned, MAX_TEXTURE_STAGES> samplers_{};
    std::array<bool, MAX_TEXTURE_STAGES> samplerDirty_{};
    QX_MATRIX world_, view_, projection_;
    WorldMatrices blendWorlds_; // world matrices 1 to 255 of vertex blending; world_ is number 0
    std::array<QX_MATRIX, MAX_TEXTURE_STAGES> textureMatrices_;
    Viewport viewport_;
    Material material_;
    std::map<int32_t, Light> lights_;
    std::map<int32_t, bool> lightEnabled_;
    std::array<QX_PLANE, 6> clipPlanes_{};
    bool lightsDirty_ = true;
    bool materialDirty_ = true;
    bool lastColorVertex_ = false;
    // The enabled lights as GL holds them, by GL light unit, and masks of units: holding a light, holding a
    // point or spot light, and switched on in GL now.
    std::vector<EyeLight> eyeLights_;
    uint32_t litUnits_ = 0, rangedUnits_ = 0, unitsOn_ = 0;
    bool lightRanges_ = true;
    struct BufferBox {
        uint64_t version = 0;
        int32_t stride = 0;
        Box box;
    };
    std::unordered_map<uint64_t, BufferBox> bufferBoxes_; // by buffer id
    CachedBatch* boundBatch_ = nullptr;                    // the kept batch bound for the pending draws
    std::vector<LitColour> litColours_;
    int64_t litFirst_ = 0, litEnd_ = 0;
    unsigned litVbo_ = 0;
    int64_t rangeTests_ = 0, processorLit_ = 0;

    uint32_t fvf_ = 0;
    int32_t fvfStride_ = 0;      // of fvf_, kept with it: every draw checks it
    int32_t fvfBlendValues_ = 0; // of fvf_
    VertexBufferPtr stream_;
    int32_t streamStride_ = 0;
    IndexBufferPtr indices_;
    int32_t baseVertex_ = 0;
    unsigned upVbo_ = 0, upIbo_ = 0;
    size_t upVboSize_ = 0, upIboSize_ = 0;
    bool inScene_ = false;

    TexturePtr target_;           // none: the back buffer
    bool targetPadded_ = false;   // the target is an X8R8G8B8 texture stored with an alpha channel
    unsigned targetFbo_ = 0;
    unsigned targetDepth_ = 0;    // depth buffer of render targets, kept for their size
    int32_t targetDepthW_ = 0, targetDepthH_ = 0;

    bool merging_ = true;
    PendingDraws pending_;
    std::array<CachedBatch, 8> cache_;
    std::vector<uint8_t> scratch_;
    struct ChangedSource {
        size_t index, at;
    };
    std::vector<ChangedSource> changed_; // the kept batch's sources to write again, with their batch offsets
    int64_t batchUploads_ = 0;
    uint64_t batchSerial_ = 0, useClock_ = 0;
    int64_t glDraws_ = 0;

    std::vector<HeldSegment> held_;
    std::vector<std::pair<uint32_t, uint32_t>> heldBase_; // the texture-pass draws in order: segment, source
    std::vector<size_t> matched_;                          // scratch of matchLightmapDraws
    // Per texture-pass draw (the held segments' sources in order): the lightmap segment drawing it again, or -1.
    std::vector<int32_t> heldPartners_;
    size_t heldMatched_ = 0; // texture-pass draws the lightmap pass has gone past
    std::unique_ptr<GlLightmapProgram> lightmapProgram_; // made on the first merged pass
    bool lightmapRefused_ = false;
    bool lightmapMerging_ = true;
    unsigned mergeSampler_ = 0; // the second pass's texture's, made on the first merged pass

    std::unique_ptr<ShmWindowPresenter> shm_; // opened on the first present through it
    bool softwareRasteriser_ = false;         // by the renderer's name
    PresentChoice presentChoice_ = PresentChoice::Auto;
    PresentPath presentPath_ = PresentPath::NoWindow;
    bool shmTried_ = false;
    bool packInvert_ = false; // GL_MESA_pack_invert: rows read top first

    std::shared_ptr<GlBumpStage> bump_; // made on the first bump draw, kept with the context
    bool bumpBound_ = false;
    bool bumpRefused_ = false; // GL refused the program once: later bump draws go fixed-function
};

} // namespace qx::gfx
