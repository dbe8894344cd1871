// The driver's warm-up: one triangle drawn into a small framebuffer and read back, on a context made for it.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gfx/DriverWarmUp.h"

#include "engine/platform/gfx/Platform.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <mutex>

namespace qx::gfx {

namespace {

// Compiling one vertex and one fragment program is enough: what LLVM and Mesa set up once then (their
// exit handlers among it) serves every later compile, lit, textured or blitting.
void drawOneTriangle()
{
    constexpr GLsizei side = 4;
    GLuint fbo = 0, colour = 0;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, side, side);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, side, side);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glColor3f(1.0f, 0.5f, 0.25f);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(3.0f, -1.0f);
    glVertex2f(-1.0f, 3.0f);
    glEnd();
    std::array<GLubyte, 4> pixel{};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
}

void warmUp(Platform& platform)
{
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attrs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(platform.eglDisplay(), EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
    if (context == EGL_NO_CONTEXT) return; // the device's own creation reports it
    platform.makeCurrent(context, nullptr);
    drawOneTriangle();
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
