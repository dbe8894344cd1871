// The device over OpenGL compatibility profile: framebuffer back buffer, fixed-function state mapping,
// draws from persistent buffers, present by blitting to the window surface (or, on a software rasteriser, through
// shared memory).
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gfx/GlDevice.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/DeviceDefaults.h"
#include "engine/platform/gfx/ExitGate.h"
#include "engine/platform/gfx/FaultHook.h"
#include "engine/platform/gfx/GlBuffers.h"
#include "engine/platform/gfx/GlFormats.h"
#include "engine/platform/gfx/GlCubeTexture.h"
#include "engine/platform/gfx/GlLightmapProgram.h"
#include "engine/platform/gfx/GlTexture.h"
#include "engine/platform/gfx/OwnXErrors.h"
#include "engine/platform/gfx/PipeSignalHold.h"
#include "engine/platform/gfx/ServerGone.h"
#include "engine/platform/gfx/ShmWindowPresenter.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <typeinfo>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qx::gfx {

namespace {

constexpr int32_t ERR_INVALIDCALL = QX_ERR_DEVICE;
// GetAvailableTextureMem reports this fixed amount less the bytes of the textures alive on the
// context, never below 0.
constexpr int64_t textureBudget = 256ll * 1024 * 1024;
// queueDraw issues the open batch first when one more draw would carry it past this.
constexpr int64_t upBatchLimit = 64ll * 1024 * 1024; // vertex bytes of held-back draws before they go out
// bindBatch keeps a batch in a buffer of its own only when it has at least this many sources and
// none came from caller memory.
constexpr size_t keptBatchMinDraws = 64;             // smaller batches are uploaded each time
static_assert(keptBatchMinDraws > 1, "kept strips are merged strips: a list of triangles");
// Changed sources of a kept batch closer than this go to GL in one write with the unchanged bytes between
// them. Each source between is read from its own buffer (a few cache misses), so the gap is kept to a few
// small meshes: a write of its own costs about as much.
constexpr size_t keptPatchGapBytes = 2 * 1024;

[[noreturn]] void fail(const char* method, const std::string& what, int32_t code = ERR_INVALIDCALL)
{
    throw Error(code, method, what);
}

// Present calls this when the display connection is found gone, before the blit and again just
// before the swap.
[[noreturn]] void failServerGone()
{
    fail("Present", "the display server is gone (it ended, or closed the connection)",
         static_cast<int32_t>(0x88760868u));
}

// Bytes a source of `bytes` takes in a batch: as it came, or a strip as a list of triangles.
size_t batchBytes(size_t bytes, bool listed, size_t stride)
{
    // A strip of n vertices becomes n − 2 triangles of 3 vertices each. Five vertices of stride 32
    // (160 bytes) become 9 vertices, 288 bytes; fewer than three vertices give 0.
    if (!listed) return bytes;
    const size_t count = bytes / stride;
    return count < 3 ? 0 : 3 * (count - 2) * stride;
}

// Writes a strip as a list of triangles; answers the bytes written. Each triangle keeps its strip's
// vertices, its winding and its first vertex (the one flat shading takes), in the order GL itself assembles
// strips under that convention, which the device always uses: even triangles (k, k+1, k+2), odd ones
// (k, k+2, k+1). Drawn as a list, the batch gives the picture of the strips drawn one by one.
size_t writeStripAsList(uint8_t* to, const uint8_t* strip, size_t bytes, size_t stride)
{
    // A partial vertex at the end (bytes not a multiple of stride) is dropped by the division.
    const size_t count = bytes / stride;
    uint8_t* out = to;
    for (size_t k = 0; k + 2 < count; ++k) {
        // For a 5-vertex strip: k=0 writes 0,1,2; k=1 (odd) writes 1,3,2; k=2 writes 2,3,4.
        const size_t odd = k & 1u;
        for (const size_t v : {k, k + 1 + odd, k + 2 - odd}) {
            std::memcpy(out, strip + v * stride, stride);
            out += stride;
        }
    }
    return static_cast<size_t>(out - to);
}

// Whether two matrices hold the same bytes (as memcmp compares them), in four 16-byte compares.
bool sameBytes(const QX_MATRIX& a, const QX_MATRIX& b)
{
#ifdef __SSE2__
    // Each 32-bit lane is compared bit for bit, so −0.0 and 0.0 differ and two NaNs with the same
    // bits match, exactly as the memcmp fallback decides.
    static_assert(sizeof(QX_MATRIX) == 64);
    const auto* pa = reinterpret_cast<const __m128i*>(&a);
    const auto* pb = reinterpret_cast<const __m128i*>(&b);
    __m128i equal = _mm_cmpeq_epi32(_mm_loadu_si128(pa), _mm_loadu_si128(pb));
    for (int row = 1; row < 4; ++row)
        equal = _mm_and_si128(equal, _mm_cmpeq_epi32(_mm_loadu_si128(pa + row), _mm_loadu_si128(pb + row)));
    // All sixteen bytes of the anded mask are set only when every lane of all four rows matched.
    return _mm_movemask_epi8(equal) == 0xFFFF;
#else
    return std::memcmp(&a, &b, sizeof a) == 0;
#endif
}

// Out of line, so that the per-call checks of the setters stay a few instructions.
[[noreturn, gnu::cold, gnu::noinline]] void fail(const char* method, const char* what)
{
    throw Error(ERR_INVALIDCALL, method, what);
}

// Appends the number to the message, as in "unknown transform 300".
[[noreturn, gnu::cold, gnu::noinline]] void failUnknown(const char* method, const char* what, int64_t number)
{
    fail(method, what + std::to_string(number));
}

// Float-valued render and stage states are stored as the bits of the float; memcpy reads them back
// without breaking aliasing rules.
float asFloat(uint32_t v)
{
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// Splits a packed colour through colorFromArgb into the r, g, b, a order GL's colour arrays take.
void argbToFloats(uint32_t argb, float out[4])
{
    const ColorValue c = colorFromArgb(argb);
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Any value not listed, CMP_ALWAYS among them, compares as GL_ALWAYS.
GLenum cmpFunc(uint32_t f)
{
    switch (f) {
    case CMP_NEVER:
        return GL_NEVER;
    case CMP_LESS:
        return GL_LESS;
    case CMP_EQUAL:
        return GL_EQUAL;
    case CMP_LESSEQUAL:
        return GL_LEQUAL;
    case CMP_GREATER:
        return GL_GREATER;
    case CMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case CMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// The two BOTH blend modes are not listed here; they get the fallback, and applyBlend replaces the
// pair afterwards.
GLenum blendFactor(uint32_t b, GLenum fallback)
{
    switch (b) {
    case BLEND_ZERO:
        return GL_ZERO;
    case BLEND_ONE:
        return GL_ONE;
    case BLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return fallback; // values the device does not know are ignored
    }
}

// Every type not listed, the fan among them, is drawn as a fan.
GLenum primitiveMode(int32_t type)
{
    switch (type) {
    case PT_POINTLIST:
        return GL_POINTS;
    case PT_LINELIST:
        return GL_LINES;
    case PT_LINESTRIP:
        return GL_LINE_STRIP;
    case PT_TRIANGLELIST:
        return GL_TRIANGLES;
    case PT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    default:
        return GL_TRIANGLE_FAN;
    }
}

// Only a magnification filter (nearestForNone true) turns TEXF_NONE into nearest; every other
// value, anisotropic included, filters linearly.
GLenum filter(uint32_t f, bool nearestForNone)
{
    if (f == TEXF_POINT || (f == TEXF_NONE && nearestForNone)) return GL_NEAREST;
    return GL_LINEAR;
}

GLenum minFilter(uint32_t minF, uint32_t mipF)
{
    // TEXF_LINEAR and every value above it, anisotropic included, minify linearly.
    const bool linear = minF >= TEXF_LINEAR;
    // Linear min with a point mip filter gives GL_LINEAR_MIPMAP_NEAREST; any mip filter past point
    // blends between levels.
    if (mipF == TEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
    if (mipF == TEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

GLenum addressMode(uint32_t a)
{
    switch (a) {
    case TADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case 5:
        return GL_MIRROR_CLAMP_TO_EDGE;
    // Wrap, and any value not listed above, repeats.
    default:
        return GL_REPEAT;
    }
}

// Only the selector bits pick the source; the modifier bits are read by combineOperand.
GLenum combineSource(uint32_t arg)
{
    switch (arg & TA_SELECTMASK) {
    case TA_CURRENT:
        return GL_PREVIOUS;
    case TA_TEXTURE:
        return GL_TEXTURE;
    case TA_TFACTOR:
        return GL_CONSTANT;
    default:
        return GL_PRIMARY_COLOR; // diffuse; specular is folded into it
    }
}

GLenum combineOperand(uint32_t arg, bool alphaChannel)
{
    const bool complement = (arg & TA_COMPLEMENT) != 0;
    // The alpha channel always reads source alpha, and ALPHAREPLICATE makes the colour channel do
    // so too; COMPLEMENT turns either into its one-minus form.
    if (alphaChannel || (arg & TA_ALPHAREPLICATE)) return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// One channel (colour or alpha) of a texture stage as a GL combiner.
void setCombiner(bool alpha, uint32_t op, uint32_t arg1, uint32_t arg2)
{
    // Called once for colour and once for alpha on the active unit, with GL_COMBINE already set as
    // its env mode.
    const GLenum mode = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    const GLenum src[3] = {alpha ? GLenum(GL_SRC0_ALPHA) : GLenum(GL_SRC0_RGB),
                           alpha ? GLenum(GL_SRC1_ALPHA) : GLenum(GL_SRC1_RGB),
                           alpha ? GLenum(GL_SRC2_ALPHA) : GLenum(GL_SRC2_RGB)};
    const GLenum opnd[3] = {alpha ? GLenum(GL_OPERAND0_ALPHA) : GLenum(GL_OPERAND0_RGB),
                            alpha ? GLenum(GL_OPERAND1_ALPHA) : GLenum(GL_OPERAND1_RGB),
                            alpha ? GLenum(GL_OPERAND2_ALPHA) : GLenum(GL_OPERAND2_RGB)};
    // These defaults give MODULATE: arg1 × arg2 at scale 1, with arg1 as source 0 and arg2 as
    // source 1; any operation not listed keeps them.
    GLenum fn = GL_MODULATE;
    float factor = 1.0f;
    uint32_t a0 = arg1, a1 = arg2;
    GLenum s2 = 0;
    switch (op) {
    // A disabled channel passes on the previous stage's result unchanged.
    case TOP_DISABLE:
        fn = GL_REPLACE;
        a0 = TA_CURRENT;
        break;
    case TOP_SELECTARG1:
        fn = GL_REPLACE;
        break;
    case TOP_SELECTARG2:
        fn = GL_REPLACE;
        a0 = arg2;
        break;
    case TOP_MODULATE2X:
        factor = 2.0f;
        break;
    case TOP_MODULATE4X:
        factor = 4.0f;
        break;
    case TOP_ADD:
    // ADDSMOOTH is drawn as a plain add.
    case TOP_ADDSMOOTH:
        fn = GL_ADD;
        break;
    case TOP_ADDSIGNED:
        fn = GL_ADD_SIGNED;
        break;
    case TOP_ADDSIGNED2X:
        fn = GL_ADD_SIGNED;
        factor = 2.0f;
        break;
    case TOP_SUBTRACT:
        fn = GL_SUBTRACT;
        break;
    // GL's interpolate gives src0 × src2 + src1 × (1 − src2); with operand 2 set to source alpha
    // below, arg1 and arg2 blend by the alpha of diffuse, texture, factor or current.
    case TOP_BLENDDIFFUSEALPHA:
        fn = GL_INTERPOLATE;
        s2 = GL_PRIMARY_COLOR;
        break;
    case TOP_BLENDTEXTUREALPHA:
    // The premultiplied variant blends the same way as the plain one.
    case TOP_BLENDTEXTUREALPHAPM:
        fn = GL_INTERPOLATE;
        s2 = GL_TEXTURE;
        break;
    case TOP_BLENDFACTORALPHA:
        fn = GL_INTERPOLATE;
        s2 = GL_CONSTANT;
        break;
    case TOP_BLENDCURRENTALPHA:
        fn = GL_INTERPOLATE;
        s2 = GL_PREVIOUS;
        break;
    // The dot product exists for colour only; in the alpha channel the operation becomes a replace
    // with arg1.
    case TOP_DOTPRODUCT3:
        fn = alpha ? GL_REPLACE : GL_DOT3_RGB;
        break;
    default:
        break;
    }
    glTexEnvi(GL_TEXTURE_ENV, mode, static_cast<GLint>(fn));
    glTexEnvi(GL_TEXTURE_ENV, src[0], static_cast<GLint>(combineSource(a0)));
    glTexEnvi(GL_TEXTURE_ENV, opnd[0], static_cast<GLint>(combineOperand(a0, alpha)));
    glTexEnvi(GL_TEXTURE_ENV, src[1], static_cast<GLint>(combineSource(a1)));
    glTexEnvi(GL_TEXTURE_ENV, opnd[1], static_cast<GLint>(combineOperand(a1, alpha)));
    // Only the interpolating operations use a third source.
    if (s2) {
        glTexEnvi(GL_TEXTURE_ENV, src[2], static_cast<GLint>(s2));
        glTexEnvi(GL_TEXTURE_ENV, opnd[2], GL_SRC_ALPHA);
    }
    // 2.0 for MODULATE2X and ADDSIGNED2X, 4.0 for MODULATE4X, 1.0 otherwise.
    glTexEnvf(GL_TEXTURE_ENV, scale, factor);
}

// Row-vector matrices load unchanged: their memory is the transposed column-major matrix.
const GLfloat* glMatrix(const QX_MATRIX& m)
{
    return &m.m[0][0];
}

void setGlFlag(GLenum cap, bool on)
{
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

// Prefers a config whose native visual matches the window's, so the surface suits the window;
// without a match it takes the first config that meets the colour and OpenGL needs, and answers
// nullptr when there is none.
EGLConfig chooseWindowConfig(EGLDisplay d, Display* x, Window w)
{
    XWindowAttributes attrs;
    // Stays 0 when the window's attributes cannot be read.
    VisualID wanted = 0;
    if (x && XGetWindowAttributes(x, w, &attrs)) wanted = XVisualIDFromVisual(attrs.visual);
    const EGLint want[] = {EGL_SURFACE_TYPE,
                           EGL_WINDOW_BIT,
                           EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_BIT,
                           EGL_RED_SIZE,
                           1,
                           EGL_GREEN_SIZE,
                           1,
                           EGL_BLUE_SIZE,
                           1,
                           EGL_NONE};
    // Only the first 128 configs EGL returns are looked through.
    EGLConfig configs[128];
    EGLint n = 0;
    if (!eglChooseConfig(d, want, configs, 128, &n) || n < 1) return nullptr;
    for (EGLint i = 0; i < n; ++i) {
        EGLint vid = 0;
        eglGetConfigAttrib(d, configs[i], EGL_NATIVE_VISUAL_ID, &vid);
        if (static_cast<VisualID>(vid) == wanted) return configs[i];
    }
    return configs[0];
}

} // namespace

// ---- creation -------------------------------------------------------------------------------------

GlDevice::GlDevice(PlatformPtr platform, int32_t deviceType, const PresentParameters& params)
    : ctx_(std::make_shared<GlContext>(std::move(platform))), deviceType_(deviceType), pp_(params)
{
    // Past the exit gate no device is made.
    const DriverCall driver;
    if (!driver) fail("CreateDevice", "the process is ending", ERR_NOTAVAILABLE);
    // Every GL query below, the limits validateParams checks among them, runs on this context.
    ctx_->use();
    validateParams(pp_);
    caps_ = queryCaps(deviceType);
    // The renderer's name decides whether Present defaults to shared memory or to the window
    // surface.
    softwareRasteriser_ = ShmWindowPresenter::suitsRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // A surface or target that fails halfway is taken down before the rethrow; destroyTargets
    // zeroes its names, so parts never made are skipped.
    try {
        openWindowSurface();
        createTargets();
    } catch (...) {
        destroyTargets();
        closeWindowSurfaces();
        throw;
    }
    // One sampler per stage: filters and addressing belong to the stage, not to the texture bound
    // there.
    glGenSamplers(MAX_TEXTURE_STAGES, samplers_.data());
    glGenBuffers(1, &upVbo_);
    glGenBuffers(1, &upIbo_);
    // Depth in clip space runs 0 to 1, the device's range, instead of GL's −1 to 1.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // Clockwise triangles are front faces, as on the device; releaseTarget and SetRenderTarget
    // switch this with the target.
    glFrontFace(GL_CW);
    // Specular is added after texturing, not modulated with the texture.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    // Rows of any width pack and unpack tightly, as the byte sizes computed for reads and copies
    // expect.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Runs last, because it sets GL state through applyRenderState and sets the viewport through
    // SetViewport.
    applyDefaults();
    // Resources call settle before their contents change; this routes it to the device's held-back
    // draws. The destructor clears it first.
    ctx_->settleDraws = [this] { flushDraws(); };
    ExitGate::watch();
}

GlDevice::~GlDevice()
{
    // Cleared even past the exit gate, so resources that outlive the device no longer call into
    // it.
    ctx_->settleDraws = nullptr;
    ctx_->pendingBatch = 0;
    // Past the exit gate the driver may be gone: its objects go with the process.
    const DriverCall driver;
    if (!driver) return;
    ctx_->use();
    releaseTarget();
    glDeleteRenderbuffers(1, &targetDepth_);
    for (CachedBatch& c : cache_)
        glDeleteBuffers(1, &c.vbo);
    // References to bound textures and buffers are dropped while the context is still alive and
    // current.
    textures_ = {};
    stream_.reset();
    indices_.reset();
    glDeleteSamplers(MAX_TEXTURE_STAGES, samplers_.data());
    if (mergeSampler_ != 0) glDeleteSamplers(1, &mergeSampler_);
    glDeleteBuffers(1, &upVbo_);
    glDeleteBuffers(1, &upIbo_);
    glDeleteBuffers(1, &litVbo_);
    destroyTargets();
    closeWindowSurfaces();
}

// Fixed capabilities plus limits asked of GL. Stages are capped at MAX_TEXTURE_STAGES and clip
// planes at 6, the sizes of the device's own arrays.
Caps GlDevice::queryCaps(int32_t deviceType)
{
    Caps c;
    GLint v = 0;
    c.DeviceType = deviceType;
    c.DevCaps = DEVCAPS_HWTRANSFORMANDLIGHT;
    c.RasterCaps = RASTERCAPS_ZTEST | RASTERCAPS_FOGVERTEX | RASTERCAPS_FOGTABLE | RASTERCAPS_MIPMAPLODBIAS |
                   RASTERCAPS_ANISOTROPY; // no W buffer
    c.TextureCaps = TEXTURECAPS_ALPHA | TEXTURECAPS_MIPMAP;
    c.TextureFilterCaps = PTFILTERCAPS_MINFPOINT | PTFILTERCAPS_MINFLINEAR | PTFILTERCAPS_MINFANISOTROPIC |
                          PTFILTERCAPS_MIPFPOINT | PTFILTERCAPS_MIPFLINEAR | PTFILTERCAPS_MAGFPOINT |
                          PTFILTERCAPS_MAGFLINEAR | PTFILTERCAPS_MAGFANISOTROPIC;
    c.TextureOpCaps = TEXOPCAPS_ALL_FIXED | TEXOPCAPS_DOTPRODUCT3;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    c.MaxTextureWidth = c.MaxTextureHeight = v;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &v);
    c.MaxSimultaneousTextures = c.MaxTextureBlendStages = std::min(v, MAX_TEXTURE_STAGES);
    glGetIntegerv(GL_MAX_LIGHTS, &v);
    c.MaxActiveLights = v;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &v);
    c.MaxUserClipPlanes = std::min(v, 6);
    GLfloat range[2] = {1, 1};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    c.MaxPointSize = range[1];
    GLfloat aniso = 1;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &aniso);
    c.MaxAnisotropy = static_cast<int32_t>(aniso);
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxVertexBlendMatrixIndex = 255; // blending runs on the processor
    // A limit the driver does not know leaves a GL error behind; draining keeps later error checks
    // from seeing it.
    while (glGetError() != GL_NO_ERROR) {
    }
    return c;
}

// Checks the parameters before anything changes; the constructor and Reset both call it, so
// refused parameters leave the device as it was.
void GlDevice::validateParams(const PresentParameters& p) const
{
    GLint maxRb = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRb);
    if (!isBackBufferFormat(p.BackBufferFormat))
        fail("CreateDevice", "unsupported back-buffer format " + std::to_string(p.BackBufferFormat), ERR_NOTAVAILABLE);
    if (p.BackBufferWidth < 1 || p.BackBufferHeight < 1 || p.BackBufferWidth > maxRb || p.BackBufferHeight > maxRb)
        fail("CreateDevice", "back-buffer size out of range");
    if (p.EnableAutoDepthStencil && !isDepthFormat(p.AutoDepthStencilFormat))
        fail("CreateDevice", "unsupported depth format", ERR_NOTAVAILABLE);
    // 0 (none) and 2 to 16 samples are taken; 1 and everything outside are refused.
    if (p.MultiSampleType < 0 || p.MultiSampleType == 1 || p.MultiSampleType > 16)
        fail("CreateDevice", "unsupported multisample type", ERR_NOTAVAILABLE);
}

// Builds fbo_ with a colour and an optional depth attachment at the back-buffer size. When
// multisampled it also builds a single-sampled resolveFbo_, which resolveInto blits into before
// the picture is read or presented.
void GlDevice::createTargets()
{
    const GlFormats::ColorFormat cf = GlFormats::color(pp_.BackBufferFormat);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // createTargets runs after validateParams, so only a sample count above what GL offers is
    // refused here.
    if (pp_.MultiSampleType > maxSamples) fail("CreateDevice", "multisample type not supported", ERR_NOTAVAILABLE);
    samples_ = pp_.MultiSampleType;
    // Drains older errors so the check after the attachments sees only theirs.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    // An X8R8G8B8 back buffer is kept with an alpha channel that stays 1 (cleared so, never written): it reads
    // as one without, and its pixels copy out as they are stored.
    paddedAlpha_ = pp_.BackBufferFormat == FMT_X8R8G8B8;
    // A padded back buffer is stored as RGBA8 so that its alpha stays 1 while the colour is drawn.
    const GLenum colorFormat = paddedAlpha_ ? GLenum(GL_RGBA8) : cf.internalFormat;
    // A multisampled colour buffer has to be a renderbuffer; so does any format attachBgraColor
    // declines.
    if (samples_ > 0 || !attachBgraColor(colorFormat, colorTex_)) {
        glGenRenderbuffers(1, &colorRb_);
        glBindRenderbuffer(GL_RENDERBUFFER, colorRb_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, colorFormat, pp_.BackBufferWidth,
                                         pp_.BackBufferHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
    }
    // A depth format with stencil gets a combined attachment, so one renderbuffer serves as both
    // buffers.
    if (pp_.EnableAutoDepthStencil) {
        bool stencil = false;
        const GLenum df = GlFormats::depth(pp_.AutoDepthStencilFormat, &stencil);
        glGenRenderbuffers(1, &depthRb_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, df, pp_.BackBufferWidth, pp_.BackBufferHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, depthRb_);
    }
    // Checks the errors of every allocation above together with the framebuffer's completeness.
    if (glGetError() != GL_NO_ERROR || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        fail("CreateDevice", "the back buffer cannot be created in this format", ERR_NOTAVAILABLE);
    // The resolve buffer is single-sampled, with the same colour format and size.
    if (samples_ > 0) {
        glGenFramebuffers(1, &resolveFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
        if (!attachBgraColor(colorFormat, resolveTex_)) {
            glGenRenderbuffers(1, &resolveRb_);
            glBindRenderbuffer(GL_RENDERBUFFER, resolveRb_);
            glRenderbufferStorage(GL_RENDERBUFFER, colorFormat, pp_.BackBufferWidth, pp_.BackBufferHeight);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveRb_);
        }
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            fail("CreateDevice", "the multisample resolve buffer cannot be created", ERR_NOTAVAILABLE);
    }
    // Both buffers start opaque black; fbo_ comes last, so it is left bound for drawing.
    for (const unsigned fbo : {resolveFbo_, fbo_}) {
        if (fbo == 0) continue;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Samples are used only when the back buffer has them; RS_MULTISAMPLEANTIALIAS can later turn
    // them off, never on without samples.
    setGlFlag(GL_MULTISAMPLE, samples_ > 0);
}

bool GlDevice::attachBgraColor(unsigned colorFormat, unsigned& texture)
{
    // Window pixels are B, G, R, X in memory. A texture given as unsized RGBA with BGRA bytes is stored in that
    // order where the driver can (llvmpipe does; a renderbuffer there is always R, G, B, A), so the present
    // and the back buffer's reads copy rows instead of turning every pixel around.
    if (colorFormat != GL_RGBA8) return false;
    // Only the unit's 2D binding changes here, and it is put back before returning.
    GLint bound = 0; // the active stage's texture, kept
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A single level with nearest filtering: the texture is complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pp_.BackBufferWidth, pp_.BackBufferHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 nullptr);
    // An unsized format may be stored narrower elsewhere: only eight bits a channel will do.
    const bool eight = GlFormats::eightBitsAChannel();
    // Restored before the error check, so the failure path leaves the binding as it found it.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    // On failure the texture is deleted and zeroed, and the caller falls back to a renderbuffer.
    if (glGetError() != GL_NO_ERROR || !eight) {
        glDeleteTextures(1, &texture);
        texture = 0;
        return false;
    }
    // Attaches to whichever framebuffer the caller has bound: fbo_ or resolveFbo_.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return true;
}

// Names still 0 are skipped by GL, so this also runs after a createTargets that failed halfway,
// and the zeroing at the end lets it run twice.
void GlDevice::destroyTargets()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const unsigned fbos[2] = {fbo_, resolveFbo_};
    const unsigned rbs[3] = {colorRb_, depthRb_, resolveRb_};
    glDeleteFramebuffers(2, fbos);
    glDeleteRenderbuffers(3, rbs);
    const unsigned textures[2] = {colorTex_, resolveTex_};
    glDeleteTextures(2, textures);
    fbo_ = resolveFbo_ = colorRb_ = depthRb_ = resolveRb_ = colorTex_ = resolveTex_ = 0;
}

// Window 0 or an offscreen platform gives no surface: the context then draws surfaceless.
void* GlDevice::surfaceFor(int32_t window)
{
    Platform& p = ctx_->platform();
    if (window == 0 || p.offscreen()) return nullptr;
    Display* x = static_cast<Display*>(p.x11Display());
    OwnXErrors errors(x);
    // The window id is taken as its low 32 bits.
    Window w = static_cast<Window>(static_cast<uint32_t>(window));
    // Mesa does not survive a surface on a window id that names no window, so look first, with the server held:
    // no other client (the window's own, killed) can destroy it between the look and the surface.
    XGrabServer(x);
    // Ungrabs and flushes on every way out, the throws below among them.
    struct Release {
        Display* x;
        ~Release()
        {
            XUngrabServer(x);
            XFlush(x);
        }
    } release{x};
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(x, w, &attrs))
        fail("CreateDevice", "no window " + std::to_string(window), ERR_NOTAVAILABLE);
    // The config is chosen once, for the first window, and reused for every later surface of this
    // device.
    if (!config_) config_ = chooseWindowConfig(p.eglDisplay(), x, w);
    if (!config_) fail("CreateDevice", "no window configuration", ERR_NOTAVAILABLE);
    // The surface comes back as an opaque pointer; the caller owns it and destroys it with
    // eglDestroySurface.
    EGLSurface s = eglCreatePlatformWindowSurface(p.eglDisplay(), config_, &w, nullptr);
    if (s == EGL_NO_SURFACE)
        fail("CreateDevice", "no surface can be opened on window " + std::to_string(window), ERR_NOTAVAILABLE);
    return s;
}

// The context is made current on the new surface before the swap interval is set on it.
void GlDevice::openWindowSurface()
{
    windowSurface_ = surfaceFor(pp_.DeviceWindow);
    ctx_->setSurface(windowSurface_);
    if (windowSurface_) applySwapInterval(windowSurface_);
}

// eglSwapInterval acts on the surface current on the context, so this makes the given one current
// and then returns to the device window's.
void GlDevice::applySwapInterval(void* surface)
{
    ctx_->setSurface(surface);
    // PRESENT_INTERVAL_ONE waits for one vertical blank; every other interval presents at once.
    eglSwapInterval(ctx_->platform().eglDisplay(), pp_.PresentationInterval == PRESENT_INTERVAL_ONE ? 1 : 0);
    ctx_->setSurface(windowSurface_);
}

void GlDevice::closeWindowSurfaces()
{
    const PipeSignalHold pipeHold;
    void* display = ctx_->platform().eglDisplay();
    // No surface stays current on the context while the surfaces are destroyed.
    ctx_->setSurface(nullptr);
    if (windowSurface_) eglDestroySurface(display, windowSurface_);
    // Surfaces opened for other windows by Present go too.
    for (auto& entry : overrideSurfaces_)
        eglDestroySurface(display, entry.second);
    overrideSurfaces_.clear();
    windowSurface_ = nullptr;
}

// Only the device window's surface is released; surfaces of other windows stay in
// overrideSurfaces_.
void GlDevice::ReleaseWindowSurface()
{
    const DriverCall driver;
    if (!driver || !windowSurface_) return;
    OwnXErrors errors(static_cast<Display*>(ctx_->platform().x11Display()));
    // Detached first, so the surface being destroyed is not current.
    ctx_->setSurface(nullptr);
    eglDestroySurface(ctx_->platform().eglDisplay(), windowSurface_);
    windowSurface_ = nullptr;
}

void GlDevice::applyDefaults()
{
    // States without a default stay 0 and get no GL call.
    rs_.fill(0);
    // Each default goes through applyRenderState so that GL matches rs_ from the start.
    for (const auto& [state, value] : defaultRenderStates(pp_.EnableAutoDepthStencil != 0)) {
        rs_[state] = value;
        applyRenderState(state, value);
    }
    // Every stage gets its default states, a sampler rebuilt on its next use, no texture and a
    // zeroed texture matrix.
    for (int s = 0; s < MAX_TEXTURE_STAGES; ++s) {
        auto& t = tss_[static_cast<size_t>(s)];
        for (uint32_t type = 0; type < TSS_COUNT; ++type)
            t[type] = defaultTextureStageState(s, type);
        samplerDirty_[static_cast<size_t>(s)] = true;
        textures_[static_cast<size_t>(s)].reset();
        textureMatrices_[static_cast<size_t>(s)] = QX_MATRIX{};
    }
    // Blend worlds, world, view and projection all restart as a default-constructed QX_MATRIX.
    world_ = view_ = projection_ = QX_MATRIX{};
    blendWorlds_.fill(QX_MATRIX{});
    material_ = Material{};
    // A white diffuse material, so lit geometry is not black before the first SetMaterial.
    material_.Diffuse = {1, 1, 1, 1};
    lights_.clear();
    lightEnabled_.clear();
    lightsDirty_ = materialDirty_ = true;
    fvf_ = 0;
    fvfStride_ = 0;
    fvfBlendValues_ = 0;
    stream_.reset();
    indices_.reset();
    // The viewport covers the whole back buffer.
    SetViewport({0, 0, pp_.BackBufferWidth, pp_.BackBufferHeight, 0.0f, 1.0f});
}

int64_t GlDevice::GetAvailableTextureMem() const
{
    // With 100 MiB of textures alive this reports 156 MiB; past 256 MiB it reports 0.
    return std::max<int64_t>(0, textureBudget - ctx_->textureBytes);
}

// Validates before anything is taken down, so refused parameters leave the device whole. If
// rebuilding fails, the old parameters, surfaces and targets come back before the error goes on.
// Every state then returns to its default.
void GlDevice::Reset(const PresentParameters& params)
{
    const DriverCall driver;
    if (!driver) return;
    ctx_->use();
    // A scene must be ended first.
    if (inScene_) fail("Reset", "reset inside a scene");
    if (faultInjected(FaultPoint::Reset, deviceType_, params.BackBufferFormat))
        fail("Reset", "the device refused the reset", ERR_NOTAVAILABLE);
    validateParams(params);
    // Held-back draws belong to the old targets, so they are issued before those go.
    flushDraws();
    releaseTarget();
    destroyTargets();
    // The shared-memory presenter lets go of what it held for the old size and window.
    if (shm_) shm_->forget();
    // A new device window needs new surfaces; for the same window the surfaces are kept.
    const bool windowChanged = params.DeviceWindow != pp_.DeviceWindow;
    const PresentParameters old = pp_;
    pp_ = params;
    try {
        if (windowChanged) {
            closeWindowSurfaces();
            openWindowSurface();
        } else {
            // The presentation interval may have changed, so it is set again on every surface
            // kept.
            if (windowSurface_) applySwapInterval(windowSurface_);
            for (const auto& entry : overrideSurfaces_)
                applySwapInterval(entry.second);
        }
        createTargets();
    } catch (...) {
        destroyTargets();
        pp_ = old;
        if (windowChanged) {
            closeWindowSurfaces();
            openWindowSurface();
        }
        // Rebuilt from the old parameters, which were valid when the device was made.
        createTargets();
        throw;
    }
    // Reached only on success; the failure path rethrows with the old states still set.
    applyDefaults();
}

// ---- transforms, viewport, frame ------------------------------------------------------------------

inline QX_MATRIX* GlDevice::transformSlot(int32_t type)
{
    switch (type) {
    case TS_WORLD:
        return &world_;
    case TS_VIEW:
        return &view_;
    case TS_PROJECTION:
        return &projection_;
    default:
        // Blend-world types come after TS_WORLD; index 0 of blendWorlds_ never gets a type here,
        // since TS_WORLD is world_, and blendedCopy puts world_ in its place.
        if (type > TS_WORLD && type < TS_WORLD + MAX_WORLD_MATRICES) return &blendWorlds_[static_cast<size_t>(type - TS_WORLD)];
        // Texture matrices follow TS_TEXTURE0, one per stage.
        if (type >= TS_TEXTURE0 && type < TS_TEXTURE0 + MAX_TEXTURE_STAGES)
            return &textureMatrices_[static_cast<size_t>(type - TS_TEXTURE0)];
        // nullptr for every other type; the callers fail with the number.
        return nullptr;
    }
}

void GlDevice::SetTransform(int32_t type, const QX_MATRIX& m)
{
    // A matrix equal in bytes to the held one returns here, before the driver is looked at.
    QX_MATRIX* slot = transformSlot(type);
    // An unknown type skips the comparison and fails in changeTransform.
    if (slot && unchanged(sameBytes(*slot, m))) return;
    changeTransform(type, slot, m);
}

void GlDevice::changeTransform(int32_t type, QX_MATRIX* slot, const QX_MATRIX& m)
{
    const DriverCall driver;
    if (!driver) return;
    // Draws held back were queued under the old matrix, so they are issued before it changes.
    flushDraws();
    if (!slot) failUnknown("SetTransform", "unknown transform ", type);
    *slot = m;
    // Lights and clip planes are loaded with the view matrix current, so a new view loads them
    // again.
    if (type == TS_VIEW) lightsDirty_ = true;
}

QX_MATRIX GlDevice::GetTransform(int32_t type) const
{
    // transformSlot changes nothing; the cast only lets the const getter share it.
    const QX_MATRIX* slot = const_cast<GlDevice*>(this)->transformSlot(type);
    if (!slot) failUnknown("GetTransform", "unknown transform ", type);
    return *slot;
}

void GlDevice::SetViewport(const Viewport& vp)
{
    // The viewport must lie inside the current target: with a target 640 wide, X 600 and Width 100
    // fail, since 600 > 540. A NaN depth fails too, as every comparison with it is false.
    if (vp.X < 0 || vp.Y < 0 || vp.Width < 1 || vp.Height < 1 || vp.X > targetWidth() - vp.Width ||
        vp.Y > targetHeight() - vp.Height || !(vp.MinZ >= 0.0f && vp.MaxZ <= 1.0f && vp.MinZ <= vp.MaxZ)) {
        // Past the exit gate the target a skipped call would have set is not there, and nothing draws.
        if (ExitGate::closed()) return;
        // Reached only while the exit gate is open.
        fail("SetViewport", "viewport outside the render target");
    }
    // Depths are compared by their bytes.
    if (unchanged(vp.X == viewport_.X && vp.Y == viewport_.Y && vp.Width == viewport_.Width &&
                  vp.Height == viewport_.Height && std::memcmp(&vp.MinZ, &viewport_.MinZ, sizeof(float)) == 0 &&
                  std::memcmp(&vp.MaxZ, &viewport_.MaxZ, sizeof(float)) == 0))
        return;
    const DriverCall driver;
    if (!driver) return;
    // Held-back draws were made under the old viewport.
    flushDraws();
    ctx_->use();
    viewport_ = vp;
    // glRowOf turns the top-down row into GL's row of the current target.
    glViewport(vp.X, glRowOf(vp.Y, vp.Height), vp.Width, vp.Height);
    glDepthRange(vp.MinZ, vp.MaxZ);
    // Point scaling is divided by the viewport height, so it is set again.
    applyRenderState(RS_POINTSCALEENABLE, rs_[RS_POINTSCALEENABLE]); // point scaling follows the height
}

void GlDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil)
{
    const DriverCall driver;
    if (!driver) return;
    // Only the low three bits are flags, and at least one must be set.
    if (flags == 0 || (flags & ~7u)) fail("Clear", "invalid clear flags");
    // A render target always has its shared depth-stencil buffer; the back buffer has one only
    // with auto depth.
    if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !pp_.EnableAutoDepthStencil && !target_)
        fail("Clear", "no depth buffer");
    flushDraws();
    ctx_->use();
    // glClear ignores the viewport, so the scissor keeps the clear inside it.
    glEnable(GL_SCISSOR_TEST);
    // Rows as glRowOf gives them.
    glScissor(viewport_.X, glRowOf(viewport_.Y, viewport_.Height), viewport_.Width, viewport_.Height);
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) {
        float c[4];
        argbToFloats(argb, c);
        // The padding's alpha is cleared to 1 with the colour: a clear of every channel stays llvmpipe's quick one.
        glClearColor(c[0], c[1], c[2], keepsAlpha() ? 1.0f : c[3]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_ZBUFFER) {
        // The depth buffer holds only 0 to 1.
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL) {
        glClearStencil(static_cast<GLint>(stencil));
        glStencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // Colour, depth and stencil masks were opened only for the channels cleared.
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
    // The clear opened the colour and depth masks; the render states put them back. The scissor is
    // off again just above.
    applyRenderState(RS_COLORWRITEENABLE, rs_[RS_COLORWRITEENABLE]);
    applyRenderState(RS_ZWRITEENABLE, rs_[RS_ZWRITEENABLE]);
}

void GlDevice::BeginScene()
{
    // Scenes do not nest.
    if (inScene_) fail("BeginScene", "a scene is already open");
    inScene_ = true;
}

void GlDevice::EndScene()
{
    const DriverCall driver;
    if (!inScene_) fail("EndScene", "no scene is open");
    // The scene closes even past the exit gate, so that BeginScene can still pair with it.
    inScene_ = false;
    // Nothing is drawn past the exit gate.
    if (!driver) return;
    flushDraws();
    ctx_->use();
    glFlush();
}

// fbo receives the framebuffer holding the finished picture: fbo_ itself without samples,
// otherwise resolveFbo_ after a blit from fbo_ averages the samples. The drawing framebuffer is
// bound again afterwards.
void GlDevice::resolveInto(unsigned& fbo)
{
    fbo = fbo_;
    if (samples_ == 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    glBlitFramebuffer(0, 0, pp_.BackBufferWidth, pp_.BackBufferHeight, 0, 0, pp_.BackBufferWidth, pp_.BackBufferHeight,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo());
    fbo = resolveFbo_;
}

void GlDevice::Present(int32_t overrideWindow)
{
    const DriverCall driver;
    if (!driver) return;
    // A lost device is reported before anything is drawn.
    if (faultInjected(FaultPoint::Present, deviceType_))
        fail("Present", "the device is lost", static_cast<int32_t>(0x88760868u));
    const PipeSignalHold pipeHold;
    // Every held-back draw reaches the frame before it is shown.
    flushDraws();
    ctx_->use();
    // Fails before any blit when the display server is already gone.
    requireServer();
    void* target = windowSurface_;
    int32_t window = pp_.DeviceWindow;
    // Another window gets a surface of its own, kept by window id and given the device's swap
    // interval when first opened; on an offscreen platform the override is ignored.
    if (overrideWindow != 0 && overrideWindow != pp_.DeviceWindow && !ctx_->platform().offscreen()) {
        auto it = overrideSurfaces_.find(overrideWindow);
        if (it == overrideSurfaces_.end()) {
            it = overrideSurfaces_.emplace(overrideWindow, surfaceFor(overrideWindow)).first;
            applySwapInterval(it->second);
        }
        target = it->second;
        window = overrideWindow;
    }
    // Records which way this frame went.
    presentPath_ = PresentPath::NoWindow;
    if (!target) return; // offscreen: the back buffer is the picture
    // Shared memory is tried first; when it declines, the window surface shows the frame.
    if (presentShared(window)) {
        presentPath_ = PresentPath::SharedMemory;
        return;
    }
    presentPath_ = PresentPath::WindowSurface;
    presentToSurface(target);
}

void GlDevice::requireServer() const
{
    // serverGone looks at the X connection of the platform.
    if (serverGone(ctx_->platform().x11Display())) failServerGone();
}

// Blits the picture to the surface's default framebuffer and swaps. The drawing framebuffer and
// the device window's surface are restored before any error is raised.
void GlDevice::presentToSurface(void* target)
{
    unsigned source = 0;
    resolveInto(source);
    ctx_->setSurface(target);
    EGLDisplay d = ctx_->platform().eglDisplay();
    EGLint w = 0, h = 0;
    // The surface may have a size other than the back buffer's; the blit stretches to fit.
    eglQuerySurface(d, target, EGL_WIDTH, &w);
    eglQuerySurface(d, target, EGL_HEIGHT, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A context first made current without a surface starts with no draw buffer on the window.
    glDrawBuffer(GL_BACK);
    // At the same size the blit copies pixels; otherwise it filters linearly.
    const bool same = w == pp_.BackBufferWidth && h == pp_.BackBufferHeight;
    glBlitFramebuffer(0, 0, pp_.BackBufferWidth, pp_.BackBufferHeight, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                      same ? GL_NEAREST : GL_LINEAR);
    // The round trips above are the last requests before the swap: a server that ended before them is seen
    // here, and one that ends later leaves the swap's split of the frame sound.
    const bool serverLeft = serverGone(ctx_->platform().x11Display());
    // No swap is tried on a connection already gone.
    const bool shown = !serverLeft && eglSwapBuffers(d, target);
    // Drawing goes back to the back buffer or render target.
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo());
    if (target != windowSurface_) ctx_->setSurface(windowSurface_);
    // Errors come after the state is put back, so the device can still draw after a failed
    // present.
    if (serverLeft) failServerGone();
    if (!shown) fail("Present", "the window surface is gone", static_cast<int32_t>(0x88760868u));
}

bool GlDevice::sharedPresentWanted() const
{
    // The default choice follows the renderer: shared memory only on a software rasteriser.
    switch (presentChoice_) {
    case PresentChoice::WindowSurface:
        return false;
    case PresentChoice::SharedMemory:
        return true;
    default:
        return softwareRasteriser_;
    }
}

// Copies the frame into shared memory for the window and has it shown; answers false to let
// Present use the window surface instead.
bool GlDevice::presentShared(int32_t window)
{
    // 32-bit pixels only: other formats are widened as the blit widens them.
    if (pp_.BackBufferFormat != FMT_X8R8G8B8 && pp_.BackBufferFormat != FMT_A8R8G8B8) return false;
    if (!sharedPresentWanted()) return false;
    // The presenter is opened once; if opening fails it is not tried again, and every present then
    // uses the surface.
    if (!shmTried_) {
        shmTried_ = true;
        shm_ = ShmWindowPresenter::open();
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // GL_MESA_pack_invert has glReadPixels return rows top first, straight into the shared
        // rows.
        packInvert_ = extensions != nullptr && std::strstr(extensions, "GL_MESA_pack_invert") != nullptr;
    }
    if (!shm_) return false;
    int32_t pitch = 0;
    // No frame (for instance a window the presenter cannot serve) falls back to the surface.
    uint8_t* rows = shm_->frameFor(static_cast<uint32_t>(window), pp_.BackBufferWidth, pp_.BackBufferHeight, pitch);
    if (rows == nullptr) return false;
    unsigned source = 0;
    resolveInto(source);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    const int32_t w = pp_.BackBufferWidth, h = pp_.BackBufferHeight;
    if (packInvert_) {
        // The row length in pixels is pitch / 4, since every pixel here is four bytes, so each row
        // lands at its own pitch.
        glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
        glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows);
        glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    } else {
        // GL's rows come bottom first.
        scratch_.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        // Row r of the frame is row h − 1 − r of what GL returns: with h = 480, row 0 comes from
        // row 479.
        glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, scratch_.data());
        for (int32_t row = 0; row < h; ++row)
            std::memcpy(rows + static_cast<size_t>(row) * static_cast<size_t>(pitch),
                        scratch_.data() + static_cast<size_t>(h - 1 - row) * static_cast<size_t>(w) * 4,
                        static_cast<size_t>(w) * 4);
    }
    // Drawing goes back to the back buffer or render target.
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo());
    shm_->show(static_cast<uint32_t>(window));
    return true;
}

SurfaceData GlDevice::ReadBackBuffer()
{
    const DriverCall driver;
    // An injected fault fails even past the exit gate.
    if (faultInjected(FaultPoint::ReadBack, deviceType_, pp_.BackBufferFormat))
        fail("ReadBackBuffer", "the back buffer cannot be read");
    SurfaceData out;
    out.width = pp_.BackBufferWidth;
    out.height = pp_.BackBufferHeight;
    out.format = pp_.BackBufferFormat;
    // Rows are packed tight: 640 pixels of 4 bytes give a pitch of 2560.
    out.pitch = out.width * formatBytes(out.format);
    const size_t pitch = static_cast<size_t>(out.pitch);
    if (!driver) {
        // Past the exit gate: a black picture of the back buffer's size.
        out.bytes.assign(pitch * static_cast<size_t>(out.height), 0);
        return out;
    }
    flushDraws();
    ctx_->use();
    unsigned source = 0;
    resolveInto(source);
    const GlFormats::ColorFormat cf = GlFormats::color(pp_.BackBufferFormat);
    // GL reads rows bottom first; they are turned around below.
    std::vector<uint8_t> bottomUp(pitch * static_cast<size_t>(out.height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, cf.pixelFormat, cf.pixelType, bottomUp.data());
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo());
    out.bytes.resize(bottomUp.size());
    // Row r of the result is row height − 1 − r of what GL read.
    for (int32_t row = 0; row < out.height; ++row)
        std::memcpy(out.bytes.data() + static_cast<size_t>(row) * pitch,
                    bottomUp.data() + static_cast<size_t>(out.height - 1 - row) * pitch, pitch);
    return out;
}

void GlDevice::CopyToBackBuffer(const SurfaceData& pixels, int32_t x, int32_t y)
{
    const DriverCall driver;
    if (!driver) return;
    const GlFormats::ColorFormat cf = GlFormats::color(pixels.format);
    const int32_t bpp = formatBytes(pixels.format);
    // The pitch must hold a whole row and be a whole number of pixels, since GL takes the row
    // length in pixels; the bytes must cover every row.
    if (!cf.internalFormat || pixels.width < 1 || pixels.height < 1 || pixels.pitch < pixels.width * bpp ||
        pixels.pitch % bpp != 0 ||
        pixels.bytes.size() < static_cast<size_t>(pixels.pitch) * static_cast<size_t>(pixels.height))
        fail("CopyToBackBuffer", "malformed pixels");
    flushDraws();
    ctx_->use();
    // glDrawPixels goes through the fixed-function path, so any program in use is left first.
    useFixedFunction();
    // The pixels always land in the back buffer; the render target is bound again at the end.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_); // the back buffer, whatever the render target
    // Every GL state changed below is pushed here and popped after the copy, so render states,
    // stages and arrays come back unchanged.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    for (int s = 0; s < MAX_TEXTURE_STAGES; ++s) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + s));
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
    }
    glActiveTexture(GL_TEXTURE0);
    for (GLenum cap :
         {GL_FOG, GL_BLEND, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_COLOR_SUM, GL_LIGHTING})
        glDisable(cap);
    // A padded back buffer keeps its alpha of 1.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, !paddedAlpha_);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pixels.pitch / bpp);
    // A zoom of −1 writes rows downward, so the first row given is the top one.
    glPixelZoom(1.0f, -1.0f);
    // The raster position is the top edge of the pixels in GL's bottom-up rows: with a 480-row
    // back buffer, y = 0 puts it at 480.
    glWindowPos2i(x, pp_.BackBufferHeight - y);
    glDrawPixels(pixels.width, pixels.height, cf.pixelFormat, cf.pixelType, pixels.bytes.data());
    glPixelZoom(1.0f, 1.0f);
    glPopClientAttrib();
    glPopAttrib();
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo());
}

