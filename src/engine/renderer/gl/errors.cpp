/*
 * Two routes bring OpenGL trouble into the log. GL_CheckErrors_ polls glGetError when asked, and
 * GLimp_DebugCallback receives messages from the driver once GLimp_EnableDebugOutput has
 * registered it. Both look up names for the numeric codes in the constant tables through Find.
 * GLimp_InsertMarker feeds the same debug stream, so a marker can come back through the callback
 * and must pass its filter like a driver message.
 */
#include "engine/renderer/gl/errors.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/extensions.h"
#include "engine/renderer/gl/render_thread.h"

namespace {

constexpr size_t MAX_MARKER_LENGTH = 4095;
constexpr int DEBUG_MODE_ALL = 7;

RangeCvar r_glDebugSeverity("r_glDebugSeverity",
                            "minimum severity of r_glDebugProfile messages (1=NOTIFICATION, 2=LOW, 3=MEDIUM, 4=HIGH)",
                            Cvar::NONE, 2, 1, 4);

struct NamedEnum {
    GLenum value;
    std::string_view name;
    // The meaning depends on the table: a mode for types, a level for severities. ERRORS leaves it
    // at 0 because nothing reads it there.
    int setting = 0;
};

constexpr NamedEnum ERRORS[] = {
    {GL_INVALID_ENUM, "GL_INVALID_ENUM"},
    {GL_INVALID_VALUE, "GL_INVALID_VALUE"},
    {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"},
    {GL_STACK_OVERFLOW, "GL_STACK_OVERFLOW"},
    {GL_STACK_UNDERFLOW, "GL_STACK_UNDERFLOW"},
    {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY"},
    {GL_INVALID_FRAMEBUFFER_OPERATION, "GL_INVALID_FRAMEBUFFER_OPERATION"},
    {GL_TABLE_TOO_LARGE, "GL_TABLE_TOO_LARGE"},
};

/// With the value of r_glDebugMode that shows each.
constexpr NamedEnum debugTypes[] = {
    {GL_DEBUG_TYPE_ERROR, "DEBUG_TYPE_ERROR", 1},
    {GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, "DEBUG_TYPE_DEPRECATED_BEHAVIOR", 2},
    {GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, "DEBUG_TYPE_UNDEFINED_BEHAVIOR", 3},
    {GL_DEBUG_TYPE_PORTABILITY, "DEBUG_TYPE_PORTABILITY", 4},
    {GL_DEBUG_TYPE_PERFORMANCE, "DEBUG_TYPE_PERFORMANCE", 5},
    {GL_DEBUG_TYPE_OTHER, "DEBUG_TYPE_OTHER", 6},
    {GL_DEBUG_TYPE_MARKER, "DEBUG_TYPE_MARKER", DEBUG_MODE_ALL},
};
// An unlisted type shows only in mode 7, the mode that shows everything.
constexpr NamedEnum UNKNOWN_TYPE = {0, "DEBUG_TYPE_UNKNOWN", DEBUG_MODE_ALL};

/// With the highest value of r_glDebugSeverity that shows each.
constexpr NamedEnum SEVERITIES[] = {
    {GL_DEBUG_SEVERITY_HIGH, "high", 4},
    {GL_DEBUG_SEVERITY_MEDIUM, "med", 3},
    {GL_DEBUG_SEVERITY_LOW, "low", 2},
    {GL_DEBUG_SEVERITY_NOTIFICATION, "notification", 1},
};
// An unlisted severity is filtered as if it were low.
constexpr NamedEnum UNKNOWN_SEVERITY = {0, "none", 2};

template <size_t N>
NamedEnum Find(const NamedEnum (&table)[N], GLenum value, const NamedEnum& fallback) {
    const auto row = std::find_if(table, table + N, [value](const NamedEnum& entry) { return entry.value == value; });
    // Returning a copy lets callers pass a temporary as the fallback.
    return row == table + N ? fallback : *row;
}

void GLAPIENTRY GLimp_DebugCallback(GLenum, GLenum typeCode, GLuint, GLenum severityCode, GLsizei,
                                    const GLchar* message, const void*) {
    const NamedEnum type = Find(debugTypes, typeCode, UNKNOWN_TYPE);
    const NamedEnum severity = Find(SEVERITIES, severityCode, UNKNOWN_SEVERITY);
    const int mode = r_glDebugMode.Get();
    // The mode picks a single type or all of them; it is neither a bit mask nor a threshold. The
    // severity is a threshold: with r_glDebugSeverity at 3, high (4) and medium (3) pass, low (2)
    // does not.
    if ((mode == DEBUG_MODE_ALL || mode == type.setting) && r_glDebugSeverity.Get() <= severity.setting)
        Log::defaultLogger.WithoutSuppression().Warn("%s: severity: %s msg: %s", type.name, severity.name, message);
}

} // namespace

void GL_CheckErrors_(std::string_view file, int line) {
    if (r_checkGLErrors.Get() <= 0)
        return;

    // GL can hold several error flags and each call clears one, so the loop runs until none is
    // left.
    for (GLenum error; (error = glGetError()) != GL_NO_ERROR;) {
        // The fallback entry only views this string, which therefore has to live until the warning
        // is written.
        const std::string number = Str::Format("0x%X", error);
        Log::Warn("OpenGL error %s detected at %s:%d", Find(ERRORS, error, {error, number}).name, file, line);
    }
}

void GL_CheckErrors(std::source_location where) {
    if (!GLimp_RenderThreadRunning())
        GL_CheckErrors_(where.file_name(), static_cast<int>(where.line()));
}

void GLimp_EnableDebugOutput() {
    glDebugMessageCallbackARB(GLimp_DebugCallback, nullptr);
    // Synchronous output makes the driver call back on the calling thread before the GL call
    // returns, so a breakpoint in the callback shows the culprit on the stack.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_ARB);
}

void GLimp_InsertMarker(std::string_view text) {
    if (!GLimp_HasExtension("ARB_debug_output"))
        return;

    // Longer text is cut, since GL rejects an overlong message instead of shortening it.
    const std::string marker(text.substr(0, MAX_MARKER_LENGTH));
    glDebugMessageInsertARB(GL_DEBUG_SOURCE_APPLICATION_ARB, GL_DEBUG_TYPE_OTHER_ARB, 0, GL_DEBUG_SEVERITY_MEDIUM_ARB,
                            static_cast<GLsizei>(marker.size()), marker.c_str());
}
