// The OpenGL context of a device on the platform's EGL display.
#include "engine/platform/gfx/GlContext.h"

#include "engine/core/Error.h"
#include "engine/platform/gfx/ExitGate.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace qx::gfx {

GlContext::GlContext(PlatformPtr platform) : platform_(std::move(platform))
{
    const DriverCall driver;
    if (!driver) throw Error(static_cast<int32_t>(0x8876086Au), "CreateDevice", "the process is ending");
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attrs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    // Every context of the platform shares its objects with the others, so that textures and buffers a device
    // made draw on the device of a new start.
    context_ = eglCreateContext(platform_->eglDisplay(), EGL_NO_CONFIG_KHR, platform_->shareContext(), attrs);
    if (!context_) throw Error(static_cast<int32_t>(0x8876086Au), "CreateDevice", "no OpenGL context can be created");
    ExitGate::watch(); // a first context loads parts of the driver
}

GlContext::~GlContext()
{
    const DriverCall driver;
    if (!driver) return;
    platform_->makeCurrent(nullptr, nullptr);
    eglDestroyContext(platform_->eglDisplay(), context_);
}

void GlContext::use()
{
    platform_->makeCurrent(context_, surface_);
}

void GlContext::setSurface(void* surface)
{
    surface_ = surface;
    use();
}

} // namespace qx::gfx