// ---- states ---------------------------------------------------------------------------------------

void GlDevice::SetRenderState(uint32_t state, uint32_t value)
{
    // Unknown states fail before anything is compared.
    if (state >= RS_COUNT) failUnknown("SetRenderState", "unknown render state ", state);
    // A value equal to the held one returns here, before the driver is looked at.
    if (unchanged(rs_[state] == value)) return;
    changeRenderState(state, value);
}

void GlDevice::changeRenderState(uint32_t state, uint32_t value)
{
    const DriverCall driver;
    if (!driver) return;
    // These three states call endSegment; every other state issues the held-back draws first.
    if (state == RS_ALPHABLENDENABLE || state == RS_SRCBLEND || state == RS_DESTBLEND)
        endSegment();
    else
        flushDraws();
    // Stored before applying: applyRenderState reads related states, such as both blend factors,
    // back from rs_.
    rs_[state] = value;
    ctx_->use();
    applyRenderState(state, value);
}

uint32_t GlDevice::GetRenderState(uint32_t state) const
{
    if (state >= RS_COUNT) fail("GetRenderState", "unknown render state " + std::to_string(state));
    return rs_[state];
}

// Unknown factors leave the source at one and the destination at zero. The two BOTH modes take
// their pair from the source state alone and ignore RS_DESTBLEND.
void GlDevice::applyBlend()
{
    GLenum src = blendFactor(rs_[RS_SRCBLEND], GL_ONE);
    GLenum dst = blendFactor(rs_[RS_DESTBLEND], GL_ZERO);
    if (rs_[RS_SRCBLEND] == BLEND_BOTHSRCALPHA) {
        src = GL_SRC_ALPHA;
        dst = GL_ONE_MINUS_SRC_ALPHA;
    } else if (rs_[RS_SRCBLEND] == BLEND_BOTHINVSRCALPHA) {
        src = GL_ONE_MINUS_SRC_ALPHA;
        dst = GL_SRC_ALPHA;
    }
    glBlendFunc(src, dst);
}

