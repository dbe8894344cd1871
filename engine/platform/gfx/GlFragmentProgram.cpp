// Building the device's fragment programs, with GL's log in the error when it refuses one.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gfx/GlFragmentProgram.h"

#include "engine/core/Error.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <vector>

namespace qx::gfx {

namespace {

std::string programLog(GLuint object, bool program)
{
    GLint length = 0;
    program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // At least one char, so data() is an empty string when GL reports a log length of 0.
    std::vector<char> text(static_cast<size_t>(std::max(length, 1)), '\0');
    // The length GL reported counts the terminating null, so the whole log fits and stays
    // terminated.
    program ? glGetProgramInfoLog(object, length, nullptr, text.data())
            : glGetShaderInfoLog(object, length, nullptr, text.data());
    return text.data();
}

} // namespace

// Any failed step deletes what it created before throwing, so a refused program holds no GL names;
// the caller owns the returned program and frees it with glDeleteProgram.
unsigned linkFragmentProgram(const char* source, const char* owner, const std::string& what)
{
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        const std::string why = programLog(shader, false);
        glDeleteShader(shader);
        throw Error(QX_ERR_DEVICE, owner, "the " + what + " program does not compile: " + why);
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // Deleting the shader only marks it while it is attached; GL frees it when the program is
    // deleted.
    glDeleteShader(shader);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        const std::string why = programLog(program, true);
        glDeleteProgram(program);
        throw Error(QX_ERR_DEVICE, owner, "the " + what + " program does not link: " + why);
    }
    return program;
}

} // namespace qx::gfx
