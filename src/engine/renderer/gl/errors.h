#pragma once

#include <source_location>
#include <string_view>

#include "common/format.h"
#include "engine/renderer/gl/settings.h"

/// With r_checkGLErrors above 0, warns about every pending GL error. The caller must hold the context.
void GL_CheckErrors_(std::string_view file, int line);

/// GL_CheckErrors_ for the caller's position; nothing while a render thread runs.
void GL_CheckErrors(std::source_location where = std::source_location::current());

/// Sends the driver's debug messages to the log, as far as r_glDebugMode and r_glDebugSeverity let them through.
void GLimp_EnableDebugOutput();

/// Puts a marker into the GL debug stream, if the driver has one.
void GLimp_InsertMarker(std::string_view text);

/// With r_logFile on, shows a capture tool where the renderer is. Otherwise it formats nothing.
template <typename... Args>
void GLimp_LogComment(std::string_view format, const Args&... args) {
    if (r_logFile.Get()) [[unlikely]]
        GLimp_InsertMarker(Str::Format(format, args...));
}
