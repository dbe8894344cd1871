// The driver's warm-up: a fixed-function draw (lights, two combined textures, fog, blending) and a shader
// draw into a small framebuffer, read back and blitted, on a context made for it.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gfx/DriverWarmUp.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/GlFragmentProgram.h"
#include "engine/platform/gfx/Platform.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <mutex>

namespace qx::gfx {

namespace {

constexpr GLsizei kSide = 8;

const char* const kWarmUpShader = R"(#version 120
uniform sampler2D uTex;
void main() { gl_FragColor = texture2D(uTex, gl_TexCoord[0].xy) * gl_Color; }
)";

struct WarmUpTargets {
    std::array<GLuint, 2> fbo{};
    std::array<GLuint, 2> colour{};
    GLuint depth = 0;
    GLuint texture = 0;
};

WarmUpTargets makeTargets()
{
    WarmUpTargets t;
    glGenFramebuffers(2, t.fbo.data());
    glGenRenderbuffers(2, t.colour.data());
    glGenRenderbuffers(1, &t.depth);
    for (size_t i = 0; i < 2; ++i) {
        const GLsizei side = i == 0 ? kSide : kSide / 2;
        glBindRenderbuffer(GL_RENDERBUFFER, t.colour[i]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, side, side);
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo[i]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.colour[i]);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSide, kSide);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    const std::array<GLubyte, 16> texels{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return t;
}

void setFixedFunctionStates(GLuint texture)
{
    const std::array<GLfloat, 4> direction{0.3f, 0.5f, -1.0f, 0.0f}, place{1.0f, 2.0f, -3.0f, 1.0f};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glLightfv(GL_LIGHT0, GL_POSITION, direction.data());
    glLightfv(GL_LIGHT1, GL_POSITION, place.data());
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
        glActiveTexture(unit);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    }
    glActiveTexture(GL_TEXTURE0);
}

void drawTriangle()
{
    glBegin(GL_TRIANGLES);
    glNormal3f(0.0f, 0.0f, -1.0f);
    glMultiTexCoord2f(GL_TEXTURE0, 0.0f, 0.0f);
    glMultiTexCoord2f(GL_TEXTURE1, 1.0f, 0.0f);
    glVertex3f(-1.0f, -1.0f, 0.2f);
    glMultiTexCoord2f(GL_TEXTURE0, 1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 0.5f);
    glMultiTexCoord2f(GL_TEXTURE0, 0.5f, 1.0f);
    glVertex3f(0.0f, 1.0f, 0.8f);
    glEnd();
}

void drawWithShader(GLuint texture)
{
    const GLuint program = linkFragmentProgram(kWarmUpShader, "CreateDevice", "warm-up");
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "uTex"), 0);
    glBindTexture(GL_TEXTURE_2D, texture);
    drawTriangle();
    glUseProgram(0);
    glDeleteProgram(program);
}

void drawAndReadBack()
{
    const WarmUpTargets t = makeTargets();
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo[0]);
    glViewport(0, 0, kSide, kSide);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    setFixedFunctionStates(t.texture);
    drawTriangle();
    try {
        drawWithShader(t.texture);
    } catch (const Error&) {
        // A driver that refuses the shader only skips that part of its warm-up.
    }
    std::array<GLubyte, 4> pixel{};
    glReadPixels(kSide / 2, kSide / 2, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, pixel.data());
    // Both ways a present scales the back buffer to its window.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo[0]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo[1]);
    for (GLenum filter : {GL_NEAREST, GL_LINEAR})
        glBlitFramebuffer(0, 0, kSide, kSide, 0, 0, kSide / 2, kSide / 2, GL_COLOR_BUFFER_BIT, filter);
    glFinish();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &t.texture);
    glDeleteRenderbuffers(2, t.colour.data());
    glDeleteRenderbuffers(1, &t.depth);
    glDeleteFramebuffers(2, t.fbo.data());
}

void warmUp(Platform& platform)
{
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attrs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(platform.eglDisplay(), EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
    if (context == EGL_NO_CONTEXT) return; // the device's own creation reports it
    platform.makeCurrent(context, nullptr);
    drawAndReadBack();
    platform.makeCurrent(nullptr, nullptr);
    eglDestroyContext(platform.eglDisplay(), context);
}

} // namespace

void warmUpDriverOnce(Platform& platform)
{
    static std::once_flag done;
    std::call_once(done, [&platform] { warmUp(platform); });
}

} // namespace qx::gfx