void GlDevice::applyFog()
{
    // Table fog wins over vertex fog; the fog is on only when enabled with a mode other than none.
    const uint32_t mode = rs_[RS_FOGTABLEMODE] != FOG_NONE ? rs_[RS_FOGTABLEMODE] : rs_[RS_FOGVERTEXMODE];
    setGlFlag(GL_FOG, rs_[RS_FOGENABLE] != 0 && mode != FOG_NONE);
    // Modes other than EXP and EXP2 are linear.
    glFogi(GL_FOG_MODE, mode == FOG_EXP ? GL_EXP : mode == FOG_EXP2 ? GL_EXP2 : GL_LINEAR);
    // Table fog asks GL for per-pixel fog.
    glHint(GL_FOG_HINT, rs_[RS_FOGTABLEMODE] != FOG_NONE ? GL_NICEST : GL_FASTEST);
    float c[4];
    argbToFloats(rs_[RS_FOGCOLOR], c);
    glFogfv(GL_FOG_COLOR, c);
    // Start, end and density are floats stored as bits.
    glFogf(GL_FOG_START, asFloat(rs_[RS_FOGSTART]));
    glFogf(GL_FOG_END, asFloat(rs_[RS_FOGEND]));
    glFogf(GL_FOG_DENSITY, asFloat(rs_[RS_FOGDENSITY]));
}

