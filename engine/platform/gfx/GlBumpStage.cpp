// The bump-environment fragment program of the GL device: the texture stages in GLSL, one bump pair among them.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gfx/GlBumpStage.h"

#include "engine/platform/gfx/GlFragmentProgram.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/ExitGate.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qx::gfx {

namespace {

// The stage operations as the combiners do them, with the device's argument selectors and modifiers.
constexpr const char* kBumpHead = R"(#version 130
uniform sampler2D uTex[@N@];
uniform ivec4 uColor[@N@]; // colour operation, argument 1, argument 2, texture present
uniform ivec4 uAlpha[@N@]; // alpha operation, argument 1, argument 2, coordinate divided by (3, 4 or 0)
uniform mat2 uBump[@N@];
uniform vec4 uFactor;
uniform int uCount; // stages before the first disabled one
uniform int uFog;   // 0 off, 1 linear, 2 exponential, 3 squared exponential
uniform bool uSum;

vec4 argOf(int a, vec4 cur, vec4 tex)
{
    int sel = a & 15;
    vec4 v = sel == 0 ? gl_Color : sel == 1 ? cur : sel == 2 ? tex : sel == 3 ? uFactor : gl_SecondaryColor;
    if ((a & 32) != 0) v = v.aaaa;
    if ((a & 16) != 0) v = vec4(1.0) - v;
    return v;
}

vec4 combine(int op, int arg1, int arg2, vec4 cur, vec4 tex)
{
    vec4 a = argOf(arg1, cur, tex), b = argOf(arg2, cur, tex);
    if (op == 2) return a;
    if (op == 3) return b;
    if (op == 4) return a * b;
    if (op == 5) return 2.0 * a * b;
    if (op == 6) return 4.0 * a * b;
    if (op == 7) return a + b;
    if (op == 8) return a + b - 0.5;
    if (op == 9) return 2.0 * (a + b - 0.5);
    if (op == 10) return a - b;
    if (op == 11) return a + b - a * b;
    if (op == 12) return mix(b, a, gl_Color.a);
    if (op == 13) return mix(b, a, tex.a);
    if (op == 14) return mix(b, a, uFactor.a);
    if (op == 15) return a + b * (1.0 - tex.a);
    if (op == 16) return mix(b, a, cur.a);
    if (op == 24) return vec4(4.0 * dot(a.rgb - 0.5, b.rgb - 0.5));
    return cur; // disabled: the colour passes on
}

vec2 coordOf(vec4 c, int divide)
{
    if (divide == 3) return c.xy / c.z;
    if (divide == 4) return c.xy / c.w;
    return c.xy;
}

void main()
{
    vec4 cur = gl_Color;
    vec2 offset = vec2(0.0);
    vec4 tex;
)";

// One stage, its number in place of @S@. A bump stage keeps the colour and hands its offset to the next lookup.
constexpr const char* kBumpStage = R"(
    if (uCount > @S@ && uColor[@S@].w != 0) {
        tex = texture(uTex[@S@], coordOf(gl_TexCoord[@S@], uAlpha[@S@].w) + offset);
        offset = vec2(0.0);
        float alpha = clamp(combine(uAlpha[@S@].x, uAlpha[@S@].y, uAlpha[@S@].z, cur, tex).a, 0.0, 1.0);
        if (uColor[@S@].x == 22) {
            offset = uBump[@S@] * tex.rg;
            cur.a = alpha;
        } else {
            cur = vec4(clamp(combine(uColor[@S@].x, uColor[@S@].y, uColor[@S@].z, cur, tex).rgb, 0.0, 1.0), alpha);
        }
    } else if (uCount > @S@) {
        offset = vec2(0.0);
    }
)";

// Adds the secondary colour when colour sum is on, then fog: linear f = (end - z) × scale, where
// GL's scale is 1/(end - start), exponential exp(-density z), squared exp(-(density z)²); f,
// clamped to 0..1, weighs the fragment colour against the fog colour.
constexpr const char* kBumpTail = R"(
    if (uSum) cur.rgb = min(cur.rgb + gl_SecondaryColor.rgb, vec3(1.0));
    if (uFog != 0) {
        float z = gl_FogFragCoord;
        float f = uFog == 1 ? (gl_Fog.end - z) * gl_Fog.scale
                : uFog == 2 ? exp(-gl_Fog.density * z) : exp(-(gl_Fog.density * z) * (gl_Fog.density * z));
        cur.rgb = mix(gl_Fog.color.rgb, cur.rgb, clamp(f, 0.0, 1.0));
    }
    gl_FragColor = cur;
}
)";

