/*
 * Turns GLSL text into shader objects and links those into programs, throwing when the driver
 * refuses either. Compiling and linking tell their outcome only through a status query, so one
 * follows each of them, and a failure is logged with the driver's own log before the throw. A
 * compile failure also lists the source, with the parsed errors in place.
 */
#include "engine/renderer/glsl/compiler.h"

#include <algorithm>

#include "common/text.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/vertex_attributes.h"
#include "engine/renderer/glsl/compile_report.h"
#include "engine/renderer/glsl/shader_exception.h"

namespace {

/// By ShaderStage.
constexpr struct {
    GLenum type;
    std::string_view name;
} STAGES[] = {{GL_VERTEX_SHADER, "vertex"}, {GL_FRAGMENT_SHADER, "fragment"}, {GL_COMPUTE_SHADER, "compute"}};

/// Takes the pair of queries that suits the object: those of shaders or those of programs.
std::string GetInfoLog(GLuint object, PFNGLGETSHADERIVPROC getParameter, PFNGLGETSHADERINFOLOGPROC getLog) {
    // The reported length counts the closing NUL and is 0 without a log. For "bad" it is 4: the
    // driver fills four characters and UpToNul leaves three.
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::max(length, 0), '\0');
    getLog(object, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return std::string(Str::UpToNul(log));
}

void ReportCompileErrors(std::string_view programName, std::string_view source, GLuint shader) {
    std::string log = GetInfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
    std::optional<std::vector<InfoLogEntry>> entries = ParseInfoLog(log, glConfig2.driverVendor);
    if (!entries) {
        // With an empty list the numbered source is still printed, only without markers. The raw
        // log follows in either case.
        Log::Warn("Unable to parse shader info log errors: unknown format");
        entries.emplace();
    }
    Log::Warn("Source for shader program %s:\n%s", programName, ListSource(source, *entries, glConfig2.glslVersion));
    Log::Warn("Compile log:\n%s", log);
}

} // namespace

GL::Shader CompileShader(std::string_view programName, std::string_view source, ShaderStage stage) {
    const auto& info = STAGES[static_cast<int>(stage)];
    GL::Shader shader(glCreateShader(info.type));
    GL_CheckErrors();

    // One string, because drivers differ in how they number the lines of several.
    const GLchar* text = source.data();
    // With an explicit length the view need not end in a NUL.
    auto length = static_cast<GLint>(source.size());
    glShaderSource(shader.Get(), 1, &text, &length);
    glCompileShader(shader.Get());
    GL_CheckErrors();

    GLint compiled = GL_FALSE;
    glGetShaderiv(shader.Get(), GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        ReportCompileErrors(programName, source, shader.Get());
        ThrowShaderError("Couldn't compile %s shader: %s", info.name, programName);
    }
    return shader;
}

GL::Program LinkProgram(std::span<const uint32_t> shaders) {
    GL::Program program = GL::Program::Create();
    for (GLuint shader : shaders)
        glAttachShader(program.Get(), shader);
    // Attribute locations and the retrievable hint take effect at link time, so both must be set
    // before glLinkProgram.
    for (GLuint location = 0; location < attributeNames.size(); location++)
        glBindAttribLocation(program.Get(), location, attributeNames[location]);
    if (glConfig2.programBinaryAvailable)
        glProgramParameteri(program.Get(), GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);

    glLinkProgram(program.Get());
    if (!IsLinked(program)) {
        Log::Warn("Link log:");
        Log::Warn(GetInfoLog(program.Get(), glGetProgramiv, glGetProgramInfoLog));
        ThrowShaderError("Shaders failed to link!");
    }
    return program;
}

// Tells the outcome of the last link or binary load. As the variable starts at GL_FALSE, a query
// that fails counts as not linked.
bool IsLinked(const GL::Program& program) {
    GLint linked = GL_FALSE;
    glGetProgramiv(program.Get(), GL_LINK_STATUS, &linked);
    return linked;
}