void GlDevice::applyRenderState(uint32_t state, uint32_t value)
{
    switch (state) {
    case RS_ZENABLE:
        // Depth testing needs a depth buffer: the back buffer's when made with one, or the shared
        // one of any render target.
        setGlFlag(GL_DEPTH_TEST, value != 0 && (pp_.EnableAutoDepthStencil || target_));
        break;
    case RS_ZWRITEENABLE:
        glDepthMask(value ? GL_TRUE : GL_FALSE);
        break;
    case RS_ZFUNC:
        glDepthFunc(cmpFunc(value));
        break;
    case RS_FILLMODE:
        glPolygonMode(GL_FRONT_AND_BACK, value == FILL_POINT ? GL_POINT : value == FILL_WIREFRAME ? GL_LINE : GL_FILL);
        break;
    case RS_SHADEMODE:
        glShadeModel(value == SHADE_FLAT ? GL_FLAT : GL_SMOOTH);
        // Flat shading takes the first vertex's colour, the vertex writeStripAsList keeps first in
        // each triangle.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        break;
    case RS_CULLMODE:
        // Clockwise faces are front faces: the picture is not mirrored between the conventions.
        setGlFlag(GL_CULL_FACE, value == CULL_CW || value == CULL_CCW);
        // With clockwise front faces, culling clockwise triangles culls GL's front faces; every
        // other mode culls counter-clockwise ones when culling is on.
        glCullFace(value == CULL_CW ? GL_FRONT : GL_BACK);
        break;
    case RS_ALPHATESTENABLE:
        setGlFlag(GL_ALPHA_TEST, value != 0);
        break;
    case RS_ALPHAREF:
    case RS_ALPHAFUNC:
        // Both states are read from rs_ whichever one changed; the reference uses its low byte, so
        // 128 becomes 128/255 ≈ 0.502.
        glAlphaFunc(cmpFunc(rs_[RS_ALPHAFUNC]), static_cast<float>(rs_[RS_ALPHAREF] & 0xFF) / 255.0f);
        break;
    case RS_ALPHABLENDENABLE:
        setGlFlag(GL_BLEND, value != 0);
        break;
    case RS_SRCBLEND:
    case RS_DESTBLEND:
        applyBlend();
        break;
    case RS_DITHERENABLE:
        setGlFlag(GL_DITHER, value != 0);
        break;
    case RS_FOGENABLE:
    case RS_FOGCOLOR:
    case RS_FOGTABLEMODE:
    case RS_FOGVERTEXMODE:
    case RS_FOGSTART:
    case RS_FOGEND:
    case RS_FOGDENSITY:
        applyFog();
        break;
    case RS_SPECULARENABLE:
        // Specular reaches the material in applyMaterial and the vertex arrays in bindArrays, both
        // run at the next draw.
        materialDirty_ = true;
        break;
    case RS_STENCILENABLE:
        setGlFlag(GL_STENCIL_TEST, value != 0);
        break;
    case RS_AMBIENT: {
        float c[4];
        argbToFloats(value, c);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
        break;
    }
    case RS_LOCALVIEWER:
        // A local viewer computes specular highlights from the eye position rather than along a
        // fixed direction.
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, value ? GL_TRUE : GL_FALSE);
        break;
    case RS_NORMALIZENORMALS:
        setGlFlag(GL_NORMALIZE, value != 0);
        break;
    case RS_CLIPPLANEENABLE:
        // Bit i enables plane i; bits above bit 5 are ignored.
        for (int i = 0; i < 6; ++i)
            setGlFlag(static_cast<GLenum>(GL_CLIP_PLANE0 + i), (value >> i) & 1);
        break;
    case RS_POINTSIZE: {
        // A size below a pixel is a world size the scaling makes larger: GL takes any size above 0 and clamps
        // only the scaled one (to POINTSIZE_MIN and MAX and its own range).
        const float size = asFloat(value);
        // Zero, negative and NaN sizes become the smallest positive float; infinity becomes the
        // largest finite one.
        glPointSize(size > 0.0f ? std::min(size, std::numeric_limits<float>::max())
                                : std::numeric_limits<float>::min());
        break;
    }
    case RS_POINTSIZE_MIN:
        // Minimum and maximum are floats stored as bits.
        glPointParameterf(GL_POINT_SIZE_MIN, asFloat(value));
        break;
    case RS_POINTSIZE_MAX:
        glPointParameterf(GL_POINT_SIZE_MAX, asFloat(value));
        break;
    case RS_POINTSPRITEENABLE:
        // Coordinates of sprites are replaced on every unit, then unit 0 is active again.
        setGlFlag(GL_POINT_SPRITE, value != 0);
        for (int s = 0; s < MAX_TEXTURE_STAGES; ++s) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + s));
            glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, value ? GL_TRUE : GL_FALSE);
        }
        glActiveTexture(GL_TEXTURE0);
        break;
    case RS_POINTSCALEENABLE:
    case RS_POINTSCALE_A:
    case RS_POINTSCALE_B:
    case RS_POINTSCALE_C: {
        // The device scales by the viewport height; GL takes the factors without it.
        const float vh = static_cast<float>(std::max(1, viewport_.Height));
        // With a 600-row viewport each factor is divided by 360000; scaling off gives a constant
        // attenuation of 1.
        const float k = 1.0f / (vh * vh);
        const float att[3] = {rs_[RS_POINTSCALEENABLE] ? asFloat(rs_[RS_POINTSCALE_A]) * k : 1.0f,
                              rs_[RS_POINTSCALEENABLE] ? asFloat(rs_[RS_POINTSCALE_B]) * k : 0.0f,
                              rs_[RS_POINTSCALEENABLE] ? asFloat(rs_[RS_POINTSCALE_C]) * k : 0.0f};
        glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, att);
        break;
    }
    case RS_MULTISAMPLEANTIALIAS:
        // Only a back buffer with samples can have multisampling turned on.
        setGlFlag(GL_MULTISAMPLE, value != 0 && samples_ > 0);
        break;
    case RS_COLORWRITEENABLE:
        // Bit 4 writes red, bit 2 green, bit 1 blue and bit 8 alpha; alpha is never written while
        // keepsAlpha() holds.
        glColorMask((value & 4) != 0, (value & 2) != 0, (value & 1) != 0, (value & 8) != 0 && !keepsAlpha());
        break;
    default:
        break; // kept for GetRenderState; no GL effect
    }
}