std::string withPlaceholder(std::string text, const std::string& from, const std::string& to)
{
    // Each search resumes after the inserted text, so a replacement is never searched again;
    // replacing @S@ with 3 in the stage text names sampler 3 and coordinate set 3.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string bumpProgramSource(int stages)
{
    // For stages = 3 this gives uTex[3] and the other arrays of 3, then stage blocks 0, 1 and 2 in
    // order, then the tail.
    std::string source = withPlaceholder(kBumpHead, "@N@", std::to_string(stages));
    // Each stage written out, so that every sampler and coordinate set is named by a constant.
    for (int s = 0; s < stages; ++s) source += withPlaceholder(kBumpStage, "@S@", std::to_string(s));
    return source + kBumpTail;
}

int fragmentFogMode()
{
    // Maps the GL fog state to uFog: disabled gives 0, GL_EXP gives 2, GL_EXP2 gives 3, and any
    // other mode gives 1 (linear).
    if (!glIsEnabled(GL_FOG)) return 0;
    GLint mode = GL_LINEAR;
    glGetIntegerv(GL_FOG_MODE, &mode);
    return mode == GL_EXP ? 2 : mode == GL_EXP2 ? 3 : 1;
}

float bumpMatrixElement(uint32_t bits)
{
    float f;
    // The bump-matrix states hold float bit patterns; memcpy reinterprets them without breaking
    // aliasing rules, so 0x3F800000 becomes 1.0f.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

int GlBumpStage::findPair(const StageStates& tss, int stages)
{
    // A bump stage needs a stage after it to offset, so s stops one short of the last, and the
    // scan ends at the first disabled stage; with stages 3 and ops MODULATE, BUMPENVMAP, MODULATE
    // the pair starts at 1, and a BUMPENVMAP on the last stage is not found.
    for (int s = 0; s + 1 < stages && s < MAX_TEXTURE_STAGES; ++s) {
        const uint32_t op = tss[static_cast<size_t>(s)][TSS_COLOROP];
        if (op == TOP_DISABLE) return -1;
        if (op == TOP_BUMPENVMAP) return s;
    }
    return -1;
}

GlBumpStage::GlBumpStage(GlContextPtr context, int stages) : context_(std::move(context)), stages_(stages)
{
    // A bump pair needs at least two stages and can use at most eight; the uniform locations are
    // looked up once here and reused by use().
    if (stages < 2 || stages > MAX_TEXTURE_STAGES) throw Error(QX_ERR_DEVICE, "GlBumpStage", "no stage pair to draw");
    const std::string source = bumpProgramSource(stages);
    program_ = linkFragmentProgram(source.c_str(), "GlBumpStage", "bump-environment");
    colorLoc_ = glGetUniformLocation(program_, "uColor");
    alphaLoc_ = glGetUniformLocation(program_, "uAlpha");
    bumpLoc_ = glGetUniformLocation(program_, "uBump");
    factorLoc_ = glGetUniformLocation(program_, "uFactor");
    countLoc_ = glGetUniformLocation(program_, "uCount");
    fogLoc_ = glGetUniformLocation(program_, "uFog");
    sumLoc_ = glGetUniformLocation(program_, "uSum");
    // Sampler s reads texture unit s, as the fixed-function stages do.
    std::vector<GLint> units(static_cast<size_t>(stages));
    for (int s = 0; s < stages; ++s) units[static_cast<size_t>(s)] = s;
    // glUniform calls write to the program in use, so the program is bound only while the sampler
    // units are set and is then unbound.
    glUseProgram(program_);
    glUniform1iv(glGetUniformLocation(program_, "uTex"), stages, units.data());
    glUseProgram(0);
}

GlBumpStage::~GlBumpStage()
{
    // The program is deleted only while driver calls are allowed, and its context is made current
    // first.
    const DriverCall driver;
    if (!driver) return;
    context_->use();
    glDeleteProgram(program_);
}

void GlBumpStage::use(const StageStates& tss, const std::array<bool, MAX_TEXTURE_STAGES>& textured,
                      uint32_t textureFactor)
{
    std::vector<GLint> color, alpha;
    std::vector<GLfloat> bump;
    int count = 0;
    for (int s = 0; s < stages_; ++s) {
        const auto& t = tss[static_cast<size_t>(s)];
        // count grows only while every stage so far is enabled, so ops MODULATE, BUMPENVMAP,
        // DISABLE, MODULATE give 2, matching the shader's uCount test.
        if (count == s && t[TSS_COLOROP] != TOP_DISABLE) ++count;
        const uint32_t flags = t[TSS_TEXTURETRANSFORMFLAGS];
        const uint32_t elements = flags & 0xFF;
        // The shader divides by z or w only when the 0x100 flag is set and the low byte gives 3 or
        // 4 elements; otherwise it uses xy as they are.
        const bool projected = (flags & 0x100) != 0 && (elements == 3 || elements == 4);
        color.insert(color.end(), {GLint(t[TSS_COLOROP]), GLint(t[TSS_COLORARG1]), GLint(t[TSS_COLORARG2]),
                                   textured[static_cast<size_t>(s)] ? 1 : 0});
        alpha.insert(alpha.end(), {GLint(t[TSS_ALPHAOP]), GLint(t[TSS_ALPHAARG1]), GLint(t[TSS_ALPHAARG2]),
                                   projected ? GLint(elements) : 0});
        // Columns (00, 01) and (10, 11): du' = 00 du + 10 dv, dv' = 01 du + 11 dv.
        bump.insert(bump.end(), {bumpMatrixElement(t[TSS_BUMPENVMAT00]), bumpMatrixElement(t[TSS_BUMPENVMAT01]),
                                 bumpMatrixElement(t[TSS_BUMPENVMAT10]), bumpMatrixElement(t[TSS_BUMPENVMAT11])});
    }
    const ColorValue f = colorFromArgb(textureFactor);
    glUseProgram(program_);
    glUniform4iv(colorLoc_, stages_, color.data());
    glUniform4iv(alphaLoc_, stages_, alpha.data());
    glUniformMatrix2fv(bumpLoc_, stages_, GL_FALSE, bump.data());
    glUniform4f(factorLoc_, f.r, f.g, f.b, f.a);
    glUniform1i(countLoc_, count);
    // Fog and colour sum are read from the GL state current at this call, so the program follows
    // the fixed-function settings; the program stays bound until leave().
    glUniform1i(fogLoc_, fragmentFogMode());
    glUniform1i(sumLoc_, glIsEnabled(GL_COLOR_SUM) ? 1 : 0);
}

void GlBumpStage::leave()
{
    // Unbinding the program returns drawing to the fixed-function stages.
    glUseProgram(0);
}

} // namespace qx::gfx
