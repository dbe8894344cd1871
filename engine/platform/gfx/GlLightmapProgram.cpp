// The texture-and-lightmap fragment program of the GL device: two passes' arithmetic on one fragment.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gfx/GlLightmapProgram.h"

#include "engine/platform/gfx/ExitGate.h"
#include "engine/platform/gfx/GlFragmentProgram.h"

#include <GL/gl.h>
#include <GL/glext.h>


namespace qx::gfx {

namespace {

// uOps is set only by use(): x and y pick the colour and alpha operation, and z and w say whether
// units 0 and 1 have a texture. Worked rounding with a = b = 128: p = 16384, p >> 8 = 64, (16384 +
// 64 + 128) >> 8 = 64, matching 128 times 128 over 255, about 64.25. With 255 and 255 it gives
// 255.
constexpr const char* kSource = R"(#version 130
uniform sampler2D uFirst;
uniform sampler2D uSecond;
uniform ivec4 uOps; // colour: 0 modulate, 1 texture; alpha: 0 texture, 1 modulate, 2 colour; textured passes

// Stage 0 on one texture, as the texture combiners do it; without a texture the stage passes the colour on.
vec4 stage(bool textured, sampler2D s, vec4 at)
{
    if (!textured) return gl_Color;
    vec4 tex = textureProj(s, at);
    vec3 rgb = uOps.x == 0 ? tex.rgb * gl_Color.rgb : tex.rgb;
    float a = uOps.y == 0 ? tex.a : uOps.y == 1 ? tex.a * gl_Color.a : gl_Color.a;
    return vec4(rgb, a);
}

// A colour as the framebuffer stores it: 8 bits a channel, to the nearest (halves to even).
uvec4 stored(vec4 c)
{
    return uvec4(roundEven(clamp(c, 0.0, 1.0) * 255.0));
}

void main()
{
    uvec4 a = stored(stage(uOps.z != 0, uFirst, gl_TexCoord[0]));
    uvec4 b = stored(stage(uOps.w != 0, uSecond, gl_TexCoord[1]));
    // The blend's product of 8-bit values, a b / 255 as the blend rounds it: (a b + (a b >> 8) + 128) >> 8.
    uvec4 p = a * b;
    gl_FragColor = vec4((p + (p >> 8u) + 128u) >> 8u) / 255.0;
}
)";

bool currentOrDiffuse(uint32_t arg)
{
    // At stage 0 both arguments stand for the vertex colour, which the program reads as gl_Color.
    return arg == TA_CURRENT || arg == TA_DIFFUSE;
}

} // namespace

bool GlLightmapProgram::handles(const StageStates& t)
{
    // Only these operations are mapped to uOps by use(). For any other stage 0, mergeableStates
    // refuses the merge and the two passes are drawn as they came.
    const bool colour = (t[TSS_COLOROP] == TOP_MODULATE && t[TSS_COLORARG1] == TA_TEXTURE &&
                         currentOrDiffuse(t[TSS_COLORARG2])) ||
                        (t[TSS_COLOROP] == TOP_SELECTARG1 && t[TSS_COLORARG1] == TA_TEXTURE);
    const bool alpha = (t[TSS_ALPHAOP] == TOP_SELECTARG1 && t[TSS_ALPHAARG1] == TA_TEXTURE) ||
                       (t[TSS_ALPHAOP] == TOP_MODULATE && t[TSS_ALPHAARG1] == TA_TEXTURE &&
                        currentOrDiffuse(t[TSS_ALPHAARG2])) ||
                       (t[TSS_ALPHAOP] == TOP_SELECTARG2 && currentOrDiffuse(t[TSS_ALPHAARG2]));
    return colour && alpha;
}

GlLightmapProgram::GlLightmapProgram(GlContextPtr context) : context_(std::move(context))
{
    program_ = linkFragmentProgram(kSource, "GlLightmapProgram", "lightmap");
    opsLoc_ = glGetUniformLocation(program_, "uOps");
    // The samplers are tied to units 0 and 1 once, since a program keeps its uniform values. The
    // program is then released so fixed-function draws are left unaffected.
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "uFirst"), 0);
    glUniform1i(glGetUniformLocation(program_, "uSecond"), 1);
    glUseProgram(0);
}

GlLightmapProgram::~GlLightmapProgram()
{
    const DriverCall driver;
    // Past the exit gate no GL call is made. Otherwise the owning context is made current first,
    // so the delete acts on that context's program.
    if (!driver) return;
    context_->use();
    glDeleteProgram(program_);
}

void GlLightmapProgram::use(const StageStates& t, bool firstTextured, bool secondTextured)
{
    // handles() admits only MODULATE or SELECTARG1 for colour, so anything else here means
    // SELECTARG1. For alpha, anything besides SELECTARG1 and MODULATE means SELECTARG2, the vertex
    // colour.
    const GLint colour = t[TSS_COLOROP] == TOP_MODULATE ? 0 : 1;
    const GLint alpha = t[TSS_ALPHAOP] == TOP_SELECTARG1 ? 0 : t[TSS_ALPHAOP] == TOP_MODULATE ? 1 : 2;
    glUseProgram(program_);
    glUniform4i(opsLoc_, colour, alpha, firstTextured ? 1 : 0, secondTextured ? 1 : 0);
}

void GlLightmapProgram::leave()
{
    // Brings back fixed-function fragments for the draws after a merged one.
    glUseProgram(0);
}

} // namespace qx::gfx