void GlDevice::SetTextureStageState(int32_t stage, uint32_t type, uint32_t value)
{
    if (stage < 0 || stage >= MAX_TEXTURE_STAGES || type >= TSS_COUNT)
        fail("SetTextureStageState", "unknown stage or state");
    // A value equal to the held one returns here, before the driver is looked at.
    if (unchanged(tss_[static_cast<size_t>(stage)][type] == value)) return;
    changeTextureStageState(stage, type, value);
}

void GlDevice::changeTextureStageState(int32_t stage, uint32_t type, uint32_t value)
{
    const DriverCall driver;
    if (!driver) return;
    // Coordinate index and addressing of stage 0 call endSegment; every other change issues the
    // held-back draws first.
    if (stage == 0 && (type == TSS_TEXCOORDINDEX || type == TSS_ADDRESSU || type == TSS_ADDRESSV || type == TSS_ADDRESSW))
        endSegment();
    else
        flushDraws();
    tss_[static_cast<size_t>(stage)][type] = value;
    // Sampler states from ADDRESSU to MAXANISOTROPY, plus ADDRESSW, have the stage's sampler
    // rebuilt at its next use.
    if ((type >= TSS_ADDRESSU && type <= TSS_MAXANISOTROPY) || type == TSS_ADDRESSW)
        samplerDirty_[static_cast<size_t>(stage)] = true;
}

uint32_t GlDevice::GetTextureStageState(int32_t stage, uint32_t type) const
{
    if (stage < 0 || stage >= MAX_TEXTURE_STAGES || type >= TSS_COUNT)
        fail("GetTextureStageState", "unknown stage or state");
    return tss_[static_cast<size_t>(stage)][type];
}

void GlDevice::SetTexture(int32_t stage, const TexturePtr& texture)
{
    if (stage < 0 || stage >= MAX_TEXTURE_STAGES) fail("SetTexture", "unknown stage");
    TexturePtr& bound = textures_[static_cast<size_t>(stage)];
    // The bound texture passed the check below when it was set.
    if (unchanged(bound == texture)) return;
    // Not reached for a texture already bound here.
    const DriverCall driver;
    // Past the exit gate textures are made without a name of the driver's.
    if (!driver) return;
    // A texture whose image has no name is not a GL texture of this device.
    if (texture && !glImageOf(texture.get()).name) fail("SetTexture", "texture of another device");
    // A texture made before the engine started again draws on this device.
    if (texture) adoptImage(texture.get(), ctx_);
    // Stage 0 calls endSegment; changes on other stages issue the held-back draws first.
    if (stage == 0)
        endSegment();
    else
        flushDraws();
    bound = texture;
}

TexturePtr GlDevice::GetTexture(int32_t stage) const
{
    if (stage < 0 || stage >= MAX_TEXTURE_STAGES) fail("GetTexture", "unknown stage");
    return textures_[static_cast<size_t>(stage)];
}

void GlDevice::SetMaterial(const Material& material)
{
    // Materials are compared by their bytes.
    if (unchanged(std::memcmp(&material_, &material, sizeof material) == 0)) return;
    const DriverCall driver;
    if (!driver) return;
    // Unlit draws do not use the material (a change of lighting settles the draws held back first).
    if (!merging_ || rs_[RS_LIGHTING] != 0) flushDraws();
    // Loaded to GL at the next draw by applyMaterial.
    material_ = material;
    materialDirty_ = true;
}

void GlDevice::SetLight(int32_t index, const Light& light)
{
    if (index < 0) fail("SetLight", "negative light index");
    // Types from point to directional are known.
    if (light.Type < LIGHT_POINT || light.Type > LIGHT_DIRECTIONAL) fail("SetLight", "unknown light type");
    const auto it = lights_.find(index);
    // Lights are compared by their bytes with the one held at the same index.
    if (unchanged(it != lights_.end() && std::memcmp(&it->second, &light, sizeof light) == 0)) return;
    const DriverCall driver;
    if (!driver) return;
    // Held-back draws were made under the old light.
    flushDraws();
    lights_[index] = light;
    lightsDirty_ = true;
}

void GlDevice::LightEnable(int32_t index, bool enable)
{
    if (index < 0) fail("LightEnable", "negative light index");
    const auto it = lightEnabled_.find(index);
    // Returns early only when the light exists and is already in the asked state.
    if (unchanged(lights_.count(index) && it != lightEnabled_.end() && it->second == enable)) return;
    const DriverCall driver;
    if (!driver) return;
    flushDraws();
    // Enabling a light never set gives it white diffuse light and the direction (0, 0, 1), the
    // rest as Light's defaults.
    if (!lights_.count(index)) {
        Light l;
        l.Diffuse = {1, 1, 1, 0};
        l.Direction = {0, 0, 1};
        lights_[index] = l;
    }
    lightEnabled_[index] = enable;
    lightsDirty_ = true;
}

// Six planes, as RS_CLIPPLANEENABLE's bits and the capped caps allow.
void GlDevice::SetClipPlane(int32_t index, const QX_PLANE& plane)
{
    if (index < 0 || index >= 6) fail("SetClipPlane", "clip plane index out of range");
    if (unchanged(std::memcmp(&clipPlanes_[static_cast<size_t>(index)], &plane, sizeof plane) == 0)) return;
    const DriverCall driver;
    if (!driver) return;
    flushDraws();
    clipPlanes_[static_cast<size_t>(index)] = plane;
    // Planes are loaded with the lights, under the view matrix, in applyLightsAndPlanes.
    lightsDirty_ = true;
}

// ---- resources -----------------------------------------------------------------------------------

TexturePtr GlDevice::CreateTexture(int32_t width, int32_t height, int32_t levels, int32_t format)
{
    // An injected fault fails before GlTexture checks the size and format.
    if (faultInjected(FaultPoint::CreateTexture, deviceType_, format))
        fail("CreateTexture", "out of texture memory", static_cast<int32_t>(0x8876017Cu));
    return std::make_shared<GlTexture>(ctx_, width, height, levels, format);
}

CubeTexturePtr GlDevice::CreateCubeTexture(int32_t edge, int32_t levels, int32_t format)
{
    if (faultInjected(FaultPoint::CreateTexture, deviceType_, format))
        fail("CreateCubeTexture", "out of texture memory", static_cast<int32_t>(0x8876017Cu));
    return std::make_shared<GlCubeTexture>(ctx_, edge, levels, format);
}

VertexBufferPtr GlDevice::CreateVertexBuffer(int32_t length, uint32_t fvf)
{
    if (faultInjected(FaultPoint::CreateBuffer, deviceType_))
        fail("CreateVertexBuffer", "out of memory", static_cast<int32_t>(0x8876017Cu));
    return std::make_shared<GlVertexBuffer>(ctx_, length, fvf);
}

IndexBufferPtr GlDevice::CreateIndexBuffer(int32_t length, int32_t format)
{
    if (faultInjected(FaultPoint::CreateBuffer, deviceType_))
        fail("CreateIndexBuffer", "out of memory", static_cast<int32_t>(0x8876017Cu));
    return std::make_shared<GlIndexBuffer>(ctx_, length, format);
}

void GlDevice::SetVertexShader(uint32_t fvf)
{
    // The current type passed the check when it was set (0, the start value, never does).
    if (fvf == fvf_ && fvfStride_ != 0) return;
    // A stride of 0 means the vertex type is not supported.
    const int32_t stride = fvfStride(fvf);
    if (stride == 0) fail("SetVertexShader", "vertex type not supported: " + std::to_string(fvf));
    fvf_ = fvf;
    fvfStride_ = stride;
    // A type with blend values sends every draw down the blended path, where the processor applies
    // the world matrices.
    fvfBlendValues_ = fvfBlendValues(fvf);
}

uint32_t GlDevice::GetVertexShader() const
{
    return fvf_;
}

void GlDevice::SetStreamSource(int32_t stream, const VertexBufferPtr& buffer, int32_t stride)
{
    // Only one vertex stream exists.
    if (stream != 0) fail("SetStreamSource", "only stream 0 exists");
    const VertexBuffer* given = buffer.get();
    // The bound buffer passed the type check when it was set.
    if (given && (stride < 1 || (given != stream_.get() && typeid(*given) != typeid(GlVertexBuffer))))
        fail("SetStreamSource", "invalid vertex buffer or stride");
    // A buffer made before the engine started again draws on this device.
    if (given) static_cast<GlVertexBuffer&>(*buffer).adopt(ctx_);
    // A null buffer unbinds the stream.
    stream_ = buffer;
    streamStride_ = stride;
}

void GlDevice::SetIndices(const IndexBufferPtr& buffer, int32_t baseVertexIndex)
{
    if (buffer && !dynamic_cast<GlIndexBuffer*>(buffer.get())) fail("SetIndices", "index buffer of another device");
    // Negative base vertices are refused; 0 draws indices as they are.
    if (baseVertexIndex < 0) fail("SetIndices", "negative base vertex");
    // A buffer made before the engine started again draws on this device.
    if (buffer) static_cast<GlIndexBuffer&>(*buffer).adopt(ctx_);
    indices_ = buffer;
    baseVertex_ = baseVertexIndex;
}

// ---- drawing -------------------------------------------------------------------------------------

void GlDevice::checkStride(int32_t stride, const char* method) const
{
    // The stride may be larger than the vertex, never smaller, and needs a vertex type set first.
    if (fvf_ == 0 || stride < fvfStride_) fail(method, "no vertex type set, or a stride smaller than the vertex");
}

void GlDevice::applyTransforms(bool pretransformed)
{
    // Projection is loaded first; the modelview below is view × world, or identity for
    // pre-transformed vertices.
    glMatrixMode(GL_PROJECTION);
    const float vw = static_cast<float>(viewport_.Width), vh = static_cast<float>(viewport_.Height);
    // GL breaks ties of edges on pixel centres towards its lower rows, the device towards the top rows:
    // lift everything by a fraction of a pixel that survives sub-pixel snapping.
    // A texture target keeps the picture's top row first, so the picture is drawn mirrored in GL's terms;
    // there GL's lower rows are the device's top rows and ties already fall the device's way.
    const bool mirrored = target_ != nullptr;
    // Clip space is 2 / vh per pixel, so the tie is 1/128 of a pixel; at a height of 600 that is
    // about 3.3e-5.
    const float tie = mirrored ? 0.0f : (2.0f / 128.0f) / vh;
    if (pretransformed) {
        // Screen pixels (y down, centres at whole numbers) into the viewport's clip space.
        GLfloat m[16] = {};
        // x_clip = 2 (x − X + 0.5) / vw − 1: with X = 0 and vw = 640, x = −0.5 maps to −1 and x =
        // 639.5 to 1, so pixel centres sit at whole numbers.
        m[0] = 2.0f / vw;
        m[5] = -2.0f / vh;
        m[10] = 1.0f;
        m[12] = (0.5f - static_cast<float>(viewport_.X)) * 2.0f / vw - 1.0f;
        // y_clip = 2 (Y + vh − 0.5 − y) / vh − 1 + tie: the top edge y = Y − 0.5 maps to +1, with
        // y growing downward.
        m[13] = (static_cast<float>(viewport_.Y) + vh - 0.5f) * 2.0f / vh - 1.0f + tie;
        m[15] = 1.0f;
        // A texture target keeps its top row first, so y is flipped there.
        if (mirrored) {
            m[5] = -m[5];
            m[13] = -m[13];
        }
        // Pre-transformed vertices need no modelview, lights or planes.
        glLoadMatrixf(m);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        return;
    }
    // Half a pixel so that pixel centres sample where the device's rules put them.
    GLfloat shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.0f / vw, -1.0f / vh + tie, 0, 1};
    // Flips y for texture targets, which are drawn mirrored in GL's terms.
    const GLfloat mirror[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // On a target the shift comes after the mirror in the product, so it acts before the flip.
    glLoadMatrixf(mirrored ? mirror : shift);
    if (mirrored) glMultMatrixf(shift);
    glMultMatrixf(glMatrix(projection_));
    glMatrixMode(GL_MODELVIEW);
    // Lights and planes take the matrix current when they are given, and applyLightsAndPlanes
    // loads the view itself, so it must run before the modelview becomes view × world.
    if (lightsDirty_) applyLightsAndPlanes();
    // Row-vector matrices load as GL's column-major ones, so view × world in GL's order applies
    // world first.
    glLoadMatrixf(glMatrix(view_));
    glMultMatrixf(glMatrix(world_));
}

