// Numbers and records of the device interface: formats, vertex types, states, lights, materials, caps.
#pragma once

#include <cstdint>
#include <vector>

namespace qx::gfx {

// The result of a call the adapter or device cannot serve (D3DERR_NOTAVAILABLE).
inline constexpr int32_t ERR_NOTAVAILABLE = static_cast<int32_t>(0x8876086Au);

// Surface and depth formats, by their Direct3D 8 numbers.
enum Format : int32_t {
    FMT_UNKNOWN = 0,
    FMT_R8G8B8 = 20,
    FMT_A8R8G8B8 = 21,
    FMT_X8R8G8B8 = 22,
    FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24,
    FMT_A1R5G5B5 = 25,
    FMT_A4R4G4B4 = 26,
    FMT_A8 = 28,
    FMT_L8 = 50,
    FMT_V8U8 = 60, // signed du (low byte) and dv (high byte) of bump maps
    FMT_D32 = 71,
    FMT_D24S8 = 75,
    FMT_D16 = 80,
};

// Bytes per pixel of a colour format, 0 when the format is not one the device stores.
int32_t formatBytes(int32_t format);
// Whether the format is one of the back-buffer colour formats the device renders to.
bool isBackBufferFormat(int32_t format);
bool isDepthFormat(int32_t format);

// Vertex-type bits and the codes the engine uses.
enum Fvf : uint32_t {
    FVF_XYZ = 0x002,
    FVF_XYZRHW = 0x004,
    FVF_XYZB1 = 0x006, // position and 1 to 5 blend values ("betas") after it
    FVF_XYZB2 = 0x008,
    FVF_XYZB3 = 0x00A,
    FVF_XYZB4 = 0x00C,
    FVF_XYZB5 = 0x00E,
    FVF_POSITION_MASK = 0x00E,
    FVF_NORMAL = 0x010,
    FVF_PSIZE = 0x020,
    FVF_DIFFUSE = 0x040,
    FVF_SPECULAR = 0x080,
    FVF_TEXCOUNT_MASK = 0xF00,
    FVF_TEXCOUNT_SHIFT = 8,
    FVF_LASTBETA_UBYTE4 = 0x1000, // the last blend value holds four 8-bit world-matrix numbers
    FVF_NORMALVERTEX = 0x212, // 530: position, normal, two coordinate pairs
    FVF_COLORVERTEX = 0x2C2,  // 706: position, diffuse, specular, two coordinate pairs
    FVF_LITVERTEX = 0x1C2,    // position, diffuse, specular, one pair
    FVF_SCREENVERTEX = 0x1C4, // pre-transformed, diffuse, specular, one pair
    FVF_FONTVERTEX = 0x144,   // pre-transformed, diffuse, one pair
};

// Size in bytes of one vertex of a vertex type, 0 for a type the device cannot draw.
int32_t fvfStride(uint32_t fvf);
// Blend values after the position of a vertex type: 1 to 5 for XYZB1 to XYZB5, else 0.
int32_t fvfBlendValues(uint32_t fvf);

struct NormalVertex { // 530
    float x, y, z;
    float nx, ny, nz;
    float tu1, tv1, tu2, tv2;
};
static_assert(sizeof(NormalVertex) == 40);

struct ColorVertex { // 706
    float x, y, z;
    uint32_t diffuse, specular;
    float tu1, tv1, tu2, tv2;
};
static_assert(sizeof(ColorVertex) == 36);

struct ScreenVertex { // 0x1C4
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float tu, tv;
};
static_assert(sizeof(ScreenVertex) == 32);

struct FontVertex { // 0x144
    float x, y, z, rhw;
    uint32_t diffuse;
    float tu, tv;
};
static_assert(sizeof(FontVertex) == 28);

enum PrimitiveType : int32_t {
    PT_POINTLIST = 1,
    PT_LINELIST = 2,
    PT_LINESTRIP = 3,
    PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};

// Vertices drawn for primCount primitives of a type; 0 for an unknown type or a count below 1.
int64_t primitiveVertexCount(int32_t type, int32_t primCount);

enum TransformType : int32_t {
    TS_VIEW = 2,
    TS_PROJECTION = 3,
    TS_TEXTURE0 = 16,
    TS_TEXTURE1 = 17,
    TS_WORLD = 256, // world matrix n of vertex blending is TS_WORLD + n, n from 0 to 255
};

constexpr int32_t MAX_WORLD_MATRICES = 256;

enum ClearFlags : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

enum RenderState : uint32_t {
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36,
    RS_FOGEND = 37,
    RS_FOGDENSITY = 38,
    RS_ZBIAS = 47,
    RS_STENCILENABLE = 52,
    RS_TEXTUREFACTOR = 60,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_FOGVERTEXMODE = 140,
    RS_COLORVERTEX = 141,
    RS_LOCALVIEWER = 142,
    RS_NORMALIZENORMALS = 143,
    RS_VERTEXBLEND = 151, // 0 off, 1 to 3 weights given per vertex (one more is implied)
    RS_CLIPPLANEENABLE = 152,
    RS_SOFTWAREVERTEXPROCESSING = 153,
    RS_POINTSIZE = 154,
    RS_POINTSIZE_MIN = 155,
    RS_POINTSPRITEENABLE = 156,
    RS_POINTSCALEENABLE = 157,
    RS_POINTSCALE_A = 158,
    RS_POINTSCALE_B = 159,
    RS_POINTSCALE_C = 160,
    RS_MULTISAMPLEANTIALIAS = 161,
    RS_POINTSIZE_MAX = 166,
    RS_INDEXEDVERTEXBLENDENABLE = 167,
    RS_COLORWRITEENABLE = 168,
    RS_COUNT = 256,
};

enum FillMode : uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum ShadeMode : uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD = 2, SHADE_PHONG = 3 };
enum CullMode : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum CmpFunc : uint32_t {
    CMP_NEVER = 1,
    CMP_LESS = 2,
    CMP_EQUAL = 3,
    CMP_LESSEQUAL = 4,
    CMP_GREATER = 5,
    CMP_NOTEQUAL = 6,
    CMP_GREATEREQUAL = 7,
    CMP_ALWAYS = 8,
};
enum Blend : uint32_t {
    BLEND_ZERO = 1,
    BLEND_ONE = 2,
    BLEND_SRCCOLOR = 3,
    BLEND_INVSRCCOLOR = 4,
    BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6,
    BLEND_DESTALPHA = 7,
    BLEND_INVDESTALPHA = 8,
    BLEND_DESTCOLOR = 9,
    BLEND_INVDESTCOLOR = 10,
    BLEND_SRCALPHASAT = 11,
    BLEND_BOTHSRCALPHA = 12,
    BLEND_BOTHINVSRCALPHA = 13,
};
enum FogMode : uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };

enum TextureStageState : uint32_t {
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_BUMPENVMAT00 = 7, // bump-environment matrix of a BUMPENVMAP stage, float bit patterns
    TSS_BUMPENVMAT01 = 8,
    TSS_BUMPENVMAT10 = 9,
    TSS_BUMPENVMAT11 = 10,
    TSS_TEXCOORDINDEX = 11,
    TSS_ADDRESSU = 13,
    TSS_ADDRESSV = 14,
    TSS_BORDERCOLOR = 15,
    TSS_MAGFILTER = 16,
    TSS_MINFILTER = 17,
    TSS_MIPFILTER = 18,
    TSS_MIPMAPLODBIAS = 19,
    TSS_MAXANISOTROPY = 21,
    TSS_TEXTURETRANSFORMFLAGS = 24,
    TSS_ADDRESSW = 25,
    TSS_COUNT = 32,
};
constexpr int MAX_TEXTURE_STAGES = 8;

enum TextureOp : uint32_t {
    TOP_DISABLE = 1,
    TOP_SELECTARG1 = 2,
    TOP_SELECTARG2 = 3,
    TOP_MODULATE = 4,
    TOP_MODULATE2X = 5,
    TOP_MODULATE4X = 6,
    TOP_ADD = 7,
    TOP_ADDSIGNED = 8,
    TOP_ADDSIGNED2X = 9,
    TOP_SUBTRACT = 10,
    TOP_ADDSMOOTH = 11,
    TOP_BLENDDIFFUSEALPHA = 12,
    TOP_BLENDTEXTUREALPHA = 13,
    TOP_BLENDFACTORALPHA = 14,
    TOP_BLENDTEXTUREALPHAPM = 15,
    TOP_BLENDCURRENTALPHA = 16,
    TOP_BUMPENVMAP = 22, // this stage's texture (V8U8) offsets the next stage's lookup; the colour passes on
    TOP_DOTPRODUCT3 = 24,
};
enum TextureArg : uint32_t {
    TA_DIFFUSE = 0,
    TA_CURRENT = 1,
    TA_TEXTURE = 2,
    TA_TFACTOR = 3,
    TA_SPECULAR = 4,
    TA_SELECTMASK = 0x0F,
    TA_COMPLEMENT = 0x10,
    TA_ALPHAREPLICATE = 0x20,
};
enum TextureFilter : uint32_t { TEXF_NONE = 0, TEXF_POINT = 1, TEXF_LINEAR = 2, TEXF_ANISOTROPIC = 3 };
enum TextureAddress : uint32_t { TADDRESS_WRAP = 1, TADDRESS_MIRROR = 2, TADDRESS_CLAMP = 3, TADDRESS_BORDER = 4 };
// Texture-coordinate generation bits of TSS_TEXCOORDINDEX.
enum TexCoordIndex : uint32_t {
    TCI_PASSTHRU = 0,
    TCI_CAMERASPACENORMAL = 0x10000,
    TCI_CAMERASPACEPOSITION = 0x20000,
    TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000
};