// Loads every light and plane under the view matrix, so positions, directions and planes given in
// world space are stored in eye space.
void GlDevice::applyLightsAndPlanes()
{
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(glMatrix(view_));
    int unit = 0;
    // At most 32 units, one bit each in litUnits_ and rangedUnits_; enabled lights past the last
    // unit are left out.
    const int units = std::min(caps_.MaxActiveLights, 32); // a bit each in the unit masks
    eyeLights_.clear();
    litUnits_ = rangedUnits_ = 0;
    // Enabled lights fill GL units in the order lightEnabled_ yields them, with no gaps between.
    for (const auto& [index, on] : lightEnabled_) {
        if (!on || unit >= units) continue;
        const Light& l = lights_[index];
        eyeLights_.push_back(eyeLight(l, view_));
        // litUnits_ has a bit for every unit given a light; rangedUnits_ only for point and spot
        // lights.
        litUnits_ |= 1u << unit;
        if (l.Type != LIGHT_DIRECTIONAL) rangedUnits_ |= 1u << unit;
        const GLenum gl = static_cast<GLenum>(GL_LIGHT0 + unit++);
        glEnable(gl);
        const GLfloat amb[4] = {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a};
        const GLfloat dif[4] = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a};
        const GLfloat spe[4] = {l.Specular.r, l.Specular.g, l.Specular.b, l.Specular.a};
        glLightfv(gl, GL_AMBIENT, amb);
        glLightfv(gl, GL_DIFFUSE, dif);
        glLightfv(gl, GL_SPECULAR, spe);
        if (l.Type == LIGHT_DIRECTIONAL) {
            // GL takes a directional light as a position at infinity that points toward the light,
            // the reverse of the device's direction.
            const GLfloat pos[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
            glLightfv(gl, GL_POSITION, pos);
            glLightf(gl, GL_SPOT_CUTOFF, 180.0f);
            glLightf(gl, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(gl, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(gl, GL_QUADRATIC_ATTENUATION, 0.0f);
            continue;
        }
        // w = 1 makes this a positional light.
        const GLfloat pos[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
        glLightfv(gl, GL_POSITION, pos);
        // A light with no attenuation at all gets a constant of 1, so it is not divided by zero.
        const bool none = l.Attenuation0 == 0 && l.Attenuation1 == 0 && l.Attenuation2 == 0;
        glLightf(gl, GL_CONSTANT_ATTENUATION, none ? 1.0f : l.Attenuation0);
        glLightf(gl, GL_LINEAR_ATTENUATION, l.Attenuation1);
        glLightf(gl, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
        if (l.Type == LIGHT_SPOT) {
            const GLfloat dir[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
            glLightfv(gl, GL_SPOT_DIRECTION, dir);
            // Phi is the full cone angle in radians and GL's cutoff the half angle in degrees: Phi
            // = 1.0 gives 28.6; GL takes 0 to 90 only.
            glLightf(gl, GL_SPOT_CUTOFF, std::clamp(l.Phi * 0.5f * 57.29578f, 0.0f, 90.0f));
            glLightf(gl, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
        } else {
            glLightf(gl, GL_SPOT_CUTOFF, 180.0f);
        }
    }
    // Units past the last light given are turned off.
    for (; unit < caps_.MaxActiveLights; ++unit)
        glDisable(static_cast<GLenum>(GL_LIGHT0 + unit));
    // unitsOn_ starts out as every unit lit.
    unitsOn_ = litUnits_;
    for (int i = 0; i < 6; ++i) {
        const QX_PLANE& p = clipPlanes_[static_cast<size_t>(i)];
        const GLdouble eq[4] = {p.a, p.b, p.c, p.d};
        // GL keeps each plane in eye space, so the plane given counts in world space.
        glClipPlane(static_cast<GLenum>(GL_CLIP_PLANE0 + i), eq);
    }
    lightsDirty_ = false;
}

void GlDevice::applyMaterial(bool colorVertex)
{
    // Nothing is loaded while the material is unchanged and the colour source stays the same.
    if (!materialDirty_ && colorVertex == lastColorVertex_) return;
    const auto put = [](GLenum what, const ColorValue& c) {
        const GLfloat v[4] = {c.r, c.g, c.b, c.a};
        glMaterialfv(GL_FRONT_AND_BACK, what, v);
    };
    // Off while the material loads, so the diffuse colour below is not taken from the vertex.
    glDisable(GL_COLOR_MATERIAL);
    put(GL_AMBIENT, material_.Ambient);
    put(GL_DIFFUSE, material_.Diffuse);
    put(GL_EMISSION, material_.Emissive);
    // With specular disabled the material reflects none.
    put(GL_SPECULAR, rs_[RS_SPECULARENABLE] ? material_.Specular : ColorValue{0, 0, 0, 0});
    // GL takes shininess from 0 to 128 only.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material_.Power, 0.0f, 128.0f));
    // Vertex colours then replace the diffuse colour.
    if (colorVertex) {
        glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    }
    // Colour material overwrites the diffuse colour, so the next draw without it puts it back.
    materialDirty_ = colorVertex;
    lastColorVertex_ = colorVertex;
}

void GlDevice::applySampler(int stage)
{
    // The stage's sampler is rebuilt from its current states and counts as clean until one of them
    // changes.
    samplerFrom(samplers_[static_cast<size_t>(stage)], tss_[static_cast<size_t>(stage)]);
    samplerDirty_[static_cast<size_t>(stage)] = false;
}

// Fills sampler s from one stage's states: filters, addressing on three axes, border colour, LOD
// bias and anisotropy.
void GlDevice::samplerFrom(unsigned s, const std::array<uint32_t, TSS_COUNT>& t)
{
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter(t[TSS_MAGFILTER], true)));
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter(t[TSS_MINFILTER], t[TSS_MIPFILTER])));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, static_cast<GLint>(addressMode(t[TSS_ADDRESSU])));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, static_cast<GLint>(addressMode(t[TSS_ADDRESSV])));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, static_cast<GLint>(addressMode(t[TSS_ADDRESSW])));
    float border[4];
    argbToFloats(t[TSS_BORDERCOLOR], border);
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
    glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, asFloat(t[TSS_MIPMAPLODBIAS]));
    // Anisotropy applies only when the min or mag filter asks for it, clamped 1 to 16 and then to
    // the device's maximum: a request of 8 on a device that allows 4 gives 4.
    const float aniso = t[TSS_MINFILTER] == TEXF_ANISOTROPIC || t[TSS_MAGFILTER] == TEXF_ANISOTROPIC
                            ? static_cast<float>(std::clamp<uint32_t>(t[TSS_MAXANISOTROPY], 1, 16))
                            : 1.0f;
    glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY,
                        std::min(aniso, static_cast<float>(std::max(1, caps_.MaxAnisotropy))));
}

void GlDevice::applyStage(int stage, bool enabled)
{
    const auto& t = tss_[static_cast<size_t>(stage)];
    // All env, texture-generation and matrix calls below act on this unit.
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + stage));
    // Past the exit gate, or for a texture of another device, the name is 0.
    const GlImage tex = glImageOf(textures_[static_cast<size_t>(stage)].get());
    if (!enabled || !tex.name) {
        // A stage without a texture passes the colour on, as a white texture would under modulate.
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
        for (GLenum g : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R})
            glDisable(g);
        return;
    }
    // A cube map wins over a plain texture on the same unit, so only one of them is on.
    glDisable(tex.bindTarget == GL_TEXTURE_2D ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
    // The texture binds to its own kind's target on this unit.
    glEnable(tex.bindTarget);
    glBindTexture(tex.bindTarget, tex.name);
    // Filters and addressing are per stage, as on the device, not per texture.
    if (samplerDirty_[static_cast<size_t>(stage)]) applySampler(stage);
    // Sampler units follow texture units, so stage n's sampler overrides the bound texture's own
    // filtering.
    glBindSampler(static_cast<GLuint>(stage), samplers_[static_cast<size_t>(stage)]);
    // Combine mode lets the colour and alpha channels run the separate operations set below.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    setCombiner(false, t[TSS_COLOROP], t[TSS_COLORARG1], t[TSS_COLORARG2]);
    setCombiner(true, t[TSS_ALPHAOP], t[TSS_ALPHAARG1], t[TSS_ALPHAARG2]);
    float factor[4];
    // The texture factor is every unit's constant colour, GL_CONSTANT in setCombiner.
    argbToFloats(rs_[RS_TEXTUREFACTOR], factor);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
    // The high 16 bits choose coordinate generation; the low 16 bits pick the coordinate set in
    // bindArrays.
    const uint32_t gen = t[TSS_TEXCOORDINDEX] & 0xFFFF0000u;
    // Normal and reflection generation map to GL's own; every other mode generates eye-linear.
    const GLint genMode = gen == TCI_CAMERASPACENORMAL             ? GL_NORMAL_MAP
                          : gen == TCI_CAMERASPACEREFLECTIONVECTOR ? GL_REFLECTION_MAP
                                                                   : GL_EYE_LINEAR;
    for (GLenum coord : {GL_S, GL_T, GL_R})
        glTexGeni(coord, GL_TEXTURE_GEN_MODE, genMode);
    // GL turns eye planes by the inverse of the modelview current when they are set, so an
    // identity modelview gives s = x, t = y, r = z in eye space.
    if (gen == TCI_CAMERASPACEPOSITION) {
        const GLfloat ps[4] = {1, 0, 0, 0}, pt[4] = {0, 1, 0, 0}, pr[4] = {0, 0, 1, 0};
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glTexGenfv(GL_S, GL_EYE_PLANE, ps);
        glTexGenfv(GL_T, GL_EYE_PLANE, pt);
        glTexGenfv(GL_R, GL_EYE_PLANE, pr);
        glPopMatrix();
    }
    // Generation is on for any mode other than 0, the plain coordinate set.
    for (GLenum g : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R})
        setGlFlag(g, gen != 0);
    glMatrixMode(GL_TEXTURE);
    // The low byte holds the count of coordinates the matrix acts on; 0 turns the matrix off.
    const uint32_t flags = t[TSS_TEXTURETRANSFORMFLAGS] & 0xFF;
    if (flags == 0) {
        glLoadIdentity();
    } else if (gen == 0) {
        // Two-element coordinates carry their translation in the third row here, in the fourth in GL.
        QX_MATRIX m = textureMatrices_[static_cast<size_t>(stage)];
        for (int c = 0; c < 4; ++c) {
            // The row holding translation for two coordinates moves to where GL puts it; the
            // stored matrix is untouched, only this copy changes.
            m.m[3][c] = m.m[2][c];
            m.m[2][c] = 0.0f;
        }
        glLoadMatrixf(glMatrix(m));
    } else {
        // Generated coordinates carry their translation in the fourth row already.
        glLoadMatrixf(glMatrix(textureMatrices_[static_cast<size_t>(stage)]));
    }
    glMatrixMode(GL_MODELVIEW);
}

void GlDevice::applyStages(uint32_t fvf)
{
    (void)fvf;
    // Once a stage's colour operation is DISABLE, every later stage is off as well, as on the
    // device.
    bool enabled = true;
    for (int s = 0; s < caps_.MaxSimultaneousTextures; ++s) {
        enabled = enabled && tss_[static_cast<size_t>(s)][TSS_COLOROP] != TOP_DISABLE;
        applyStage(s, enabled);
    }
    glActiveTexture(GL_TEXTURE0);
}

// Points GL's client arrays at one vertex layout starting at base. The fields follow in a fixed
// order: position, normal, point size, diffuse, specular, texture coordinates. With XYZ, NORMAL,
// DIFFUSE and one set (stride 36), they sit at 0, 12, 24 and 28.
void GlDevice::bindArrays(uint32_t fvf, int32_t stride, uintptr_t base)
{
    const auto at = [base](uintptr_t offset) { return reinterpret_cast<const void*>(base + offset); };
    uintptr_t offset = 0;
    // Pre-transformed positions are four floats; the array reads only the first three.
    const bool rhw = (fvf & FVF_POSITION_MASK) == FVF_XYZRHW;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, at(0));
    offset += rhw ? 16 : 12;
    if (fvf & FVF_NORMAL) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, at(offset));
        offset += 12;
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        // Without normals the current normal is zero, so no draw inherits a normal from the last
        // one.
        glNormal3f(0, 0, 0);
    }
    // Point sizes are skipped: they take four bytes but no array.
    if (fvf & FVF_PSIZE) offset += 4;
    if (fvf & FVF_DIFFUSE) {
        glEnableClientState(GL_COLOR_ARRAY);
        // Diffuse is four bytes in B, G, R, A order, which GL_BGRA reads as it lies.
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at(offset));
        offset += 4;
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        // Without a diffuse array every vertex is opaque white.
        glColor4f(1, 1, 1, 1);
    }
    // Specular comes from the vertices only when it is enabled, and not when GL lights
    // untransformed vertices itself.
    const bool specular = (fvf & FVF_SPECULAR) && rs_[RS_SPECULARENABLE] && !(rs_[RS_LIGHTING] && !rhw);
    if (fvf & FVF_SPECULAR) {
        if (specular) {
            glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
            glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at(offset));
        }
        offset += 4;
    }
    if (!specular) glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
    setGlFlag(GL_COLOR_SUM, specular);
    // Each set is two floats, eight bytes.
    const uint32_t sets = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    for (int s = 0; s < caps_.MaxSimultaneousTextures; ++s) {
        glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + s));
        // The coordinate set a stage reads; a set past the vertex's count gives the constant (0,
        // 0, 0, 1).
        const uint32_t set = tss_[static_cast<size_t>(s)][TSS_TEXCOORDINDEX] & 0xFFFF;
        if (set < sets) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, stride, at(offset + set * 8));
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glMultiTexCoord4f(static_cast<GLenum>(GL_TEXTURE0 + s), 0, 0, 0, 1);
        }
    }
    glClientActiveTexture(GL_TEXTURE0);
}

void GlDevice::prepareDraw(uint32_t fvf, int32_t stride, uintptr_t base, const DrawVertices& vertices)
{
    // Runs first, answering whether it lit the vertices here.
    const bool litHere = applyLighting(fvf, stride, vertices);
    applyStages(fvf);
    applyBumpStage();
    // Arrays are bound once the stages are set.
    bindArrays(fvf, stride, base);
    // Runs after bindArrays, so its bindings are the last ones made.
    if (litHere) bindLitColours();
}

std::vector<uint8_t> GlDevice::blendedCopy(uint32_t fvf, int32_t stride, std::span<const uint8_t> data,
                                           int64_t count) const
{
    // Index 0 takes world_, which transformSlot uses for TS_WORLD in place of blendWorlds_[0].
    WorldMatrices worlds = blendWorlds_;
    worlds[0] = world_;
    const BlendSettings settings{rs_[RS_VERTEXBLEND], rs_[RS_INDEXEDVERTEXBLENDENABLE] != 0};
    return blendVertices(fvf, stride, data, count, worlds, settings);
}

// The vertices arrive already blended through the world matrices, so world_ holds a default matrix
// only while prepareDraw reads it and is restored after.
void GlDevice::prepareBlendedDraw(uint32_t plainFvf, int32_t plainStride, const DrawVertices& vertices)
{
    const QX_MATRIX world = world_;
    world_ = QX_MATRIX{};
    prepareDraw(plainFvf, plainStride, 0, vertices);
    world_ = world;
}

// The blended copy is made before the held-back draws go out, then drawn at once from the upload
// buffer; blended draws are never merged.
void GlDevice::drawBlendedArrays(int32_t type, std::span<const uint8_t> vertices, int64_t count, int32_t stride)
{
    const std::vector<uint8_t> plain = blendedCopy(fvf_, stride, vertices, count);
    flushDraws();
    ctx_->use();
    uploadStream(upVbo_, upVboSize_, GL_ARRAY_BUFFER, plain.data(), plain.size());
    prepareBlendedDraw(plainVertexType(fvf_), fvfStride(plainVertexType(fvf_)), {plain.data(), nullptr, 0, count});
    drawArraysChecked(type, 0, count);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Every GL draw the device issues adds 1 to glDraws_.
void GlDevice::drawArraysChecked(int32_t type, int64_t first, int64_t count)
{
    ++glDraws_;
    glDrawArrays(primitiveMode(type), static_cast<GLint>(first), static_cast<GLsizei>(count));
}

// Leaves buffer bound to target with size bytes of data at offset 0.
void GlDevice::uploadStream(unsigned& buffer, size_t& capacity, unsigned target, const void* data, size_t size)
{
    glBindBuffer(target, buffer);
    if (size > capacity) {
        // Grows to the larger of the size and double the capacity: at a capacity of 1000, 1500
        // bytes give 2000, and 5000 bytes give 5000.
        capacity = std::max(size, capacity * 2);
        glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    } else {
        // Respecifying the whole store hands GL a fresh one, so this write does not wait on draws
        // still reading the old one.
        glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW); // orphan: no stall
    }
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(size), data);
}

void GlDevice::DrawPrimitive(int32_t type, int32_t startVertex, int32_t primCount)
{
    const DriverCall driver;
    if (!driver) return;
    // 0 for an unknown type or a count that makes no primitive.
    const int64_t count = primitiveVertexCount(type, primCount);
    if (count == 0 || startVertex < 0) fail("DrawPrimitive", "invalid primitive type or count");
    if (!stream_) fail("DrawPrimitive", "no vertex buffer set");
    checkStride(streamStride_, "DrawPrimitive");
    // Whole vertices only: 1000 bytes at stride 32 hold 31.
    const int64_t available = stream_->Length() / streamStride_;
    if (startVertex + count > available) fail("DrawPrimitive", "vertices beyond the end of the buffer");
    auto* vb = static_cast<GlVertexBuffer*>(stream_.get());
    // Blended vertices are drawn at once from a copy, never merged.
    if (fvfBlendValues_ > 0) {
        const std::span<const uint8_t> bytes(vb->bytes());
        drawBlendedArrays(type, bytes.subspan(size_t(startVertex) * size_t(streamStride_)), count, streamStride_);
        return;
    }
    // Merged draws only queue here; GL sees them when the batch goes out.
    if (merging_) {
        queueDraw(type, vb, nullptr, static_cast<size_t>(startVertex) * static_cast<size_t>(streamStride_), count,
                  streamStride_);
        return;
    }
    ctx_->use();
    glBindBuffer(GL_ARRAY_BUFFER, vb->name());
    // The buffer is drawn from offset 0, with startVertex as GL's first.
    prepareDraw(fvf_, streamStride_, 0, {vb->bytes().data(), vb, startVertex, startVertex + count});
    drawArraysChecked(type, startVertex, count);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GlDevice::DrawIndexedPrimitive(int32_t type, int32_t minIndex, int32_t numVertices, int32_t startIndex,
                                    int32_t primCount)
{
    const DriverCall driver;
    if (!driver) return;
    (void)minIndex;
    (void)numVertices;
    // 0 for an unknown type or a count that makes no primitive.
    const int64_t count = primitiveVertexCount(type, primCount);
    if (count == 0 || startIndex < 0) fail("DrawIndexedPrimitive", "invalid primitive type or count");
    if (!stream_ || !indices_) fail("DrawIndexedPrimitive", "no vertex or index buffer set");
    checkStride(streamStride_, "DrawIndexedPrimitive");
    auto* ib = static_cast<GlIndexBuffer*>(indices_.get());
    const int64_t indexSize = ib->Format() == FMT_INDEX16 ? 2 : 4;
    // Index bytes: a 16-bit buffer needs 2 bytes for each index drawn.
    if ((startIndex + count) * indexSize > ib->Length())
        fail("DrawIndexedPrimitive", "indices beyond the end of the buffer");
    const int64_t available = stream_->Length() / streamStride_;
    // When even the buffer's largest index, plus the base, falls inside the vertices, no index
    // needs checking one by one.
    if (static_cast<int64_t>(ib->maxIndex()) + baseVertex_ >= available) {
        // Check only the indices drawn, so that unused garbage elsewhere does not refuse the draw.
        const uint8_t* b = ib->bytes().data() + startIndex * indexSize;
        for (int64_t i = 0; i < count; ++i) {
            // Indices are read little-endian, the byte order GL is given below.
            const int64_t v = indexSize == 2 ? static_cast<int64_t>(b[2 * i] | (b[2 * i + 1] << 8))
                                             : static_cast<int64_t>(static_cast<uint32_t>(b[4 * i]) |
                                                                    (static_cast<uint32_t>(b[4 * i + 1]) << 8) |
                                                                    (static_cast<uint32_t>(b[4 * i + 2]) << 16) |
                                                                    (static_cast<uint32_t>(b[4 * i + 3]) << 24));
            if (v + baseVertex_ >= available) fail("DrawIndexedPrimitive", "an index points beyond the vertex buffer");
        }
    }
    // Indexed draws are never merged, so held-back draws go first.
    flushDraws();
    ctx_->use();
    auto* vb = static_cast<GlVertexBuffer*>(stream_.get());
    const uint8_t* drawnIndices = ib->bytes().data() + startIndex * indexSize;
    const auto size = static_cast<int32_t>(indexSize);
    if (fvfBlendValues_ > 0) {
        // Every vertex the buffer holds is blended, since the indices may reach any of them.
        const std::vector<uint8_t> plain = blendedCopy(fvf_, streamStride_, vb->bytes(), available);
        uploadStream(upVbo_, upVboSize_, GL_ARRAY_BUFFER, plain.data(), plain.size());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->name());
        prepareBlendedDraw(plainVertexType(fvf_), fvfStride(plainVertexType(fvf_)),
                           {plain.data(), nullptr, 0, available, drawnIndices, count, size, baseVertex_});
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, vb->name());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->name());
        prepareDraw(fvf_, streamStride_, 0,
                    {vb->bytes().data(), vb, 0, available, drawnIndices, count, size, baseVertex_});
    }
    ++glDraws_;
    // The offset is in bytes of the bound index buffer; baseVertex_ is added to every index.
    glDrawElementsBaseVertex(
        primitiveMode(type), static_cast<GLsizei>(count), indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
        reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex * indexSize)), baseVertex_);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GlDevice::DrawPrimitiveUP(int32_t type, int32_t primCount, const void* vertices, int32_t stride)
{
    const DriverCall driver;
    if (!driver) return;
    // 0 for an unknown type or a count that makes no primitive.
    const int64_t count = primitiveVertexCount(type, primCount);
    if (count == 0 || !vertices) fail("DrawPrimitiveUP", "invalid primitive type, count or vertices");
    checkStride(stride, "DrawPrimitiveUP");
    // Blended vertices are drawn at once from a copy, never merged.
    if (fvfBlendValues_ > 0) {
        drawBlendedArrays(type, {static_cast<const uint8_t*>(vertices), size_t(count * stride)}, count, stride);
    } else if (merging_) {
        // queueDraw copies the vertices, so the caller's memory may change once this returns.
        queueDraw(type, nullptr, static_cast<const uint8_t*>(vertices), 0, count, stride);
    } else {
        ctx_->use();
        // The caller's vertices are copied into the upload buffer and drawn from offset 0.
        uploadStream(upVbo_, upVboSize_, GL_ARRAY_BUFFER, vertices, static_cast<size_t>(count * stride));
        prepareDraw(fvf_, stride, 0, {static_cast<const uint8_t*>(vertices), nullptr, 0, count});
        drawArraysChecked(type, 0, count);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    // The vertex buffer of stream 0 is unset afterwards, as on the device.
    stream_.reset();
}

void GlDevice::DrawIndexedPrimitiveUP(int32_t type, int32_t minIndex, int32_t numVertices, int32_t primCount,
                                      const void* indices, int32_t indexFormat, const void* vertices, int32_t stride)
{
    const DriverCall driver;
    if (!driver) return;
    const int64_t count = primitiveVertexCount(type, primCount);
    // At least one vertex, a minimum index not below 0 and a 16- or 32-bit index format.
    if (count == 0 || !vertices || !indices || numVertices < 1 || minIndex < 0 ||
        (indexFormat != FMT_INDEX16 && indexFormat != FMT_INDEX32))
        fail("DrawIndexedPrimitiveUP", "invalid arguments");
    checkStride(stride, "DrawIndexedPrimitiveUP");
    const int64_t indexSize = indexFormat == FMT_INDEX16 ? 2 : 4;
    // Indices must stay below minIndex + numVertices: minIndex 10 with 20 vertices takes indices 0
    // to 29.
    const int64_t vertexCount = static_cast<int64_t>(minIndex) + numVertices;
    const auto* b = static_cast<const uint8_t*>(indices);
    for (int64_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        std::memcpy(&v, b + i * indexSize, static_cast<size_t>(indexSize));
        // A 16-bit index fills only the low bytes.
        if (indexSize == 2) v &= 0xFFFF;
        if (static_cast<int64_t>(v) >= vertexCount)
            fail("DrawIndexedPrimitiveUP", "an index points beyond the vertices given");
    }
    // Indexed draws are never merged, so held-back draws go first.
    flushDraws();
    ctx_->use();
    if (fvfBlendValues_ > 0) {
        const std::span<const uint8_t> given(static_cast<const uint8_t*>(vertices), size_t(vertexCount * stride));
        const std::vector<uint8_t> plain = blendedCopy(fvf_, stride, given, vertexCount);
        uploadStream(upVbo_, upVboSize_, GL_ARRAY_BUFFER, plain.data(), plain.size());
        uploadStream(upIbo_, upIboSize_, GL_ELEMENT_ARRAY_BUFFER, indices, static_cast<size_t>(count * indexSize));
        prepareBlendedDraw(plainVertexType(fvf_), fvfStride(plainVertexType(fvf_)),
                           {plain.data(), nullptr, 0, vertexCount, b, count, static_cast<int32_t>(indexSize), 0});
    } else {
        // Vertices from 0 up to the highest index allowed are uploaded.
        uploadStream(upVbo_, upVboSize_, GL_ARRAY_BUFFER, vertices, static_cast<size_t>(vertexCount * stride));
        uploadStream(upIbo_, upIboSize_, GL_ELEMENT_ARRAY_BUFFER, indices, static_cast<size_t>(count * indexSize));
        prepareDraw(fvf_, stride, 0,
                    {static_cast<const uint8_t*>(vertices), nullptr, 0, vertexCount, b, count,
                     static_cast<int32_t>(indexSize), 0});
    }
    ++glDraws_;
    // Indices come from the start of the bound upload buffer.
    glDrawElements(primitiveMode(type), static_cast<GLsizei>(count),
                   indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Both streams are unset afterwards, as on the device.
    stream_.reset();
    indices_.reset();
}

// ---- merging of draws ----------------------------------------------------------------------------

void GlDevice::setDrawMerging(bool on)
{
    const DriverCall driver;
    if (!driver) return;
    // Draws held back under the old setting go out first; the lightmap and range switches below do
    // the same.
    flushDraws();
    merging_ = on;
}

void GlDevice::setLightmapMerging(bool on)
{
    const DriverCall driver;
    if (!driver) return;
    flushDraws();
    lightmapMerging_ = on;
}

void GlDevice::setLightRanges(bool on)
{
    const DriverCall driver;
    if (!driver) return;
    flushDraws();
    lightRanges_ = on;
}

void GlDevice::queueDraw(int32_t type, GlVertexBuffer* buffer, const uint8_t* memory, size_t offset, int64_t count,
                         int32_t stride)
{
    PendingDraws& p = pending_;
    // Vertex bytes this draw adds to the batch.
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(stride);
    const bool fits = p.bytes + bytes <= static_cast<size_t>(upBatchLimit);
    // A batch continues only with the same primitive type, vertex type and stride and while it
    // stays within upBatchLimit; anything else issues it first.
    if (!p.counts.empty() && (p.type != type || p.fvf != fvf_ || p.stride != stride || !fits)) flushDraws();
    // Held segments and the pending batch share one serial: a write to any of their buffers settles them all.
    if (p.counts.empty() && held_.empty()) ctx_->pendingBatch = ++batchSerial_;
    // The batch takes this draw's type, vertex type and stride; they match any draws already
    // queued.
    p.type = type;
    p.fvf = fvf_;
    p.stride = stride;
    // A buffer source is read when the batch goes out, so it records the buffer's id and version
    // and is marked with the batch's serial.
    if (buffer) {
        p.sources.push_back({buffer, buffer->id(), buffer->version(), offset, bytes});
        buffer->markQueued(batchSerial_);
    } else {
        // Caller memory is copied at once; the source's offset points into memoryBytes.
        p.sources.push_back({nullptr, 0, 0, p.memoryBytes.size(), bytes});
        p.memoryBytes.insert(p.memoryBytes.end(), memory, memory + bytes);
        p.fromMemory = true;
    }
    // Strips of 4, 6 and 4 vertices give firsts 0, 4, 10, counts 4, 6, 4 and a vertex count of 14.
    p.bytes += bytes;
    // Strips and fans of consecutive draws stay apart: each keeps its own first vertex and count.
    p.firsts.push_back(p.vertexCount);
    p.counts.push_back(static_cast<int32_t>(count));
    p.vertexCount += static_cast<int32_t>(count);
}

// Merged strips (more than one draw) go as one list of triangles: a list is drawn without indices, which
// GL does quicker than the same triangles through an index list.
size_t GlDevice::gatherSources(size_t firstSource, size_t endSource, bool listed)
{
    // The pending batch's own sources.
    return gatherSources(pending_.sources, firstSource, endSource, listed);
}

// Lays the sources out one after another in scratch_ and answers their byte count. Strips become
// lists when listed; other sources are copied as they are. The stride comes from the pending
// batch.
size_t GlDevice::gatherSources(const std::vector<DrawSource>& sources, size_t firstSource, size_t endSource,
                               bool listed)
{
    const PendingDraws& p = pending_;
    const auto stride = static_cast<size_t>(p.stride);
    size_t bytes = 0;
    // The sizes are summed first so scratch_ grows once.
    for (size_t i = firstSource; i < endSource; ++i)
        bytes += batchBytes(sources[i].size, listed, stride);
    scratch_.resize(bytes);
    size_t at = 0;
    for (size_t i = firstSource; i < endSource; ++i) {
        const DrawSource& d = sources[i];
        // Buffer sources are read from the buffer's bytes at the time of the call, not when they
        // were queued.
        const uint8_t* from = d.buffer ? d.buffer->bytes().data() + d.offset : p.memoryBytes.data() + d.offset;
        if (listed) {
            at += writeStripAsList(scratch_.data() + at, from, d.size, stride);
        } else {
            std::memcpy(scratch_.data() + at, from, d.size);
            at += d.size;
        }
    }
    return bytes;
}

// Reuses a kept batch whose sources match the pending ones in number, order, id, offset and size,
// rewriting only the sources whose version changed. Answers false, with nothing written, when they
// do not match.
bool GlDevice::refreshKept(CachedBatch& kept)
{
    const std::vector<DrawSource>& now = pending_.sources;
    std::vector<DrawSource>& held = kept.sources;
    if (held.size() != now.size()) return false;
    // A kept batch of strips holds them as a list of triangles.
    const bool listed = kept.type == PT_TRIANGLESTRIP;
    const auto stride = static_cast<size_t>(kept.stride);
    changed_.clear();
    size_t at = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        const DrawSource& h = held[i];
        const DrawSource& n = now[i];
        if (h.id != n.id || h.offset != n.offset || h.size != n.size) return false;
        // Records the changed source and where its bytes start in the batch.
        if (h.version != n.version) changed_.push_back({i, at});
        at += batchBytes(n.size, listed, stride);
    }
    glBindBuffer(GL_ARRAY_BUFFER, kept.vbo);
    // Runs of changed sources with small gaps between them (in the batch's bytes) go as one write each.
    const auto batchEnd = [&](size_t k) {
        return changed_[k].at + batchBytes(now[changed_[k].index].size, listed, stride);
    };
    // Gathers runs: changed sources at batch bytes 0 to 1000 and 2500 to 3000 are 1500 apart,
    // within keptPatchGapBytes, so they go as one write of bytes 0 to 3000.
    for (size_t k = 0; k < changed_.size();) {
        const size_t first = changed_[k].index, start = changed_[k].at;
        size_t end = first + 1, stop = batchEnd(k);
        for (++k; k < changed_.size() && changed_[k].at - stop <= keptPatchGapBytes; ++k) {
            end = changed_[k].index + 1;
            stop = batchEnd(k);
        }
        uploadBatchRange(first, end, start);
    }
    // The kept sources take the new versions, so the next batch with the same contents writes
    // nothing.
    for (const ChangedSource& c : changed_)
        held[c.index].version = now[c.index].version;
    // The kept bounds are reset so they are computed again from the new contents.
    if (!changed_.empty()) {
        kept.boundsStride = 0;
        kept.ownBoundsKnown = false;
    }
    return true;
}

// Writes sources [firstSource, endSource) of the pending draws at byte `at` of the bound kept batch.
void GlDevice::uploadBatchRange(size_t firstSource, size_t endSource, size_t at)
{
    // Kept batches hold only buffer sources, so every source here has a buffer.
    const std::vector<DrawSource>& sources = pending_.sources;
    const bool listed = pending_.type == PT_TRIANGLESTRIP;
    size_t sourceBytes = 0;
    for (size_t i = firstSource; i < endSource; ++i)
        sourceBytes += sources[i].size;
    // A single source not turned into a list is written straight from its buffer's bytes.
    const uint8_t* from = sources[firstSource].buffer->bytes().data() + sources[firstSource].offset;
    size_t bytes = sourceBytes;
    // A strip, or several sources, is first laid out in scratch_.
    if (listed || endSource - firstSource > 1) {
        bytes = gatherSources(firstSource, endSource, listed);
        from = scratch_.data();
    }
    // Writes into the kept batch buffer refreshKept bound.
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), from);
    // Counts the bytes of the sources, not of the lists they became.
    batchUploads_ += static_cast<int64_t>(sourceBytes);
}