struct Viewport {
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    float MinZ = 0, MaxZ = 1;
};

struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
};

struct Material {
    ColorValue Diffuse, Ambient, Specular, Emissive;
    float Power = 0;
};

enum LightType : int32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

struct Light {
    int32_t Type = LIGHT_DIRECTIONAL;
    ColorValue Diffuse, Specular, Ambient;
    Vector3 Position, Direction;
    float Range = 0, Falloff = 0, Attenuation0 = 0, Attenuation1 = 0, Attenuation2 = 0, Theta = 0, Phi = 0;
};

// Capability bits the engine reads.
enum CapsBits : uint32_t {
    DEVCAPS_HWTRANSFORMANDLIGHT = 0x10000,
    DEVCAPS_PUREDEVICE = 0x100000,
    RASTERCAPS_ZTEST = 0x10,
    RASTERCAPS_FOGVERTEX = 0x80,
    RASTERCAPS_FOGTABLE = 0x100,
    RASTERCAPS_MIPMAPLODBIAS = 0x2000,
    RASTERCAPS_ANISOTROPY = 0x20000,
    RASTERCAPS_WBUFFER = 0x40000,
    TEXOPCAPS_ALL_FIXED = 0xFFFF, // disable up to blend-current-alpha
    TEXOPCAPS_ADDSIGNED = 0x80,
    TEXOPCAPS_DOTPRODUCT3 = 0x800000,
    PTFILTERCAPS_MINFPOINT = 0x100,
    PTFILTERCAPS_MINFLINEAR = 0x200,
    PTFILTERCAPS_MINFANISOTROPIC = 0x400,
    PTFILTERCAPS_MIPFPOINT = 0x10000,
    PTFILTERCAPS_MIPFLINEAR = 0x20000,
    PTFILTERCAPS_MAGFPOINT = 0x1000000,
    PTFILTERCAPS_MAGFLINEAR = 0x2000000,
    PTFILTERCAPS_MAGFANISOTROPIC = 0x4000000,
    TEXTURECAPS_POW2 = 0x2,
    TEXTURECAPS_ALPHA = 0x4,
    TEXTURECAPS_MIPMAP = 0x4000,
};

struct Caps {
    int32_t DeviceType = 1;
    uint32_t DevCaps = 0;
    uint32_t RasterCaps = 0;
    uint32_t TextureCaps = 0;
    uint32_t TextureFilterCaps = 0;
    uint32_t TextureOpCaps = 0;
    int32_t MaxTextureWidth = 0;
    int32_t MaxTextureHeight = 0;
    int32_t MaxSimultaneousTextures = 0;
    int32_t MaxTextureBlendStages = 0;
    int32_t MaxActiveLights = 0;
    int32_t MaxUserClipPlanes = 0;
    float MaxPointSize = 0;
    int32_t MaxPrimitiveCount = 0;
    int32_t MaxVertexIndex = 0;
    int32_t MaxAnisotropy = 0;
    int32_t MaxVertexBlendMatrixIndex = 0; // highest world matrix number indexed vertex blending reaches
};

// Present parameters, thirteen 32-bit values in the order the engine stores them.
struct PresentParameters {
    int32_t BackBufferWidth = 0;
    int32_t BackBufferHeight = 0;
    int32_t BackBufferFormat = FMT_UNKNOWN;
    int32_t BackBufferCount = 1;
    int32_t MultiSampleType = 0;
    int32_t SwapEffect = 1;
    int32_t DeviceWindow = 0; // 0 offscreen, else an X11 window id (see Platform::resolveWindow)
    int32_t Windowed = 0;     // non-zero windowed
    int32_t EnableAutoDepthStencil = 1;
    int32_t AutoDepthStencilFormat = FMT_D16;
    int32_t Flags = 0;
    int32_t FullScreenRefreshRate = 0;
    int32_t PresentationInterval = 0;
};
static_assert(sizeof(PresentParameters) == 13 * 4);

constexpr int32_t PRESENT_INTERVAL_ONE = 1;
constexpr int32_t PRESENT_INTERVAL_IMMEDIATE = static_cast<int32_t>(0x80000000u);

// Pixels copied out of a surface: rows top to bottom, each `pitch` bytes, in the surface's format.
struct SurfaceData {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = FMT_UNKNOWN;
    int32_t pitch = 0;
    std::vector<uint8_t> bytes;
};

// A packed ARGB colour as four floats.
ColorValue colorFromArgb(uint32_t argb);

} // namespace qx::gfx