// Puts the pending batch into a buffer bound as GL_ARRAY_BUFFER and answers its list-vertex count
// (0 when the strips were not turned into a list). Large buffer-only batches live on in cache_;
// the rest go through the upload buffer.
int64_t GlDevice::bindBatch()
{
    PendingDraws& p = pending_;
    // A single draw goes as it came.
    const bool listed = p.type == PT_TRIANGLESTRIP && p.counts.size() > 1;
    // Batches holding caller memory are never kept: there is no version to tell whether their
    // bytes changed.
    const bool keep = !p.fromMemory && p.sources.size() >= keptBatchMinDraws;
    CachedBatch* slot = nullptr;
    boundBatch_ = nullptr;
    if (keep) {
        // A kept batch with the same stride and type whose sources still match is reused;
        // otherwise the least recently used slot is remembered.
        for (CachedBatch& c : cache_) {
            if (c.vbo && c.stride == p.stride && c.type == p.type && refreshKept(c)) {
                c.lastUse = ++useClock_;
                boundBatch_ = &c;
                return c.listVertices;
            }
            // slot stays nullptr when the batch is not kept or cache_ is empty.
            if (!slot || c.lastUse < slot->lastUse) slot = &c;
        }
    }
    // Every source is gathered once more for a fresh upload.
    const size_t bytes = gatherSources(0, p.sources.size(), listed);
    // Vertices of the list: 288 bytes at stride 32 give 9.
    const int64_t listVertices = listed ? static_cast<int64_t>(bytes / static_cast<size_t>(p.stride)) : 0;
    batchUploads_ += static_cast<int64_t>(p.bytes);
    // A batch not kept goes through the upload buffer.
    if (!slot) {
        uploadStream(upVbo_, upVboSize_, GL_ARRAY_BUFFER, scratch_.data(), bytes);
        return listVertices;
    }
    // A slot used for the first time gets its buffer here.
    if (!slot->vbo) glGenBuffers(1, &slot->vbo);
    glBindBuffer(GL_ARRAY_BUFFER, slot->vbo);
    // The whole batch replaces the slot's old contents.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), scratch_.data(), GL_STATIC_DRAW);
    slot->stride = p.stride;
    slot->type = p.type;
    slot->listVertices = listVertices;
    slot->lastUse = ++useClock_;
    slot->boundsStride = 0;
    slot->ownBoundsKnown = false;
    // The slot takes the pending sources for later comparisons; the old ones it hands back are
    // cleared by issueBatch.
    std::swap(slot->sources, p.sources);
    boundBatch_ = slot;
    return listVertices;
}

void GlDevice::flushDraws()
{
    // Held segments go out before the pending batch.
    if (!held_.empty()) releaseHeld();
    drawPending();
}

void GlDevice::drawPending()
{
    PendingDraws& p = pending_;
    if (p.counts.empty()) return;
    // No batch is open any more for resources to settle.
    ctx_->pendingBatch = 0;
    ctx_->use();
    const int64_t listVertices = bindBatch();
    // The batch's buffer is bound at offset 0, so the arrays start at base 0; the draw passes no
    // vertices of its own.
    prepareDraw(p.fvf, p.stride, 0, {});
    issueBatch(listVertices);
}

// Draws the bound batch in the fewest GL calls its type allows and empties it for the next one.
void GlDevice::issueBatch(int64_t listVertices)
{
    PendingDraws& p = pending_;
    const GLenum mode = primitiveMode(p.type);
    // A single draw keeps its own mode and count; merged strips are drawn as the listed triangles;
    // merged lists follow one another in one draw; merged line strips and fans keep their own
    // starts in a multi-draw.
    if (p.counts.size() == 1)
        glDrawArrays(mode, p.firsts[0], p.counts[0]);
    else if (p.type == PT_TRIANGLESTRIP)
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(listVertices));
    else if (p.type == PT_POINTLIST || p.type == PT_LINELIST || p.type == PT_TRIANGLELIST)
        glDrawArrays(mode, 0, p.vertexCount); // lists simply follow one another
    else
        glMultiDrawArrays(mode, p.firsts.data(), p.counts.data(), static_cast<GLsizei>(p.counts.size()));
    // The batch's buffer is unbound, as after every other draw.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ++glDraws_;
    boundBatch_ = nullptr;
    // Everything queued is cleared, so the next queueDraw starts a new batch.
    p.sources.clear();
    p.memoryBytes.clear();
    p.fromMemory = false;
    p.bytes = 0;
    p.firsts.clear();
    p.counts.clear();
    p.vertexCount = 0;
}

// ---- render targets ------------------------------------------------------------------------------

int32_t GlDevice::targetWidth() const
{
    // The size of the target drawn into: the texture's level 0, or the back buffer.
    return target_ ? target_->Width(0) : pp_.BackBufferWidth;
}

int32_t GlDevice::targetHeight() const
{
    return target_ ? target_->Height(0) : pp_.BackBufferHeight;
}

int32_t GlDevice::glRowOf(int32_t y, int32_t height) const
{
    // The back buffer's rows count up from the bottom in GL: height 480, y 10 and a height of 100
    // give row 370. A texture target keeps its top row first, so y stays.
    return target_ ? y : targetHeight() - y - height;
}

void GlDevice::releaseTarget()
{
    target_.reset();
    targetPadded_ = false;
    // Drawing goes back to the back buffer.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    // Deleting name 0 does nothing, so this also runs with no target set.
    glDeleteFramebuffers(1, &targetFbo_);
    targetFbo_ = 0;
    // The back buffer draws unmirrored, with clockwise front faces.
    glFrontFace(GL_CW);
}

void GlDevice::SetRenderTarget(TexturePtr target)
{
    const DriverCall driver;
    if (!driver) return;
    auto* tex = dynamic_cast<GlTexture*>(target.get());
    // A null target returns to the back buffer; any other texture must be a GlTexture.
    if (target && !tex) fail("SetRenderTarget", "texture of another device");
    if (tex && !isBackBufferFormat(tex->Format()))
        fail("SetRenderTarget", "a texture of this format cannot be drawn into", ERR_NOTAVAILABLE);
    flushDraws();
    // A texture made before the engine started again draws on this device.
    if (tex) tex->adopt(ctx_);
    ctx_->use();
    releaseTarget();
    if (tex) {
        const int32_t w = tex->Width(0), h = tex->Height(0);
        while (glGetError() != GL_NO_ERROR) {
        }
        // One depth-stencil buffer serves every target and is reallocated only when the size
        // changes.
        if (!targetDepth_ || targetDepthW_ != w || targetDepthH_ != h) {
            if (!targetDepth_) glGenRenderbuffers(1, &targetDepth_);
            glBindRenderbuffer(GL_RENDERBUFFER, targetDepth_);
            // Every target gets depth and stencil, whatever the back buffer was made with.
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
            targetDepthW_ = w;
            targetDepthH_ = h;
        }
        glGenFramebuffers(1, &targetFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, targetFbo_);
        // A cube face attaches through its own image target.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, tex->imageTarget(), tex->name(), 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, targetDepth_);
        if (glGetError() != GL_NO_ERROR || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            releaseTarget();
            // Zeroing the size has the next target allocate the depth buffer again.
            targetDepthW_ = targetDepthH_ = 0;
            fail("SetRenderTarget", "the texture cannot be drawn into", ERR_NOTAVAILABLE);
        }
        if (tex->paddingUnfilled()) {
            // Blending by the destination's alpha sees one there, as in a target stored without alpha.
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            tex->markPaddingFilled();
        }
        target_ = std::move(target);
        // keepsAlpha may read this padding state for the new target.
        targetPadded_ = tex->paddedAlpha();
        tex->markDrawn();
        // The picture is mirrored in GL's terms there, which turns the winding round.
        glFrontFace(GL_CCW);
    }
    // Depth testing and colour writes depend on the target, so both are set again.
    applyRenderState(RS_ZENABLE, rs_[RS_ZENABLE]);
    applyRenderState(RS_COLORWRITEENABLE, rs_[RS_COLORWRITEENABLE]);
    // Each new target starts with a viewport covering all of it.
    const Viewport whole{0, 0, targetWidth(), targetHeight(), 0.0f, 1.0f};
    viewport_ = whole;
    glViewport(0, 0, whole.Width, whole.Height);
    glDepthRange(0.0, 1.0);
    // Point scaling is divided by the new viewport's height.
    applyRenderState(RS_POINTSCALEENABLE, rs_[RS_POINTSCALEENABLE]);
}

} // namespace qx::gfx
